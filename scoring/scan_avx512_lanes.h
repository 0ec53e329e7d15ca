// The scan's vector pre-test on 64 bytes at once, for the two AVX-512 builds of the loop:
// scan_avx512.cpp (AVX-512 BW) and scan_avx512_vbmi.cpp (with VBMI, whose byte permutes look up
// the fingerprints of lists with three deals by whole byte). Like scan_kernel.h, everything here
// has internal linkage, so that each build keeps its own copy compiled for its own instructions.
#pragma once

#include <immintrin.h>

#include "scoring/scan_kernel.h"

namespace {

struct Avx512Lanes {
  static constexpr size_t kWidth = 64;
  static constexpr bool kFindsEnd = true;

  static uint64_t ZeroBytes(const unsigned char* chunk) {
    __m512i bytes;
    asm("vmovdqa64 %1, %0" : "=v"(bytes) : "m"(*reinterpret_cast<const TextChunk*>(chunk)));
    return _cvtmask64_u64(_mm512_testn_epi8_mask(bytes, bytes));
  }

  // A 16-byte table in each quarter. (The masked broadcast: the plain one makes GCC 12 warn of
  // an undefined value inside its own header.)
  static __m512i Table(const unsigned char* table) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  }

  // Set membership by nibbles, as in scan_ssse3.cpp, on four 16-byte quarters at once.
  static __mmask64 Member(const ScanIndex& index, ScanIndex::ByteSet set, __m512i bytes) {
    const __m512i low_nibbles = _mm512_and_si512(bytes, _mm512_set1_epi8(0x0F));
    const __m512i high_nibbles =
        _mm512_and_si512(_mm512_srli_epi16(bytes, 4), _mm512_set1_epi8(0x0F));
    const __m512i rows_low = _mm512_shuffle_epi8(Table(index.ByLow(set, 0)), low_nibbles);
    const __m512i rows_high = _mm512_shuffle_epi8(Table(index.ByLow(set, 1)), low_nibbles);
    const __m512i rows = _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), rows_low, rows_high);
    const __m512i bit = _mm512_shuffle_epi8(
        _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128)),
        high_nibbles);
    return _mm512_test_epi8_mask(rows, bit);
  }

  // The fingerprints of the positions: some bucket's bit in all the nibble look-ups, in each
  // deal.
  template <int kBytes, int kDeals>
  static uint64_t Fingerprints(const ScanIndex& index, const unsigned char* block) {
    __m512i buckets[kDeals];
    for (int deal = 0; deal < kDeals; ++deal) buckets[deal] = _mm512_set1_epi8(-1);
    for (int j = 0; j < kBytes; ++j) {
      const __m512i bytes = _mm512_loadu_si512(block + j);
      const __m512i low_nibbles = _mm512_and_si512(bytes, _mm512_set1_epi8(0x0F));
      const __m512i high_nibbles =
          _mm512_and_si512(_mm512_srli_epi16(bytes, 4), _mm512_set1_epi8(0x0F));
      for (int deal = 0; deal < kDeals; ++deal) {
        buckets[deal] = _mm512_and_si512(
            buckets[deal],
            _mm512_and_si512(
                _mm512_shuffle_epi8(Table(index.Fingerprint(j, 0, deal)), low_nibbles),
                _mm512_shuffle_epi8(Table(index.Fingerprint(j, 1, deal)), high_nibbles)));
      }
    }
    __mmask64 passed = _mm512_test_epi8_mask(buckets[0], buckets[0]);
    for (int deal = 1; deal < kDeals; ++deal) {
      passed &= _mm512_test_epi8_mask(buckets[deal], buckets[deal]);
    }
    return _cvtmask64_u64(passed);
  }

#if defined(__AVX512VBMI__)
  // The fingerprints of the first two deals by whole byte (ScanIndex::FingerprintByByte): per
  // offset, two permutes over 128-byte halves of the table and a blend by the byte's top bit.
  // Two such deals let through fewer positions than three by nibble, for about the same work.
  static uint64_t FingerprintsByByte(const ScanIndex& index, const unsigned char* block) {
    static_assert(ScanIndex::kByteDeals == 2);
    __m512i buckets[2] = {_mm512_set1_epi8(-1), _mm512_set1_epi8(-1)};
    for (int j = 0; j < 3; ++j) {
      const __m512i bytes = _mm512_loadu_si512(block + j);
      const __mmask64 high = _mm512_movepi8_mask(bytes);
      for (int deal = 0; deal < 2; ++deal) {
        const unsigned char* table = index.FingerprintByByte(j, deal);
        const __m512i low_half = _mm512_permutex2var_epi8(_mm512_load_si512(table), bytes,
                                                          _mm512_load_si512(table + 64));
        const __m512i high_half = _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), bytes,
                                                           _mm512_load_si512(table + 192));
        buckets[deal] =
            _mm512_and_si512(buckets[deal], _mm512_mask_blend_epi8(high, low_half, high_half));
      }
    }
    return _cvtmask64_u64(_mm512_test_epi8_mask(buckets[0], buckets[0]) &
                          _mm512_test_epi8_mask(buckets[1], buckets[1]));
  }
#endif

  // Inlined into the scan's loop whatever the number of kinds of fingerprints it chooses from.
  [[gnu::always_inline]] static uint64_t FirstBytes(const ScanIndex& index,
                                                    const unsigned char* block) {
    if (index.FingerprintTest()) {
      // Three deals only of fingerprints of three bytes. By whole byte they cost more than by
      // nibble for lists with fewer deals, whose positions mostly fail the nibbles already
      // (sparse 100: 0.19 ms by nibble, 0.29 by byte, on 2 MiB).
#if defined(__AVX512VBMI__)
      if (index.FingerprintDeals() == 3) return FingerprintsByByte(index, block);
#else
      if (index.FingerprintDeals() == 3) return Fingerprints<3, 3>(index, block);
#endif
      if (index.FingerprintDeals() == 2) {
        return index.FingerprintBytes() == 4 ? Fingerprints<4, 2>(index, block)
                                             : Fingerprints<3, 2>(index, block);
      }
      return index.FingerprintBytes() == 4 ? Fingerprints<4, 1>(index, block)
                                           : Fingerprints<3, 1>(index, block);
    }
    const __m512i bytes = _mm512_loadu_si512(block);
    if (!index.SecondByteTest()) return _cvtmask64_u64(Member(index, ScanIndex::kAnyFirst, bytes));
    const __m512i next = _mm512_loadu_si512(block + 1);
    return _cvtmask64_u64(Member(index, ScanIndex::kOneByteFirst, bytes) |
                          (Member(index, ScanIndex::kLongFirst, bytes) &
                           Member(index, ScanIndex::kLongSecond, next)));
  }
};

}  // namespace
