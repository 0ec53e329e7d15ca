// The keyword-list tester's whole behaviour, kept apart from main() so that the tests can run it
// with their own streams. Each file is read completely before anything about it is printed, so
// a failing file leaves no partial line behind; texts live on the heap and can be of any length.
#include "tools/score_tool.h"

#include <sys/stat.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/os.h"
#include "orlexmon_version.h"
#include "scoring/keyword_table.h"
#include "scoring/normalize.h"
#include "scoring/scan_index.h"

namespace {

constexpr const char* kProgram = "orlexmon-score";
constexpr int kExitOk = 0;
constexpr int kExitNoKeyword = 1;
constexpr int kExitFindings = 1;  // --check found something
constexpr int kExitError = 2;
constexpr size_t kReadChunk = 128 * 1024;  // raw bytes read and normalized at a time

constexpr const char* kHelp =
    "usage: orlexmon-score KEYFILE [FILE...]   score each FILE: HITS<TAB>POINTS<TAB>NAME\n"
    "       orlexmon-score --explain KEYFILE [FILE...]\n"
    "                      every hit: NAME<TAB>OFFSET<TAB>LINE<TAB>WEIGHT<TAB>KEYWORD\n"
    "       orlexmon-score --check KEYFILE     what in the list cannot work as meant\n"
    "       orlexmon-score --normalize [FILE]  write FILE's normalized text, nothing added\n"
    "       orlexmon-score --keywords KEYFILE  list the loaded keywords: WEIGHT<TAB>KEYWORD\n"
    "       orlexmon-score --help              this text\n"
    "       orlexmon-score --version           the version\n"
    "KEYFILE is a keyword list like orvan.key (code page 932, one keyword per line, optional\n"
    "TAB and weight), loaded with the check run's own rules. A FILE is a message body in code\n"
    "page 932, read up to its first NUL and scored with an empty title; '-' or no FILE reads\n"
    "standard input. Keywords past the 9999th line are ignored, with a warning.\n"
    "--explain: one line per hit, in text order. OFFSET is the hit's byte offset in the\n"
    "normalized text, LINE the keyword's line in KEYFILE. At a position the first keyword in\n"
    "the list wins, not the longest, and hits never overlap.\n"
    "--check: one line KEYFILE:LINE: ... per finding: keywords that never hit because an\n"
    "earlier one (or the same one, after normalization) is a prefix of them; weights read as 1\n"
    "because they were zero, negative or not a number; weights that wrapped past 32 bits;\n"
    "lines longer than 4095 bytes, read as several keywords; lines past the 9999th keyword.\n"
    "--explain and --check show keywords in the terminal's encoding; --normalize and\n"
    "--keywords write code-page-932 bytes.\n"
    "Exit status: 0 done (--check: nothing found); 1 the keyword list holds no keyword, or\n"
    "--check found something; 2 a file could not be read or the call was wrong (one line on\n"
    "standard error; the other files are still scored).\n";

// Storage for the normalized texts, which are kept whole. A large one gets pages of 2 MiB where
// the system gives them on request (Linux's transparent huge pages): filling 15 MB of 4 KiB
// pages, each a page fault, takes longer than normalizing and scanning the text. Its bytes are
// never filled with zeros beforehand: the normalization writes them.
class NormalizedText {
 public:
  NormalizedText() = default;
  NormalizedText(const NormalizedText&) = delete;
  NormalizedText& operator=(const NormalizedText&) = delete;
  ~NormalizedText() { Free(); }

  char* data() { return data_; }
  const char* c_str() const { return data_; }

  // Makes room for at least `bytes` bytes, keeping the first `kept`.
  void Reserve(size_t bytes, size_t kept) {
    if (bytes <= capacity_) return;
    bytes = std::max(bytes, 2 * capacity_);
    char* grown = Allocate(bytes);
    if (kept > 0) std::memcpy(grown, data_, kept);
    Free();
    data_ = grown;
    capacity_ = bytes;
  }

 private:
  static constexpr size_t kLargePage = size_t{2} << 20;

  static char* Allocate(size_t& bytes) {
#ifdef __linux__
    if (bytes >= kLargePage) {
      bytes = (bytes + kLargePage - 1) & ~(kLargePage - 1);
      void* pages =
          mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) throw std::bad_alloc();
      madvise(pages, bytes, MADV_HUGEPAGE);  // a request: without it the pages stay small
      return static_cast<char*>(pages);
    }
#endif
    return new char[bytes];
  }
  void Free() {
    if (data_ == nullptr) return;
#ifdef __linux__
    if (capacity_ >= kLargePage) {
      munmap(data_, capacity_);
      data_ = nullptr;
      return;
    }
#endif
    delete[] data_;
    data_ = nullptr;
  }

  char* data_ = nullptr;
  size_t capacity_ = 0;
};

// The name that error lines use for a FILE argument.
std::string_view DisplayName(std::string_view name) {
  return name == "-" ? std::string_view("standard input") : name;
}

void ReportError(TextStream& err, std::string_view name, std::string_view reason) {
  err.Print("%s: %.*s: %.*s\n", kProgram, static_cast<int>(name.size()), name.data(),
            static_cast<int>(reason.size()), reason.data());
}

int WrongCall(TextStream& err, const char* reason) {
  err.Print("%s: %s (see %s --help)\n", kProgram, reason, kProgram);
  return kExitError;
}

// Reads all of `stream` and stores the normalized form of its text (its bytes up to the first
// NUL) in `text`, NUL-terminated, as NormalizeText would normalize the text read whole. The raw
// bytes pass through a buffer of kReadChunk bytes, which stays in the processor's cache, and
// are normalized from there as they come: one pass over the text in memory instead of three (a
// copy, the normalization, the search for the NUL). The stream is read to its end even past the
// NUL, so that a read error there is still one. Returns 0, or the errno of the failed read.
[[nodiscard]] int ReadNormalized(std::FILE* stream, NormalizedText& text) {
  // A regular file tells its size, so that the text's storage is taken once.
  size_t expected = kReadChunk;
  struct stat status;
  if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode)) {
    const long here = std::ftell(stream);
    if (here >= 0 && status.st_size > here) expected = static_cast<size_t>(status.st_size - here);
  }
  text.Reserve(expected + 1, 0);
  const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk + 1);
  size_t carried = 0;  // a lead byte at the start of the chunk whose character is still to come
  size_t written = 0;
  bool ended = false;  // the NUL has been read: the rest is read and dropped
  for (;;) {
    const size_t got = std::fread(chunk.get() + carried, 1, kReadChunk, stream);
    const bool last = got < kReadChunk;  // the end of the stream, or a read error
    if (!ended) {
      size_t size = carried + got;
      if (const void* nul = std::memchr(chunk.get() + carried, 0, got)) {
        size = static_cast<size_t>(static_cast<const char*>(nul) - chunk.get());
        ended = true;
      }
      text.Reserve(written + size + 1, written);  // a pipe's text grows as it comes
      const NormalizeProgress done =
          NormalizePiece(chunk.get(), size, text.data() + written, ended || last);
      written += done.written;
      carried = size - done.read;  // 0, or the lead byte that the next chunk completes
      if (carried != 0) chunk[0] = chunk[done.read];
    } else {
      carried = 0;
    }
    if (last) break;
  }
  text.data()[written] = '\0';
  if (std::ferror(stream)) return errno != 0 ? errno : EIO;
  return 0;
}

// Reads the text of `name` ("-" is `in`) normalized (ReadNormalized). On failure reports the
// file and reason on `err` and returns false.
[[nodiscard]] bool ReadText(const char* name, std::FILE* in, TextStream& err,
                            NormalizedText& text) {
  int error = 0;
  errno = 0;
  // A text too large for memory is that file's failure, not the end of the run.
  const auto read = [&text](std::FILE* stream) {
    try {
      return ReadNormalized(stream, text);
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
  };
  if (std::strcmp(name, "-") == 0) {
    error = read(in);
    std::clearerr(in);
  } else {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
      ReportError(err, name, std::strerror(errno));
      return false;
    }
    error = read(file);
    std::fclose(file);
  }
  if (error != 0) {
    ReportError(err, DisplayName(name), std::strerror(error));
    return false;
  }
  return true;
}

// Loads the keyword list at `path` into `table`, opening it once (a FIFO or `<(...)` is read as
// it comes), and filling `report` when given. Returns kExitOk, kExitNoKeyword or kExitError,
// having reported anything but success on `err`; for --check (`checking`), which reports them
// itself, neither an empty list nor ignored lines.
int LoadList(const char* path, KeywordTable& table, TextStream& err,
             KeywordListReport* report = nullptr, bool checking = false) {
  int error_number = 0;
  const int count = table.LoadKeywordFileFrom(path, &error_number, report);
  if (error_number != 0) {
    ReportError(err, path, std::strerror(error_number));
    return kExitError;
  }
  if (table.IgnoredLines() > 0 && !checking) {
    err.Print("%s: %s: warning: %d keyword lines past the %dth ignored\n", kProgram, path,
              table.IgnoredLines(), KeywordTable::kMaxKeywords);
  }
  if (count == 0) {
    if (!checking) ReportError(err, path, "no keyword in the list");
    return kExitNoKeyword;
  }
  return kExitOk;
}

// Everything printed goes through here, so that a failed write (a full disk, a closed pipe)
// turns into exit status 2.
int Finish(int status, TextStream& out, TextStream& err) {
  if (!out.Flush()) {
    ReportError(err, "standard output", std::strerror(out.ErrorNumber()));
    return kExitError;
  }
  return status;
}

int ScoreFiles(const char* keyfile, const char* const* names, int count, std::FILE* in,
               TextStream& out, TextStream& err) {
  auto table = std::make_unique<KeywordTable>();
  const int loaded = LoadList(keyfile, *table, err);
  if (loaded != kExitOk) return loaded;
  static const char* const kStandardInput[] = {"-"};
  if (count == 0) {
    names = kStandardInput;
    count = 1;
  }
  int status = kExitOk;
  NormalizedText text;
  for (int i = 0; i < count; ++i) {
    if (!ReadText(names[i], in, err, text)) {
      status = kExitError;
      continue;
    }
    // As ScoreMessage scores a body with an empty title: the body normalized, then scanned.
    Score score;
    table->ScanText(text.c_str(), score.points, score.hits);
    out.Print("%d\t%d\t%s\n", static_cast<int>(score.hits), static_cast<int>(score.points),
              names[i]);
  }
  return Finish(status, out, err);
}

// The hits of one text: (offset, slot) in text order.
using Hits = std::vector<std::pair<size_t, int>>;

Hits FindHits(const KeywordTable& table, const char* text) {
  Hits hits;
  table.FindHits(
      text,
      [](void* context, size_t offset, int slot) {
        static_cast<Hits*>(context)->emplace_back(offset, slot);
      },
      &hits);
  return hits;
}

// A keyword or weight field in double quotes, in the terminal's encoding.
std::string Quoted(std::string_view cp932) {
  std::string quoted = "\"";
  quoted += ToTerminal(cp932);
  quoted += '"';
  return quoted;
}

int Explain(const char* keyfile, const char* const* names, int count, std::FILE* in,
            TextStream& out, TextStream& err) {
  auto table = std::make_unique<KeywordTable>();
  KeywordListReport report;
  const int loaded = LoadList(keyfile, *table, err, &report);
  if (loaded != kExitOk) return loaded;
  static const char* const kStandardInput[] = {"-"};
  if (count == 0) {
    names = kStandardInput;
    count = 1;
  }
  int status = kExitOk;
  NormalizedText text;
  for (int i = 0; i < count; ++i) {
    if (!ReadText(names[i], in, err, text)) {
      status = kExitError;
      continue;
    }
    // As ScoreMessage scores a body: normalized, then scanned.
    for (const auto& [offset, slot] : FindHits(*table, text.c_str())) {
      out.Print("%s\t%zu\t%d\t%d\t%s\n", names[i], offset,
                report.keywords[static_cast<size_t>(slot)].line,
                static_cast<int>(table->Weight(slot)),
                ToTerminal(table->Keyword(slot)->View()).c_str());
    }
  }
  return Finish(status, out, err);
}

// What --check finds: lines of the list that cannot work as their writer probably meant.
int Check(const char* keyfile, TextStream& out, TextStream& err) {
  auto table = std::make_unique<KeywordTable>();
  KeywordListReport report;
  const int loaded = LoadList(keyfile, *table, err, &report, true);
  if (loaded == kExitError) return loaded;

  std::vector<std::pair<int, std::string>> findings;  // (line, text); line 0: the whole list
  if (loaded == kExitNoKeyword) {
    findings.emplace_back(0, "no keyword in the list; the check run would not start");
  }
  const auto line_of = [&](int slot) { return report.keywords[static_cast<size_t>(slot)].line; };
  for (int k = 0; k < table->Count(); ++k) {
    const std::string_view keyword = table->Keyword(k)->View();
    if (!table->Index()->IsLive(k)) {
      // The keyword that wins where this one would match: the first hit on its own bytes.
      const Hits hits = FindHits(*table, table->Keyword(k)->GetString());
      const int winner = hits.at(0).second;
      const std::string_view other = table->Keyword(winner)->View();
      findings.emplace_back(
          line_of(k),
          Quoted(keyword) + " never hits: " +
              (other == keyword ? "the same keyword as line " + std::to_string(line_of(winner))
                                : Quoted(other) + " on line " + std::to_string(line_of(winner)) +
                                      " comes first and matches wherever it does"));
    }
    const KeywordListReport::Source& source = report.keywords[static_cast<size_t>(k)];
    const std::string field = "weight " + Quoted(source.field);
    const std::string read_as = "; read as " + std::to_string(table->Weight(k));
    switch (source.weight) {
      case KeywordListReport::Weight::kNotANumber:
        findings.emplace_back(source.line, field + " is not a number" + read_as);
        break;
      case KeywordListReport::Weight::kNotPositive:
        findings.emplace_back(source.line, field + " is zero or negative" + read_as);
        break;
      case KeywordListReport::Weight::kWrapped:
        findings.emplace_back(source.line,
                              field + " does not fit in 32 bits and wrapped" + read_as);
        break;
      case KeywordListReport::Weight::kAbsent:
      case KeywordListReport::Weight::kRead:
        break;
    }
  }
  for (const int line : report.split_lines) {
    const auto pieces = std::count_if(report.keywords.begin(), report.keywords.end(),
                                      [&](const auto& s) { return s.line == line; });
    std::string text = "longer than 4095 bytes; read in pieces, as ";
    text += std::to_string(pieces);
    text += pieces == 1 ? " keyword" : " keywords";
    findings.emplace_back(line, std::move(text));
  }
  for (const int line : report.ignored_lines) {
    static_assert(KeywordTable::kMaxKeywords == 9999);
    findings.emplace_back(line, "past the 9999th keyword; ignored");
  }

  std::stable_sort(findings.begin(), findings.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, text] : findings) {
    if (line == 0) {
      out.Print("%s: %s\n", keyfile, text.c_str());
    } else {
      out.Print("%s:%d: %s\n", keyfile, line, text.c_str());
    }
  }
  const int status = Finish(findings.empty() ? kExitOk : kExitFindings, out, err);
  if (status == kExitFindings) {
    err.Print("%s: %s: %zu finding%s\n", kProgram, keyfile, findings.size(),
              findings.size() == 1 ? "" : "s");
  }
  return status;
}

int Normalize(const char* name, std::FILE* in, TextStream& out, TextStream& err) {
  NormalizedText text;
  if (!ReadText(name, in, err, text)) return kExitError;
  out.Write(text.c_str());
  return Finish(kExitOk, out, err);
}

int ListKeywords(const char* keyfile, TextStream& out, TextStream& err) {
  auto table = std::make_unique<KeywordTable>();
  const int loaded = LoadList(keyfile, *table, err);
  if (loaded != kExitOk) return loaded;
  for (int k = 0; table->Keyword(k) != nullptr; ++k) {
    const std::string_view keyword = table->Keyword(k)->View();
    out.Print("%d\t", static_cast<int>(table->Weight(k)));
    out.Write(keyword);
    out.Write("\n");
  }
  return Finish(kExitOk, out, err);
}

}  // namespace

int RunScoreTool(int argc, const char* const* argv, std::FILE* in, TextStream& out,
                 TextStream& err) {
  if (argc < 2) return WrongCall(err, "missing KEYFILE");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    out.Write(kHelp);
    return Finish(kExitOk, out, err);
  }
  if (first == "--version") {
    out.Write(std::string(kProgram) + " " ORLEXMON_VERSION "\n");
    return Finish(kExitOk, out, err);
  }
  if (first == "--normalize") {
    if (argc > 3) return WrongCall(err, "--normalize takes at most one FILE");
    return Normalize(argc == 3 ? argv[2] : "-", in, out, err);
  }
  if (first == "--keywords") {
    if (argc != 3) return WrongCall(err, "--keywords takes exactly one KEYFILE");
    return ListKeywords(argv[2], out, err);
  }
  if (first == "--explain") {
    if (argc < 3) return WrongCall(err, "--explain takes a KEYFILE");
    return Explain(argv[2], argv + 3, argc - 3, in, out, err);
  }
  if (first == "--check") {
    if (argc != 3) return WrongCall(err, "--check takes exactly one KEYFILE");
    return Check(argv[2], out, err);
  }
  int keyfile = 1;
  if (first == "--") {  // ends the options, for a keyword file whose name begins with '-'
    if (argc < 3) return WrongCall(err, "missing KEYFILE");
    keyfile = 2;
  } else if (first.size() > 1 && first[0] == '-') {
    err.Print("%s: unknown option '%s' (see %s --help)\n", kProgram, argv[1], kProgram);
    return kExitError;
  }
  return ScoreFiles(argv[keyfile], argv + keyfile + 1, argc - keyfile - 1, in, out, err);
}
