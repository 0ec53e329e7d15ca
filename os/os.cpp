// The parts of the operating-system layer that are the same on every platform.
#include "os/os.h"

#include <cerrno>
#include <cstdarg>
#include <string>

TextStream& TextStream::Output() {
  // The function-local static is built once on first use, with thread-safe initialization, and
  // lives until the program exits.
  static TextStream output(stdout, ConsoleTag{});
  return output;
}

TextStream& TextStream::Error() {
  static TextStream error(stderr, ConsoleTag{});
  return error;
}

bool TextStream::Fail(int error_number) {
  // Only the first error number is kept. The result is always false, so callers can write return
  // Fail(...).
  if (m_nError == 0) m_nError = error_number;
  return false;
}

bool TextStream::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char small[512];
  va_list copy;
  va_copy(copy, arguments);
  // vsnprintf consumes a va_list, so the first pass uses a copy and returns the full length
  // needed. For 700 characters, a 701-byte string is formatted from the original list, and the
  // trailing NUL is then trimmed.
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(arguments);
    return Fail(EINVAL);
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(arguments);
    return Write(std::string_view(small, static_cast<size_t>(length)));
  }
  std::string large(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, arguments);
  va_end(arguments);
  large.resize(static_cast<size_t>(length));
  return Write(large);
}
