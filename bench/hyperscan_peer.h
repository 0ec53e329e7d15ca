// Hyperscan as a peer of the scan in bench_scoring: one block-mode database of a keyword list's
// keywords as literals (hs_compile_lit_multi), each keyword's slot its id. Built only where
// Hyperscan is installed (libhyperscan-dev); a benchmark dependency, never the product's.
//
// Two ways of counting, both in the match callback:
//   AllMatches:    every occurrence of every keyword, overlapping ones included;
//   LeftmostFirst: the scan's own rule, kept in the callback: the match that starts earliest,
//                  at one start the keyword that comes first in the list, and no match that
//                  overlaps a kept one. Hyperscan reports matches in order of their ends; a match
//                  is kept once the reports have passed its start by the longest keyword's
//                  length, when no match that starts before it or with it can still come.
//
//   bench::HyperscanPeer peer(table);
//   const Score all = peer.AllMatches(text);
//   const Score first = peer.LeftmostFirst(text);  // == table.ScanText's hits and points
//
// One thread. Ends the process with status 1 when Hyperscan refuses the list.
#pragma once

#include <hs/hs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scoring/keyword_table.h"

namespace bench {

class HyperscanPeer {
 public:
  explicit HyperscanPeer(const KeywordTable& table);
  ~HyperscanPeer();
  HyperscanPeer(const HyperscanPeer&) = delete;
  HyperscanPeer& operator=(const HyperscanPeer&) = delete;

  Score AllMatches(const std::string& text);
  Score LeftmostFirst(const std::string& text);

  // Hyperscan's version, as it reports it.
  static std::string Version();

 private:
  // A match that may still be kept: its start, end and keyword.
  struct Candidate {
    uint64_t start;
    uint64_t end;
    uint32_t keyword;
  };
  // The leftmost-first state of one scan.
  struct Leftmost {
    const HyperscanPeer* peer;
    std::vector<Candidate>* window;  // matches not yet kept or dropped
    uint64_t covered;                // the end of the last kept match
    int32_t points;
    int32_t hits;
  };
  struct All {
    const HyperscanPeer* peer;
    int32_t points;
    int32_t hits;
  };

  static int OnAny(unsigned int id, unsigned long long from, unsigned long long to,
                   unsigned int flags, void* context);
  static int OnLeftmost(unsigned int id, unsigned long long from, unsigned long long to,
                        unsigned int flags, void* context);
  // Keeps the windows's matches that can no longer be displaced by a match ending at `to` or
  // later.
  static void Settle(Leftmost& state, uint64_t to);

  hs_database_t* m_database = nullptr;
  hs_scratch_t* m_scratch = nullptr;
  std::vector<uint32_t> m_lengths;  // by slot
  std::vector<int32_t> m_weights;   // by slot
  uint64_t m_longest = 0;           // the longest keyword's length
  std::vector<Candidate> m_window;  // reused by LeftmostFirst
};

}  // namespace bench
