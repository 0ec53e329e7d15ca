// Hyperscan as a peer of the scan (hyperscan_peer.h).
#include "bench/hyperscan_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bench {
namespace {

// Widens to 64 bits so the sum cannot wrap, then clamps to the int32 range; for example, INT32_MAX
// plus 1 stays INT32_MAX. Points and hits use it on long texts.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

[[noreturn]] void Fail(const char* what, const char* message) {
  std::fprintf(stderr, "bench_scoring: Hyperscan: %s: %s\n", what, message);
  std::exit(1);
}

}  // namespace

HyperscanPeer::HyperscanPeer(const KeywordTable& table) {
  const int count = table.Count();
  std::vector<const char*> literals;
  std::vector<size_t> lengths;
  std::vector<unsigned> flags(static_cast<size_t>(count), 0);
  std::vector<unsigned> ids;
  for (int k = 0; k < count; ++k) {
    const CString& keyword = *table.Keyword(k);
    literals.push_back(keyword.GetString());
    lengths.push_back(static_cast<size_t>(keyword.GetLength()));
    // Each literal's id is its slot, so the callbacks can index m_lengths and m_weights by id
    // directly.
    ids.push_back(static_cast<unsigned>(k));
    m_lengths.push_back(static_cast<uint32_t>(keyword.GetLength()));
    m_weights.push_back(table.Weight(k));
    // Settle relies on m_longest to bound how early a match reported later can start.
    m_longest = std::max<uint64_t>(m_longest, m_lengths.back());
  }
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(count), HS_MODE_BLOCK, nullptr, &m_database,
                           &error) != HS_SUCCESS) {
    Fail("compiling the list", error != nullptr ? error->message : "failed");
  }
  if (hs_alloc_scratch(m_database, &m_scratch) != HS_SUCCESS) Fail("scratch", "no memory");
}

HyperscanPeer::~HyperscanPeer() {
  // The scratch belongs to this database, so it is freed before the database.
  hs_free_scratch(m_scratch);
  hs_free_database(m_database);
}

std::string HyperscanPeer::Version() { return hs_version(); }

// Counts every reported match, overlapping ones included; returning 0 lets the scan continue.
int HyperscanPeer::OnAny(unsigned int id, unsigned long long, unsigned long long, unsigned int,
                         void* context) {
  All& state = *static_cast<All*>(context);
  state.points = SaturatingAdd(state.points, state.peer->m_weights[id]);
  state.hits = SaturatingAdd(state.hits, 1);
  return 0;
}

void HyperscanPeer::Settle(Leftmost& state, uint64_t to) {
  std::vector<Candidate>& window = *state.window;
  while (!window.empty()) {
    // Picks the earliest start, and at one start the lowest slot, which is the keyword that comes
    // first in the list.
    const auto first = std::min_element(
        window.begin(), window.end(), [](const Candidate& a, const Candidate& b) {
          return a.start != b.start ? a.start < b.start : a.keyword < b.keyword;
        });
    // A match still to come ends at `to` or later, so it starts after to - longest.
    if (to <= first->start + state.peer->m_longest) return;
    state.points = SaturatingAdd(state.points, state.peer->m_weights[first->keyword]);
    state.hits = SaturatingAdd(state.hits, 1);
    state.covered = first->end;
    // A candidate that starts before the kept match's end overlaps it, so it is dropped.
    window.erase(std::remove_if(window.begin(), window.end(),
                                [&](const Candidate& c) { return c.start < state.covered; }),
                 window.end());
  }
}

int HyperscanPeer::OnLeftmost(unsigned int id, unsigned long long, unsigned long long to,
                              unsigned int, void* context) {
  Leftmost& state = *static_cast<Leftmost*>(context);
  // Settles before adding, because this report and every later one end at `to` or later.
  Settle(state, to);
  // The start comes from the keyword's length; for example, an end of 12 and a length of 4 give a
  // start of 8.
  const uint64_t start = to - state.peer->m_lengths[id];
  // A match starting inside a kept match never becomes a candidate.
  if (start >= state.covered) state.window->push_back({start, to, id});
  return 0;
}

Score HyperscanPeer::AllMatches(const std::string& text) {
  All state{this, 0, 0};
  if (hs_scan(m_database, text.data(), static_cast<unsigned>(text.size()), 0, m_scratch, OnAny,
              &state) != HS_SUCCESS) {
    Fail("scanning", "failed");
  }
  return Score{state.hits, state.points};
}

Score HyperscanPeer::LeftmostFirst(const std::string& text) {
  // The window is reused across scans and is emptied so that each scan starts with no candidates.
  m_window.clear();
  Leftmost state{this, &m_window, 0, 0, 0};
  if (hs_scan(m_database, text.data(), static_cast<unsigned>(text.size()), 0, m_scratch,
              OnLeftmost, &state) != HS_SUCCESS) {
    Fail("scanning", "failed");
  }
  // No reports remain after the scan, so an end past every start keeps the remaining candidates in
  // leftmost order.
  Settle(state, std::numeric_limits<uint64_t>::max());
  return Score{state.hits, state.points};
}

}  // namespace bench
