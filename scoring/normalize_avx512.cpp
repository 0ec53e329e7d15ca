// NormalizeText's block pass with AVX-512 (see normalize_blocks.h).
//
// A block is the 64 source bytes from a character boundary, loaded twice: as they are, and one
// byte on, so that each byte sits beside the byte after it. The same bit masks as the SSSE3 pass
// tell lead bytes that begin characters from second bytes. Every byte is looked up in the fold
// table at once: the byte after it indexes the rows of 0x81, 0x82 and 0x83 (each row of 256
// bytes as two 128-byte halves, two-register byte permutes), and the byte itself picks the row.
// A character that begins with one of those lead bytes and folds keeps its folded byte in the
// lead byte's place; its second byte is dropped, a-z outside characters become A-Z, and a
// compress packs the kept bytes for one masked store. A character cut by the block's end is
// left to the next block, which begins with it.
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "scoring/normalize_blocks.h"

namespace {

constexpr uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAu;  // bits 1, 3, 5, ...
constexpr size_t kBlock = 64;

// Bit i set where byte i lies from `low` to `high`.
__mmask64 InRange(__m512i bytes, unsigned char low, unsigned char high) {
  const __m512i offset = _mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(low)));
  return _mm512_cmple_epu8_mask(offset, _mm512_set1_epi8(static_cast<char>(high - low)));
}

// The first `n` bits, 0 <= n <= 64.
uint64_t LowBits(unsigned n) { return n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// One row of the fold table, as four registers: seconds 0x00-0x3F, 0x40-0x7F, 0x80-0xBF,
// 0xC0-0xFF.
struct Row {
  __m512i quarter[4];

  explicit Row(const std::array<unsigned char, 256>& row) {
    for (int q = 0; q < 4; ++q) quarter[q] = _mm512_loadu_si512(row.data() + 64 * q);
  }
  // The row's byte for each byte of `second`.
  __m512i Look(__m512i second) const {
    const __m512i low = _mm512_permutex2var_epi8(quarter[0], second, quarter[1]);
    const __m512i high = _mm512_permutex2var_epi8(quarter[2], second, quarter[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(second), low, high);
  }
};

}  // namespace

BlockProgress NormalizeBlocksAvx512(const unsigned char* in, size_t length, unsigned char* out,
                                    const std::array<unsigned char, 256>* fold) {
  const Row rows[3] = {Row(fold[0]), Row(fold[1]), Row(fold[2])};
  const __m512i case_bit = _mm512_set1_epi8(0x20);
  size_t read = 0;
  size_t written = 0;
  // A block reads 65 bytes: its 64 and the byte after them, at most the NUL.
  while (length - read >= kBlock) {
    const __m512i bytes = _mm512_loadu_si512(in + read);
    const __m512i next = _mm512_loadu_si512(in + read + 1);
    const uint64_t lead = InRange(bytes, 0x81, 0x9F) | InRange(bytes, 0xE0, 0xFC);
    // codes: lead-range bytes at even offsets within their run, and the byte after an odd run.
    const uint64_t codes = (((lead << 1) | kOddBits) - lead) ^ kOddBits;
    const uint64_t second = codes ^ lead;  // second bytes of two-byte characters
    const uint64_t starts = codes & lead;  // lead bytes that begin a character

    const __mmask64 row0 = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(0x81)));
    const __mmask64 row1 = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(0x82)));
    const __mmask64 row2 = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(0x83)));
    __m512i folded = _mm512_maskz_mov_epi8(row0 & starts, rows[0].Look(next));
    folded = _mm512_mask_mov_epi8(folded, row1 & starts, rows[1].Look(next));
    folded = _mm512_mask_mov_epi8(folded, row2 & starts, rows[2].Look(next));
    const uint64_t converted = _mm512_test_epi8_mask(folded, folded);

    const uint64_t upper = InRange(bytes, 'a', 'z') & ~second;
    __m512i result = _mm512_mask_sub_epi8(bytes, upper, bytes, case_bit);
    result = _mm512_mask_mov_epi8(result, converted, folded);

    // A character cut by the block's end begins the next block.
    const bool cut = (starts >> 63) != 0;
    const uint64_t keep = ~(converted << 1) & (cut ? ~(uint64_t{1} << 63) : ~uint64_t{0});
    const auto kept = static_cast<unsigned>(__builtin_popcountll(keep));
    // Only the kept bytes are stored: everything from out + written on that this block writes
    // lies within the bytes it has read, so in-place normalization stays safe.
    _mm512_mask_storeu_epi8(out + written, LowBits(kept), _mm512_maskz_compress_epi8(keep, result));
    written += kept;
    read += cut ? kBlock - 1 : kBlock;
  }
  return {read, written};
}
