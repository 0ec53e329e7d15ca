// Test helpers for stores in temporary directories.
#include "orvanhost/test_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "orvanhost/store.h"

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the trailing XXXXXX in place
// inside pattern's buffer, which is why path_ is copied only afterwards. A failure is recorded as
// a non-fatal test failure and construction still completes.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/orvanhost-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps remove_all from throwing inside a destructor, so any removal
  // error is dropped.
  std::filesystem::remove_all(path_, ignored);
}

SideConnection::SideConnection(const std::string& path) {
  std::string error;
  // A failed open is recorded as a non-fatal failure and the object is still constructed.
  if (!OpenStore(path, StoreAccess::kWrite, &db_, &error)) ADD_FAILURE() << path << ": " << error;
}

// sqlite3_close on a null handle is a no-op, so this also runs when the open failed.
SideConnection::~SideConnection() { sqlite3_close(db_); }

void SideConnection::Execute(const std::string& sql) {
  char* message = nullptr;
  // sqlite3_exec runs each statement in sql in turn and stops at the first error. SQLite allocates
  // message only when an error occurs.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
  }
  // sqlite3_free(nullptr) does nothing, so one unconditional call covers both outcomes.
  sqlite3_free(message);
}

int64_t SideConnection::Integer(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return 0;
  }
  // Only one step is taken, so later rows are never read. No row, a step error and a NULL column
  // all give 0.
  const int64_t value =
      sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  return value;
}

std::string SideConnection::Bytes(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return {};
  }
  // This marker stays when there is no row or the column is NULL. An empty blob instead gives "".
  std::string value = "<null>";
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
    // column_blob returns nullptr for a zero-length value. Mapping that to "" with length 0 keeps
    // a null pointer out of assign. Text columns come back as their raw bytes.
    const void* bytes = sqlite3_column_blob(statement, 0);
    value.assign(bytes != nullptr ? static_cast<const char*>(bytes) : "",
                 static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
  }
  sqlite3_finalize(statement);
  return value;
}

void CreateEmptyStore(const std::string& path) {
  sqlite3* db = nullptr;
  std::string error;
  // On failure, ASSERT_TRUE returns from this void function, so the schema step and the close are
  // skipped. EXPECT_TRUE lets the close still run.
  ASSERT_TRUE(OpenStore(path, StoreAccess::kCreate, &db, &error)) << error;
  EXPECT_TRUE(CreateStoreSchema(db, &error)) << error;
  sqlite3_close(db);
}

void CreateFormat1Store(const std::string& path) {
  sqlite3* db = nullptr;
  std::string error;
  ASSERT_TRUE(OpenStore(path, StoreAccess::kCreate, &db, &error)) << error;
  // The tables are written out by hand instead of through CreateStoreSchema, with untyped BLOB
  // columns and user_version set to 1.
  EXPECT_EQ(sqlite3_exec(db, R"sql(
CREATE TABLE users (
  position INTEGER PRIMARY KEY,
  name     BLOB NOT NULL UNIQUE,
  kind     BLOB NOT NULL DEFAULT x''
);
CREATE TABLE folders (
  id       INTEGER PRIMARY KEY,
  user     INTEGER NOT NULL REFERENCES users(position),
  name     BLOB,
  UNIQUE (user, name)
);
CREATE TABLE messages (
  position    INTEGER PRIMARY KEY,
  folder      INTEGER NOT NULL REFERENCES folders(id),
  title       BLOB NOT NULL DEFAULT x'',
  destination BLOB NOT NULL DEFAULT x'',
  body        BLOB NOT NULL DEFAULT x'',
  score_state INTEGER NOT NULL DEFAULT -1,
  points      INTEGER NOT NULL DEFAULT 0,
  hits        INTEGER
);
CREATE INDEX messages_by_folder ON messages(folder);
PRAGMA user_version = 1;
)sql",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  // This is reached even when the exec fails, because EXPECT_EQ does not return.
  sqlite3_close(db);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Each byte gives its high nibble, then its low nibble. For example, 0xA7 gives "A7". Unsigned
  // char keeps bytes of 0x80 and above from sign-extending into a negative index.
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

int RunInChild(const std::function<int()>& body, bool as_other_user) {
  std::fflush(nullptr);  // the child must not write the parent's pending output again
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // setgid must come before setuid, because a process that has already given up root can no
    // longer change its group. Exit code 125 tells the parent that the switch failed. Only the low
    // 8 bits of body's result survive as the status, so 256 reads as 0.
    if (as_other_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    _exit(body());
  }
  int status = 0;
  // A waitpid error and a child killed by a signal both give -1, the same as a failed fork.
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
