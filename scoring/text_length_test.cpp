#include "scoring/text_length.h"

#include <gtest/gtest.h>

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SSE2__)

// Every length up to a few 64-byte rounds, at every offset from a 64-byte boundary, with bytes
// of every value but 0 before the NUL and more non-NUL bytes after it.
TEST(TextLengthTest, FindsTheFirstNulAtEveryLengthAndAlignment) {
  alignas(64) static char buffer[64 + 300 + 64];
  for (size_t offset = 0; offset < 64; ++offset) {
    for (size_t length = 0; length <= 300; ++length) {
      std::memset(buffer, 'x', sizeof buffer);
      char* text = buffer + offset;
      for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(1 + (i * 37) % 255);
      text[length] = '\0';
      ASSERT_EQ(TextLengthSse2(text), length) << "offset " << offset << ", length " << length;
    }
  }
}

// Texts whose NUL is the last byte before a page that cannot be read: nothing past it is read.
TEST(TextLengthTest, StopsAtANulThatEndsAPage) {
#if defined(_WIN32)
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  auto* pages =
      static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old_protection;
  ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old_protection));
#else
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapping =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* pages = static_cast<char*>(mapping);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
#endif
  std::memset(pages, 'a', page);
  pages[page - 1] = '\0';
  for (size_t length = 0; length < 200; ++length) {
    EXPECT_EQ(TextLengthSse2(pages + page - 1 - length), length);
  }
#if defined(_WIN32)
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, 2 * page);
#endif
}

#endif
