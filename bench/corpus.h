// The corpus and keyword lists that the scoring benchmarks share (bench_scoring, and bench_peers,
// which holds the scan to other programs).
//
// The corpus is made at start-up from the Japanese manual pages (manpages-ja): their sources are
// unpacked, roff request lines and font escapes dropped, and the rest converted to code page 932
// with iconv -c. BENCH_SCORING_CORPUS, when set, names a file that holds the corpus already (made
// beforehand where the pipeline cannot run: the Windows build under Wine). Messages are
// consecutive slices of it, 2 KiB or 32 KiB each, cut at character boundaries. Two kinds of
// keyword list, written to keyword files and loaded with the real loader, which normalizes them;
// the lists of 10, 100, 1000 and 9999 keywords of a kind are prefixes of one another:
//   dense:  2 to 8 characters of the corpus holding at least one Japanese character, so that
//           they occur often (a hit every few bytes at 9999);
//   sparse: pairs of kanji of the corpus drawn at random, which seldom occur together.
// Worst cases, each against a 32 KiB message of 'A': keywords that the message matches the start
// of at every position without completing any. 9999 keywords, kanji pairs after 'A's:
//   Shared32:      28 'A', then a kanji pair: 32 bytes, all sharing their first 28;
//   Nested32:      2 to 28 'A', then a kanji pair: a trie path with a branch at every depth;
//   Shared4090:    4090 'A', then a kanji pair;
// and lists of 'A's that fail at their last byte:
//   Staircase64:   AB, AAB, ... up to 63 'A' and a 'B' (keywords of 2 to 64 bytes);
//   Distinct64:    32 keywords of 63 'A' and one distinct last byte each;
//   Staircase4095: AB, AAB, ... up to 4094 'A' and a 'B' (keywords of 2 to 4095 bytes).
//
//   const bench::Corpus& corpus = bench::MakeCorpus("bench_scoring");
//   const bench::List& list = corpus.lists.at(bench::ListName("dense", 100));
//
// One thread. Temporary files are removed by RemoveTemporaries.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scoring/keyword_table.h"

namespace bench {

using Clock = std::chrono::steady_clock;

constexpr int kKeywordCounts[] = {10, 100, 1000, KeywordTable::kMaxKeywords};
constexpr const char* kKinds[] = {"dense", "sparse"};
constexpr const char* kWorstCases[] = {"Shared32",    "Nested32",   "Shared4090",
                                       "Staircase64", "Distinct64", "Staircase4095"};
constexpr int kMessageSizes[] = {2 * 1024, 32 * 1024};
constexpr size_t kTextBytes = 2 * 1024 * 1024;  // the normalized text scanned whole

// A keyword list loaded with the real loader, and what the benchmarks need of it.
struct List {
  std::unique_ptr<KeywordTable> table;  // loaded from `file`
  std::string file;                     // the keyword file as written
  std::string normalized_file;          // its keywords as loaded, one a line, for grep
  size_t keyword_bytes = 0;             // the keywords' bytes
  size_t index_bytes = 0;               // the scan index's
  double build_ms = 0;                  // the index's build time, best of five
};

struct Corpus {
  std::string raw;                                     // the corpus, code page 932
  std::map<int, std::vector<std::string>> messages;    // by size: raw message bodies
  std::map<int, std::vector<std::string>> normalized;  // by size: the same, normalized
  std::string title;                                   // a short raw title for ScoreMessage
  std::map<std::string, List> lists;                   // by "dense/100", "Shared32", ...
  std::string text;                                    // kTextBytes of normalized text
  std::string text_file;                               // the same, as a file
  std::string worst_message;                           // 32 KiB of 'A'
};

// Makes the corpus and loads the lists, once; `caller` names the program in error messages. Ends
// the process with status 1 when the corpus cannot be had.
const Corpus& MakeCorpus(const char* caller);

// "dense/100" and the like.
std::string ListName(const char* kind, int count);

// Loads the first `count` of `lines` as a keyword list.
List LoadList(const std::vector<std::string>& lines, size_t count, const char* what);

// The largest list the loader accepts: 9999 keywords of 4095 random bytes (none of them NUL,
// TAB, LF, CR or 0x1A), for the index's size and build time.
List LargestList();

// Writes `bytes` to a new temporary file and returns its path.
std::string WriteTemporary(const std::string& bytes, const char* what);
void RemoveTemporaries();

// All of a command's standard output.
std::string ReadCommand(const std::string& command);

// A console reporter that also keeps each run's throughput and processor time per iteration by
// benchmark name, so that a benchmark can print its ratios after the runs. Colours only on a
// terminal, so that a saved run reads cleanly.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter();
  void ReportRuns(const std::vector<Run>& runs) override;

 protected:
  std::map<std::string, double> rates_;    // bytes per second by benchmark name
  std::map<std::string, double> seconds_;  // processor seconds per iteration by name
};

#ifndef _WIN32
// Processor time of the finished child processes so far: user and system.
double ChildSeconds();
#endif

}  // namespace bench
