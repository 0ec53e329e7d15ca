// The scan with the vector pre-test on 16 bytes at once. Compiled with -mssse3; called only when
// the processor has SSSE3.
#include <tmmintrin.h>

#include "scoring/scan_kernel.h"

namespace {

// Vector policy for ScanWith: 16-byte blocks whose first-byte test uses nibble look-ups with
// PSHUFB, and which finds the NUL itself in 64-byte chunks.
struct Ssse3Lanes {
  static constexpr size_t kWidth = 16;
  static constexpr bool kFindsEnd = true;

  struct Quarter {
    unsigned char bytes[16];
  };
  // The loop passes a chunk at a 64-byte boundary, so each of the four 16-byte quarters is
  // aligned, as MOVDQA requires; quarter q fills bits 16q to 16q+15, so a zero at byte 5 of
  // quarter 2 sets bit 37.
  static uint64_t ZeroBytes(const unsigned char* chunk) {
    uint64_t zeros = 0;
    for (int q = 0; q < 4; ++q) {
      __m128i bytes;
      // Done in assembly so that this read, which may go past the NUL, is left alone by the
      // address sanitizer.
      asm("movdqa %1, %0" : "=x"(bytes) : "m"(*reinterpret_cast<const Quarter*>(chunk + 16 * q)));
      zeros |= uint64_t{static_cast<uint32_t>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())))}
               << (16 * q);
    }
    return zeros;
  }

  // Set membership by nibbles: the low nibble picks a row of eight bits from one of two tables
  // (high nibbles 0-7, 8-15), the high nibble picks the bit.
  static __m128i Member(const ScanIndex& index, ScanIndex::ByteSet set, __m128i bytes) {
    const __m128i low_nibbles = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    // The 16-bit shift pulls bits in from the neighbouring byte; the mask keeps only this byte's
    // high nibble.
    const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    const __m128i rows_low = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.ByLow(set, 0))), low_nibbles);
    const __m128i rows_high = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.ByLow(set, 1))), low_nibbles);
    // As signed bytes, 0x80 to 0xFF are negative, so this marks the bytes whose row comes from the
    // second table.
    const __m128i upper_half = _mm_cmplt_epi8(bytes, _mm_setzero_si128());  // byte >= 0x80
    const __m128i rows =
        _mm_or_si128(_mm_andnot_si128(upper_half, rows_low), _mm_and_si128(upper_half, rows_high));
    // Maps high nibble h to 1 << (h & 7). For byte 0xC1, low nibble 1 takes row 1 of table 1, and
    // high nibble 12 takes bit 16.
    const __m128i bit = _mm_shuffle_epi8(
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128), high_nibbles);
    // 0xFF in a lane where the row has the bit, else 0, as movemask expects.
    return _mm_cmpeq_epi8(_mm_and_si128(rows, bit), bit);
  }

  // The fingerprints of the positions: some bucket's bit in all six nibble look-ups.
  template <int kBytes>
  static uint64_t Fingerprints(const ScanIndex& index, const unsigned char* block) {
    // Starts with every bucket bit set; ANDing per byte leaves a bucket only where all kBytes
    // bytes agree on it.
    __m128i buckets = _mm_set1_epi8(-1);
    for (int j = 0; j < kBytes; ++j) {
      // Reads up to three bytes past the block, as the Lanes contract allows.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j));
      const __m128i low_nibbles = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
      const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
      const __m128i by_low = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.Fingerprint(j, 0))), low_nibbles);
      const __m128i by_high = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.Fingerprint(j, 1))), high_nibbles);
      buckets = _mm_and_si128(buckets, _mm_and_si128(by_low, by_high));
    }
    const __m128i none = _mm_cmpeq_epi8(buckets, _mm_setzero_si128());
    // Inverts the lanes with no bucket left, keeping the block's 16 position bits.
    return ~static_cast<uint32_t>(_mm_movemask_epi8(none)) & 0xFFFFu;
  }

  static uint64_t FirstBytes(const ScanIndex& index, const unsigned char* block) {
    if (index.FingerprintTest()) {
      return index.FingerprintBytes() == 4 ? Fingerprints<4>(index, block)
                                           : Fingerprints<3>(index, block);
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    if (!index.SecondByteTest()) {
      return static_cast<uint32_t>(_mm_movemask_epi8(Member(index, ScanIndex::kAnyFirst, bytes)));
    }
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
    // A position passes on a one-byte keyword's first byte, or on a longer keyword's first byte
    // followed by a possible second byte.
    const __m128i may_begin =
        _mm_or_si128(Member(index, ScanIndex::kOneByteFirst, bytes),
                     _mm_and_si128(Member(index, ScanIndex::kLongFirst, bytes),
                                   Member(index, ScanIndex::kLongSecond, next)));
    return static_cast<uint32_t>(_mm_movemask_epi8(may_begin));
  }
};

}  // namespace

void ScanSsse3(const ScanIndex& index, const unsigned char* text, const ScanCounters& counters) {
  // The length argument is unused here, since this build finds the NUL itself.
  ScanWith<Ssse3Lanes>(index, text, 0, counters);
}

void ScanSsse3(const ScanIndex& index, const unsigned char* text, const ScanListener& listener) {
  ScanWith<Ssse3Lanes>(index, text, 0, listener);
}
