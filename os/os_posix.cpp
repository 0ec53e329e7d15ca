// The operating system on Linux: the terminal takes bytes in the locale's codeset, so
// code-page-932 text is converted with iconv before it is written; the program's path is the
// target of /proc/self/exe; paths are opened as they are.
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/os.h"

namespace {

// The terminal's encoding: the locale's codeset, or UTF-8 when the locale is plain ASCII.
std::string TerminalCharset() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
      std::strcmp(codeset, "ASCII") == 0 || std::strcmp(codeset, "US-ASCII") == 0) {
    return "UTF-8";
  }
  return codeset;
}

}  // namespace

std::string ToTerminal(std::string_view cp932) {
  static const std::string charset = TerminalCharset();
  iconv_t cd = iconv_open(charset.c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(cp932);
  std::string shown;
  char buffer[64];
  // Character by character, so that one that cannot be converted becomes a single '?' and the
  // rest still converts.
  for (size_t i = 0; i < cp932.size();) {
    const size_t n = CharacterLength(cp932.substr(i));
    char* in = const_cast<char*>(cp932.data() + i);
    size_t in_left = n;
    char* out = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset after the error
      shown += '?';
    } else {
      shown.append(buffer, static_cast<size_t>(out - buffer));
    }
    i += n;
  }
  iconv_close(cd);
  return shown;
}

// ---- TextStream: always the C stream ----

TextStream::TextStream(std::FILE* file) : m_file(file), m_bOpened(true) {}

TextStream::TextStream(std::FILE* file, ConsoleTag) : m_file(file), m_bOpened(true) {}

bool TextStream::Write(std::string_view bytes) {
  if (m_nError != 0) return false;
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
    return Fail(errno != 0 ? errno : EIO);
  }
  return true;
}

bool TextStream::Flush() {
  errno = 0;
  if (std::fflush(m_file) != 0 || std::ferror(m_file)) Fail(errno != 0 ? errno : EIO);
  return m_nError == 0;
}

void ShowErrorsInParentConsole() {}

// ---- The program's own path ----

const PathConvention kProgramPathConvention = PathConvention::kUtf8;

int ProgramPath(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  char path[PATH_MAX + 1];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length >= size || length > PATH_MAX) return 0;
  std::memcpy(buffer, path, static_cast<size_t>(length));
  buffer[length] = '\0';
  return static_cast<int>(length);
}

bool ProgramPathHasNoCp932Form() { return false; }

// ---- Files ----

std::FILE* OpenFileForReading(const char* path) { return std::fopen(path, "rb"); }

std::FILE* OpenFileBesideProgram(const char* name, std::string* shown) {
  std::string path(PATH_MAX + 1, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  shown->clear();
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
    errno = ENOENT;
    return nullptr;
  }
  path.resize(static_cast<size_t>(length));
  path.resize(path.rfind('/') + 1);
  path += name;
  *shown = path;
  return std::fopen(path.c_str(), "rb");
}
