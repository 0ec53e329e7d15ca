// The scoring benchmark: NormalizeText, ScanText and ScoreMessage of the scoring core against the
// reference transcription (reference_scoring.h), on real Japanese text in code page 932 (the
// corpus and lists of corpus.h); the scan on 2 MiB of normalized text and on the worst cases made
// against it; and the scan index's size and build time. Both implementations scan the same loaded
// tables. bench_peers holds the scan to other programs.
//
// Where Hyperscan is installed (libhyperscan-dev), the scan of the 2 MiB text is also timed with
// it, on the same lists (hyperscan_peer.h): all matches, and the scan's leftmost-first rule kept
// in its match callback, whose hits and points are checked against ScanText's before any timing.
//
// After the runs it prints the throughput ratios (reference time / ours), the targets, ScanText
// beside Hyperscan, and the index's size and build time for the lists and for the largest list
// the loader accepts (9999 keywords of 4095 random bytes).
//
//   bench_scoring [--benchmark_filter=...] [other Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/reference_scoring.h"
#include "scoring/keyword_table.h"
#include "scoring/normalize.h"
#if defined(ORLEXMON_HYPERSCAN)
#include "bench/hyperscan_peer.h"
#endif

namespace {

using namespace bench;

const Corpus* corpus = nullptr;

enum class Impl { kOurs, kReference, kHyperscanLeftmost, kHyperscanAll };

const char* ImplName(Impl impl) {
  switch (impl) {
    case Impl::kOurs:
      return "orlexmon";
    case Impl::kReference:
      return "reference";
    case Impl::kHyperscanLeftmost:
      return "hyperscan-leftmost";
    case Impl::kHyperscanAll:
      return "hyperscan-all";
  }
  return "";
}

#if defined(ORLEXMON_HYPERSCAN)
// The Hyperscan databases of the lists, by list name, made and checked before any timing.
std::map<std::string, std::unique_ptr<HyperscanPeer>> hyperscan;
#endif

void NormalizeBench(benchmark::State& state, Impl impl, int size) {
  const std::vector<std::string>& messages = corpus->messages.at(size);
  std::vector<char> destination(static_cast<size_t>(size) + 1);
  size_t next = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& message = messages[next];
    next = next + 1 == messages.size() ? 0 : next + 1;
    if (impl == Impl::kOurs) {
      benchmark::DoNotOptimize(NormalizeText(message.c_str(), destination.data()));
    } else {
      benchmark::DoNotOptimize(reference::NormalizeText(message.c_str(), destination.data()));
    }
    benchmark::ClobberMemory();
    bytes += static_cast<int64_t>(message.size());
  }
  state.SetBytesProcessed(bytes);
}

void ScanBench(benchmark::State& state, Impl impl, const std::vector<std::string>& texts,
               const KeywordTable& table) {
  size_t next = 0;
  int64_t bytes = 0, hits_total = 0;
  for (auto _ : state) {
    const std::string& text = texts[next];
    next = next + 1 == texts.size() ? 0 : next + 1;
    int32_t points = 0, hits = 0;
    if (impl == Impl::kOurs) {
      benchmark::DoNotOptimize(table.ScanText(text.c_str(), points, hits));
    } else {
      benchmark::DoNotOptimize(reference::ScanText(table, text.c_str(), points, hits));
    }
    bytes += static_cast<int64_t>(text.size());
    hits_total += hits;
  }
  state.SetBytesProcessed(bytes);
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits_total), benchmark::Counter::kAvgIterations);
}

#if defined(ORLEXMON_HYPERSCAN)
// Hyperscan on the same texts with the same list: all matches, or the leftmost-first rule.
void HyperscanBench(benchmark::State& state, Impl impl, const std::vector<std::string>& texts,
                    HyperscanPeer& peer) {
  size_t next = 0;
  int64_t bytes = 0, hits_total = 0;
  for (auto _ : state) {
    const std::string& text = texts[next];
    next = next + 1 == texts.size() ? 0 : next + 1;
    const Score score =
        impl == Impl::kHyperscanAll ? peer.AllMatches(text) : peer.LeftmostFirst(text);
    benchmark::DoNotOptimize(score);
    bytes += static_cast<int64_t>(text.size());
    hits_total += score.hits;
  }
  state.SetBytesProcessed(bytes);
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits_total), benchmark::Counter::kAvgIterations);
}

// Builds the Hyperscan database of every list and checks, before any timing, that its
// leftmost-first counting gives exactly ScanText's hits and points on the text. Ends the process
// with status 1 when it does not: the two would not be doing the same work.
void MakeHyperscanPeers(const std::string& text) {
  std::printf("Hyperscan %s: block mode, the lists as literals; leftmost-first checked:\n",
              HyperscanPeer::Version().c_str());
  for (const char* kind : kKinds) {
    for (const int keywords : kKeywordCounts) {
      const std::string name = ListName(kind, keywords);
      const KeywordTable& table = *corpus->lists.at(name).table;
      auto peer = std::make_unique<HyperscanPeer>(table);
      Score ours;
      table.ScanText(text.c_str(), ours.points, ours.hits);
      const Score first = peer->LeftmostFirst(text);
      const Score all = peer->AllMatches(text);
      std::printf("  %-12s ScanText %8d hits %10d points; leftmost-first %8d %10d; all %8d\n",
                  name.c_str(), ours.hits, ours.points, first.hits, first.points, all.hits);
      if (first.hits != ours.hits || first.points != ours.points) {
        std::fprintf(stderr,
                     "bench_scoring: Hyperscan's leftmost-first counting differs from ScanText "
                     "on %s\n",
                     name.c_str());
        std::exit(1);
      }
      hyperscan[name] = std::move(peer);
    }
  }
}
#endif

void ScoreBench(benchmark::State& state, Impl impl, int size, const KeywordTable& table) {
  const std::vector<std::string>& messages = corpus->messages.at(size);
  std::vector<char> body(static_cast<size_t>(size) + 1);
  std::vector<char> title(corpus->title.size() + 1);
  size_t next = 0;
  int64_t bytes = 0, hits_total = 0;
  for (auto _ : state) {
    const std::string& message = messages[next];
    next = next + 1 == messages.size() ? 0 : next + 1;
    std::memcpy(body.data(), message.c_str(), message.size() + 1);
    std::memcpy(title.data(), corpus->title.c_str(), corpus->title.size() + 1);
    const Score score = impl == Impl::kOurs
                            ? table.ScoreMessage(body.data(), title.data())
                            : reference::ScoreMessage(table, body.data(), title.data());
    benchmark::DoNotOptimize(score);
    bytes += static_cast<int64_t>(message.size() + corpus->title.size());
    hits_total += score.hits;
  }
  state.SetBytesProcessed(bytes);
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits_total), benchmark::Counter::kAvgIterations);
}

// Prints the ratios against the reference, and the targets, at the end.
class RatioReporter : public RecordingReporter {
 public:
  void PrintRatios() const {
    std::printf("\nThroughput ratios (ours / other; above 1 means ours is faster):\n");
    std::printf("%-44s %12s %12s %8s\n", "benchmark", "ours MB/s", "other MB/s", "ratio");
    for (const auto& [name, rate] : rates_) {
      if (name.find("/orlexmon") == std::string::npos) continue;
      std::string other = name;
      other.replace(other.find("/orlexmon"), 9, "/reference");
      Print(name, rate, other);
    }

    struct Target {
      std::string name;   // our benchmark
      std::string other;  // the one it is held against
      double ratio;       // the least throughput ratio aimed at
    };
    std::vector<Target> targets;
    for (const char* size : {"2048", "32768"}) {
      targets.push_back({std::string("NormalizeText/orlexmon/") + size,
                         std::string("NormalizeText/reference/") + size, 15});
    }
    std::printf("\nTargets:\n");
    for (const Target& target : targets) {
      const auto ours = rates_.find(target.name);
      const auto other = rates_.find(target.other);
      if (ours == rates_.end() || other == rates_.end() || other->second <= 0) continue;
      const double ratio = ours->second / other->second;
      std::printf("  %-38s %6.2fx %-44s (aim >= %.1fx) %s\n", target.name.c_str(), ratio,
                  ("vs " + target.other).c_str(), target.ratio,
                  ratio >= target.ratio ? "met" : "MISSED");
    }
    // Lists of keywords up to 64 bytes: under 10 ms a message; longer ones: the transcription's
    // time at most.
    for (const char* name : kWorstCases) {
      const auto found = seconds_.find(std::string("WorstCase/orlexmon/") + name);
      if (found == seconds_.end()) continue;
      const auto other = seconds_.find(std::string("WorstCase/reference/") + name);
      const double ms = found->second * 1e3;
      const bool short_keywords =
          std::string(name) != "Shared4090" && std::string(name) != "Staircase4095";
      const bool fast = !short_keywords || ms < 10;
      const bool ahead = other == seconds_.end() || found->second <= other->second;
      std::printf("  %-38s %8.2f ms per 32 KiB message", found->first.c_str(), ms);
      if (other != seconds_.end()) std::printf(", transcription %9.2f ms", other->second * 1e3);
      std::printf(" (aim %s) %s\n",
                  short_keywords ? "< 10 ms, <= transcription" : "<= transcription",
                  fast && ahead ? "met" : "MISSED");
    }
    PrintHyperscan();
  }

  // Ours beside Hyperscan on the same text with the same lists, and the targets against it.
  void PrintHyperscan() const {
    if (rates_.find("ScanText2MiB/hyperscan-all/dense/10") == rates_.end()) return;
    std::printf(
        "\nScanText beside Hyperscan, 2 MiB of normalized text (MB/s; ratio: ours / "
        "Hyperscan):\n");
    std::printf("  %-12s %10s %20s %7s %16s %7s\n", "list", "ScanText", "Hyperscan leftmost",
                "ratio", "Hyperscan all", "ratio");
    for (const char* kind : kKinds) {
      for (const int keywords : kKeywordCounts) {
        const std::string list = ListName(kind, keywords);
        const auto rate = [&](const char* impl) {
          const auto found = rates_.find("ScanText2MiB/" + std::string(impl) + "/" + list);
          return found == rates_.end() ? 0.0 : found->second / 1e6;
        };
        const double ours = rate("orlexmon"), first = rate("hyperscan-leftmost"),
                     all = rate("hyperscan-all");
        if (ours <= 0 || first <= 0 || all <= 0) continue;
        const bool met = ours >= first && (keywords > 100 || ours >= all);
        std::printf("  %-12s %10.0f %20.0f %6.2fx %16.0f %6.2fx  (aim >= 1x%s) %s\n", list.c_str(),
                    ours, first, ours / first, all, ours / all,
                    keywords > 100 ? " leftmost" : " both", met ? "met" : "MISSED");
      }
    }
  }

 private:
  void Print(const std::string& name, double rate, const std::string& other) const {
    const auto found = rates_.find(other);
    if (found == rates_.end() || found->second <= 0) return;
    std::printf("%-44s %12.1f %12.1f %8.1f  vs %s\n", name.c_str(), rate / 1e6, found->second / 1e6,
                rate / found->second, other.c_str());
  }
};

// The index's size and build time, against the targets for lists of short keywords and for the
// largest list.
void PrintIndexFigures() {
  std::printf("\nScan index (built by the load; build time best of five, the loader excluded):\n");
  std::printf("  %-16s %9s %14s %12s %10s\n", "list", "keywords", "keyword bytes", "index bytes",
              "build ms");
  const auto print = [](const std::string& name, const List& list) {
    std::printf("  %-16s %9d %14zu %12zu %10.3f\n", name.c_str(), list.table->Count(),
                list.keyword_bytes, list.index_bytes, list.build_ms);
  };
  for (const auto& [name, list] : corpus->lists) print(name, list);
  const List largest = LargestList();
  print("largest", largest);
  std::printf("Targets:\n");
  for (const char* name : {"dense/9999", "sparse/9999", "Shared32", "Nested32"}) {
    const List& list = corpus->lists.at(name);
    const bool met = list.index_bytes <= 4'000'000 && list.build_ms <= 20;
    std::printf("  %-16s %5.2f MB, %6.2f ms (aim <= 4 MB and 20 ms) %s\n", name,
                static_cast<double>(list.index_bytes) / 1e6, list.build_ms, met ? "met" : "MISSED");
  }
  std::printf("  %-16s %5.2f MB beside %.1f MB of keywords (aim <= 64 MB) %s\n", "largest",
              static_cast<double>(largest.index_bytes) / 1e6,
              static_cast<double>(largest.keyword_bytes) / 1e6,
              largest.index_bytes <= 64'000'000 ? "met" : "MISSED");
}

void Register() {
  for (const Impl impl : {Impl::kOurs, Impl::kReference}) {
    for (const int size : kMessageSizes) {
      benchmark::RegisterBenchmark(
          ("NormalizeText/" + std::string(ImplName(impl)) + "/" + std::to_string(size)).c_str(),
          [impl, size](benchmark::State& state) { NormalizeBench(state, impl, size); });
    }
  }
  for (const int size : kMessageSizes) {
    for (const char* kind : kKinds) {
      for (const int keywords : kKeywordCounts) {
        const KeywordTable* table = corpus->lists.at(ListName(kind, keywords)).table.get();
        for (const Impl impl : {Impl::kOurs, Impl::kReference}) {
          const std::string suffix = std::string(ImplName(impl)) + "/" + std::to_string(size) +
                                     "/" + ListName(kind, keywords);
          benchmark::RegisterBenchmark(
              ("ScanText/" + suffix).c_str(), [impl, size, table](benchmark::State& state) {
                ScanBench(state, impl, corpus->normalized.at(size), *table);
              });
          benchmark::RegisterBenchmark(("ScoreMessage/" + suffix).c_str(),
                                       [impl, size, table](benchmark::State& state) {
                                         ScoreBench(state, impl, size, *table);
                                       });
        }
      }
    }
  }
  static std::vector<std::string> text;
  text = {corpus->text};
  for (const char* kind : kKinds) {
    for (const int keywords : kKeywordCounts) {
      const List* list = &corpus->lists.at(ListName(kind, keywords));
      for (const Impl impl : {Impl::kOurs, Impl::kReference}) {
        if (impl == Impl::kReference && keywords > 1000) continue;  // would take minutes
        benchmark::RegisterBenchmark(
            ("ScanText2MiB/" + std::string(ImplName(impl)) + "/" + ListName(kind, keywords))
                .c_str(),
            [impl, list](benchmark::State& state) { ScanBench(state, impl, text, *list->table); })
            ->Unit(benchmark::kMillisecond);
      }
#if defined(ORLEXMON_HYPERSCAN)
      HyperscanPeer* peer = hyperscan.at(ListName(kind, keywords)).get();
      for (const Impl impl : {Impl::kHyperscanLeftmost, Impl::kHyperscanAll}) {
        benchmark::RegisterBenchmark(
            ("ScanText2MiB/" + std::string(ImplName(impl)) + "/" + ListName(kind, keywords))
                .c_str(),
            [impl, peer](benchmark::State& state) { HyperscanBench(state, impl, text, *peer); })
            ->Unit(benchmark::kMillisecond);
      }
#endif
    }
  }
  static std::vector<std::string> worst_message;
  worst_message = {corpus->worst_message};
  for (const char* name : kWorstCases) {
    const KeywordTable* table = corpus->lists.at(name).table.get();
    for (const Impl impl : {Impl::kOurs, Impl::kReference}) {
      // The transcription of Shared4090 would take hours.
      if (impl == Impl::kReference && std::string(name) == "Shared4090") continue;
      benchmark::RegisterBenchmark(
          ("WorstCase/" + std::string(ImplName(impl)) + "/" + name).c_str(),
          [impl, table](benchmark::State& state) { ScanBench(state, impl, worst_message, *table); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corpus = &MakeCorpus("bench_scoring");
  std::printf(
      "corpus: %zu bytes of code-page-932 text; messages: %zu of 2 KiB, %zu of 32 KiB; "
      "text: %zu bytes normalized\n",
      corpus->raw.size(), corpus->messages.at(2048).size(), corpus->messages.at(32768).size(),
      corpus->text.size());
#if defined(ORLEXMON_HYPERSCAN)
  MakeHyperscanPeers(corpus->text);
#else
  std::printf(
      "Hyperscan: not built in (install libhyperscan-dev and configure again); "
      "its peer is skipped\n");
#endif
  Register();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PrintIndexFigures();
  benchmark::Shutdown();
  RemoveTemporaries();
  return 0;
}
