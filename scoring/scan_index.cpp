// Building the scan index (see scan_index.h). It runs once per load, over at most 9999 keywords:
// one sort of the keywords by their bytes, then one pass over the sorted order that finds the
// live keywords and cuts the buckets, then a list or a trie per bucket. Sorting by bytes puts
// every keyword right after the keywords that are prefixes of it and makes each bucket, and each
// subtree of a trie, a contiguous run.
#include "scoring/scan_index.h"

#include <algorithm>
#include <cassert>

namespace {

// The most second bytes with which the vector pre-test still looks at second bytes.
constexpr long kSecondBytes = 128;

// The most live keywords with which the vector pre-test uses the fingerprints: with more, each
// bucket lets through most bytes.
constexpr size_t kFingerprintKeywords = 128;
// The fewest live keywords with which the fingerprints may cover four bytes (on 2 MiB of Japanese
// text, a fourth byte made 10 keywords of four bytes 25 % slower and 100 twice as fast).
constexpr size_t kFourthByteKeywords = 32;

struct KeywordView {
  const unsigned char* bytes;  // the keyword's bytes
  uint32_t length;             // their number
  int32_t slot;                // its slot in table order
};

// Byte order, a prefix before its extensions, and table order between identical keywords.
bool SortsBefore(const KeywordView& a, const KeywordView& b) {
  const int order = std::memcmp(a.bytes, b.bytes, std::min(a.length, b.length));
  if (order != 0) return order < 0;
  if (a.length != b.length) return a.length < b.length;
  return a.slot < b.slot;
}

// Length of the common prefix of two keywords.
uint32_t CommonPrefix(const KeywordView& a, const KeywordView& b) {
  const uint32_t limit = std::min(a.length, b.length);
  uint32_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.bytes + i, 8);
    std::memcpy(&y, b.bytes + i, 8);
    if (x != y) break;
  }
  while (i < limit && a.bytes[i] == b.bytes[i]) ++i;
  return i;
}

}  // namespace

// The index is built in four phases, one method each, over the keywords sorted by their bytes:
//   1. FindLive: the live keywords, in sorted order;
//   2. AddPreTestSets: the pre-test's byte sets, the short pairs, the quads and the one-byte
//      keywords;
//   3. CutBuckets: the runs of live keywords that share their first two bytes;
//   4. AddBucket, per run: a list per third-byte group (AddListBucket), or a trie (AddTrieBucket).
class ScanIndex::Builder {
 public:
  Builder(ScanIndex& index, const int32_t* weights, size_t list_limit)
      : m_index(index), m_weights(weights), m_listLimit(list_limit) {}

  void Build(const char* const* keywords, const uint32_t* lengths, size_t n) {
    std::fill(std::begin(m_index.m_oneByte), std::end(m_index.m_oneByte), -1);
    std::fill(std::begin(m_index.m_oneByteWeights), std::end(m_index.m_oneByteWeights), 0);
    m_index.m_bytes.resize(n);
    std::vector<KeywordView> sorted(n);
    for (size_t k = 0; k < n; ++k) {
      assert(lengths[k] >= 1);
      m_index.m_bytes[k] = reinterpret_cast<const unsigned char*>(keywords[k]);
      sorted[k] = {m_index.m_bytes[k], lengths[k], static_cast<int32_t>(k)};
    }
    std::sort(sorted.begin(), sorted.end(), SortsBefore);

    FindLive(sorted);
    AddPreTestSets();
    AddFingerprints();
    m_index.m_pairBuckets.assign(65536, 0);
    const std::vector<Run> runs = CutBuckets();
    m_index.m_buckets.reserve(runs.size() + 1);
    m_index.m_buckets.push_back({0, 0, 0, 0, -1, 0});  // the sentinel: nothing passes it
    for (const Run& run : runs) AddBucket(run);
    m_index.m_branchBytes.resize(m_index.m_branchBytes.size() + kBranchPadding, 0);
    m_index.m_groups.push_back(static_cast<uint32_t>(m_index.m_listEntries.size()));  // the end
  }

 private:
  // A bucket's keywords: live keywords of two bytes or more with the same first two bytes.
  struct Run {
    unsigned pair;  // b0 + 256 * b1
    size_t begin;   // its keywords in m_liveByBytes
    size_t end;
  };

  // Walking the sorted order with a stack of the keywords that are prefixes of the current one
  // (each a prefix of the next), keyword k is live when every keyword on the stack comes after
  // it in the table.
  void FindLive(const std::vector<KeywordView>& sorted) {
    m_index.m_live.assign(sorted.size(), 0);
    m_liveByBytes.reserve(sorted.size());
    struct Open {
      KeywordView keyword;
      int32_t earliest;  // the smallest slot of this entry and those below it
    };
    std::vector<Open> stack;
    for (const KeywordView& keyword : sorted) {
      while (!stack.empty() && !(stack.back().keyword.length <= keyword.length &&
                                 std::memcmp(stack.back().keyword.bytes, keyword.bytes,
                                             stack.back().keyword.length) == 0)) {
        stack.pop_back();
      }
      const int32_t earliest_before = stack.empty() ? INT32_MAX : stack.back().earliest;
      if (keyword.slot < earliest_before) {
        m_index.m_live[static_cast<size_t>(keyword.slot)] = 1;
        m_index.m_longest = std::max(m_index.m_longest, keyword.length);
        m_liveByBytes.push_back(keyword);
      }
      stack.push_back({keyword, std::min(earliest_before, keyword.slot)});
    }
  }

  void AddPreTestSets() {
    ScanIndex& index = m_index;
    unsigned char seconds[256] = {};
    const auto add = [&](ByteSet set, unsigned char byte) {
      index.m_byLow[set][byte >> 7][byte & 15] |= static_cast<unsigned char>(1u << (byte >> 4 & 7));
    };
    for (const KeywordView& keyword : m_liveByBytes) {
      const unsigned char first = keyword.bytes[0];
      index.m_firstSet[first] = 1;
      add(kAnyFirst, first);
      if (keyword.length == 1) {
        add(kOneByteFirst, first);
        index.m_oneByte[first] = keyword.slot;
        index.m_oneByteWeights[first] = m_weights[keyword.slot];
        for (unsigned second = 0; second < 256; ++second) {
          const unsigned pair = first | second << 8;
          index.m_shortPairs[pair >> 6] |= uint64_t{1} << (pair & 63);
        }
        continue;
      }
      add(kLongFirst, first);
      add(kLongSecond, keyword.bytes[1]);
      seconds[keyword.bytes[1]] = 1;
      if (keyword.length == 2) {
        const unsigned pair = first | unsigned{keyword.bytes[1]} << 8;
        index.m_shortPairs[pair >> 6] |= uint64_t{1} << (pair & 63);
      } else {
        uint32_t head = 0;
        std::memcpy(&head, keyword.bytes, keyword.length == 3 ? 3 : 4);
        const uint32_t bit = keyword.length == 3 ? TripleBit(head) : QuadBit(head);
        index.m_triples = index.m_triples || keyword.length == 3;
        index.m_quads[bit >> 6] |= uint64_t{1} << (bit & 63);
      }
    }
    // Testing the second byte costs two more lookups a block; it pays while the second bytes
    // are few, and no longer once nearly every second byte of a text is one of them.
    index.m_secondByteTest = std::count(std::begin(seconds), std::end(seconds), 1) <= kSecondBytes;
  }

  // Deals the live keywords into the fingerprint buckets: keywords with the same first bytes
  // (up to kFingerprintBytes) are one fingerprint, and neighbours in byte order share a bucket,
  // so that a bucket's bytes at each offset stay few.
  void AddFingerprints() {
    ScanIndex& index = m_index;
    if (m_liveByBytes.empty() || m_liveByBytes.size() > kFingerprintKeywords) return;
    // A fourth byte tells keywords apart only when none ends before it, and pays for its two
    // look-ups only when the buckets are crowded.
    uint32_t bytes = m_liveByBytes.size() > kFourthByteKeywords ? kFingerprintBytes : 3;
    for (const KeywordView& keyword : m_liveByBytes) bytes = std::min(bytes, keyword.length);
    bytes = std::max<uint32_t>(bytes, 3);
    const auto prefix = [&](const KeywordView& k) { return std::min(k.length, bytes); };
    const auto same = [&](const KeywordView& a, const KeywordView& b) {
      return prefix(a) == prefix(b) && std::memcmp(a.bytes, b.bytes, prefix(a)) == 0;
    };
    Deal(m_liveByBytes, bytes, same, index.m_fingerprints[0], index.m_fingerprintsByByte[0]);
    index.m_fingerprintDeals = 1;
    if (m_liveByBytes.size() > kFourthByteKeywords) {
      // The second deal puts together the keywords that share their third and fourth bytes.
      // Fingerprints of three bytes let more through, and a deal of three bytes costs less, so
      // they are dealt a third time, from the second byte on (at 100 keywords of four bytes a
      // third deal cost 17 %; at 100 with keywords of three bytes it gave about 5 %).
      const int deals = bytes == 3 ? 3 : 2;
      for (int deal = 1; deal < deals; ++deal) {
        std::vector<KeywordView> order = m_liveByBytes;
        const auto key = [&](const KeywordView& k, uint32_t i) -> unsigned {
          const uint32_t at = (i + (deal == 1 ? 2 : 1)) % bytes;
          return at < k.length ? k.bytes[at] : 0u;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](const KeywordView& a, const KeywordView& b) {
                           for (uint32_t i = 0; i < bytes; ++i) {
                             if (key(a, i) != key(b, i)) return key(a, i) < key(b, i);
                           }
                           return prefix(a) < prefix(b);
                         });
        Deal(order, bytes, same, index.m_fingerprints[deal],
             deal < kByteDeals ? index.m_fingerprintsByByte[deal] : nullptr);
      }
      index.m_fingerprintDeals = deals;
    }
    index.m_fingerprintBytes = static_cast<int>(bytes);
  }

  // Deals `order` into the buckets of `tables` (by offset and nibble) and of `by_byte` (by offset
  // and byte, unless null), neighbours together, the first `bytes` of each keyword; keywords that
  // are the `same` fingerprint share a bucket.
  template <typename Same>
  static void Deal(const std::vector<KeywordView>& order, uint32_t bytes, const Same& same,
                   unsigned char (&tables)[kFingerprintBytes][2][16],
                   unsigned char (*by_byte)[256]) {
    size_t fingerprints = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      fingerprints += k == 0 || !same(order[k - 1], order[k]) ? 1 : 0;
    }
    size_t fingerprint = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      if (k > 0 && !same(order[k - 1], order[k])) ++fingerprint;
      const auto bit =
          static_cast<unsigned char>(1u << (fingerprint * kFingerprintBuckets / fingerprints));
      const KeywordView& keyword = order[k];
      for (uint32_t j = 0; j < bytes; ++j) {
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
          // Past the keyword's end every byte passes.
          if (j >= keyword.length || (keyword.bytes[j] & 15) == nibble) tables[j][0][nibble] |= bit;
          if (j >= keyword.length || (keyword.bytes[j] >> 4) == nibble) tables[j][1][nibble] |= bit;
        }
        if (by_byte == nullptr) continue;
        if (j < keyword.length) {
          by_byte[j][keyword.bytes[j]] |= bit;
        } else {
          for (unsigned char& buckets : by_byte[j]) buckets |= bit;
        }
      }
    }
  }

  // The runs in pair order (b0 + 256 * b1), the order of their rank in the pair words.
  std::vector<Run> CutBuckets() const {
    std::vector<Run> runs;
    for (size_t begin = 0; begin < m_liveByBytes.size();) {
      if (m_liveByBytes[begin].length == 1) {
        ++begin;
        continue;
      }
      size_t end = begin + 1;
      while (end < m_liveByBytes.size() && m_liveByBytes[end].length >= 2 &&
             m_liveByBytes[end].bytes[0] == m_liveByBytes[begin].bytes[0] &&
             m_liveByBytes[end].bytes[1] == m_liveByBytes[begin].bytes[1]) {
        ++end;
      }
      runs.push_back({m_liveByBytes[begin].bytes[0] | unsigned{m_liveByBytes[begin].bytes[1]} << 8,
                      begin, end});
      begin = end;
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.pair < b.pair; });
    return runs;
  }

  // The group of a bucket's keyword: its third byte modulo 64; -1 for the keyword of two bytes.
  static int GroupOf(const KeywordView& k) { return k.length == 2 ? -1 : k.bytes[2] & 63; }

  void AddBucket(const Run& run) {
    // At most 255 * 255 pairs hold no NUL, so the numbers fit 16 bits.
    assert(m_index.m_buckets.size() <= UINT16_MAX);
    m_index.m_pairBuckets[run.pair] = static_cast<uint16_t>(m_index.m_buckets.size());
    m_index.m_buckets.push_back({0, 0, 0, 0, -1, 0});
    Bucket& bucket = m_index.m_buckets.back();
    // The keywords by group, then in table order; the keyword of two bytes, if any, sorts first.
    std::vector<KeywordView> entries(m_liveByBytes.begin() + static_cast<std::ptrdiff_t>(run.begin),
                                     m_liveByBytes.begin() + static_cast<std::ptrdiff_t>(run.end));
    std::sort(entries.begin(), entries.end(), [](const KeywordView& a, const KeywordView& b) {
      return GroupOf(a) != GroupOf(b) ? GroupOf(a) < GroupOf(b) : a.slot < b.slot;
    });
    bool short_keywords = true;
    size_t largest_group = 0;
    for (size_t k = 0; k < entries.size();) {
      size_t group_end = k + 1;
      while (group_end < entries.size() && GroupOf(entries[group_end]) == GroupOf(entries[k])) {
        ++group_end;
      }
      largest_group = std::max(largest_group, group_end - k);
      for (size_t i = k; i < group_end; ++i) {
        short_keywords = short_keywords && entries[i].length <= kListLength;
      }
      if (entries[k].length > 2) bucket.thirdBytes |= uint64_t{1} << GroupOf(entries[k]);
      k = group_end;
    }
    // A keyword of two bytes needs no third byte.
    bucket.filter = entries[0].length == 2 ? ~uint64_t{0} : bucket.thirdBytes;
    if (largest_group <= m_listLimit && short_keywords) {
      AddListBucket(bucket, entries);
    } else {
      AddTrieBucket(bucket, run);
    }
  }

  // One list per group, each entry with its first 16 bytes ready for the masked comparisons.
  void AddListBucket(Bucket& bucket, const std::vector<KeywordView>& entries) {
    size_t k = 0;
    if (entries[0].length == 2) {
      bucket.two = entries[0].slot;
      bucket.twoWeight = m_weights[entries[0].slot];
      k = 1;
    }
    bucket.start = static_cast<uint32_t>(m_index.m_groups.size());
    for (; k < entries.size(); ++k) {
      if (k == 0 || GroupOf(entries[k]) != GroupOf(entries[k - 1])) {
        m_index.m_groups.push_back(static_cast<uint32_t>(m_index.m_listEntries.size()));
      }
      const KeywordView& entry = entries[k];
      uint64_t head = 0, next = 0;
      std::memcpy(&head, entry.bytes, std::min<size_t>(entry.length, 8));
      if (entry.length > 8) {
        std::memcpy(&next, entry.bytes + 8, std::min<size_t>(entry.length - 8, 8));
      }
      m_index.m_listEntries.push_back(
          {head, next, m_weights[entry.slot],
           static_cast<uint32_t>(entry.slot) << kLengthBits | entry.length});
    }
  }

  // A trie over the sorted run. Each open node covers a run of keywords that share its first
  // `depth` bytes; its children are made together, so that they lie side by side.
  void AddTrieBucket(Bucket& bucket, const Run& run) {
    ScanIndex& index = m_index;
    bucket.isTrie = 1;
    const auto root = static_cast<uint32_t>(index.m_nodes.size());
    index.m_nodes.push_back({0, -1, 0, 2, 0, 0, 0, 0});
    index.m_branchBytes.push_back(m_liveByBytes[run.begin].bytes[1]);
    struct Open {
      uint32_t node;  // the node in m_nodes
      size_t begin;   // its run in m_liveByBytes
      size_t end;
    };
    std::vector<Open> open = {{root, run.begin, run.end}};
    while (!open.empty()) {
      const Open o = open.back();
      open.pop_back();
      const uint32_t depth = index.m_nodes[o.node].depth;
      size_t next = o.begin;
      if (m_liveByBytes[next].length == depth) {  // the one keyword that ends here sorts first
        index.m_nodes[o.node].keyword = m_liveByBytes[next].slot;
        index.m_nodes[o.node].weight = m_weights[m_liveByBytes[next].slot];
        ++next;
      }
      // One child per distinct byte at `depth`.
      const auto first_child = static_cast<uint32_t>(index.m_nodes.size());
      uint32_t children = 0;
      while (next < o.end) {
        const unsigned char branch = m_liveByBytes[next].bytes[depth];
        size_t run_end = next + 1;
        while (run_end < o.end && m_liveByBytes[run_end].bytes[depth] == branch) ++run_end;
        const uint32_t child_depth = CommonPrefix(m_liveByBytes[next], m_liveByBytes[run_end - 1]);
        const uint32_t label_length = child_depth - depth - 1;
        index.m_nodes.push_back({0, -1, 0, static_cast<uint16_t>(child_depth),
                                 static_cast<uint16_t>(label_length), 0, 0, 0});
        index.m_branchBytes.push_back(branch);
        open.push_back({first_child + children, next, run_end});
        ++children;
        next = run_end;
      }
      Node& node = index.m_nodes[o.node];
      node.firstChild = first_child;
      node.childCount = static_cast<uint16_t>(children);
      if (children > kBranchPadding) {
        node.ranks = static_cast<uint32_t>(index.m_childRanks.size());
        index.m_childRanks.resize(index.m_childRanks.size() + 256, 0);
        for (uint32_t c = 0; c < children; ++c) {
          index.m_childRanks[node.ranks + index.m_branchBytes[first_child + c]] =
              static_cast<unsigned char>(c + 1);
        }
      }
    }
    bucket.start = AddPaths(root);
  }

  // Cuts the trie whose nodes run from `root` to the end of m_nodes into heavy paths; returns
  // the root's path.
  uint32_t AddPaths(uint32_t root) {
    ScanIndex& index = m_index;
    std::vector<Node>& nodes = index.m_nodes;
    // The keywords below each node; children come after their parent.
    std::vector<uint32_t> below(nodes.size() - root, 0);
    for (size_t n = nodes.size(); n-- > root;) {
      uint32_t count = nodes[n].keyword >= 0 ? 1 : 0;
      for (uint32_t c = 0; c < nodes[n].childCount; ++c) count += below[nodes[n].firstChild + c - root];
      below[n - root] = count;
    }
    const auto root_path = static_cast<uint32_t>(index.m_paths.size());
    std::vector<uint32_t> heads = {root};
    while (!heads.empty()) {
      uint32_t node = heads.back();
      heads.pop_back();
      const auto path = static_cast<uint32_t>(index.m_paths.size());
      Path p{};
      p.start = nodes[node].depth - nodes[node].labelLength;
      p.firstEntry = static_cast<uint32_t>(index.m_pathEntries.size());
      PathEntry deepest = {0, -1, 0, 0};
      for (;;) {
        Node& n = nodes[node];
        n.path = path;
        if (n.keyword >= 0) deepest = {node, n.keyword, n.weight, n.depth};
        deepest.node = node;
        index.m_pathDepths.push_back(n.depth);
        index.m_pathEntries.push_back(deepest);
        if (n.childCount == 0) break;
        uint32_t heavy = n.firstChild;
        for (uint32_t c = n.firstChild; c < n.firstChild + n.childCount; ++c) {
          if (below[c - root] > below[heavy - root]) heavy = c;
        }
        for (uint32_t c = n.firstChild; c < n.firstChild + n.childCount; ++c) {
          if (c != heavy) heads.push_back(c);
        }
        node = heavy;
      }
      // A leaf ends a keyword, whose bytes spell the whole path.
      const Node& leaf = nodes[node];
      assert(leaf.keyword >= 0);
      p.bytes = index.m_bytes[static_cast<size_t>(leaf.keyword)] + p.start;
      p.length = leaf.depth - p.start;
      std::memcpy(p.head, p.bytes, std::min<size_t>(p.length, 16));
      p.entryCount = static_cast<uint32_t>(index.m_pathEntries.size()) - p.firstEntry;
      index.m_paths.push_back(p);
    }
    return root_path;
  }

  ScanIndex& m_index;                      // the index being built
  const int32_t* m_weights;                // the keywords' weights, by slot
  size_t m_listLimit;                      // the largest group a list bucket may hold
  std::vector<KeywordView> m_liveByBytes;  // the live keywords, in byte order
};

std::unique_ptr<ScanIndex> ScanIndex::Build(const char* const* keywords, const uint32_t* lengths,
                                            const int32_t* weights, int count) {
  return BuildWithListLimit(keywords, lengths, weights, count, kListLimit);
}

std::unique_ptr<ScanIndex> ScanIndex::BuildWithListLimit(const char* const* keywords,
                                                         const uint32_t* lengths,
                                                         const int32_t* weights, int count,
                                                         size_t list_limit) {
  assert(count >= 0 && count < (1 << 20) && list_limit <= 64);
  std::unique_ptr<ScanIndex> index(new ScanIndex);
  Builder(*index, weights, list_limit).Build(keywords, lengths, static_cast<size_t>(count));
  return index;
}

size_t ScanIndex::Bytes() const {
  return sizeof(ScanIndex) + m_pairBuckets.capacity() * sizeof(uint16_t) +
         m_buckets.capacity() * sizeof(Bucket) + m_groups.capacity() * sizeof(uint32_t) +
         m_listEntries.capacity() * sizeof(ListEntry) + m_bytes.capacity() * sizeof(void*) +
         m_nodes.capacity() * sizeof(Node) + m_paths.capacity() * sizeof(Path) +
         m_pathDepths.capacity() * sizeof(uint16_t) +
         m_pathEntries.capacity() * sizeof(PathEntry) + m_branchBytes.capacity() +
         m_childRanks.capacity() + m_live.capacity();
}
