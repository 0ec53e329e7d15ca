// rc_reader: reads a Windows resource script and writes its dialogs, menus, icon and version block
// as the framework's resource data (framework/resource.h), for the platforms whose executables
// carry no resources. The script stays the one source: on Windows windres compiles it, and the
// Windows build's tests hold what windres compiled to what this reader makes of it.
//
//   rc_reader SCRIPT.rc OUT.cpp FUNCTION [-I DIR]...
//
// OUT.cpp defines `const AfxResourceTable& FUNCTION()`; OUT.cpp.d lists the files read, for the
// build's dependency scan. Built with the build machine's compiler and run at build time.
//
// It reads the statements that windres reads, as windres reads them, for the resources the
// framework has: DIALOG and DIALOGEX (STYLE, EXSTYLE, CAPTION, MENU, FONT; controls LTEXT,
// EDITTEXT, PUSHBUTTON, DEFPUSHBUTTON and CONTROL of the classes Static, Edit and Button),
// MENU (POPUP and MENUITEM), ICON (a 16-colour .ico file), VERSIONINFO and LANGUAGE. Of the
// preprocessor it knows #include, object-like #define, #ifdef, #ifndef, #else, #endif and
// `#pragma code_page(65001)`: the script is UTF-8, and every text becomes code-page-932 bytes.
// <...> includes are the platform's headers, whose constants it knows itself. Anything else
// stops it with the file and line that it could not read.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/resource.h"
#include "framework/win_types.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Failing.

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "rc_reader: %s%s%s\n", where.c_str(), where.empty() ? "" : ": ",
               why.c_str());
  std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// The platform's constants that scripts name: those the framework knows (framework/win_types.h),
// the zero styles ES_LEFT and BS_PUSHBUTTON, and the languages.

// clang-format off
#define K(name) {#name, static_cast<int64_t>(name)}
const std::map<std::string, int64_t> kPlatformConstants = {
    K(WS_POPUP), K(WS_CHILD), K(WS_VISIBLE), K(WS_CAPTION), K(WS_BORDER), K(WS_SYSMENU),
    K(WS_GROUP), K(WS_TABSTOP), K(WS_EX_APPWINDOW), K(DS_SETFONT), K(DS_MODALFRAME),
    K(ES_AUTOHSCROLL), K(ES_READONLY), K(SS_LEFT), K(SS_ICON), K(SS_NOPREFIX),
    K(BS_DEFPUSHBUTTON), K(IDOK), K(IDCANCEL), K(VS_FFI_FILEFLAGSMASK), K(VOS__WINDOWS32),
    K(VFT_APP), {"ES_LEFT", 0}, {"BS_PUSHBUTTON", 0}, {"LANG_NEUTRAL", 0x00},
    {"LANG_ENGLISH", 0x09}, {"LANG_JAPANESE", 0x11}, {"SUBLANG_NEUTRAL", 0x00},
    {"SUBLANG_DEFAULT", 0x01}, {"VS_VERSION_INFO", 1}, {"RC_INVOKED", 1},
};
#undef K
// clang-format on

// ---------------------------------------------------------------------------------------------
// Reading: the preprocessor's part, then tokens.

struct Token {
  enum Kind { kName, kNumber, kString, kPunct } kind;
  std::string text;    // name, punctuation, or the string's UTF-8 contents
  int64_t number = 0;  // value of a number
  std::string where;   // "file:line"
};

class Reader {
 public:
  explicit Reader(std::vector<std::string> includeDirs) : m_includeDirs(std::move(includeDirs)) {}

  // Reads `path` and everything it includes into tokens, macros expanded.
  void ReadFile(const std::string& path, const std::string& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(where, "cannot open " + path);
    m_filesRead.push_back(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string dir =
        path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::vector<bool> active;  // conditional sections: whether each is being read
    bool inComment = false;
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
      ++number;
      while (!line.empty() && line.back() == '\\') {  // a continued line
        std::string next;
        if (!std::getline(text, next)) break;
        ++number;
        line.pop_back();
        line += next;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string here = path + ":" + std::to_string(number);
      line = StripComments(line, &inComment);
      const size_t first = line.find_first_not_of(" \t");
      const bool reading = std::find(active.begin(), active.end(), false) == active.end();
      if (first != std::string::npos && line[first] == '#') {
        Directive(line.substr(first + 1), here, dir, &active, reading);
      } else if (reading) {
        Tokenize(line, here);
      }
    }
    if (!active.empty()) Fail(path, "#ifdef or #ifndef without #endif");
  }

  std::vector<Token>& Tokens() { return m_tokens; }
  const std::vector<std::string>& FilesRead() const { return m_filesRead; }

 private:
  static std::string StripComments(const std::string& line, bool* inComment) {
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (*inComment) {
        if (line.compare(i, 2, "*/") == 0) *inComment = false, ++i;
        continue;
      }
      if (line[i] == '"') inString = !inString;
      if (!inString && line.compare(i, 2, "//") == 0) break;
      if (!inString && line.compare(i, 2, "/*") == 0) {
        *inComment = true, ++i;
        out += ' ';
        continue;
      }
      out += line[i];
    }
    return out;
  }

  void Directive(const std::string& text, const std::string& here, const std::string& dir,
                 std::vector<bool>* active, bool reading) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word == "ifdef" || word == "ifndef") {
      std::string name;
      in >> name;
      const bool defined = m_macros.count(name) != 0 || kPlatformConstants.count(name) != 0;
      active->push_back(word == "ifdef" ? defined : !defined);
      return;
    }
    if (word == "else" || word == "endif") {
      if (active->empty()) Fail(here, "#" + word + " without #ifdef or #ifndef");
      if (word == "else") active->back() = !active->back();
      if (word == "endif") active->pop_back();
      return;
    }
    if (!reading) return;
    if (word == "include") {
      std::string name;
      std::getline(in >> std::ws, name);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      if (name.size() > 2 && name.front() == '<') return;  // the platform's: constants known
      if (name.size() < 3 || name.front() != '"' || name.back() != '"') {
        Fail(here, "cannot read #include " + name);
      }
      ReadFile(Find(name.substr(1, name.size() - 2), dir, here), here);
    } else if (word == "define") {
      std::string name, body;
      in >> name;
      if (name.find('(') != std::string::npos) Fail(here, "macros with arguments are not read");
      std::getline(in >> std::ws, body);
      const size_t before = m_tokens.size();
      Tokenize(body, here);
      m_macros[name].assign(m_tokens.begin() + static_cast<ptrdiff_t>(before), m_tokens.end());
      m_tokens.resize(before);
    } else if (word == "pragma") {
      std::string rest;
      std::getline(in >> std::ws, rest);
      if (rest == "once") return;
      if (rest.rfind("code_page", 0) == 0) {
        if (rest.find("65001") == std::string::npos) Fail(here, "the script must be UTF-8 (65001)");
        return;
      }
      Fail(here, "unknown #pragma " + rest);
    } else {
      Fail(here, "unknown directive #" + word);
    }
  }

  std::string Find(const std::string& name, const std::string& dir, const std::string& here) {
    std::vector<std::string> dirs = {dir};
    dirs.insert(dirs.end(), m_includeDirs.begin(), m_includeDirs.end());
    for (const std::string& d : dirs) {
      const std::string path = d + "/" + name;
      if (std::ifstream(path).good()) return path;
    }
    Fail(here, "cannot find " + name);
  }

 public:
  // Finds a file that the script names (an icon), as an #include would.
  std::string FindResourceFile(const std::string& name, const std::string& script,
                               const std::string& here) {
    const std::string dir =
        script.find('/') == std::string::npos ? "." : script.substr(0, script.rfind('/'));
    const std::string path = Find(name, dir, here);
    m_filesRead.push_back(path);
    return path;
  }

 private:
  void Tokenize(const std::string& line, const std::string& here) {
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '"') {
        std::string value;
        ++i;
        for (;;) {
          if (i >= line.size()) Fail(here, "a string without its closing quote");
          if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            value += '"', i += 2;
          } else if (line[i] == '"') {
            ++i;
            break;
          } else if (line[i] == '\\' && i + 1 < line.size()) {
            // The escapes windres reads: \t, \n, \\ and \".
            const char e = line[i + 1];
            if (e != 't' && e != 'n' && e != '\\' && e != '"') {
              Fail(here, std::string("unknown escape \\") + e);
            }
            value += e == 't' ? '\t' : e == 'n' ? '\n' : e;
            i += 2;
          } else {
            value += line[i++];
          }
        }
        Push({Token::kString, value, 0, here});
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t end = i;
        while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) ++end;
        std::string digits = line.substr(i, end - i);
        while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' ||
                                   digits.back() == 'U' || digits.back() == 'u')) {
          digits.pop_back();
        }
        size_t used = 0;
        int64_t value = 0;
        try {
          value = std::stoll(digits, &used, 0);
        } catch (...) {
          used = 0;
        }
        if (used != digits.size() || digits.empty())
          Fail(here, "not a number: " + line.substr(i, end - i));
        Push({Token::kNumber, digits, value, here});
        i = end;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t end = i;
        while (end < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
          ++end;
        }
        Push({Token::kName, line.substr(i, end - i), 0, here});
        i = end;
      } else if (std::string_view(",|()-+{}").find(c) != std::string_view::npos) {
        Push({Token::kPunct, std::string(1, c), 0, here});
        ++i;
      } else {
        Fail(here, std::string("unexpected character '") + c + "'");
      }
    }
  }

  // Appends a token, expanding a macro by name (a macro is not expanded inside itself).
  void Push(const Token& token) {
    const auto macro = token.kind == Token::kName ? m_macros.find(token.text) : m_macros.end();
    if (macro == m_macros.end() || m_expanding.count(token.text) != 0) {
      m_tokens.push_back(token);
      if (token.kind == Token::kName && kPlatformConstants.count(token.text) != 0) {
        m_tokens.back().kind = Token::kNumber;
        m_tokens.back().number = kPlatformConstants.at(token.text);
      }
      return;
    }
    m_expanding.insert(token.text);
    for (Token t : macro->second) {
      t.where = token.where;
      Push(t);
    }
    m_expanding.erase(token.text);
  }

  std::vector<std::string> m_includeDirs;              // -I directories
  std::map<std::string, std::vector<Token>> m_macros;  // #define'd names
  std::set<std::string> m_expanding;                   // macros being expanded
  std::vector<Token> m_tokens;                         // the script's tokens
  std::vector<std::string> m_filesRead;                // for the dependency file
};

// ---------------------------------------------------------------------------------------------
// The resources, as the parser finds them.

struct Item {
  AfxControlKind kind;
  DWORD style;
  int id;
  std::string text;  // code-page-932
  int16_t x, y, cx, cy;
  int icon;
};
struct Dialog {
  UINT id = 0;
  WORD language = 0;
  bool extended = false;
  std::string caption;
  DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU;  // without a STYLE statement
  DWORD exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string font;
  int16_t points = 0, weight = 0;
  bool italic = false;
  uint8_t charset = 1;  // DEFAULT_CHARSET
  UINT menu = 0;
  std::vector<Item> items;
};
struct Popup {
  std::string text;
  std::vector<std::pair<std::string, UINT>> items;
};
struct Menu {
  UINT id;
  WORD language;
  std::vector<Popup> popups;
};
struct IconImage {
  int size;
  std::vector<std::string> xpm;
};
struct Icon {
  UINT id;
  WORD language;
  std::vector<IconImage> images;
};
struct Version {
  WORD file[4] = {}, product[4] = {};
  DWORD flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;
  std::string block;
  std::vector<std::pair<std::string, std::string>> strings;
  WORD translationLanguage = 0, translationCodePage = 0;
  bool present = false;
};

std::string ToCp932(const std::string& utf8, const std::string& where) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail("", "iconv has no CP932");
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const bool failed = iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1);
  iconv_close(cd);
  if (failed) Fail(where, "a text that code page 932 cannot hold: " + utf8);
  out.resize(out.size() - outLeft);
  return out;
}

// A 16-colour .ico file's images as XPM strings: '.' transparent, '0'..'F' the palette.
std::vector<IconImage> ReadIcon(const std::string& path, const std::string& where) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u8 = [&](size_t at) {
    if (at >= bytes.size()) Fail(where, path + ": cut short");
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (u16(0) != 0 || u16(2) != 1) Fail(where, path + ": not an icon file");
  std::vector<IconImage> images;
  for (uint32_t i = 0; i < u16(4); ++i) {
    const size_t entry = 6 + 16 * i;
    const int size = static_cast<int>(u8(entry)) == 0 ? 256 : static_cast<int>(u8(entry));
    const size_t at = u32(entry + 12);
    if (u32(at) != 40 || static_cast<int>(u32(at + 4)) != size || u16(at + 14) != 4 ||
        u32(at + 16) != 0) {
      Fail(where, path + ": only uncompressed 4-bit images are read");
    }
    const size_t palette = at + 40;
    const size_t colourRow = static_cast<size_t>((size * 4 + 31) / 32 * 4);
    const size_t maskRow = static_cast<size_t>((size + 31) / 32 * 4);
    const size_t colours = palette + 16 * 4;
    const size_t mask = colours + colourRow * static_cast<size_t>(size);
    u8(mask + maskRow * static_cast<size_t>(size) - 1);  // the whole image is there
    IconImage image{size, {}};
    const char* const kChars = "0123456789ABCDEF";
    image.xpm.push_back(std::to_string(size) + " " + std::to_string(size) + " 17 1");
    image.xpm.push_back(". c None");
    for (uint32_t c = 0; c < 16; ++c) {
      char line[16];
      std::snprintf(line, sizeof line, "%c c #%02X%02X%02X", kChars[c], u8(palette + 4 * c + 2),
                    u8(palette + 4 * c + 1), u8(palette + 4 * c));
      image.xpm.emplace_back(line);
    }
    for (int y = 0; y < size; ++y) {  // rows are stored bottom first
      const size_t row = static_cast<size_t>(size - 1 - y);
      std::string pixels;
      for (int x = 0; x < size; ++x) {
        const bool transparent =
            (u8(mask + row * maskRow + static_cast<size_t>(x / 8)) & (0x80u >> (x % 8))) != 0;
        const uint32_t pair = u8(colours + row * colourRow + static_cast<size_t>(x / 2));
        pixels += transparent ? '.' : kChars[x % 2 == 0 ? pair >> 4 : pair & 0xF];
      }
      image.xpm.push_back(pixels);
    }
    images.push_back(std::move(image));
  }
  return images;
}

class Parser {
 public:
  Parser(Reader& reader, std::string script)
      : m_reader(reader), m_tokens(reader.Tokens()), m_script(std::move(script)) {}

  void Parse() {
    while (m_at < m_tokens.size()) {
      if (IsName("LANGUAGE")) {
        Next();
        const int64_t primary = Expression();
        Expect(",");
        const int64_t sub = Expression();
        m_language = static_cast<WORD>(primary | sub << 10);
        continue;
      }
      const Token& idToken = Peek();
      const UINT id = static_cast<UINT>(Expression());
      const std::string kind = Name();
      if (kind == "DIALOG" || kind == "DIALOGEX") {
        ParseDialog(id, kind == "DIALOGEX");
      } else if (kind == "MENU") {
        ParseMenu(id);
      } else if (kind == "ICON") {
        const Token& file = Next();
        if (file.kind != Token::kString) Fail(file.where, "ICON wants a file name");
        m_icons.push_back(
            {id, m_language,
             ReadIcon(m_reader.FindResourceFile(file.text, m_script, file.where), file.where)});
      } else if (kind == "VERSIONINFO") {
        if (id != 1) Fail(idToken.where, "the version block is resource 1");
        ParseVersion();
      } else {
        Fail(idToken.where, "resources of type " + kind + " are not read");
      }
    }
  }

  std::string Write(const std::string& function) const;

 private:
  const Token& Peek() const {
    if (m_at >= m_tokens.size()) Fail(m_script, "the script ends too soon");
    return m_tokens[m_at];
  }
  const Token& Next() {
    const Token& t = Peek();
    ++m_at;
    return t;
  }
  bool IsName(const char* name) const {
    return m_at < m_tokens.size() && m_tokens[m_at].kind == Token::kName &&
           m_tokens[m_at].text == name;
  }
  bool IsPunct(const char* p) const {
    return m_at < m_tokens.size() && m_tokens[m_at].kind == Token::kPunct &&
           m_tokens[m_at].text == p;
  }
  std::string Name() {
    const Token& t = Next();
    if (t.kind != Token::kName) Fail(t.where, "expected a keyword, not '" + t.text + "'");
    return t.text;
  }
  void ExpectName(const char* name) {
    const Token& t = Next();
    if (t.kind != Token::kName || t.text != name) Fail(t.where, std::string("expected ") + name);
  }
  void Expect(const char* p) {
    const Token& t = Next();
    if (t.kind != Token::kPunct || t.text != p) {
      Fail(t.where, std::string("expected '") + p + "', not '" + t.text + "'");
    }
  }
  // Adjacent strings are one string, as windres reads them.
  std::string String() {
    const Token& t = Next();
    if (t.kind != Token::kString) Fail(t.where, "expected a string");
    std::string value = t.text;
    while (m_at < m_tokens.size() && m_tokens[m_at].kind == Token::kString) value += Next().text;
    return ToCp932(value, t.where);
  }

  // A number, a name of a number, or several joined by '|', '+' and '-', and parentheses.
  int64_t Expression() {
    int64_t value = Term();
    while (IsPunct("|") || IsPunct("+") || IsPunct("-")) {
      const std::string op = Next().text;
      const int64_t right = Term();
      value = op == "|" ? (value | right) : op == "+" ? value + right : value - right;
    }
    return value;
  }
  int64_t Term() {
    const Token& t = Next();
    if (t.kind == Token::kNumber) return t.number;
    if (t.kind == Token::kPunct && t.text == "-") return -Term();
    if (t.kind == Token::kPunct && t.text == "(") {
      const int64_t value = Expression();
      Expect(")");
      return value;
    }
    Fail(t.where, "not a number or a known name: " + t.text);
  }
  // A style: bits joined by '|', where "NOT bits" clears them, applied to `style`.
  DWORD Style(DWORD style) {
    for (;;) {
      if (IsName("NOT")) {
        Next();
        style &= ~static_cast<DWORD>(Term());
      } else {
        style |= static_cast<DWORD>(Term());
      }
      if (!IsPunct("|")) return style;
      Next();
    }
  }
  int16_t Short() {
    const Token& t = Peek();
    const int64_t value = Expression();
    if (value < -32768 || value > 32767) Fail(t.where, "out of range: " + std::to_string(value));
    return static_cast<int16_t>(value);
  }
  void Begin() {
    if (IsName("BEGIN")) {
      Next();
    } else {
      Expect("{");
    }
  }
  bool AtEnd() {
    if (IsName("END") || IsPunct("}")) {
      Next();
      return true;
    }
    return false;
  }

  void ParseDialog(UINT id, bool extended) {
    Dialog d;
    d.id = id, d.language = m_language, d.extended = extended;
    d.x = Short(), Expect(","), d.y = Short(), Expect(","), d.cx = Short(), Expect(",");
    d.cy = Short();
    for (;;) {
      if (IsName("BEGIN")) break;
      const std::string what = Name();
      if (what == "STYLE") {
        d.style = Style(0);
      } else if (what == "EXSTYLE") {
        d.exStyle = Style(0);
      } else if (what == "CAPTION") {
        d.caption = String();
        d.style |= WS_CAPTION;
      } else if (what == "MENU") {
        d.menu = static_cast<UINT>(Expression());
      } else if (what == "FONT") {
        d.points = Short();
        Expect(",");
        d.font = String();
        if (extended && IsPunct(",")) {
          Next(), d.weight = Short(), Expect(","), d.italic = Expression() != 0, Expect(",");
          d.charset = static_cast<uint8_t>(Expression());
        }
        d.style |= DS_SETFONT;
      } else {
        Fail(m_tokens[m_at - 1].where, "a dialog's " + what + " is not read");
      }
    }
    Begin();
    while (!AtEnd()) d.items.push_back(Control());
    m_dialogs.push_back(std::move(d));
  }

  // One control. The text statements and buttons add their class's style bits, as windres does:
  // without a style the statement's default, with one its base and the bits given.
  Item Control() {
    const Token& start = Peek();
    const std::string statement = Name();
    struct Kind {
      const char* statement;
      AfxControlKind kind;
      DWORD defaultStyle, baseStyle;
      bool hasText;
    };
    static const Kind kKinds[] = {
        {"LTEXT", AfxControlKind::kStatic, SS_LEFT | WS_GROUP, SS_LEFT, true},
        {"EDITTEXT", AfxControlKind::kEdit, WS_BORDER | WS_TABSTOP, WS_BORDER | WS_TABSTOP, false},
        {"PUSHBUTTON", AfxControlKind::kButton, WS_TABSTOP, WS_TABSTOP, true},
        {"DEFPUSHBUTTON", AfxControlKind::kButton, BS_DEFPUSHBUTTON | WS_TABSTOP,
         BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    };
    Item item{AfxControlKind::kStatic, 0, 0, "", 0, 0, 0, 0, 0};
    if (statement == "CONTROL") {
      TextOrIcon(&item);
      Expect(",");
      item.id = static_cast<int>(Expression());
      Expect(",");
      const Token& cls = Next();
      std::string name = cls.text;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if ((cls.kind == Token::kString && name == "STATIC") ||
          (cls.kind == Token::kNumber && cls.number == 0x82)) {
        item.kind = AfxControlKind::kStatic;
      } else if ((cls.kind == Token::kString && name == "EDIT") ||
                 (cls.kind == Token::kNumber && cls.number == 0x81)) {
        item.kind = AfxControlKind::kEdit;
      } else if ((cls.kind == Token::kString && name == "BUTTON") ||
                 (cls.kind == Token::kNumber && cls.number == 0x80)) {
        item.kind = AfxControlKind::kButton;
      } else {
        Fail(cls.where, "controls of class " + cls.text + " are not read");
      }
      Expect(",");
      item.style = Style(WS_CHILD | WS_VISIBLE);
      Expect(",");
      Place(&item);
    } else {
      const Kind* kind = nullptr;
      for (const Kind& k : kKinds) {
        if (statement == k.statement) kind = &k;
      }
      if (kind == nullptr)
        Fail(start.where, "controls of the statement " + statement + " are not read");
      item.kind = kind->kind;
      if (kind->hasText) {
        TextOrIcon(&item);
        Expect(",");
      }
      item.id = static_cast<int>(Expression());
      Expect(",");
      Place(&item);
      item.style = kind->defaultStyle | WS_CHILD | WS_VISIBLE;
      if (IsPunct(",")) {
        Next();
        item.style = Style(kind->baseStyle | WS_CHILD | WS_VISIBLE);
      }
    }
    if (IsPunct(",")) {
      Next();
      const Token& t = Peek();
      if (Style(0) != 0) Fail(t.where, "extended styles of controls are not read");
    }
    if (item.icon != 0 &&
        (item.kind != AfxControlKind::kStatic || (item.style & 0x1F) != SS_ICON)) {
      Fail(start.where, "a number in place of a text names the icon of an SS_ICON picture");
    }
    return item;
  }
  void TextOrIcon(Item* item) {
    if (Peek().kind == Token::kString) {
      item->text = String();
    } else {
      item->icon = static_cast<int>(Expression());
    }
  }
  void Place(Item* item) {
    item->x = Short(), Expect(","), item->y = Short(), Expect(","), item->cx = Short();
    Expect(",");
    item->cy = Short();
  }

  void ParseMenu(UINT id) {
    Menu menu{id, m_language, {}};
    Begin();
    while (!AtEnd()) {
      ExpectName("POPUP");
      Popup popup{String(), {}};
      Begin();
      while (!AtEnd()) {
        const Token& t = Peek();
        ExpectName("MENUITEM");
        if (IsName("SEPARATOR")) Fail(t.where, "menu separators are not read");
        std::string text = String();
        Expect(",");
        popup.items.emplace_back(std::move(text), static_cast<UINT>(Expression()));
        if (IsPunct(",")) Fail(t.where, "menu item options are not read");
      }
      menu.popups.push_back(std::move(popup));
    }
    m_menus.push_back(std::move(menu));
  }

  void ParseVersion() {
    Version& v = m_version;
    v.present = true;
    auto four = [&](WORD* out) {
      for (int i = 0; i < 4; ++i) {
        if (i > 0) Expect(",");
        out[i] = static_cast<WORD>(Expression());
      }
    };
    while (!IsName("BEGIN")) {
      const std::string what = Name();
      DWORD* field = what == "FILEFLAGSMASK" ? &v.flagsMask
                     : what == "FILEFLAGS"   ? &v.flags
                     : what == "FILEOS"      ? &v.os
                     : what == "FILETYPE"    ? &v.type
                     : what == "FILESUBTYPE" ? &v.subtype
                                             : nullptr;
      if (what == "FILEVERSION" || what == "PRODUCTVERSION") {
        four(what == "FILEVERSION" ? v.file : v.product);
      } else if (field != nullptr) {
        *field = static_cast<DWORD>(Expression());
      } else {
        Fail(m_tokens[m_at - 1].where, "the version block's " + what + " is not read");
      }
    }
    Begin();
    while (!AtEnd()) {
      ExpectName("BLOCK");
      const Token& name = Peek();
      const std::string block = String();
      Begin();
      if (block == "StringFileInfo") {
        ExpectName("BLOCK");
        v.block = String();
        Begin();
        while (!AtEnd()) {
          ExpectName("VALUE");
          std::string key = String();
          Expect(",");
          v.strings.emplace_back(std::move(key), String());
        }
      } else if (block == "VarFileInfo") {
        ExpectName("VALUE");
        if (String() != "Translation") Fail(name.where, "VarFileInfo holds a Translation only");
        Expect(",");
        v.translationLanguage = static_cast<WORD>(Expression());
        Expect(",");
        v.translationCodePage = static_cast<WORD>(Expression());
      } else {
        Fail(name.where, "version blocks of the name " + block + " are not read");
      }
      if (!AtEnd()) Fail(Peek().where, "expected END");
    }
  }

  Reader& m_reader;
  std::vector<Token>& m_tokens;
  std::string m_script;
  size_t m_at = 0;
  WORD m_language = 0x0409;  // until a LANGUAGE statement: US English, as windres takes it
  std::vector<Dialog> m_dialogs;
  std::vector<Menu> m_menus;
  std::vector<Icon> m_icons;
  Version m_version;
};

// ---------------------------------------------------------------------------------------------
// Writing the C++ source.

std::string Quoted(const std::string& bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\', out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

const char* KindName(AfxControlKind kind) {
  switch (kind) {
    case AfxControlKind::kEdit:
      return "AfxControlKind::kEdit";
    case AfxControlKind::kStatic:
      return "AfxControlKind::kStatic";
    case AfxControlKind::kButton:
      return "AfxControlKind::kButton";
  }
  return "";
}

std::string Parser::Write(const std::string& function) const {
  std::ostringstream out;
  out << "// Written by rc_reader from " << m_script.substr(m_script.rfind('/') + 1)
      << " at build time. Do not edit.\n#include \"framework/resource.h\"\n\nnamespace {\n\n";
  std::ostringstream dialogs, menus, icons;
  for (const Dialog& d : m_dialogs) {
    const std::string items = "kDialog" + std::to_string(d.id) + "Items";
    out << "const AfxDialogItem " << items << "[] = {\n";
    for (const Item& i : d.items) {
      out << "    {" << KindName(i.kind) << ", " << Hex(i.style) << ", " << i.id << ", "
          << Quoted(i.text) << ", " << i.x << ", " << i.y << ", " << i.cx << ", " << i.cy << ", "
          << i.icon << "},\n";
    }
    out << "};\n";
    dialogs << "    {" << d.id << ", " << Hex(d.language) << ", " << (d.extended ? "true" : "false")
            << ", " << Quoted(d.caption) << ", " << Hex(d.style) << ", " << Hex(d.exStyle) << ", "
            << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << ", " << Quoted(d.font) << ", "
            << d.points << ", " << d.weight << ", " << (d.italic ? "true" : "false") << ", "
            << int{d.charset} << ", " << d.menu << ", " << items << "},\n";
  }
  for (const Menu& m : m_menus) {
    const std::string popups = "kMenu" + std::to_string(m.id) + "Popups";
    for (size_t p = 0; p < m.popups.size(); ++p) {
      out << "const AfxMenuItem kMenu" << m.id << "Popup" << p << "[] = {\n";
      for (const auto& [text, command] : m.popups[p].items) {
        out << "    {" << Quoted(text) << ", " << command << "},\n";
      }
      out << "};\n";
    }
    out << "const AfxMenuPopup " << popups << "[] = {\n";
    for (size_t p = 0; p < m.popups.size(); ++p) {
      out << "    {" << Quoted(m.popups[p].text) << ", kMenu" << m.id << "Popup" << p << "},\n";
    }
    out << "};\n";
    menus << "    {" << m.id << ", " << Hex(m.language) << ", " << popups << "},\n";
  }
  for (const Icon& icon : m_icons) {
    const std::string images = "kIcon" + std::to_string(icon.id) + "Images";
    for (const IconImage& image : icon.images) {
      out << "const char* const kIcon" << icon.id << "_" << image.size << "[] = {\n";
      for (const std::string& line : image.xpm) out << "    " << Quoted(line) << ",\n";
      out << "};\n";
    }
    out << "const AfxIconImage " << images << "[] = {";
    for (const IconImage& image : icon.images) {
      out << "{" << image.size << ", kIcon" << icon.id << "_" << image.size << "}, ";
    }
    out << "};\n";
    icons << "    {" << icon.id << ", " << Hex(icon.language) << ", " << images << "},\n";
  }
  auto table = [&out](const char* type, const char* name, const std::ostringstream& rows) {
    if (rows.str().empty()) return std::string("{}");
    out << "const " << type << " " << name << "[] = {\n" << rows.str() << "};\n";
    return std::string(name);
  };
  const std::string dialogTable = table("AfxDialogTemplate", "kDialogs", dialogs);
  const std::string menuTable = table("AfxMenuTemplate", "kMenus", menus);
  const std::string iconTable = table("AfxIconResource", "kIcons", icons);
  std::string version = "nullptr";
  if (m_version.present) {
    const Version& v = m_version;
    out << "const AfxVersionString kVersionStrings[] = {\n";
    for (const auto& [key, value] : v.strings) {
      out << "    {" << Quoted(key) << ", " << Quoted(value) << "},\n";
    }
    out << "};\nconst AfxVersionInfo kVersion = {\n    {" << v.file[0] << ", " << v.file[1] << ", "
        << v.file[2] << ", " << v.file[3] << "},\n    {" << v.product[0] << ", " << v.product[1]
        << ", " << v.product[2] << ", " << v.product[3] << "},\n    " << Hex(v.flagsMask) << ", "
        << Hex(v.flags) << ", " << Hex(v.os) << ", " << Hex(v.type) << ", " << Hex(v.subtype)
        << ",\n    " << Quoted(v.block) << ", kVersionStrings, " << Hex(v.translationLanguage)
        << ", " << Hex(v.translationCodePage) << "};\n";
    version = "&kVersion";
  }
  out << "const AfxResourceTable kResources = {" << dialogTable << ", " << menuTable << ", "
      << iconTable << ", " << version << "};\n\n}  // namespace\n\nconst AfxResourceTable& "
      << function << "() { return kResources; }\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Fail("", "usage: rc_reader SCRIPT.rc OUT.cpp FUNCTION [-I DIR]...");
  std::vector<std::string> includeDirs;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-I" && i + 1 < argc) {
      includeDirs.emplace_back(argv[++i]);
    } else if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
      includeDirs.push_back(arg.substr(2));
    } else {
      Fail("", "unknown option " + arg);
    }
  }
  Reader reader(includeDirs);
  reader.ReadFile(argv[1], "");
  Parser parser(reader, argv[1]);
  parser.Parse();
  const std::string source = parser.Write(argv[3]);
  std::ofstream(argv[2], std::ios::binary) << source;
  std::ofstream deps(std::string(argv[2]) + ".d", std::ios::binary);
  deps << argv[2] << ":";
  for (const std::string& file : reader.FilesRead()) deps << " \\\n  " << file;
  deps << "\n";
  return 0;
}
