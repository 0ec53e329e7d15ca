// The keyword table: the weighted keyword list, loaded once from "orvan.key", scanned for every
// new message, released when the main window is destroyed.
//
// Invariants, which the load establishes and nothing else changes:
//   1. Slots 0..n-1 of m_pKeywords hold the n keywords in file order, each normalized, non-empty
//      and free of NUL; slot n is empty (so n <= kMaxKeywords).
//   2. m_nWeights[k] >= 1 for every filled slot k.
//   3. m_szFirstBytes holds the first byte of each keyword in slot order, then a NUL, so its
//      length is n.
//   4. Between the load and the release, the scan index (scan_index.h) describes exactly the
//      keywords of the slots and points into their strings; before the load and after the
//      release there is none.
//
//   KeywordTable table;
//   if (table.LoadKeywordFile() > 0) {
//     Score score = table.ScoreMessage(body, title);
//   }
//
// The fields keep the layout of the keyword list's table: 10000 slots, each empty or owning one
// keyword string, the weights beside them and the first-byte set. They are private; the scan,
// the tester and the oracle read them through Keyword, Weight, Weights and FirstBytes.
//
// Not copyable: it owns its keyword strings. One thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cstring.h"
#include "os/os.h"

class ScanIndex;
class TextFile;

// A message's score: keyword occurrences and the sum of their weights. Both saturate at the
// limits of a signed 32-bit integer instead of overflowing.
struct Score {
  int32_t hits = 0;    // keyword occurrences
  int32_t points = 0;  // sum of the weights of the occurrences
};

// How the load read the keyword list, line by line, for a tool that explains a list to its
// writer. The check run never asks for it.
struct KeywordListReport {
  // How a keyword's weight field was read.
  enum class Weight {
    kAbsent,       // no second field: 1
    kRead,         // a decimal value above 0, which fits 32 bits
    kNotANumber,   // no digit after the blanks and the sign: 1
    kNotPositive,  // zero or negative: 1
    kWrapped,      // more than 32 bits: the wrapped value if above 0, else 1
  };
  struct Source {
    int line;           // the file line, from 1 (a line ends at LF; CR LF counts as one LF)
    int piece;          // 0, or which further 4095-byte piece of an over-long line it came from
    Weight weight;      // how its weight field was read
    std::string field;  // the weight field as written; empty when absent
  };
  std::vector<Source> keywords;    // per stored keyword, in slot order
  std::vector<int> ignored_lines;  // lines holding a field that found the table full
  std::vector<int> split_lines;    // lines longer than a piece whose later pieces hold a field
};

class KeywordTable {
 public:
  static constexpr int kSlots = 10000;
  static constexpr int kMaxKeywords = kSlots - 1;
  static constexpr int kPathSize = 256;  // bytes for a path, NUL included

  KeywordTable();  // every slot empty, first-byte set empty
  ~KeywordTable();
  KeywordTable(const KeywordTable&) = delete;
  KeywordTable& operator=(const KeywordTable&) = delete;

  // Loads "orvan.key" from the running executable's directory. Returns the number of keywords
  // stored; 0 when the executable's path cannot be had, the path does not fit, the file cannot
  // be opened, or no line holds a field. A directory whose name code page 932 cannot spell is
  // reached through LoadKeywordFileBesideProgram.
  // REQUIRES: the table is empty (called once).
  int LoadKeywordFile();

  // Loads "orvan.key" from the program's directory reached by its wide name, for a directory
  // whose name has no code-page-932 form (ProgramPathHasNoCp932Form); `*shown` gets the path
  // for error lines. Otherwise as LoadKeywordFileFrom without a report.
  // REQUIRES: the table is empty.
  int LoadKeywordFileBesideProgram(std::string* shown, int* error_number);

  // Loads the keyword list at `path`, with the same rules. Returns the number stored.
  // REQUIRES: the table is empty.
  int LoadKeywordFileFrom(const char* path);
  // The same, opening `path` once (so a FIFO or a process substitution works), and telling why
  // nothing was loaded: `*error_number` becomes 0 when the file was read to its end (or its
  // 0x1A), else the errno of the failed open or read. A read error stores no keyword at all and
  // returns 0: a list cut short would score messages against part of the keywords. When
  // `report` is given, it is filled with how each line was read.
  int LoadKeywordFileFrom(const char* path, int* error_number, KeywordListReport* report = nullptr);

  // Frees the scan index and every keyword string, and sets all slots empty. Weights and
  // first-byte set stay.
  void ReleaseKeywords();

  // Scans a normalized text; adds one to `hits` and the weight to `points` for each occurrence
  // (leftmost first, first keyword in table order at a position, never overlapping). Returns the
  // points counter's whole value. A null text changes nothing.
  int32_t ScanText(const char* text, int32_t& points, int32_t& hits) const;

  // Scans a normalized text like ScanText, and calls `found(context, offset, slot)` for each hit
  // instead of counting it: the hit's byte offset in the text and the winning keyword's slot, in
  // text order. A null text calls nothing.
  void FindHits(const char* text, void (*found)(void* context, size_t offset, int slot),
                void* context) const;

  // Normalizes body and title in place, then scans body, then title, into one fresh score.
  // REQUIRES: both are writable NUL-terminated texts.
  Score ScoreMessage(char* body, char* title) const;

  int Count() const;  // number of keywords loaded (the length of the first-byte set)

  // Lines holding a field that the last load had to ignore because the table was full.
  int IgnoredLines() const { return m_nIgnoredLines; }

  // The scan index, for the benchmark's figures; null when no keyword is loaded.
  const ScanIndex* Index() const { return m_pIndex.get(); }

  // The keyword in `slot`, or null when the slot is empty (slot Count() and every later one).
  // REQUIRES: 0 <= slot < kSlots.
  const CString* Keyword(int slot) const { return m_pKeywords[slot].get(); }
  // The weight of the keyword in `slot`, at least 1. REQUIRES: 0 <= slot < Count().
  int32_t Weight(int slot) const { return m_nWeights[slot]; }
  // All weights in slot order; only the first Count() are meaningful.
  const int32_t* Weights() const { return m_nWeights; }
  // The first-byte set: the first byte of each keyword in slot order, NUL-terminated.
  const char* FirstBytes() const { return m_szFirstBytes; }

 private:
  int Load(TextFile& file, int* error_number, KeywordListReport* report);  // the open file's lines

  std::unique_ptr<CString> m_pKeywords[kSlots];  // keyword strings, from slot 0, then empty
  int32_t m_nWeights[kSlots];           // weight of the keyword in the same slot; >= 1 when filled
  char m_szFirstBytes[kSlots];          // first byte of each keyword in slot order, NUL-terminated
  int m_nCount = 0;                     // keywords loaded: the length of m_szFirstBytes
  int m_nIgnoredLines = 0;              // keyword lines past the capacity at the last load
  std::unique_ptr<ScanIndex> m_pIndex;  // built by the load over the slots; null otherwise
};

// Forms the path of "orvan.key" from the executable's path, written in `convention`:
//   kCodePage932: the drive ("X:" when the second byte is a colon), the directory up to and
//     including the last '\' or '/' (walked with the lead-byte test, so that a second byte 0x5C
//     is never a separator), then "\orvan.key";
//   kUtf8: the directory up to and including the last '/', then "/orvan.key".
// The directory keeps its own trailing separator, so two stand before the file name. A path
// without a separator gives an empty directory. Returns false when the result would not fit in
// `out`'s KeywordTable::kPathSize bytes.
[[nodiscard]] bool FormKeywordFilePath(const char* executable_path, PathConvention convention,
                                       char (&out)[KeywordTable::kPathSize]);

// The same in the convention of this platform's executable paths (kProgramPathConvention).
[[nodiscard]] bool FormKeywordFilePath(const char* executable_path,
                                       char (&out)[KeywordTable::kPathSize]);

// The path of "orvan.key" beside the running executable, as LoadKeywordFile forms it. Returns
// false when the executable's path cannot be had or the result does not fit.
[[nodiscard]] bool DefaultKeywordFilePath(char (&out)[KeywordTable::kPathSize]);
