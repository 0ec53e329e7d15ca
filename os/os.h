// The operating system as the programs' non-window parts meet it: code-page-932 text on the
// operator's terminal or console, the running program's own path, and files opened by a
// code-page-932 name. One implementation per platform, os_posix.cpp and os_win.cpp; no other file
// asks which platform it is on for these things.
//
//   TextStream& out = TextStream::Output();
//   out.Print("%s\tmessages %d\n", ToTerminal(user).c_str(), count);
//   if (!out.Flush()) return Fail(std::strerror(out.ErrorNumber()));
//
// Everything here runs a few times per program or per printed line: plain code, no fast paths.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// ---- Code page 932 ----

// The lead-byte test of code page 932: a byte from 0x81 to 0x9F or from 0xE0 to 0xFC begins a
// two-byte character, and the byte after it is its second byte whatever its value. Every other
// byte, the half-width katakana 0xA1 to 0xDF included, is a character of its own.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length of the character that `bytes` begins with: 2 for a lead byte followed by a second
// byte, else 1 (a lone lead byte at the end counts as one). REQUIRES: `bytes` is not empty.
constexpr size_t CharacterLength(std::string_view bytes) {
  return IsLeadByte(static_cast<unsigned char>(bytes[0])) && bytes.size() >= 2 ? 2 : 1;
}

// Code-page-932 text as this program hands it to a TextStream of the terminal. On Linux: in the
// locale's codeset (the program's setlocale), or UTF-8 when the locale is plain ASCII, which
// could not show Japanese at all; a character that cannot be converted (a lone lead byte, an
// unassigned code) becomes '?'. On Windows: the bytes as they are; TextStream converts them for
// a console itself, and a file or a pipe gets code page 932.
[[nodiscard]] std::string ToTerminal(std::string_view cp932);

// ---- Text output ----

// printf-style checking of a format and its arguments. GCC names the C library's conventions
// gnu_printf, also where (MinGW) plain printf would mean Microsoft's; clang knows only printf.
#if defined(__clang__)
#define ORLEXMON_PRINTF_FORMAT(string, first) __attribute__((format(printf, string, first)))
#else
#define ORLEXMON_PRINTF_FORMAT(string, first) __attribute__((format(gnu_printf, string, first)))
#endif

// A text output: a C stream whose bytes are written as they are, or (on Windows) a console, to
// which code-page-932 text is written as UTF-16 through the console's own call, never through
// the C runtime, which writes a console a byte at a time and loses the lead bytes. A two-byte
// character split across two writes is put together again.
//
// Errors stick: once a write has failed, later writes are skipped, and Flush reports the
// failure with its error number. Not copyable: it may hold a character's first byte. One thread
// at a time.
class TextStream {
 public:
  // Over `file`, bytes as they are (a test's temporary file, a named output).
  explicit TextStream(std::FILE* file);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // The program's standard output and standard error. A console (Windows) is written as said
  // above; anything else (a file, a pipe, a terminal on Linux) gets the bytes through stdout and
  // stderr.
  static TextStream& Output();
  static TextStream& Error();

  // Writes `bytes`; returns false when this or an earlier write failed.
  bool Write(std::string_view bytes);
  // Writes the text that std::printf would make of `format` and the arguments.
  bool Print(const char* format, ...) ORLEXMON_PRINTF_FORMAT(2, 3);
  // Sends what is buffered on its way. Returns false when any write since the stream was made
  // failed (a full disk, a closed pipe, a console that went away); ErrorNumber() then tells why.
  [[nodiscard]] bool Flush();
  // The errno value of the first failure; 0 when none.
  int ErrorNumber() const { return m_nError; }

 private:
  struct ConsoleTag {};
  TextStream(std::FILE* file, ConsoleTag);  // standard output or error: a console if it is one

  bool Fail(int error_number);

  std::FILE* m_file;          // the C stream; used when m_console is null
  void* m_console = nullptr;  // the console's handle (Windows), or null
  bool m_bOpened = false;     // the console was looked for (at the first write)
  bool m_bNowhere = false;    // a window program's standard error without any console
  char m_cLead = 0;           // a lead byte whose second byte has not been written yet
  int m_nError = 0;           // errno of the first failure, 0 while none
};

// For a window program, which has no console of its own: from the first line written to standard
// error on, when standard error is neither a file nor a pipe (nothing redirected it) and the
// program was started from a console, the line is shown in that console. Nothing is attached
// before a line is written, so a program that ends well leaves the console alone. Does nothing
// on Linux, where standard error is wherever the caller put it.
void ShowErrorsInParentConsole();

// ---- The program's own path ----

// How the platform writes a path, which decides where the program's directory ends.
enum class PathConvention {
  kCodePage932,  // code-page-932 bytes: an optional drive "X:", '\' and '/' both separate, and
                 // the second byte of a two-byte character (it can be 0x5C) never does
  kUtf8,         // UTF-8 bytes: only '/' separates, and no byte of a character is ever a '/'
};

// The convention of the paths that ProgramPath gives on this platform.
extern const PathConvention kProgramPathConvention;

// The running program's full path, NUL-terminated, in `buffer` of `size` bytes; returns its
// length. Returns 0 when the path cannot be had or does not fit (a path of `size` bytes or
// more). On Linux it is the target of /proc/self/exe. On Windows it is the program's wide path
// converted to code page 932, whatever the system's own code page; a path holding a character
// that code page 932 lacks is not given (see ProgramPathHasNoCp932Form).
int ProgramPath(char* buffer, int size);

// Whether the program's path can be had but only in its wide form: on Windows, a folder whose
// name code page 932 cannot spell (测试). Always false on Linux.
bool ProgramPathHasNoCp932Form();

// Windows only (defined in os_win.cpp): the program's full path in its wide (UTF-16) form, and
// its directory with the trailing separator; empty when it cannot be had.
std::wstring ProgramPathWide();
std::wstring ProgramDirectoryWide();
// Windows only: UTF-16 text in code page 932; a character that code page 932 lacks becomes '?'.
// For paths in error lines, and for the text of the windows' controls.
std::string WideToCp932(std::wstring_view wide);
// Windows only: code-page-932 text in UTF-16, whatever the system's own code page.
std::wstring Cp932ToWide(std::string_view cp932);

// ---- Files ----

// Opens the file at `path` for reading bytes ("rb"); null when it cannot be opened (errno says
// why). On Windows `path` is read as code page 932 and opened by its wide name, so Japanese
// names work whatever the system's code page.
std::FILE* OpenFileForReading(const char* path);

// Opens the file `name` (ASCII) in the program's own directory for reading bytes, reaching the
// directory by its wide name on Windows, so that a folder of any name works. `*shown` gets the
// path for error lines (on Windows in code page 932, '?' for what it cannot spell). Null when
// the file cannot be opened or the program's path cannot be had.
std::FILE* OpenFileBesideProgram(const char* name, std::string* shown);
