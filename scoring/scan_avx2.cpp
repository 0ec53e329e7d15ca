// The scan with the vector pre-test on 32 bytes at once. Compiled with -mavx2; called only when
// the processor has AVX2.
#include <immintrin.h>

#include "scoring/scan_kernel.h"

namespace {

// Lane policy for ScanWith: a 32-byte pre-test whose masks put text position i at bit i, with bit
// 0 at the block's first byte.
struct Avx2Lanes {
  static constexpr size_t kWidth = 32;
  static constexpr bool kFindsEnd = true;

  struct Half {
    unsigned char bytes[32];
  };
  // Bit i of the result is set when chunk[i] is NUL, over 64 bytes: the low 32 bits come from the
  // first half, the high 32 from the second. vmovdqa is an aligned load, so chunk must be 32-byte
  // aligned or the load faults.
  static uint64_t ZeroBytes(const unsigned char* chunk) {
    __m256i low, high;
    asm("vmovdqa %1, %0" : "=x"(low) : "m"(*reinterpret_cast<const Half*>(chunk)));
    asm("vmovdqa %1, %0" : "=x"(high) : "m"(*reinterpret_cast<const Half*>(chunk + 32)));
    const __m256i zero = _mm256_setzero_si256();
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))) |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero)))}
               << 32;
  }

  // Set membership by nibbles, as in scan_ssse3.cpp, on both 16-byte halves at once.
  static __m256i Member(const ScanIndex& index, ScanIndex::ByteSet set, __m256i bytes) {
    // The 16-bit shift drags the neighbouring byte's low bits into each byte's high nibble, and
    // the 0x0F mask removes them; for example, 0xA7 gives 0x0A.
    const __m256i low_nibbles = _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F));
    const __m256i high_nibbles =
        _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
    // vpshufb looks up only within each 128-bit lane, so each 16-byte table is broadcast into both
    // lanes; this table serves bytes below 0x80 and the next serves the rest.
    const __m256i rows_low = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.ByLow(set, 0)))),
        low_nibbles);
    const __m256i rows_high = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.ByLow(set, 1)))),
        low_nibbles);
    // For example, 0xC3 has its top bit set, so its row comes from rows_high, at low nibble 3.
    const __m256i rows = _mm256_blendv_epi8(rows_low, rows_high, bytes);  // by the top bit
    // The row's bit for the byte is 1 << (high nibble & 7), matching the builder's add(); for 0xC3
    // that is 1 << 4.
    const __m256i bit = _mm256_shuffle_epi8(
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
        high_nibbles);
    return _mm256_cmpeq_epi8(_mm256_and_si256(rows, bit), bit);
  }

  // The fingerprints of the positions: some bucket's bit in all six nibble look-ups.
  template <int kBytes>
  static uint64_t Fingerprints(const ScanIndex& index, const unsigned char* block) {
    // Every bucket starts set, and each offset ANDs in its look-ups, so a lane keeps a bucket only
    // if all kBytes bytes from it match; this reads up to 31 + kBytes bytes past block.
    __m256i buckets = _mm256_set1_epi8(-1);
    for (int j = 0; j < kBytes; ++j) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + j));
      const __m256i low_nibbles = _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F));
      const __m256i high_nibbles =
          _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
      const __m256i by_low = _mm256_shuffle_epi8(
          _mm256_broadcastsi128_si256(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.Fingerprint(j, 0)))),
          low_nibbles);
      const __m256i by_high = _mm256_shuffle_epi8(
          _mm256_broadcastsi128_si256(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.Fingerprint(j, 1)))),
          high_nibbles);
      buckets = _mm256_and_si256(buckets, _mm256_and_si256(by_low, by_high));
    }
    const __m256i none = _mm256_cmpeq_epi8(buckets, _mm256_setzero_si256());
    // The complement is taken on a 32-bit value before widening, so only bits 0 to 31 can be set.
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
  }

  static uint64_t FirstBytes(const ScanIndex& index, const unsigned char* block) {
    // The builder's flags choose the test: fingerprints, the first byte alone, or first and second
    // bytes.
    if (index.FingerprintTest()) {
      return index.FingerprintBytes() == 4 ? Fingerprints<4>(index, block)
                                           : Fingerprints<3>(index, block);
    }
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    if (!index.SecondByteTest()) {
      return static_cast<uint32_t>(
          _mm256_movemask_epi8(Member(index, ScanIndex::kAnyFirst, bytes)));
    }
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 1));
    // A position passes when it starts a one-byte keyword, or it starts a longer one and the next
    // byte is some keyword's second byte.
    const __m256i may_begin =
        _mm256_or_si256(Member(index, ScanIndex::kOneByteFirst, bytes),
                        _mm256_and_si256(Member(index, ScanIndex::kLongFirst, bytes),
                                         Member(index, ScanIndex::kLongSecond, next)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(may_begin));
  }
};

}  // namespace

void ScanAvx2(const ScanIndex& index, const unsigned char* text, const ScanCounters& counters) {
  ScanWith<Avx2Lanes>(index, text, 0, counters);
}

void ScanAvx2(const ScanIndex& index, const unsigned char* text, const ScanListener& listener) {
  ScanWith<Avx2Lanes>(index, text, 0, listener);
}
