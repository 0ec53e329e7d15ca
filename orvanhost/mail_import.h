// Reading mail files for `orvan-host import`: one RFC 5322 message (.eml) or an mbox, MIME
// decoded by GMime, with every text converted to code page 932.
//
// An mbox is read one message at a time, so memory does not grow with the file:
//
//   Cp932Converter converter;
//   std::string error;
//   if (!ReadMailFile(path, converter, [&](ImportedMessage&& m) { return Store(m); }, &error)) ...
#pragma once

#include <functional>
#include <string>

#include "orvanhost/cp932_convert.h"

// One message as the store keeps it.
struct ImportedMessage {
  int number = 0;           // its place in the file, from 1
  bool in_mbox = false;     // the file is an mbox (else it holds this message only)
  std::string title;        // Subject, code page 932
  std::string destination;  // To, code page 932 ("name <address>, ...")
  std::string body;         // every text a reader sees, in order (see ReadMailFile)
  int replaced = 0;         // characters stored as 〓: those that code page 932 cannot hold,
                            // and NUL bytes, which would end a host text early
};

// Reads the messages of the file at `path` in file order: an mbox when it begins with "From ",
// else one message. Hands each to `take` as soon as it is read; `take` returns false to stop
// (its caller then knows why). Returns true when every message was read and taken. On failure
// stores a one-line reason without the file's name in `*error` and returns false; the messages
// taken before it were taken. A failure is a file that cannot be read, is empty or is no
// message, a message of an mbox that cannot be parsed ("message N ..."), or a message whose
// MIME structure hides a part: a multipart without a boundary, one whose boundary never
// appears, or one nested too deep to be read.
//
// The body holds every text a reader of the message sees, in order, one after the other: each
// text part, attached or not (text/plain and other text/* as they are, text/html as the text
// its reader sees); of a multipart/alternative only one form, the plain text unless it is
// blank; of a forwarded message (message/rfc822) its subject line and then its texts; of a
// signed message the signed text. Binary parts (images, documents, archives), signatures and
// encrypted parts give no text. A text without a charset, or labelled us-ascii but holding 8-bit
// bytes, has its charset detected.
[[nodiscard]] bool ReadMailFile(const std::string& path, Cp932Converter& converter,
                                const std::function<bool(ImportedMessage&&)>& take,
                                std::string* error);
