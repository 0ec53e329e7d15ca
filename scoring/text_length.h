// The length of a NUL-terminated text, as the scoring core finds it before it normalizes a text
// (and the portable scan before it scans one; the vector scans find the NUL on the way).
//
// glibc's strlen is as fast as it gets (about 100 GB/s here, AVX2). The Windows build cannot
// count on its C runtime's: Wine's msvcrt reads one byte at a time (2 GB/s), which tripled the
// time of the scan of a 32 KiB message there. So the Windows build looks at 64 bytes at a time
// with SSE2 (every x86-64 processor has it); everything else calls strlen.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
// The length of `text`, found with SSE2. Built on every x86 platform that has SSE2, so that
// the tests hold it to strlen everywhere.
size_t TextLengthSse2(const char* text);
#endif

inline size_t TextLength(const char* text) {
#if defined(_WIN32) && defined(__SSE2__)
  return TextLengthSse2(text);
#else
  return std::strlen(text);
#endif
}
