// Text normalization: folds a code-page-932 text into the one form in which keywords and message
// texts are compared.
//
// Hiragana, katakana, the small hiragana and the common full-width letters, digits and symbols
// become single bytes (half-width katakana or ASCII), and one-byte ASCII a-z become A-Z. Every
// other character is copied unchanged. Keywords pass through it when the keyword list is loaded,
// and every message body and title before it is scanned, so it is on the hot path of the run.
//
//   char text[] = "\x82\xA0\x82\xA2";   // あい
//   NormalizeText(text, text);          // text now holds "\xB1\xB2" (ｱｲ)
#pragma once

#include <cstddef>

#include "os/os.h"  // IsLeadByte, the lead-byte test of code page 932

// The 239 conversions, paired by position: entry k turns the two bytes
// kDoubleBytes[2k], kDoubleBytes[2k+1] into the single byte kSingleBytes[k].
struct ConversionTable {
  static constexpr int kEntries = 239;
  static const char kDoubleBytes[2 * kEntries + 1];  // 478 bytes and a NUL
  static const char kSingleBytes[kEntries + 1];      // 239 bytes and a NUL
};

// How far NormalizePiece got.
struct NormalizeProgress {
  size_t read;     // source bytes normalized: whole characters, so never more than `size`
  size_t written;  // bytes written to the destination, never more than `read`
};

// Normalizes the first `size` bytes of `source`, none of them NUL, into `destination`, for a text
// that comes in pieces (a file read a part at a time): joined, the pieces' results are the
// normalized form of the whole. When not `last`, a lead byte at the end whose second byte is
// still to come is not read; the caller begins the next piece with it. When `last`, the text
// ends there, and such a lead byte is copied unchanged. Writes no NUL.
// REQUIRES: `destination` has room for `size` bytes and is `source` itself, a separate buffer,
// or lies before `source` in the same buffer. Reads nothing past source[size - 1].
NormalizeProgress NormalizePiece(const char* source, size_t size, char* destination, bool last);

// Writes the normalized form of `source` to `destination` and returns `destination`.
// REQUIRES: `source` is NUL-terminated; `destination` has room for strlen(source) + 1 bytes and
// is either `source` itself, a separate buffer, or lies before `source` in the same buffer.
// The result is NUL-terminated and never longer than the source. A lead byte directly before the
// NUL is copied unchanged; nothing past the NUL is read. One pass, no allocation.
char* NormalizeText(const char* source, char* destination);
