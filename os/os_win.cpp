// The operating system on Windows. Texts travel as code-page-932 bytes, as the rest of the
// program's texts do; they become the system's wide (UTF-16) texts explicitly with code page
// 932, never through the system's ANSI code page, so that a console shows Japanese and a
// Japanese folder name works on any Windows. A folder whose name code page 932 cannot spell is
// reached through its wide name alone.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "os/os.h"

namespace {

constexpr UINT kCodePage = 932;
constexpr size_t kLongestPath = 32768;  // UTF-16 units of the longest path Windows knows

bool g_bErrorsToParentConsole = false;  // ShowErrorsInParentConsole was called

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Whether `handle` leads somewhere the caller chose: a file, a pipe or a device. A window
// program started from a console has no standard handles, or ones of no known kind.
bool IsRedirected(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Standard error of a window program that nothing redirected: the parent's console, attached,
// if there is one; null otherwise.
HANDLE AttachParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return nullptr;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return nullptr;
  SetStdHandle(STD_ERROR_HANDLE, console);
  return console;
}

// The errno value that stands for a failed write's system error.
int WriteErrorNumber(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}


}  // namespace

std::string ToTerminal(std::string_view cp932) { return std::string(cp932); }

// ---- TextStream ----

TextStream::TextStream(std::FILE* file) : m_file(file), m_bOpened(true) {}

TextStream::TextStream(std::FILE* file, ConsoleTag) : m_file(file) {}

bool TextStream::Write(std::string_view bytes) {
  if (m_nError != 0) return false;
  if (!m_bOpened) {
    // Decided at the first write, so that a window program attaches a console only when it has
    // a line to show.
    m_bOpened = true;
    const bool error = m_file == stderr;
    HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsConsole(handle)) {
      m_console = handle;
    } else if (error && g_bErrorsToParentConsole && !IsRedirected(handle)) {
      m_console = AttachParentConsole();
      m_bNowhere = m_console == nullptr;  // no console to show it in: the lines go nowhere
    }
    if (m_console != nullptr) std::fflush(m_file);  // what the C runtime holds goes first
  }
  if (m_bNowhere) return true;
  if (m_console == nullptr) {
    if (bytes.empty()) return true;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
      return Fail(errno != 0 ? errno : EIO);
    }
    return true;
  }

  // The console: whole characters only, a lead byte at the end waits for its second byte.
  std::string text;
  if (m_cLead != 0) {
    text += m_cLead;
    m_cLead = 0;
  }
  text.append(bytes);
  size_t whole = 0;
  while (whole < text.size()) {
    const size_t n = CharacterLength(std::string_view(text).substr(whole));
    if (n == 1 && IsLeadByte(static_cast<unsigned char>(text[whole]))) break;
    whole += n;
  }
  if (whole < text.size()) {
    m_cLead = text[whole];
    text.resize(whole);
  }
  const std::wstring wide = Cp932ToWide(text);
  for (size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 16384));
    if (!WriteConsoleW(static_cast<HANDLE>(m_console), wide.data() + done, chunk, &written,
                       nullptr) ||
        written == 0) {
      return Fail(WriteErrorNumber(GetLastError()));
    }
    done += written;
  }
  return true;
}

bool TextStream::Flush() {
  if (m_console != nullptr && m_cLead != 0 && m_nError == 0) {
    m_cLead = 0;
    Write("?");  // a lead byte that no second byte followed
  }
  if (m_console == nullptr && !m_bNowhere) {
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) Fail(errno != 0 ? errno : EIO);
  }
  return m_nError == 0;
}

void ShowErrorsInParentConsole() { g_bErrorsToParentConsole = true; }

// ---- The program's own path ----

const PathConvention kProgramPathConvention = PathConvention::kCodePage932;

std::wstring ProgramPathWide() {
  std::wstring path(kLongestPath, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return std::wstring();
  path.resize(length);
  return path;
}

std::wstring ProgramDirectoryWide() {
  const std::wstring path = ProgramPathWide();
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring Cp932ToWide(std::string_view cp932) {
  if (cp932.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(kCodePage, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(kCodePage, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(),
                        length);
  }
  return wide;
}

std::string WideToCp932(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(kCodePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(kCodePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                        length, "?", nullptr);
  }
  return out;
}

namespace {

// The program's path in code page 932 into `buffer`; 0 when it cannot be had, does not fit, or
// holds a character without a code-page-932 form (`*lossy` is then set).
int ProgramPathCp932(char* buffer, int size, bool* lossy) {
  *lossy = false;
  if (buffer == nullptr || size <= 0) return 0;
  const std::wstring wide = ProgramPathWide();
  if (wide.empty()) return 0;
  BOOL replaced = FALSE;
  const int needed =
      WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                          static_cast<int>(wide.size()), nullptr, 0, nullptr, &replaced);
  // A character without a code-page-932 form would come out as '?' and name another file.
  if (needed <= 0 || replaced) {
    *lossy = needed > 0;
    return 0;
  }
  if (needed >= size) return 0;
  WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      buffer, needed, nullptr, nullptr);
  buffer[needed] = '\0';
  return needed;
}

}  // namespace

int ProgramPath(char* buffer, int size) {
  bool lossy;
  return ProgramPathCp932(buffer, size, &lossy);
}

bool ProgramPathHasNoCp932Form() {
  char buffer[4];
  bool lossy;
  ProgramPathCp932(buffer, sizeof buffer, &lossy);
  return lossy;
}

// ---- Files ----

std::FILE* OpenFileForReading(const char* path) {
  const int length = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) {
    errno = ENOENT;
    return nullptr;
  }
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
  return _wfopen(wide.c_str(), L"rb");
}

std::FILE* OpenFileBesideProgram(const char* name, std::string* shown) {
  const std::wstring directory = ProgramDirectoryWide();
  if (directory.empty()) {
    shown->clear();
    errno = ENOENT;
    return nullptr;
  }
  const std::wstring path = directory + Cp932ToWide(name);
  *shown = WideToCp932(path);
  return _wfopen(path.c_str(), L"rb");
}
