// The keyword table: its load from the keyword list file, its release, and the scan.
//
// The scan is the hot path of the check run: it runs over every byte of every new message. The
// load therefore ends by building the scan index over the keywords (scan_index.h), and the scan
// asks the index for the winner at each position whose byte begins a keyword, a vector of bytes
// at a time (scan_kernel.h). Every comparison is bounded by the text's known remaining length,
// so nothing past the text's NUL is read.
#include "scoring/keyword_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "scoring/normalize.h"
#include "scoring/scan_index.h"
#include "scoring/scan_kernel.h"
#include "scoring/text_file.h"

namespace {

constexpr size_t kLineBufferSize = 4096;  // a piece: 4095 bytes and a NUL
// The file name appended to the directory, with a separator of the path's convention.
constexpr char kKeywordFileName[] = "orvan.key";  // beside the program, by any path
constexpr char kKeywordFileNameCp932[] = "\\orvan.key";
constexpr char kKeywordFileNameUtf8[] = "/orvan.key";

bool IsSeparator(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// Skips separators; returns the start of the next field, or null when only separators (or
// nothing) remain before the NUL.
char* FindField(char* p) {
  while (IsSeparator(*p)) ++p;
  return *p == '\0' ? nullptr : p;
}

// Reads the decimal value at the start of a weight field: blanks (space, 0x0B, 0x0C) skipped,
// one optional sign, then digits accumulated in wrapping 32-bit arithmetic. No digits give 0.
// `how` says whether there were digits, and whether the value wrapped.
int32_t ParseWeight(const char* p, KeywordListReport::Weight& how) {
  while (*p == ' ' || *p == '\v' || *p == '\f') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint32_t value = 0;
  uint64_t magnitude = 0;  // the value without wrapping, held just past the 32-bit range
  const uint64_t beyond = uint64_t{1} << 32;
  bool digits = false;
  while (*p >= '0' && *p <= '9') {
    value = value * 10u + static_cast<uint32_t>(*p - '0');
    magnitude = std::min(magnitude * 10u + static_cast<uint64_t>(*p - '0'), beyond);
    digits = true;
    ++p;
  }
  if (negative) value = 0u - value;
  const uint64_t fits = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (!digits) {
    how = KeywordListReport::Weight::kNotANumber;
  } else if (magnitude > fits) {
    how = KeywordListReport::Weight::kWrapped;
  } else {
    how = negative || magnitude == 0 ? KeywordListReport::Weight::kNotPositive
                                     : KeywordListReport::Weight::kRead;
  }
  return static_cast<int32_t>(value);
}

// The field that starts at `p`: its bytes up to the next separator or NUL.
std::string_view FieldAt(const char* p) {
  const char* end = p;
  while (*end != '\0' && !IsSeparator(*end)) ++end;
  return {p, static_cast<size_t>(end - p)};
}

// Where the load tells how it read the list, when a caller asked (a KeywordListReport); with
// none, every note is a no-op, so the load reads the same either way.
class ReportSink {
 public:
  explicit ReportSink(KeywordListReport* report) : m_report(report) {}

  // A later piece of an over-long line held a field: the line is noted once.
  void SplitLine(int line) {
    if (m_report == nullptr) return;
    std::vector<int>& split = m_report->split_lines;
    if (split.empty() || split.back() != line) split.push_back(line);
  }
  void IgnoredLine(int line) {
    if (m_report != nullptr) m_report->ignored_lines.push_back(line);
  }
  // A keyword was stored; `weight_field` is its weight field, or null when it has none.
  void Keyword(int line, int piece, KeywordListReport::Weight how, const char* weight_field) {
    if (m_report == nullptr) return;
    std::string field = weight_field != nullptr ? std::string(FieldAt(weight_field)) : "";
    m_report->keywords.push_back({line, piece, how, std::move(field)});
  }
  // The load was undone: nothing of it stays.
  void Clear() {
    if (m_report != nullptr) *m_report = KeywordListReport{};
  }

 private:
  KeywordListReport* m_report;  // null: nobody asked
};

}  // namespace

KeywordTable::KeywordTable() { m_szFirstBytes[0] = '\0'; }

KeywordTable::~KeywordTable() { ReleaseKeywords(); }

int KeywordTable::LoadKeywordFile() {
  char path[kPathSize];
  if (DefaultKeywordFilePath(path)) return LoadKeywordFileFrom(path);
  if (!ProgramPathHasNoCp932Form()) return 0;
  std::string shown;
  int error_number = 0;
  return LoadKeywordFileBesideProgram(&shown, &error_number);
}

int KeywordTable::LoadKeywordFileBesideProgram(std::string* shown, int* error_number) {
  assert(m_nCount == 0 && m_pKeywords[0] == nullptr);
  *error_number = 0;
  TextFile file;
  if (!file.OpenBesideProgram(kKeywordFileName, shown)) {
    *error_number = file.ErrorNumber();
    return 0;
  }
  return Load(file, error_number, nullptr);
}

int KeywordTable::LoadKeywordFileFrom(const char* path) {
  int error_number = 0;
  return LoadKeywordFileFrom(path, &error_number);
}

int KeywordTable::LoadKeywordFileFrom(const char* path, int* error_number,
                                      KeywordListReport* report) {
  assert(m_nCount == 0 && m_pKeywords[0] == nullptr);
  *error_number = 0;
  TextFile file;
  if (path == nullptr) return 0;
  if (!file.Open(path)) {
    *error_number = file.ErrorNumber();
    return 0;
  }
  return Load(file, error_number, report);
}

int KeywordTable::Load(TextFile& file, int* error_number, KeywordListReport* report) {
  m_nIgnoredLines = 0;
  int n = 0;
  ReportSink notes(report);
  char line[kLineBufferSize];
  int next_line = 1;   // the file line of the next piece
  int next_piece = 0;  // which piece of that line it is
  for (size_t got; (got = file.ReadPiece(line, sizeof line)) > 0;) {
    const int line_number = next_line;
    const int piece = next_piece;
    if (line[got - 1] == '\n') {
      ++next_line;
      next_piece = 0;
    } else {
      ++next_piece;  // a piece cut at 4095 bytes (or the last line, without LF)
    }
    char* keyword = FindField(line);
    if (keyword == nullptr) continue;
    if (piece > 0) notes.SplitLine(line_number);
    char* end = keyword + FieldAt(keyword).size();
    char* rest = end;
    if (*end != '\0') {
      *end = '\0';
      ++rest;
    }
    if (n >= kMaxKeywords) {  // no room: the slot after the last keyword must stay empty
      ++m_nIgnoredLines;
      notes.IgnoredLine(line_number);
      continue;
    }
    // The normalized keyword is never longer than the field, so writing it at the start of the
    // line buffer leaves `rest` intact.
    NormalizeText(keyword, line);
    m_pKeywords[n] = std::make_unique<CString>(line);
    m_nWeights[n] = 1;
    KeywordListReport::Weight how = KeywordListReport::Weight::kAbsent;
    const char* weight = FindField(rest);
    if (weight != nullptr) {
      const int32_t value = ParseWeight(weight, how);
      if (value > 0) m_nWeights[n] = value;
    }
    notes.Keyword(line_number, piece, how, weight);
    ++n;
  }
  if (file.ErrorNumber() != 0) {
    *error_number = file.ErrorNumber();
    ReleaseKeywords();
    m_nIgnoredLines = 0;
    n = 0;
    notes.Clear();
  }

  std::vector<const char*> bytes(static_cast<size_t>(n));
  std::vector<uint32_t> lengths(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    bytes[k] = m_pKeywords[k]->GetString();
    lengths[k] = static_cast<uint32_t>(m_pKeywords[k]->GetLength());
    m_szFirstBytes[k] = bytes[k][0];
  }
  m_szFirstBytes[n] = '\0';
  m_nCount = n;
  if (n > 0) m_pIndex = ScanIndex::Build(bytes.data(), lengths.data(), m_nWeights, n);
  return n;
}

void KeywordTable::ReleaseKeywords() {
  m_pIndex.reset();  // it points into the strings
  for (std::unique_ptr<CString>& slot : m_pKeywords) slot.reset();
  m_nCount = 0;
}

int KeywordTable::Count() const { return m_nCount; }

int32_t KeywordTable::ScanText(const char* text, int32_t& points, int32_t& hits) const {
  if (text == nullptr || m_pIndex == nullptr) return points;
  ScanActive(*m_pIndex, text, ScanCounters{&points, &hits});
  return points;
}

void KeywordTable::FindHits(const char* text, void (*found)(void*, size_t, int),
                            void* context) const {
  if (text == nullptr || m_pIndex == nullptr) return;
  ScanActive(*m_pIndex, text, ScanListener{found, context});
}

Score KeywordTable::ScoreMessage(char* body, char* title) const {
  Score score;
  NormalizeText(body, body);
  ScanText(body, score.points, score.hits);
  NormalizeText(title, title);
  ScanText(title, score.points, score.hits);
  return score;
}

bool FormKeywordFilePath(const char* executable_path, PathConvention convention,
                         char (&out)[KeywordTable::kPathSize]) {
  const auto* path = reinterpret_cast<const unsigned char*>(executable_path);
  size_t directory_end = 0;  // just after the directory's last separator
  const char* name = kKeywordFileNameUtf8;
  if (convention == PathConvention::kCodePage932) {
    name = kKeywordFileNameCp932;
    const size_t drive = (path[0] != 0 && path[1] == ':') ? 2 : 0;
    // Character by character, so that the second byte of a two-byte character never counts.
    directory_end = drive;
    size_t i = drive;
    while (path[i] != 0) {
      if (IsLeadByte(path[i])) {
        if (path[i + 1] == 0) break;
        i += 2;
        continue;
      }
      if (path[i] == '\\' || path[i] == '/') directory_end = i + 1;
      ++i;
    }
  } else {
    // In UTF-8 every byte of a multi-byte character is 0x80 or above: a '/' is always a '/'.
    if (const char* slash = std::strrchr(executable_path, '/'); slash != nullptr) {
      directory_end = static_cast<size_t>(slash - executable_path) + 1;
    }
  }

  const size_t name_length = std::strlen(name);
  if (directory_end + name_length + 1 > KeywordTable::kPathSize) return false;
  std::memcpy(out, executable_path, directory_end);
  std::memcpy(out + directory_end, name, name_length + 1);
  return true;
}

bool FormKeywordFilePath(const char* executable_path, char (&out)[KeywordTable::kPathSize]) {
  return FormKeywordFilePath(executable_path, kProgramPathConvention, out);
}

bool DefaultKeywordFilePath(char (&out)[KeywordTable::kPathSize]) {
  char executable[KeywordTable::kPathSize];
  if (ProgramPath(executable, KeywordTable::kPathSize) == 0) return false;
  return FormKeywordFilePath(executable, out);
}
