// The benchmarks' corpus and keyword lists (corpus.h).
#include "bench/corpus.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "scoring/normalize.h"
#include "scoring/scan_index.h"

namespace bench {
namespace {

// Builds, once per process, the benchmarks' shared corpus: code-page-932 text read from the file
// named by BENCH_SCORING_CORPUS or from the Japanese manual pages, cut at character boundaries
// into messages, a title and a normalized text. Seeded random keyword lists (dense substrings,
// sparse kanji pairs) and crafted worst-case lists are drawn from it. Each list is written as a
// temporary keyword file, loaded through KeywordTable, and its ScanIndex build is timed again on
// the loaded keywords. RemoveTemporaries deletes every file WriteTemporary made, and
// RecordingReporter keeps each run's byte rate and CPU time by benchmark name.
constexpr size_t kCorpusBytes = 6 * 1024 * 1024;  // raw text taken from the manual pages
constexpr size_t kWorstMessageBytes = 32767;      // a body field's text
// The fixed seeds (this one, plus 1 for sparse, plus 2 for the largest list) make every run draw
// the same lists.
constexpr uint32_t kSeed = 932;

// Keeps only text lines (drops roff request lines starting with '.' or a quote), strips font and
// hyphen escapes, and converts to CP932, with -c dropping characters that cannot be converted.
constexpr const char* kCorpusCommand =
    "for f in /usr/share/man/ja/man*/*.gz; do zcat \"$f\"; done 2>/dev/null"
    " | grep -v \"^[.']\" | sed -e 's/\\\\f[BIRP]//g' -e 's/\\\\-/-/g'"
    " | iconv -c -f UTF-8 -t CP932";

const char* program = "bench";             // the caller, for error messages
std::vector<std::string> temporary_files;  // removed by RemoveTemporaries

bool IsLead(unsigned char byte) { return IsLeadByte(byte); }

// Length of the longest prefix of `text` not longer than `limit` that ends at a character
// boundary.
size_t CutAtCharacter(const std::string& text, size_t start, size_t limit) {
  size_t i = start;
  const size_t end = std::min(text.size(), start + limit);
  while (i < end) {
    const size_t step = IsLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    // A two-byte character whose trail would pass the limit ends the cut, so no character is
    // split; e.g. start 0, limit 3 over one ASCII byte and then two two-byte characters steps 0 to
    // 1 to 3, stops, and gives 3.
    if (i + step > end) break;
    i += step;
  }
  return i - start;
}

std::string Normalized(const std::string& text) {
  std::string out = text;
  // Normalizes in place, with source and destination the same buffer; the resize then keeps the
  // text only up to the first NUL the normalization leaves.
  NormalizeText(out.data(), out.data());
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The keyword lines of a list as a keyword file.
std::string ListFile(const std::vector<std::string>& lines, size_t count) {
  std::string file;
  for (size_t k = 0; k < count; ++k) file += lines[k] + "\n";
  return file;
}

// Keyword lines of 2 to 8 characters at random character boundaries of the corpus, without
// control bytes (so without line ends and TABs), holding at least one byte above 0x7F.
std::vector<std::string> DenseLines(const std::string& raw) {
  // Every character's starting offset, so each keyword starts and ends on a character.
  std::vector<size_t> boundaries;
  for (size_t i = 0; i < raw.size();) {
    boundaries.push_back(i);
    i += IsLead(static_cast<unsigned char>(raw[i])) ? 2 : 1;
  }
  std::mt19937 random(kSeed);
  std::vector<std::string> lines;
  while (static_cast<int>(lines.size()) < KeywordTable::kMaxKeywords) {
    // The upper bound of size minus 9 keeps b plus 8 a valid index for the longest, 8-character
    // keyword.
    const size_t b = std::uniform_int_distribution<size_t>(0, boundaries.size() - 9)(random);
    const int characters = std::uniform_int_distribution<int>(2, 8)(random);
    const std::string keyword =
        raw.substr(boundaries[b], boundaries[b + static_cast<size_t>(characters)] - boundaries[b]);
    bool japanese = false, control = false;
    for (const char c : keyword) {
      japanese |= static_cast<unsigned char>(c) >= 0x80;
      control |= static_cast<unsigned char>(c) < 0x20;
    }
    if (japanese && !control) lines.push_back(keyword);
  }
  return lines;
}

// The kanji of the corpus (two-byte characters from 0x889F on), in order of first appearance.
std::vector<std::string> Kanji(const std::string& raw) {
  std::vector<std::string> kanji;
  std::set<std::string> seen;
  // Stopping one byte short keeps a lead byte at the very end from reading past the text.
  for (size_t i = 0; i + 1 < raw.size();) {
    const auto lead = static_cast<unsigned char>(raw[i]);
    if (!IsLead(lead)) {
      ++i;
      continue;
    }
    const std::string character = raw.substr(i, 2);
    // The lead byte as the high byte, e.g. lead 0x88 and trail 0x9F give 0x889F; the set keeps
    // only each kanji's first appearance.
    const unsigned code = lead << 8 | static_cast<unsigned char>(raw[i + 1]);
    if (code >= 0x889F && seen.insert(character).second) kanji.push_back(character);
    i += 2;
  }
  return kanji;
}

// Distinct pairs of kanji drawn at random.
std::vector<std::string> SparseLines(const std::vector<std::string>& kanji) {
  std::mt19937 random(kSeed + 1);
  std::uniform_int_distribution<size_t> pick(0, kanji.size() - 1);
  std::set<std::string> seen;
  std::vector<std::string> lines;
  while (static_cast<int>(lines.size()) < KeywordTable::kMaxKeywords) {
    // Both halves can be the same kanji; the set rejects repeated pairs, and the loop runs until
    // kMaxKeywords distinct pairs are found.
    const std::string pair = kanji[pick(random)] + kanji[pick(random)];
    if (seen.insert(pair).second) lines.push_back(pair);
  }
  return lines;
}

// The worst cases' keyword lines: 'A's, then a distinct pair of kanji, which normalization
// leaves alone; or 'A's and a last byte that no message of 'A' holds.
std::vector<std::string> WorstLines(const std::string& name,
                                    const std::vector<std::string>& kanji) {
  std::vector<std::string> lines;
  if (name == "Staircase64" || name == "Staircase4095") {
    const size_t longest = name == "Staircase64" ? 64 : 4095;
    for (size_t length = 2; length <= longest; ++length) {
      // Lengths 2 up to the longest, each ending in 'B', so Staircase64 holds 63 keywords.
      lines.push_back(std::string(length - 1, 'A') + "B");
    }
    return lines;
  }
  if (name == "Distinct64") {
    for (char last = '!'; last < '!' + 32; ++last) lines.push_back(std::string(63, 'A') + last);
    return lines;
  }
  for (int k = 0; k < KeywordTable::kMaxKeywords; ++k) {
    // Shared32 uses 28 'A's for every keyword, Nested32 cycles through 2 to 28 'A's with k, and
    // every other name uses 4090. The index pair i % n, (i / n) % n stays distinct for k below n
    // squared; e.g. with 100 kanji, k = 150 gives kanji[50] then kanji[1].
    const size_t as = name == "Shared32" ? 28 : name == "Nested32" ? 2 + k % 27 : 4090;
    const auto i = static_cast<size_t>(k);
    lines.push_back(std::string(as, 'A') + kanji[i % kanji.size()] +
                    kanji[(i / kanji.size()) % kanji.size()]);
  }
  return lines;
}

}  // namespace

std::string ReadCommand(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  // An empty result makes MakeCorpus stop with its too-short message.
  if (pipe == nullptr) return out;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  pclose(pipe);
  return out;
}

std::string WriteTemporary(const std::string& bytes, const char* what) {
  std::string path =
      (std::filesystem::temp_directory_path() / (std::string(program) + "_" + what + "_XXXXXX"))
          .string();
  // mkstemp fills the X's in the path in place and creates the file; it is closed at once and
  // reopened by name for writing.
  const int fd = mkstemp(path.data());  // a new file of our own name
  if (fd >= 0) close(fd);
  std::ofstream out(path, std::ios::binary);
  // A failed create, write or flush ends the process with status 1.
  if (fd < 0 || !(out << bytes) || !out.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    std::exit(1);
  }
  temporary_files.push_back(path);
  return path;
}

void RemoveTemporaries() {
  for (const std::string& path : temporary_files) std::remove(path.c_str());
  temporary_files.clear();
}

List LoadList(const std::vector<std::string>& lines, size_t count, const char* what) {
  List list;
  list.file = WriteTemporary(ListFile(lines, count), what);
  list.table = std::make_unique<KeywordTable>();
  const int loaded = list.table->LoadKeywordFileFrom(list.file.c_str());
  // The loader is expected to keep every line up to kMaxKeywords; any other count ends the
  // process.
  if (loaded != static_cast<int>(std::min<size_t>(count, KeywordTable::kMaxKeywords))) {
    std::fprintf(stderr, "%s: loading %zu %s keywords gave %d\n", program, count, what, loaded);
    std::exit(1);
  }
  std::string normalized;
  std::vector<const char*> bytes;
  std::vector<uint32_t> lengths;
  // Collects the table's stored keywords so that the index can be rebuilt and timed apart from the
  // loader; keyword_bytes is their total length.
  for (int k = 0; k < loaded; ++k) {
    const CString& keyword = *list.table->Keyword(k);
    normalized += std::string(keyword.View()) + "\n";
    bytes.push_back(keyword.GetString());
    lengths.push_back(static_cast<uint32_t>(keyword.GetLength()));
    list.keyword_bytes += lengths.back();
  }
  list.normalized_file = WriteTemporary(normalized, "normalized");
  list.index_bytes = list.table->Index()->Bytes();
  // Starts high so the first of the five rounds sets it; the least round is kept.
  list.build_ms = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    const auto index =
        ScanIndex::Build(bytes.data(), lengths.data(), list.table->Weights(), loaded);
    list.build_ms = std::min(
        list.build_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    benchmark::DoNotOptimize(index.get());
  }
  return list;
}

std::string ListName(const char* kind, int count) {
  return std::string(kind) + "/" + std::to_string(count);
}

const Corpus& MakeCorpus(const char* caller) {
  static Corpus* made = nullptr;
  // Later calls return the first corpus and ignore their caller.
  if (made != nullptr) return *made;
  program = caller;
  made = new Corpus;
  Corpus& f = *made;
  if (const char* corpus = std::getenv("BENCH_SCORING_CORPUS")) {
    std::ifstream in(corpus, std::ios::binary);
    f.raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    f.raw = ReadCommand(kCorpusCommand);
  }
  // Less than 6 MiB of text ends the process with status 1.
  if (f.raw.size() < kCorpusBytes) {
    std::fprintf(stderr,
                 "%s: the Japanese manual pages gave only %zu bytes of text; install "
                 "manpages-ja (and man-db, iconv)\n",
                 program, f.raw.size());
    std::exit(1);
  }
  // NUL bytes are removed because the C-string scans and strlen would stop at them.
  f.raw.erase(std::remove(f.raw.begin(), f.raw.end(), '\0'), f.raw.end());

  std::string corpus = f.raw.substr(0, CutAtCharacter(f.raw, 0, kCorpusBytes));
  for (const int size : kMessageSizes) {
    size_t start = 0;
    // Messages cover the first 4 MiB of the corpus.
    while (start + static_cast<size_t>(size) <= 4 * 1024 * 1024) {
      const size_t length = CutAtCharacter(corpus, start, static_cast<size_t>(size));
      f.messages[size].push_back(corpus.substr(start, length));
      f.normalized[size].push_back(Normalized(f.messages[size].back()));
      start += length;
    }
  }
  f.title = corpus.substr(0, CutAtCharacter(corpus, 4096, 60));

  const std::vector<std::string> kanji = Kanji(corpus);
  const std::vector<std::string> dense = DenseLines(corpus);
  const std::vector<std::string> sparse = SparseLines(kanji);
  for (const int count : kKeywordCounts) {
    const auto n = static_cast<size_t>(count);
    f.lists.emplace(ListName("dense", count), LoadList(dense, n, "dense"));
    f.lists.emplace(ListName("sparse", count), LoadList(sparse, n, "sparse"));
  }
  for (const char* name : kWorstCases) {
    const std::vector<std::string> lines = WorstLines(name, kanji);
    f.lists.emplace(name, LoadList(lines, lines.size(), name));
  }
  // A body of 'A's only, the run that the worst-case keywords' leading 'A's keep matching.
  f.worst_message = std::string(kWorstMessageBytes, 'A');

  const std::string all = Normalized(corpus);
  // The scan text is the normalized corpus cut at kTextBytes on a character boundary.
  f.text = all.substr(0, CutAtCharacter(all, 0, kTextBytes));
  f.text_file = WriteTemporary(f.text, "text");
  return f;
}

List LargestList() {
  std::mt19937 random(kSeed + 2);
  // kMaxKeywords lines of 4095 bytes each, every byte overwritten below.
  std::vector<std::string> lines(KeywordTable::kMaxKeywords, std::string(4095, ' '));
  for (std::string& line : lines) {
    for (char& c : line) {
      uint32_t b;
      do {
        // Bytes are drawn from 1 to 255, and TAB, LF, CR and 0x1A are drawn again.
        b = 1 + static_cast<uint32_t>(random() % 255);
      } while (b == '\t' || b == '\n' || b == '\r' || b == 0x1A);
      c = static_cast<char>(b);
    }
  }
  return LoadList(lines, lines.size(), "largest");
}

RecordingReporter::RecordingReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Failed runs and runs with no iterations leave no entry.
    if (run.error_occurred || run.iterations == 0) continue;
    const auto rate = run.counters.find("bytes_per_second");
    // Only runs that report bytes_per_second get a rate; every kept run gets its CPU time.
    if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
    // Dividing the adjusted CPU time, given in the run's time unit, by that unit's multiplier
    // gives seconds.
    seconds_[run.benchmark_name()] =
        run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
  // The runs are still printed as usual after being recorded.
  ConsoleReporter::ReportRuns(runs);
}

#ifndef _WIN32
// Processor time of the finished child processes so far: user and system.
double ChildSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  // Seconds and microseconds of user and system time are summed apart, then the microseconds are
  // scaled to seconds.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
#endif

}  // namespace bench
