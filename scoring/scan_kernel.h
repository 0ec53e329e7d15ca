// The scan's loop, shared by the builds for each instruction set (scan_portable.cpp,
// scan_ssse3.cpp, scan_avx2.cpp, scan_avx512.cpp, scan_avx512_vbmi.cpp). The loop template has
// internal linkage, so that each translation unit keeps its own copy compiled for its own
// instruction set.
//
// The loop looks at the text a block of Lanes::kWidth bytes at a time: a vector test marks the
// positions where a live keyword may begin by their first byte (and, in the vector builds, the
// second: ScanIndex::ByLow); those are tested with ScanIndex::MayBegin on their first four bytes
// without branches, and only where that passes does the loop probe the index and ask it for the
// winner. After a hit it goes on
// at the first byte after the match, inside the block or beyond it. The last bytes, fewer than
// a block and three, are taken one at a time with loads cut at the NUL, so no load reaches past
// the text's NUL.
//
// The vector builds find the NUL on the way instead of first: ahead of the block they test they
// look for it in whole 64-byte chunks at 64-byte boundaries, so the text is read once rather than
// once for its length and again for the scan (at 10 keywords that pass took a fifth of the time).
// A chunk that holds the NUL is read past it, as the C libraries' strlen reads; a chunk at a
// 64-byte boundary never crosses a page, so that cannot fault, and the bytes after the NUL decide
// nothing. Only those chunk reads go past the NUL; they are written in assembly, which the address
// sanitizer leaves alone, so it still catches any other read past the NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "scoring/scan_index.h"
#include "scoring/text_length.h"
#include "scoring/vectors.h"

// Where the scan reports its hits.
struct ScanCounters {
  int32_t* points;  // the caller's points counter
  int32_t* hits;    // the caller's hit counter
};
struct ScanListener {
  void (*found)(void* context, size_t offset, int keyword);  // called per hit, in text order
  void* context;                                             // passed through
};

// The scan for each instruction set. The portable build is given the offset of the text's NUL,
// `length`; the vector builds find it themselves. ScanSsse3, ScanAvx2, ScanAvx512 (AVX-512 BW)
// and ScanAvx512Vbmi (AVX-512 BW and VBMI) need a processor that has them.
void ScanPortable(const ScanIndex& index, const unsigned char* text, size_t length,
                  const ScanCounters& counters);
void ScanPortable(const ScanIndex& index, const unsigned char* text, size_t length,
                  const ScanListener& listener);
void ScanSsse3(const ScanIndex& index, const unsigned char* text, const ScanCounters& counters);
void ScanSsse3(const ScanIndex& index, const unsigned char* text, const ScanListener& listener);
void ScanAvx2(const ScanIndex& index, const unsigned char* text, const ScanCounters& counters);
void ScanAvx2(const ScanIndex& index, const unsigned char* text, const ScanListener& listener);
void ScanAvx512(const ScanIndex& index, const unsigned char* text, const ScanCounters& counters);
void ScanAvx512(const ScanIndex& index, const unsigned char* text, const ScanListener& listener);
void ScanAvx512Vbmi(const ScanIndex& index, const unsigned char* text,
                    const ScanCounters& counters);
void ScanAvx512Vbmi(const ScanIndex& index, const unsigned char* text,
                    const ScanListener& listener);

// 64 bytes of text at a 64-byte boundary, as the vector builds read them to find the NUL.
struct alignas(64) TextChunk {
  unsigned char bytes[64];
};

// Scans the NUL-terminated `text` with the build for the vectors in use (vectors.h); Sink is
// ScanCounters or ScanListener.
template <typename Sink>
void ScanActive(const ScanIndex& index, const char* text, const Sink& sink) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  switch (ActiveVectors()) {
    case Vectors::kWidest:
    case Vectors::k64Vbmi:
      // The VBMI build differs only for fingerprints of three deals. Every other index takes the
      // AVX-512 BW build: the same source, which the VBMI build's compilation made no faster
      // (0.97 to 1.0 of its speed at dense 1000).
      if (index.FingerprintDeals() == 3) {
        ScanAvx512Vbmi(index, bytes, sink);
        break;
      }
      [[fallthrough]];
    case Vectors::k64:
      ScanAvx512(index, bytes, sink);
      break;
    case Vectors::k32:
      ScanAvx2(index, bytes, sink);
      break;
    case Vectors::k16:
      ScanSsse3(index, bytes, sink);
      break;
    case Vectors::kNone:
      ScanPortable(index, bytes, TextLength(text), sink);
      break;
  }
}

namespace {

inline int32_t SaturatingAdd(int32_t a, int32_t b) {
  int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  }
  return sum;
}

inline void Report(const ScanCounters& counters, size_t, const ScanIndex::Match& match) {
  *counters.points = SaturatingAdd(*counters.points, match.weight);
  if (*counters.hits < std::numeric_limits<int32_t>::max()) ++*counters.hits;
}

inline void Report(const ScanListener& listener, size_t offset, const ScanIndex::Match& match) {
  listener.found(listener.context, offset, match.keyword);
}

// Lanes is a vector policy: kWidth bytes a block (at most 64);
//   FirstBytes(index, block): a bit per position of the block, set at least where its byte is
//   the first byte of a live one-byte keyword, or the first byte of a longer one followed by the
//   second byte of one (or, with the fingerprints, where the first three or four bytes may begin
//   a live keyword); it may read three bytes past the block;
//   kFindsEnd: whether the loop finds the NUL itself, with
//   ZeroBytes(chunk): a bit per byte of the TextChunk at `chunk` that is 0 (read in assembly).
// `length` is the NUL's offset when Lanes::kFindsEnd is false, and unused otherwise.
template <typename Lanes, typename Sink>
void ScanWith(const ScanIndex& index, const unsigned char* text, size_t length, const Sink& sink) {
  constexpr size_t kWidth = Lanes::kWidth;
  // `known` bytes from the start hold no NUL; once `found`, the NUL is at `known`. The loop tests a
  // block only when the first four bytes of its positions are known, and asks for a winner at a
  // position only when the NUL is found or more than Longest() bytes from it on are known, so
  // that the winner is the one the whole text gives.
  size_t known = length;
  bool found = true;
  if constexpr (Lanes::kFindsEnd) {
    const auto start = reinterpret_cast<uintptr_t>(text);
    const auto* first = reinterpret_cast<const unsigned char*>(start & ~uintptr_t{63});
    const uint64_t zeros = Lanes::ZeroBytes(first) >> (start & 63);
    found = zeros != 0;
    known = found ? static_cast<size_t>(__builtin_ctzll(zeros)) : 64 - (start & 63);
  }
  const size_t ahead = kWidth + (index.Longest() > 3 ? index.Longest() + 1 : 4);
  size_t p = 0;  // the block's first byte; no hit has taken it
  for (;;) {
    if constexpr (Lanes::kFindsEnd) {
      while (!found && known - p < ahead) {
        const uint64_t zeros = Lanes::ZeroBytes(text + known);  // at a 64-byte boundary
        found = zeros != 0;
        known += found ? static_cast<size_t>(__builtin_ctzll(zeros)) : 64;
      }
    }
    // Blocks while every position's first four bytes lie before the NUL.
    if (known - p < kWidth + 3) break;
    uint64_t candidates = 0;
    for (uint64_t first = Lanes::FirstBytes(index, text + p); first != 0; first &= first - 1) {
      const auto i = static_cast<unsigned>(__builtin_ctzll(first));
      uint32_t head;
      std::memcpy(&head, text + p + i, 4);
      candidates |= uint64_t{index.MayBegin(head)} << i;
    }
    size_t next = p + kWidth;
    while (candidates != 0) {
      const auto i = static_cast<size_t>(__builtin_ctzll(candidates));
      const size_t at = p + i;
      const uint32_t probe = index.Probe(text + at, known - at);
      const ScanIndex::Match match = probe == ScanIndex::kNoMatch
                                         ? ScanIndex::Match{-1, 0, 0}
                                         : index.MatchAt(text, at, known, probe);
      if (match.keyword < 0) {
        candidates &= candidates - 1;
        continue;
      }
      Report(sink, at, match);
      const size_t end = at + match.length;
      if (end >= p + kWidth) {
        next = end;
        break;
      }
      candidates &= ~uint64_t{0} << (end - p);
    }
    p = next;
  }
  length = known;
  while (p < length) {
    const uint32_t probe = index.InFirstSet(text[p]) && index.MayBegin(LoadFour(text, p, length))
                               ? index.Probe(text + p, length - p)
                               : ScanIndex::kNoMatch;
    if (probe != ScanIndex::kNoMatch) {
      const ScanIndex::Match match = index.MatchAt(text, p, length, probe);
      if (match.keyword >= 0) {
        Report(sink, p, match);
        p += match.length;
        continue;
      }
    }
    ++p;
  }
}

}  // namespace
