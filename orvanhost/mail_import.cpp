// Mail parsing with GMime 3: header decoding (RFC 2047 encoded words), transfer decoding
// (base64, quoted-printable) and the texts a reader sees; HTML read with libxml2's HTML parser,
// unlabelled 8-bit texts' charsets detected with uchardet. Charsets are converted with our
// own iconv step (cp932_convert.h) so that every character code page 932 cannot hold is counted.
// The file is parsed straight from disk, one message at a time; GMime keeps a part's content
// as a place in the file until it is decoded, so only the message at hand is in memory.
#include "orvanhost/mail_import.h"

#include <gmime/gmime.h>
#include <libxml/HTMLparser.h>
#include <sys/stat.h>
#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "orvanhost/cp932_convert.h"

namespace {

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

void InitGMime() {
  static const bool initialized = [] {
    g_mime_init();
    return true;
  }();
  (void)initialized;
}

// Why the MIME structure under `object` hides its parts, or empty when it does not: a multipart
// without a boundary, whose parts cannot be told apart; one whose boundary never appears, whose
// parts are all one unread prologue; or one that the parser left unread because it lies too
// deep. GMime keeps what it could not read in such a multipart's prologue.
std::string UnreadablePart(GMimeObject* object, int depth = 0) {
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    GMimeObject* root = inner != nullptr ? g_mime_message_get_mime_part(inner) : nullptr;
    return root != nullptr ? UnreadablePart(root, depth + 1) : std::string();
  }
  if (!GMIME_IS_MULTIPART(object)) return {};
  GMimeMultipart* multipart = GMIME_MULTIPART(object);
  const int count = g_mime_multipart_get_count(multipart);
  const char* boundary = g_mime_object_get_content_type_parameter(object, "boundary");
  if (boundary == nullptr) return "a multipart without a boundary";
  const char* prologue = g_mime_multipart_get_prologue(multipart);
  if (count == 0 && prologue != nullptr && prologue[0] != '\0') {
    if (std::string_view(prologue).find(std::string("--") + boundary) == std::string_view::npos) {
      return "the boundary \"" + std::string(boundary) + "\" of a multipart never appears";
    }
    return "multiparts nested deeper than " + std::to_string(depth) + " levels cannot be read";
  }
  for (int i = 0; i < count; ++i) {
    std::string reason = UnreadablePart(g_mime_multipart_get_part(multipart, i), depth + 1);
    if (!reason.empty()) return reason;
  }
  return {};
}

std::string DecodedContent(GMimeObject* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (content == nullptr) return {};
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, memory.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// `text` converted to code page 932, each NUL (which would end the host's text and hide the
// rest of it from the scan) stored as 〓 and counted with the characters replaced.
std::string ToStore(Cp932Converter& converter, std::string_view text, std::string_view charset,
                    int* replaced) {
  std::string converted = converter.ToCp932(text, charset, replaced);
  if (converted.find('\0') == std::string::npos) return converted;
  std::string result;
  result.reserve(converted.size() + 16);
  for (const char c : converted) {
    if (c == '\0') {
      result += kGetaMark;
      ++*replaced;
    } else {
      result += c;
    }
  }
  return result;
}

// The charset of a text part's bytes: its label, unless it has none or claims plain ASCII for
// bytes that are not (old Japanese mail often sends Shift_JIS, EUC-JP or ISO-2022-JP so). Then
// the charset is detected; an ordinary EUC-JP sentence often also reads as valid code page 932
// (as half-width kana), so it takes a detector that weighs the whole text, not a fixed order of
// trials.
std::string PartCharset(GMimeObject* part, std::string_view bytes) {
  const char* label = g_mime_object_get_content_type_parameter(part, "charset");
  const std::string_view name = label != nullptr ? label : "";
  const bool ascii_label = name.empty() || g_ascii_strcasecmp(label, "us-ascii") == 0;
  if (!ascii_label) return std::string(name);
  const bool plain_ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != '\x1B';
  });
  if (plain_ascii) return name.empty() ? "UTF-8" : std::string(name);
  uchardet_t detector = uchardet_new();
  std::string detected;
  if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    if (charset != nullptr) detected = charset;
  }
  uchardet_delete(detector);
  // ASCII is what was labelled and ruled out; nothing detected reads as UTF-8, with every
  // invalid sequence counted.
  if (detected.empty() || g_ascii_strcasecmp(detected.c_str(), "ascii") == 0) return "UTF-8";
  return detected;
}

// The text of an HTML document as its reader sees it, in UTF-8: the text of the body, with
// scripts, styles and the head dropped, entities decoded, white space collapsed as a browser
// shows it (but kept in <pre>) and a line break after each block. `utf8` is the document in
// UTF-8.
class HtmlText {
 public:
  static std::string Of(const std::string& utf8) {
    HtmlText text;
    htmlDocPtr document = htmlReadMemory(
        utf8.data(), static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX)), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
            HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOBLANKS);
    if (document == nullptr) return {};
    text.Walk(xmlDocGetRootElement(document), false);
    xmlFreeDoc(document);
    while (!text.out_.empty() && (text.out_.back() == ' ' || text.out_.back() == '\n')) {
      text.out_.pop_back();
    }
    return text.out_;
  }

 private:
  static bool Named(const xmlNode* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0) return true;
    }
    return false;
  }
  // An element that its reader sees on lines of its own. The HTML parser names elements in lower
  // case.
  static bool IsBlock(const xmlNode* node) {
    static constexpr std::string_view kBlocks =
        " p div br li tr table h1 h2 h3 h4 h5 h6 blockquote pre hr ul ol dl dt dd section article "
        "header footer address ";
    const std::string name = " " + std::string(reinterpret_cast<const char*>(node->name)) + " ";
    return kBlocks.find(name) != std::string_view::npos;
  }
  void Break() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }
  void Walk(xmlNode* node, bool pre) {
    for (; node != nullptr; node = node->next) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        const char* content = reinterpret_cast<const char*>(node->content);
        for (const char* c = content; c != nullptr && *c != '\0'; ++c) {
          if (c[0] == '\xC2' && c[1] == '\xA0') {  // a no-break space shows as a space
            out_ += ' ';
            ++c;
          } else if (!pre && std::strchr(" \t\r\n\f", *c) != nullptr) {
            if (!out_.empty() && out_.back() != ' ' && out_.back() != '\n') out_ += ' ';
          } else {
            out_ += *c;
          }
        }
      } else if (node->type == XML_ELEMENT_NODE) {
        if (Named(node, {"script", "style", "head", "template"})) continue;
        const bool block = IsBlock(node);
        if (block) Break();
        Walk(node->children, pre || Named(node, {"pre"}));
        if (block) Break();
      }
    }
  }

  std::string out_;  // the text so far
};

// Gathers the texts of a message in code page 932, in the order a reader meets them.
class TextCollector {
 public:
  TextCollector(Cp932Converter& converter, int* replaced)
      : converter_(converter), replaced_(replaced) {}

  // Adds the texts of `object` and of everything inside it.
  void Add(GMimeObject* object) {
    if (GMIME_IS_MESSAGE_PART(object)) {
      // A forwarded message: its subject line, then its texts.
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (inner == nullptr) return;
      if (const char* subject = g_mime_message_get_subject(inner)) {
        Append(ToStore(converter_, subject, "UTF-8", replaced_));
      }
      if (GMimeObject* root = g_mime_message_get_mime_part(inner)) Add(root);
    } else if (GMIME_IS_MULTIPART(object)) {
      AddMultipart(object);
    } else if (GMIME_IS_PART(object)) {
      GMimeContentType* type = g_mime_object_get_content_type(object);
      if (!g_mime_content_type_is_type(type, "text", "*")) return;  // binary: no text to read
      Append(PartText(object));
    }
  }

  [[nodiscard]] std::string Take() { return std::move(text_); }

 private:
  void AddMultipart(GMimeObject* object) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (g_mime_content_type_is_type(type, "multipart", "encrypted")) return;  // unreadable
    if (g_mime_content_type_is_type(type, "multipart", "signed")) {
      if (count > 0) Add(g_mime_multipart_get_part(multipart, 0));  // the text, not the signature
      return;
    }
    if (!g_mime_content_type_is_type(type, "multipart", "alternative")) {
      for (int i = 0; i < count; ++i) Add(g_mime_multipart_get_part(multipart, i));
      return;
    }
    // One message in several forms: the plain text when it has any, else the first form that
    // has text (the HTML part's, for mail whose plain part is left empty).
    std::string chosen;
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      int replaced = 0;
      TextCollector form(converter_, &replaced);
      form.Add(part);
      std::string text = form.Take();
      if (Blank(text)) continue;
      const bool plain =
          GMIME_IS_PART(part) &&
          g_mime_content_type_is_type(g_mime_object_get_content_type(part), "text", "plain");
      if (plain || chosen.empty()) {
        chosen = std::move(text);
        chosen_replaced_ = replaced;
        if (plain) break;
      }
    }
    if (!chosen.empty()) {
      *replaced_ += chosen_replaced_;
      Append(chosen);
    }
  }

  std::string PartText(GMimeObject* part) {
    const std::string bytes = DecodedContent(part);
    std::string charset = PartCharset(part, bytes);
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!g_mime_content_type_is_type(type, "text", "html")) {
      return ToStore(converter_, bytes, charset, replaced_);
    }
    // Through code page 932 and back to UTF-8 for the parser: a character that code page 932
    // cannot hold is counted once, here, and the markup is ASCII either way.
    const std::string cp932 = ToStore(converter_, bytes, charset, replaced_);
    return ToStore(converter_, HtmlText::Of(converter_.FromCp932(cp932, "UTF-8")), "UTF-8",
                   replaced_);
  }

  static bool Blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  }

  void Append(const std::string& text) {
    if (Blank(text)) return;
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    text_ += text;
  }

  Cp932Converter& converter_;
  int* replaced_;            // characters replaced, counted for the whole message
  int chosen_replaced_ = 0;  // those of the form an alternative chose
  std::string text_;         // the texts so far
};

// The message as the store keeps it; false with a reason when its text cannot be found.
bool Convert(Cp932Converter& converter, GMimeMessage* message, ImportedMessage* result,
             std::string* error) {
  if (const char* subject = g_mime_message_get_subject(message)) {
    result->title = ToStore(converter, subject, "UTF-8", &result->replaced);
  }
  if (InternetAddressList* to = g_mime_message_get_to(message);
      to != nullptr && internet_address_list_length(to) > 0) {
    char* text = internet_address_list_to_string(to, nullptr, FALSE);
    if (text != nullptr) result->destination = ToStore(converter, text, "UTF-8", &result->replaced);
    g_free(text);
  }
  GMimeObject* root = g_mime_message_get_mime_part(message);
  if (root == nullptr) return true;
  // A structure that hides a part's text would lose it: such a message is not imported.
  if (const std::string reason = UnreadablePart(root); !reason.empty()) {
    *error = "text cannot be read: " + reason;
    return false;
  }
  TextCollector texts(converter, &result->replaced);
  texts.Add(root);
  result->body = texts.Take();
  return true;
}

bool HasHeaders(GMimeMessage* message) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
  return headers != nullptr && g_mime_header_list_get_count(headers) > 0;
}

// Whether the file at `file` (open, at its start) holds anything but blanks, and whether it
// begins with an mbox's "From " line. Leaves the file at its start.
bool Inspect(std::FILE* file, bool* mbox, bool* blank) {
  char start[5] = {};
  const size_t got = std::fread(start, 1, sizeof start, file);
  *mbox = got == sizeof start && std::memcmp(start, "From ", 5) == 0;
  *blank = true;
  for (size_t i = 0; i < got && *blank; ++i) *blank = std::strchr(" \t\r\n", start[i]) != nullptr;
  int c;
  while (*blank && (c = std::fgetc(file)) != EOF) *blank = std::strchr(" \t\r\n", c) != nullptr;
  const bool ok = !std::ferror(file);
  std::rewind(file);
  return ok;
}

}  // namespace

bool ReadMailFile(const std::string& path, Cp932Converter& converter,
                  const std::function<bool(ImportedMessage&&)>& take, std::string* error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  bool mbox = false;
  bool blank = false;
  if (!Inspect(file, &mbox, &blank) || blank) {
    *error = blank ? "empty file" : "cannot be read";
    std::fclose(file);
    return false;
  }
  InitGMime();
  // The parser reads the file as it goes; the stream owns the FILE from here on.
  GObjectPtr<GMimeStream> stream(g_mime_stream_file_new(file));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
  GMimeParserOptions* options = g_mime_parser_options_new();
  // Raw 8-bit header texts: tried in this order.
  const char* fallback[] = {"utf-8", "iso-2022-jp", "cp932", "euc-jp", nullptr};
  g_mime_parser_options_set_fallback_charsets(options, fallback);

  bool ok = true;
  int number = 0;
  do {
    ++number;
    const std::string which = mbox ? "message " + std::to_string(number) + ": " : "";
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    if (message == nullptr && mbox && number > 1 && g_mime_parser_eos(parser.get())) break;
    if (message == nullptr || !HasHeaders(message.get())) {
      // The parser cannot go on past a message it could not read: the rest of the mbox would
      // be lost, so the whole file fails.
      *error = mbox ? "message " + std::to_string(number) + " of the mbox cannot be parsed"
                    : "not an RFC 5322 message (no header lines)";
      ok = false;
      break;
    }
    ImportedMessage read;
    read.number = number;
    read.in_mbox = mbox;
    std::string reason;
    if (!Convert(converter, message.get(), &read, &reason)) {
      *error = which + reason;
      ok = false;
      break;
    }
    if (!take(std::move(read))) {
      error->clear();
      ok = false;
      break;
    }
  } while (mbox && !g_mime_parser_eos(parser.get()));
  g_mime_parser_options_free(options);
  if (ok && std::ferror(file)) {
    *error = "cannot be read";
    ok = false;
  }
  return ok;
}
