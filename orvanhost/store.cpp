// Opening and creating the bundled host's store. Opening happens once per run of the host
// library or per command of the admin tool, so nothing here is on a hot path.
#include "orvanhost/store.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
namespace {
// A wide text as UTF-8, the encoding SQLite takes file names in on Windows.
std::string Utf8(const wchar_t* wide, int length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), bytes, nullptr, nullptr);
  return out;
}
}  // namespace

// Windows: the directory of the executable's wide path, in UTF-8; the store's name from the
// environment's wide form too, so that any folder name works whatever the system's code page.
std::string ExecutableDirectory() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  return Utf8(path.data(), static_cast<int>(slash));
}

std::string DefaultStorePath() {
  const wchar_t* named = _wgetenv(L"ORVAN_STORE");
  if (named != nullptr && named[0] != L'\0') return Utf8(named, -1).c_str();
  return ExecutableDirectory() + "\\" + kStoreFileName;
}
#else
std::string ExecutableDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.resize(slash);
  return path;
}

std::string DefaultStorePath() {
  const char* named = std::getenv(kStoreEnvironmentVariable);
  if (named != nullptr && named[0] != '\0') return named;
  return ExecutableDirectory() + "/" + kStoreFileName;
}
#endif

namespace {

bool Execute(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// The store's journal mode ("wal", "delete", ...); empty with a reason when it cannot be read,
// which is how a file that is no database first shows.
std::string JournalMode(sqlite3* db, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    mode = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else {
    *error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  return mode;
}

// `path` as an SQLite URI file name with the query `query`.
std::string FileUri(const std::string& path, const char* query) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      uri += '%';
      uri += kDigits[static_cast<unsigned char>(c) >> 4];
      uri += kDigits[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

// Opens `name` with `flags`; on success the connection is ready for its first statement.
bool OpenConnection(const std::string& name, int flags, std::chrono::milliseconds lock_wait,
                    StoreAccess access, sqlite3** db, std::string* error) {
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &connection, flags, nullptr);
  if (rc != SQLITE_OK) {
    *error = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
    sqlite3_close(connection);
    return false;
  }
  sqlite3_busy_timeout(connection, static_cast<int>(lock_wait.count()));
  bool ok = true;
  if (access == StoreAccess::kCreate) {
    ok = SwitchStoreToWal(connection, error);
  } else {
    // Reading the journal mode writes nothing; a file that is no database fails here.
    const std::string mode = JournalMode(connection, error);
    ok = !mode.empty();
    if (ok && mode == "wal" && access == StoreAccess::kWrite) {
      ok = Execute(connection, "PRAGMA synchronous=NORMAL", error);
    }
  }
  if (!ok) {
    sqlite3_close(connection);
    return false;
  }
  *db = connection;
  return true;
}

}  // namespace

bool StoreFileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                 ignored);
}

namespace {

// Whether the store file's header marks it as in WAL mode (its read and write versions 2).
bool HeaderSaysWal(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char header[20] = {};
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  return read && header[18] == 2 && header[19] == 2;
}

// Why `path` may not be opened as a store: something there that is no regular file. Empty when
// it is one, or nothing is there.
std::string NotARegularFile(const std::string& path) {
#ifdef _WIN32
  std::error_code ignored;
  const auto status = std::filesystem::status(
      std::filesystem::path(std::u8string(path.begin(), path.end())), ignored);
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
  return "not a regular file";
#else
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return S_ISFIFO(info.st_mode)  ? "not a regular file (a FIFO)"
         : S_ISDIR(info.st_mode) ? "not a regular file (a directory)"
                                 : "not a regular file";
#endif
}

}  // namespace

bool OpenStore(const std::string& path, StoreAccess access, sqlite3** db, std::string* error,
               std::chrono::milliseconds lock_wait, bool* unshared) {
  *db = nullptr;
  if (unshared != nullptr) *unshared = false;
  if (std::string refused = NotARegularFile(path); !refused.empty()) {
    *error = std::move(refused);
    return false;
  }
  int flags = SQLITE_OPEN_READWRITE;
  if (access == StoreAccess::kRead) flags = SQLITE_OPEN_READONLY;
  if (access == StoreAccess::kCreate) flags |= SQLITE_OPEN_CREATE;
  if (OpenConnection(path, flags, lock_wait, access, db, error)) return true;
  // A store in WAL mode needs its -shm file to be read; in a directory that may not be written
  // it cannot be made. With no write-ahead log beside it, every committed transaction of such a
  // store is in the file itself, and no writer is at work: the file is read as it stands, and
  // the caller checks afterwards that this stayed so. A store in another mode is never read that
  // way: its file may hold a transaction that a journal beside it has yet to roll back.
  if (access == StoreAccess::kRead && unshared != nullptr && HeaderSaysWal(path) &&
      !StoreFileExists(path + "-wal") && !StoreFileExists(path + "-journal")) {
    std::string second_error;
    if (OpenConnection(FileUri(path, "immutable=1"), flags | SQLITE_OPEN_URI, lock_wait, access, db,
                       &second_error)) {
      *unshared = true;
      return true;
    }
  }
  return false;
}

bool CreateStoreFileExclusively(const std::string& path, std::string* error) {
#ifdef _WIN32
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError() == ERROR_FILE_EXISTS ? "already exists" : "cannot be created";
    return false;
  }
  CloseHandle(file);
  return true;
#else
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error =
        errno == EEXIST ? "already exists" : std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
#endif
}

#ifdef _WIN32
// An open store cannot be replaced on Windows (SQLite shares no delete access), so there is no
// identity to compare, and no orvan-host to read a stamp.
std::string StoreFileIdentity(const std::string&) { return {}; }
std::string StoreFileStamp(const std::string&) { return {}; }
#else
namespace {
std::string Identity(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}
}  // namespace

std::string StoreFileIdentity(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? Identity(info) : std::string();
}

std::string StoreFileStamp(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return Identity(info) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
         (StoreFileExists(path + "-wal") ? ":wal" : "");
}
#endif

bool SwitchStoreToWal(sqlite3* db, std::string* error) {
  const std::string mode = JournalMode(db, error);
  if (mode.empty()) return false;
  if (mode != "wal") {
    // journal_mode answers with the mode it ended in; a store that stays in its old one (it is
    // locked, or read-only) keeps the old one's safer synchronous setting.
    sqlite3_stmt* statement = nullptr;
    bool switched = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      switched = text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
    }
    if (!switched) *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (!switched) return false;
  }
  return Execute(db, "PRAGMA synchronous=NORMAL", error);
}

bool CreateStoreSchema(sqlite3* db, std::string* error) {
  return Execute(db, kStoreSchemaSql, error) && Execute(db, kStoreIndexesSql, error);
}

namespace {

// A whole-number column's value as the host reads it, held to 32 bits.
std::string IntegerAsRead(const char* column) {
  return std::string("max(-2147483648, min(2147483647, coalesce(CAST(") + column +
         " AS INTEGER), 0)))";
}

}  // namespace

bool UpgradeStore(sqlite3* db, bool* upgraded, std::string* error) {
  *upgraded = false;
  sqlite3_stmt* statement = nullptr;
  int format = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    format = sqlite3_column_int(statement, 0);
  }
  sqlite3_finalize(statement);
  if (format < 0) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  if (format >= kStoreFormat) return true;
  // The old tables step aside under other names, the current ones are made, and every row is
  // copied over as the host reads it.
  const std::string copy =
      "DROP INDEX IF EXISTS messages_by_folder;\n"
      "ALTER TABLE messages RENAME TO old_messages;\n"
      "ALTER TABLE folders RENAME TO old_folders;\n"
      "ALTER TABLE users RENAME TO old_users;\n" +
      std::string(kStoreSchemaSql) +
      "INSERT INTO users (position, name, kind) SELECT position, name, kind FROM old_users;\n"
      "INSERT INTO folders (id, user, name) SELECT id, CAST(user AS INTEGER), name "
      "FROM old_folders;\n"
      "INSERT INTO messages (position, folder, title, destination, body, score_state, points, "
      "hits) SELECT position, CAST(folder AS INTEGER), title, destination, body, " +
      IntegerAsRead("score_state") + ", " + IntegerAsRead("points") +
      ", CASE WHEN hits IS NULL THEN NULL ELSE " + IntegerAsRead("hits") +
      " END FROM old_messages;\n"
      "DROP TABLE old_messages;\n"
      "DROP TABLE old_folders;\n"
      "DROP TABLE old_users;\n" +
      kStoreIndexesSql;
  if (!Execute(db, copy.c_str(), error)) return false;
  *upgraded = true;
  return true;
}

bool StoreHasSchema(sqlite3* db, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                         "('users', 'folders', 'messages')",
                         -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  const int rc = sqlite3_step(statement);
  const bool has = rc == SQLITE_ROW && sqlite3_column_int(statement, 0) == 3;
  if (rc != SQLITE_ROW) {
    *error = sqlite3_errmsg(db);
  } else if (!has) {
    *error = "not an orvan store (no users, folders and messages tables)";
  }
  sqlite3_finalize(statement);
  return has;
}
