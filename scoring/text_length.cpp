#include "scoring/text_length.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Bit i set when byte i of the aligned 16-byte block at `block` is 0.
uint32_t ZeroBytes(const char* block) {
  const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
}

}  // namespace

// Reads whole aligned 16-byte blocks, so it reads the bytes of the first block that come before
// the text and those of the NUL's block after the NUL, as the C libraries' own strlen does. An
// aligned block never crosses a page, so those reads cannot fault, and their bytes decide
// nothing. They lie outside the text, which is why the address sanitizer is kept out of here.
__attribute__((no_sanitize_address)) size_t TextLengthSse2(const char* text) {
  const auto address = reinterpret_cast<uintptr_t>(text);
  const char* block = reinterpret_cast<const char*>(address & ~uintptr_t{15});
  const uint32_t first = ZeroBytes(block) >> (address & 15);
  if (first != 0) return static_cast<size_t>(__builtin_ctz(first));
  // One block at a time up to a 64-byte boundary, then 64 bytes at a time.
  for (block += 16; (reinterpret_cast<uintptr_t>(block) & 63) != 0; block += 16) {
    const uint32_t zeros = ZeroBytes(block);
    if (zeros != 0) return static_cast<size_t>(block - text) + __builtin_ctz(zeros);
  }
  for (;; block += 64) {
    const auto* blocks = reinterpret_cast<const __m128i*>(block);
    const __m128i lowest =
        _mm_min_epu8(_mm_min_epu8(_mm_load_si128(blocks), _mm_load_si128(blocks + 1)),
                     _mm_min_epu8(_mm_load_si128(blocks + 2), _mm_load_si128(blocks + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(lowest, _mm_setzero_si128())) != 0) break;
  }
  for (;; block += 16) {
    const uint32_t zeros = ZeroBytes(block);
    if (zeros != 0) return static_cast<size_t>(block - text) + __builtin_ctz(zeros);
  }
}

#endif
