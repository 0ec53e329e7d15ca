// The scan held to other programs, on the corpus and lists of corpus.h (Linux only):
//
//   bench_peers [Google Benchmark flags]   ScanText on 2 MiB of normalized text against GNU grep
//                                          (LC_ALL=C grep -F -o -f KEYWORDS TEXT | wc -l) on the
//                                          same text, for each list, side by side in one run
//   bench_peers --whole-tool [--repeat N]  the whole tool against a pipeline of the normalization
//                                          and grep, on about 15 MB of the corpus (the corpus
//                                          twice over): orlexmon-score LIST TEXT against
//                                          orlexmon-score --normalize TEXT | LC_ALL=C grep -F -o
//                                          -f NORMALIZED-LIST | wc -l, started in turns,
//                                          wall-clock and processor time (of all processes of
//                                          each command), best of --repeat; and, where ripgrep
//                                          is installed, against rg alone on the text already
//                                          normalized (rg --count-matches -a --no-unicode -E none
//                                          -f LIST-AS-ESCAPES NORMALIZED-TEXT), which takes the
//                                          first alternative at a position as the scan does
//
// grep takes the longest match at a position and the scan the first keyword in the list, so at
// 1000 and 9999 dense keywords the counts differ.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "scoring/keyword_table.h"

namespace {

using namespace bench;

constexpr size_t kToolTextBytes = 15 * 1000 * 1000;  // raw text for the whole tool, at least

const Corpus* corpus = nullptr;

// ScanText over the 2 MiB text.
void ScanBench(benchmark::State& state, const KeywordTable& table) {
  int64_t bytes = 0, hits_total = 0;
  for (auto _ : state) {
    int32_t points = 0, hits = 0;
    benchmark::DoNotOptimize(table.ScanText(corpus->text.c_str(), points, hits));
    bytes += static_cast<int64_t>(corpus->text.size());
    hits_total += hits;
  }
  state.SetBytesProcessed(bytes);
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits_total), benchmark::Counter::kAvgIterations);
}

// GNU grep over the 2 MiB file: LC_ALL=C grep -F -o -f KEYWORDS TEXT | wc -l, started anew in
// each iteration (its start-up is part of what an operator would pay). The time taken is the
// processor time of the children (the shell, grep and wc), so that it compares with the processor
// time of the in-process benchmarks on a busy machine; the wall-clock time is a counter.
void GrepBench(benchmark::State& state, const List& list) {
  const std::string command =
      "LC_ALL=C grep -F -o -f '" + list.normalized_file + "' '" + corpus->text_file + "' | wc -l";
  int64_t bytes = 0;
  double matches = 0, wall = 0;
  for (auto _ : state) {
    const double before = ChildSeconds();
    const auto start = Clock::now();
    matches = std::strtod(ReadCommand(command).c_str(), nullptr);
    wall += std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(ChildSeconds() - before);
    bytes += static_cast<int64_t>(corpus->text.size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["hits"] = matches;
  state.counters["wall_ms"] =
      benchmark::Counter(wall * 1e3 / static_cast<double>(state.iterations()));
}

// Prints the ratios against grep at the end.
class RatioReporter : public RecordingReporter {
 public:
  void PrintRatios() const {
    std::printf("\nScanText against grep (above 1 means the scan is faster):\n");
    std::printf("%-30s %12s %12s %8s %s\n", "list", "ours MB/s", "grep MB/s", "ratio", "target");
    for (const char* kind : kKinds) {
      for (const int count : kKeywordCounts) {
        const std::string list = ListName(kind, count);
        const auto ours = rates_.find("ScanText2MiB/" + list);
        const auto grep = rates_.find("Grep2MiB/" + list + "/manual_time");
        if (ours == rates_.end() || grep == rates_.end() || grep->second <= 0) continue;
        const double ratio = ours->second / grep->second;
        const double aim = count == 10 ? 2.0 : 4.0;
        std::printf("%-30s %12.1f %12.1f %7.1fx (aim >= %.1fx) %s\n", list.c_str(),
                    ours->second / 1e6, grep->second / 1e6, ratio, aim,
                    ratio >= aim ? "met" : "MISSED");
      }
    }
  }
};

void Register() {
  for (const char* kind : kKinds) {
    for (const int keywords : kKeywordCounts) {
      const List* list = &corpus->lists.at(ListName(kind, keywords));
      benchmark::RegisterBenchmark(("Grep2MiB/" + ListName(kind, keywords)).c_str(),
                                   [list](benchmark::State& state) { GrepBench(state, *list); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(
          ("ScanText2MiB/" + ListName(kind, keywords)).c_str(),
          [list](benchmark::State& state) { ScanBench(state, *list->table); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// The keywords of `normalized_file` (one a line, as loaded) as a regular expression for ripgrep:
// one alternative a line, every byte as \xNN, so that code-page-932 bytes are taken as bytes.
std::string EscapedPatterns(const std::string& normalized_file) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string patterns;
  FILE* file = std::fopen(normalized_file.c_str(), "rb");
  if (file == nullptr) return patterns;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      patterns += '\n';
    } else {
      patterns += "\\x";
      patterns += kHex[c >> 4];
      patterns += kHex[c & 15];
    }
  }
  std::fclose(file);
  return patterns;
}

// The directory of this program, where orlexmon-score is built too.
std::string ProgramDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

struct Timing {
  double wall = 1e9;  // seconds, best of the runs
  double cpu = 1e9;   // processor seconds of all the command's processes, best of the runs
  std::string out;    // the command's output
};

void TimeCommand(const std::string& command, Timing& timing) {
  const double before = ChildSeconds();
  const auto start = Clock::now();
  timing.out = ReadCommand(command);
  timing.wall = std::min(timing.wall, std::chrono::duration<double>(Clock::now() - start).count());
  timing.cpu = std::min(timing.cpu, ChildSeconds() - before);
}

int WholeTool(int repeat) {
  const std::string tool = ProgramDirectory() + "/orlexmon-score";
  if (access(tool.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_peers: %s not found; build the orlexmon-score target\n",
                 tool.c_str());
    return 1;
  }
  std::string text;
  while (text.size() < kToolTextBytes) text += corpus->raw;
  const std::string text_file = WriteTemporary(text, "tool_text");
  const bool have_rg = std::system("rg --version >/dev/null 2>&1") == 0;
  std::string normalized_text_file;
  if (have_rg) {
    normalized_text_file = WriteTemporary(ReadCommand("'" + tool + "' --normalize '" + text_file + "'"),
                                          "tool_text_normalized");
  }
  std::printf("whole tool: %zu bytes of raw code-page-932 text, best of %d runs, in turns\n",
              text.size(), repeat);
  std::printf("  ours:     %s LIST TEXT\n", tool.c_str());
  std::printf("  pipeline: %s --normalize TEXT | LC_ALL=C grep -F -o -f NORMALIZED-LIST | wc -l\n",
              tool.c_str());
  if (have_rg) {
    std::printf("  ripgrep:  rg --count-matches -a --no-unicode -E none -f LIST-AS-ESCAPES "
                "NORMALIZED-TEXT (the normalization not counted)\n");
  } else {
    std::printf("  ripgrep:  not installed; skipped\n");
  }
  std::printf(
      "\n| list | keywords | ours s | pipeline s | wall ratio | ours cpu s | pipeline cpu s "
      "| cpu ratio | rg cpu s | rg cpu / ours | ours hits | grep matches | rg matches |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const char* kind : kKinds) {
    for (const int count : kKeywordCounts) {
      const List& list = corpus->lists.at(ListName(kind, count));
      const std::string ours = "'" + tool + "' '" + list.file + "' '" + text_file + "'";
      const std::string pipeline = "'" + tool + "' --normalize '" + text_file +
                                   "' | LC_ALL=C grep -F -o -f '" + list.normalized_file +
                                   "' | wc -l";
      std::string ripgrep;
      if (have_rg) {
        const std::string patterns = WriteTemporary(EscapedPatterns(list.normalized_file), "rx");
        ripgrep = "rg --count-matches -a --no-unicode -E none -f '" + patterns + "' '" +
                  normalized_text_file + "'";
      }
      Timing mine, theirs, rg;
      for (int run = 0; run < repeat; ++run) {
        TimeCommand(ours, mine);
        TimeCommand(pipeline, theirs);
        if (have_rg) TimeCommand(ripgrep, rg);
      }
      const long ours_hits = std::strtol(mine.out.c_str(), nullptr, 10);
      const long rg_matches = have_rg ? std::strtol(rg.out.c_str(), nullptr, 10) : -1;
      std::printf("| %s | %d | %.3f | %.3f | %.2fx | %.3f | %.3f | %.2fx | ", kind, count,
                  mine.wall, theirs.wall, theirs.wall / mine.wall, mine.cpu, theirs.cpu,
                  theirs.cpu / mine.cpu);
      if (have_rg) {
        std::printf("%.4f | %.2fx | ", rg.cpu, rg.cpu / mine.cpu);
      } else {
        std::printf("- | - | ");
      }
      std::printf("%ld | %ld | ", ours_hits, std::strtol(theirs.out.c_str(), nullptr, 10));
      if (have_rg) {
        std::printf("%ld%s |\n", rg_matches, rg_matches == ours_hits ? "" : " (differs)");
      } else {
        std::printf("- |\n");
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Our own flags first; the rest belongs to Google Benchmark.
  bool whole_tool = false;
  int repeat = 3;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--whole-tool") == 0) {
      whole_tool = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;

  corpus = &MakeCorpus("bench_peers");
  int status = 0;
  if (whole_tool) {
    status = WholeTool(repeat);
  } else {
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
  }
  RemoveTemporaries();
  return status;
}
