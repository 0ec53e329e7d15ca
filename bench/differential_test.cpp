// The randomized differential test: every engine of the scoring core against the reference
// transcription (reference_scoring.h), the oracle. NormalizeText must give the oracle's bytes, and
// ScanText and ScoreMessage its hits, points and results, on the same loaded table.
//
// The engines are named in one table (kEngines): the scan's builds for each vector width, over
// the table's own index and over indexes of the same keywords whose buckets are all tries, all
// lists of one keyword, or lists as long as they may be. Every case goes through one RunCase,
// which runs each engine and compares it with the oracle; a new engine is one more row.
//
// The tables are loaded through the real loader from generated keyword files, so they hold what
// a keyword list can hold: random code-page-932 bytes, duplicates (also ones that only become
// equal through normalization), keywords that are prefixes of each other, lone lead bytes at a
// keyword's end, single ASCII letters that match second bytes, long keywords (up to the 4095
// bytes of a piece), many keywords that share their first bytes, keywords beginning with every
// byte a list can hold, and weights up to the 32-bit limit so that the counters saturate. Texts
// are exactly sized heap buffers, so a read past a NUL is caught by the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/reference_scoring.h"
#include "scoring/keyword_table.h"
#include "scoring/normalize.h"
#include "scoring/scan_index.h"
#include "scoring/scan_kernel.h"
#include "scoring/vectors.h"
#include "testing/test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Bytes that make matches likely: ASCII letters in both cases, kana lead bytes and their second
// bytes, half-width katakana, and 0x41 ('A'), which is also a second byte.
const unsigned char kDenseBytes[] = {'A',  'B',  'a',  'b',  ' ',  0x82, 0x83, 0x89,
                                     0xA0, 0x41, 0xB1, 0xB2, 0x60, 0x81, 0xE0, 0xFC};

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
  bool OneIn(int n) { return Below(n) == 0; }

  // A byte that can stand inside a keyword line: not NUL, TAB, LF, CR or 0x1A (which ends the
  // file).
  char LineByte() {
    for (;;) {
      const auto byte = static_cast<unsigned char>(1 + Below(255));
      if (byte != '\t' && byte != '\n' && byte != '\r' && byte != 0x1A) {
        return static_cast<char>(byte);
      }
    }
  }
  char DenseByte() { return static_cast<char>(kDenseBytes[Below(sizeof kDenseBytes)]); }
  char AnyByte() { return static_cast<char>(1 + Below(255)); }  // never NUL

  // One two-byte character: a lead byte and a second byte; often a kana or full-width one from
  // the conversion table. `in_line`: the second byte must be able to stand in a keyword line.
  std::string Character(bool in_line) {
    if (OneIn(2)) {
      const int k = Below(ConversionTable::kEntries);
      return std::string(ConversionTable::kDoubleBytes + 2 * k, 2);
    }
    const int lead = OneIn(2) ? 0x81 + Below(0x1F) : 0xE0 + Below(0x1D);
    return {static_cast<char>(lead), in_line ? LineByte() : AnyByte()};
  }

 private:
  std::mt19937 engine_;
};

// A keyword field (the bytes before the TAB), built in one of several ways from `earlier`.
std::string KeywordField(Random& random, const std::vector<std::string>& earlier) {
  std::string field;
  const int kind = random.Below(9);
  if (!earlier.empty() && kind <= 2) {
    const std::string& other = earlier[random.Below(static_cast<int>(earlier.size()))];
    switch (kind) {
      case 0:  // a duplicate
        return other;
      case 1:  // a prefix
        return other.substr(0, 1 + random.Below(static_cast<int>(other.size())));
      default:  // an extension: by a lone lead byte, a byte, or many bytes
        if (random.OneIn(4)) {
          field = other;
          const int more = random.OneIn(8) ? 1000 + random.Below(4000) : 1 + random.Below(150);
          for (int i = 0; i < more; ++i) field += random.DenseByte();
          return field;
        }
        return other +
               (random.OneIn(2) ? std::string(1, '\x82') : std::string(1, random.DenseByte()));
    }
  }
  const int length = 1 + random.Below(kind == 3 ? 2 : 6);
  for (int i = 0; i < length; ++i) {
    switch (kind) {
      case 3:  // a single ASCII letter or two, which also match second bytes
        field += static_cast<char>(random.OneIn(2) ? 'A' + random.Below(3) : 'a' + random.Below(3));
        break;
      case 4:
      case 5:
        field += random.DenseByte();
        break;
      case 6:
        field += random.Character(true);
        break;
      default:
        field += random.LineByte();
        break;
    }
  }
  if (random.OneIn(8)) field += static_cast<char>(0x81 + random.Below(3));  // a lone lead byte
  return field;
}

std::string WeightField(Random& random) {
  switch (random.Below(8)) {
    case 0:
      return "";
    case 1:
      return "\t" + std::to_string(kMax - random.Below(3));
    case 2:
      return "\t" + std::to_string(1000000000 + random.Below(1000));
    case 3:
      return "\t-" + std::to_string(random.Below(5));
    default:
      return "\t" + std::to_string(1 + random.Below(20));
  }
}

// A text: pieces of keywords, dense bytes, characters and arbitrary bytes, `length` pieces long.
std::string Text(Random& random, const std::vector<std::string>& keywords, int pieces) {
  std::string text;
  for (int i = 0; i < pieces; ++i) {
    const int kind = random.Below(6);
    if (kind == 0 && !keywords.empty()) {
      const std::string& keyword = keywords[random.Below(static_cast<int>(keywords.size()))];
      text += random.OneIn(3)
                  ? keyword.substr(0, 1 + random.Below(static_cast<int>(keyword.size())))
                  : keyword;
    } else if (kind <= 2) {
      text += random.DenseByte();
    } else if (kind == 3) {
      text += random.Character(false);
    } else {
      text += random.AnyByte();
    }
  }
  if (random.OneIn(6)) text += static_cast<char>(0x81 + random.Below(0x1F));  // ends in a lead byte
  return text;
}

// An exactly sized, NUL-terminated heap copy of `text`.
std::unique_ptr<char[]> Buffer(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  return buffer;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    hex += digits;
  }
  return hex;
}

// Which index an engine scans with: the table's own (lists and tries, as the load builds it), or
// one built over the same keywords with another list limit.
enum class IndexKind { kTable, kTriesOnly, kListsOfOne, kLongLists };
constexpr size_t kListLimitOf[] = {ScanIndex::kListLimit, 0, 1, 64};

// An engine: a scan build (its vector width; a width the processor lacks falls back to the widest
// it has) over one kind of index.
struct Engine {
  const char* name;
  Vectors vectors;
  IndexKind index;
};
constexpr Engine kEngines[] = {
    {"AVX-512 VBMI", Vectors::k64Vbmi, IndexKind::kTable},
    {"AVX-512", Vectors::k64, IndexKind::kTable},
    {"AVX2", Vectors::k32, IndexKind::kTable},
    {"SSSE3", Vectors::k16, IndexKind::kTable},
    {"portable", Vectors::kNone, IndexKind::kTable},
    {"tries only, AVX-512 VBMI", Vectors::k64Vbmi, IndexKind::kTriesOnly},
    {"tries only, AVX-512", Vectors::k64, IndexKind::kTriesOnly},
    {"tries only, AVX2", Vectors::k32, IndexKind::kTriesOnly},
    {"tries only, SSSE3", Vectors::k16, IndexKind::kTriesOnly},
    {"tries only, portable", Vectors::kNone, IndexKind::kTriesOnly},
    {"lists of one, AVX-512 VBMI", Vectors::k64Vbmi, IndexKind::kListsOfOne},
    {"lists of one, AVX-512", Vectors::k64, IndexKind::kListsOfOne},
    {"lists of one, AVX2", Vectors::k32, IndexKind::kListsOfOne},
    {"lists of one, SSSE3", Vectors::k16, IndexKind::kListsOfOne},
    {"lists of one, portable", Vectors::kNone, IndexKind::kListsOfOne},
    {"long lists, AVX-512 VBMI", Vectors::k64Vbmi, IndexKind::kLongLists},
    {"long lists, AVX-512", Vectors::k64, IndexKind::kLongLists},
    {"long lists, AVX2", Vectors::k32, IndexKind::kLongLists},
    {"long lists, SSSE3", Vectors::k16, IndexKind::kLongLists},
    {"long lists, portable", Vectors::kNone, IndexKind::kLongLists},
};

// A loaded table and the other indexes of its keywords.
class Engines {
 public:
  explicit Engines(std::unique_ptr<KeywordTable> table) : table_(std::move(table)) {
    std::vector<const char*> bytes;
    std::vector<uint32_t> lengths;
    for (int k = 0; k < table_->Count(); ++k) {
      bytes.push_back(table_->Keyword(k)->GetString());
      lengths.push_back(static_cast<uint32_t>(table_->Keyword(k)->GetLength()));
    }
    for (size_t kind = 1; kind < std::size(kListLimitOf); ++kind) {
      others_[kind] = ScanIndex::BuildWithListLimit(bytes.data(), lengths.data(), table_->Weights(),
                                                    table_->Count(), kListLimitOf[kind]);
    }
  }

  const KeywordTable& table() const { return *table_; }

  // Scans `text` with `engine` into the counters; returns what ScanText returns.
  int32_t Scan(const Engine& engine, const char* text, int32_t& points, int32_t& hits) const {
    UseVectors(engine.vectors);
    if (engine.index == IndexKind::kTable) return table_->ScanText(text, points, hits);
    if (text != nullptr && table_->Count() > 0) {
      ScanActive(*others_[static_cast<size_t>(engine.index)], text, ScanCounters{&points, &hits});
    }
    return points;
  }

 private:
  std::unique_ptr<KeywordTable> table_;
  std::unique_ptr<ScanIndex> others_[std::size(kListLimitOf)];  // by IndexKind; [0] unused
};

// Scans `text` with every engine, the counters starting at `points` and `hits`, and requires the
// oracle's result and counters from each. `file` is the keyword list, shown when one disagrees.
void RunCase(const Engines& engines, const std::string& text, const std::string& file,
             int32_t points = 0, int32_t hits = 0) {
  const auto buffer = Buffer(text);
  int32_t expected_points = points, expected_hits = hits;
  const int32_t expected =
      reference::ScanText(engines.table(), buffer.get(), expected_points, expected_hits);
  for (const Engine& engine : kEngines) {
    int32_t engine_points = points, engine_hits = hits;
    const int32_t result = engines.Scan(engine, buffer.get(), engine_points, engine_hits);
    if (result != expected || engine_points != expected_points || engine_hits != expected_hits) {
      ADD_FAILURE() << engine.name << ": " << engine_hits << " hits, " << engine_points
                    << " points, result " << result << "; the oracle: " << expected_hits
                    << " hits, " << expected_points << " points, result " << expected
                    << "\non the text " << Hex(text) << "\nwith the list " << Hex(file);
      break;
    }
  }
  UseVectors(Vectors::kWidest);
}

// Scores a message (body and title) with the table at every vector width, and requires the
// oracle's normalized texts and score.
void RunMessageCase(const Engines& engines, const std::string& body, const std::string& title,
                    const std::string& file) {
  const auto expected_body = Buffer(body), expected_title = Buffer(title);
  const Score expected =
      reference::ScoreMessage(engines.table(), expected_body.get(), expected_title.get());
  for (const Engine& engine : kEngines) {
    if (engine.index != IndexKind::kTable) continue;
    UseVectors(engine.vectors);
    const auto scored_body = Buffer(body), scored_title = Buffer(title);
    const Score score = engines.table().ScoreMessage(scored_body.get(), scored_title.get());
    EXPECT_STREQ(scored_body.get(), expected_body.get()) << engine.name;
    EXPECT_STREQ(scored_title.get(), expected_title.get()) << engine.name;
    if (score.hits != expected.hits || score.points != expected.points) {
      ADD_FAILURE() << engine.name << " scores " << score.hits << " hits, " << score.points
                    << " points; the oracle " << expected.hits << ", " << expected.points << "\n"
                    << Hex(body) << "|" << Hex(title) << "\n"
                    << Hex(file);
      break;
    }
  }
  UseVectors(Vectors::kWidest);
}

class DifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override { temp_ = std::make_unique<test_util::TempDir>("differential"); }

  // The engines over a table loaded from a keyword file holding `contents`.
  Engines Load(const std::string& contents) {
    const std::string path = (temp_->path() / "orvan.key").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    auto table = std::make_unique<KeywordTable>();
    table->LoadKeywordFileFrom(path.c_str());
    return Engines(std::move(table));
  }

  std::unique_ptr<test_util::TempDir> temp_;  // removed after each test
};

// The normalizations to compare: the widest vectors (AVX-512 where the processor has its byte
// compress), SSSE3 (chosen from AVX2 down), and the plain byte loop.
constexpr Vectors kNormalizeVectors[] = {Vectors::kWidest, Vectors::k32, Vectors::kNone};

// Normalizes `text` a piece of at most `piece` bytes at a time, as a reader of a file does: each
// piece in a buffer of exactly its size (so that a read past it shows), beginning with the lead
// byte that the one before left unread.
std::string NormalizeInPieces(const std::string& text, size_t piece) {
  std::string out(text.size(), '\0');
  size_t start = 0, written = 0;
  for (;;) {
    const size_t size = std::min(piece, text.size() - start);
    const bool last = start + size == text.size();
    const auto bytes = std::make_unique<char[]>(size);
    std::memcpy(bytes.get(), text.data() + start, size);
    const NormalizeProgress done = NormalizePiece(bytes.get(), size, out.data() + written, last);
    EXPECT_TRUE(done.read == size || (!last && done.read == size - 1)) << start;
    start += done.read;
    written += done.written;
    if (last) break;
  }
  out.resize(written);
  return out;
}

// Normalizes `text` into a separate buffer, in place, towards the start of the same buffer, and
// in pieces of several sizes, and requires the reference's bytes: the whole buffer, the bytes after the result's NUL
// included, so that a write past the result shows too.
void ExpectSameNormalization(const std::string& text, int shift) {
  const size_t size = text.size() + 1;
  const auto expected = Buffer(text);
  reference::NormalizeText(expected.get(), expected.get());
  const std::string shifted = std::string(static_cast<size_t>(shift), 'Z') + text;
  const auto expected_shifted = Buffer(shifted);
  reference::NormalizeText(expected_shifted.get() + shift, expected_shifted.get());

  for (const Vectors vectors : kNormalizeVectors) {
    UseVectors(vectors);
    SCOPED_TRACE("vectors " + std::to_string(static_cast<int>(vectors)) + ": " + Hex(text));
    const auto source = Buffer(text);
    auto separate = std::make_unique<char[]>(size);
    ASSERT_EQ(NormalizeText(source.get(), separate.get()), separate.get());
    EXPECT_STREQ(separate.get(), expected.get());

    const auto in_place = Buffer(text);
    NormalizeText(in_place.get(), in_place.get());
    EXPECT_EQ(std::memcmp(in_place.get(), expected.get(), size), 0);

    // The source lies `shift` bytes into the buffer, after bytes that must stay unread.
    const auto towards_start = Buffer(shifted);
    NormalizeText(towards_start.get() + shift, towards_start.get());
    EXPECT_EQ(std::memcmp(towards_start.get(), expected_shifted.get(), shifted.size() + 1), 0);

    for (const size_t piece : {2, 3, 64, 65, 97}) {
      EXPECT_EQ(NormalizeInPieces(text, piece), expected.get()) << "pieces of " << piece;
    }
  }
  UseVectors(Vectors::kWidest);
}

TEST(DifferentialNormalizeTest, EveryByteAndEveryTwoBytePairAgree) {
  // Each byte pair is followed by a letter, so a wrong advance shows in the output; a lead byte
  // standing alone before the NUL is covered by the pair (lead, letter) read as one character
  // and by the single-byte texts. The pairs stand once near the start of a text long enough for
  // the vector blocks and once near its end, where the byte loop takes them.
  for (int first = 1; first < 256; ++first) {
    ExpectSameNormalization(std::string(1, static_cast<char>(first)), 0);
    std::string text;
    for (int second = 1; second < 256; ++second) {
      text += {static_cast<char>(first), static_cast<char>(second), 'q'};
    }
    ExpectSameNormalization(text, 1);
    ExpectSameNormalization(std::string(100, 'a') + text.substr(0, 60), 2);
  }
}

TEST(DifferentialNormalizeTest, CharactersAcrossBlockBoundaries) {
  // Runs of lead-range bytes of every length, converting and non-converting characters, and
  // lone lead bytes, placed so that they straddle the first blocks' ends (64, 65, 128 bytes).
  const std::string kinds[] = {"\x82\xA0", "\x83\x41", "\x89\x41", "\x81\x81",
                               "\x82\x82", "\xE0\x40", "\x81",     "\xFC\xFC"};
  for (size_t start = 56; start <= 70; ++start) {
    for (size_t run = 1; run <= 7; ++run) {
      for (const std::string& kind : kinds) {
        std::string text(start, 'b');
        for (size_t i = 0; i < run; ++i) text += kind;
        text += "\x82\xA0x" + std::string(start, 'c') + kind + std::string(20, 'd');
        ExpectSameNormalization(text, 1 + static_cast<int>(run % 4));
        text.resize(start + run * kind.size());  // ends in the middle of the run
        ExpectSameNormalization(text + std::string(80 - std::min<size_t>(80, start), 'e'), 1);
        ExpectSameNormalization(std::string(80, 'f') + text, 3);
      }
    }
  }
}

TEST(DifferentialNormalizeTest, RandomTextsAgreeInEveryPlacement) {
  Random random(20261211);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameNormalization(Text(random, {}, random.Below(round % 2 == 0 ? 80 : 400)),
                            1 + random.Below(5));
  }
}

TEST_F(DifferentialTest, RandomTablesAndTextsScoreAlike) {
  Random random(4242);
  for (int round = 0; round < 400 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int lines =
        round % 10 == 0 ? random.Below(4) : 1 + random.Below(round % 3 == 0 ? 200 : 25);
    std::vector<std::string> fields;
    std::string file;
    for (int i = 0; i < lines; ++i) {
      fields.push_back(KeywordField(random, fields));
      file += fields.back() + WeightField(random) + (random.OneIn(4) ? "\r\n" : "\n");
    }
    const Engines engines = Load(file);

    // Texts are built from the keywords as written, so the normalization folds them the same
    // way as it folded the keywords.
    for (int t = 0; t < 25; ++t) {
      const std::string text = Text(random, fields, random.Below(60));
      // ScanText on the text as it is (not normalized), with counters that may start anywhere.
      static const int32_t kStarts[] = {0, 7, kMax - 3, kMax, kMin, -5};
      const int32_t start_points = kStarts[random.Below(6)];
      const int32_t start_hits = random.OneIn(4) ? kMax - 1 : random.Below(3);
      RunCase(engines, text, file, start_points, start_hits);
      RunMessageCase(engines, text, Text(random, fields, random.Below(8)), file);
    }
  }
}

TEST_F(DifferentialTest, FullTableAgrees) {
  // The largest table: 9999 keywords, many sharing first bytes, and lines past the limit.
  Random random(99);
  std::vector<std::string> fields;
  std::string file;
  for (int i = 0; i < KeywordTable::kMaxKeywords + 5; ++i) {
    fields.push_back(KeywordField(random, fields));
    file += fields.back() + WeightField(random) + "\n";
  }
  const Engines engines = Load(file);
  ASSERT_EQ(engines.table().Count(), KeywordTable::kMaxKeywords);
  for (int t = 0; t < 40 && !HasFailure(); ++t) RunCase(engines, Text(random, fields, 200), "");
}

TEST_F(DifferentialTest, ManyKeywordsShareTheirFirstBytes) {
  // Lists whose keywords share their first bytes, so that buckets hold hundreds of keywords,
  // lists overflow into tries and walks go deep; some keywords are hundreds of bytes long.
  // Texts repeat the shared bytes and then stop short of whole keywords.
  Random random(5150);
  for (int round = 0; round < 12 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string shared;
    for (int i = 1 + random.Below(6); i > 0; --i) shared += random.DenseByte();
    std::vector<std::string> fields;
    std::string file;
    for (int i = 50 + random.Below(round % 3 == 0 ? 3000 : 300); i > 0; --i) {
      std::string field = shared.substr(0, 1 + random.Below(static_cast<int>(shared.size())));
      for (int n = random.OneIn(20) ? 100 + random.Below(400) : random.Below(12); n > 0; --n) {
        field += random.DenseByte();
      }
      fields.push_back(field);
      file += field + WeightField(random) + "\n";
    }
    const Engines engines = Load(file);
    for (int t = 0; t < 20; ++t) {
      std::string text;
      for (int piece = random.Below(40); piece > 0; --piece) {
        text += random.OneIn(3) ? shared : Text(random, fields, 1);
      }
      RunCase(engines, text, file);
    }
  }
}

TEST_F(DifferentialTest, KeywordsOfAsThatFailLate) {
  // Lists that a run of 'A' matches the start of at every position, each keyword failing only
  // at its last byte or turning off in its middle: staircases AB, AAB, ... (up to 64 bytes, and
  // up to 4095), keywords of 63 'A' with distinct last bytes, two staircases side by side, and
  // 'A's around a 'B'. Texts are runs of 'A' with a few other bytes among them.
  const auto staircase = [](size_t longest, const std::string& last) {
    std::string file;
    for (size_t length = 2; length <= longest; ++length) {
      file += std::string(length - 1, 'A') + last + "\t" + std::to_string(length) + "\n";
    }
    return file;
  };
  std::string distinct, around;
  for (int i = 0; i < 32; ++i) distinct += std::string(63, 'A') + static_cast<char>('!' + i) + "\n";
  for (size_t n = 2; n <= 41; ++n) around += std::string(n, 'A') + "B" + std::string(n, 'A') + "\n";
  struct Case {
    std::string file;
    size_t longest;  // the longest keyword
    int texts;       // random texts besides the plain runs
  };
  const Case cases[] = {
      {staircase(64, "B"), 64, 30},
      {distinct, 64, 30},
      {staircase(64, "B") + staircase(64, "C"), 64, 30},
      {around, 83, 30},
      {staircase(64, "B") + distinct + "A\n", 64, 30},
      {staircase(4095, "B"), 4095, 0},
  };
  Random random(4095);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 80));
    const Engines engines = Load(c.file);
    if (c.longest > 100) {
      // The oracle pays about the square of the longest keyword at each position that fails;
      // these texts fail at a few positions only.
      for (const size_t as : {c.longest - 1, c.longest / 2, size_t{1}}) {
        RunCase(engines, "C" + std::string(as, 'A') + "B" + "AB", c.file);
      }
      continue;
    }
    RunCase(engines, std::string(c.longest + 5, 'A'), c.file);
    RunCase(engines, std::string(c.longest + 5, 'A') + "B", c.file);
    for (int t = 0; t < c.texts && !HasFailure(); ++t) {
      std::string text;
      for (int piece = random.Below(6); piece >= 0; --piece) {
        text += std::string(static_cast<size_t>(random.Below(static_cast<int>(c.longest) + 3)), 'A');
        text += "BC!\"#A"[random.Below(6)];
      }
      RunCase(engines, text, c.file);
    }
  }
}

TEST_F(DifferentialTest, KeywordsBeginningWithEveryByte) {
  // A keyword list can begin a line with any byte but NUL, TAB, LF, CR and 0x1A; through the
  // full-width small letters, keywords can begin with a-z too.
  std::string file;
  std::string text;
  for (int b = 1; b < 256; ++b) {
    if (b == '\t' || b == '\n' || b == '\r' || b == 0x1A) continue;
    const char byte = static_cast<char>(b);
    file += std::string(1, byte) + "\x82\xA0\t" + std::to_string(b) + "\n";
    if (b % 4 == 0) file += std::string(1, byte) + "\n";
    text += std::string(1, byte) + "\xB1" + byte + "\x82" + byte;
  }
  for (int k = 0; k < 26; ++k) file += std::string("\x82") + static_cast<char>(0x81 + k) + "Q\n";
  text += "aQbQzQ";
  const Engines engines = Load(file);
  int32_t points = 0, hits = 0;
  engines.table().ScanText(Buffer(text).get(), points, hits);
  EXPECT_GT(hits, 250);  // the text is made to hit often
  RunCase(engines, text, file);
}

}  // namespace
