/*
 * Turns descriptions of component trees from text into DfmObject trees, and those into a binary
 * stream and back. For text, Lexer yields one token at a time and Parser builds the tree by
 * recursive descent, raising EParserError with the line. Writer puts out the signature and the
 * objects depth first, and Reader takes the same layout apart, naming the offset of whatever is
 * wrong. Parser keeps to the limits of the binary form (one-byte name lengths and set counts,
 * kDfmMaxDepth), so bad input is reported with its source line.
 */
#include "gui/classes/description.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "gui/base/exceptions.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Text form

[[noreturn]] void ParseFail(int line, const std::string& what) {
  throw EParserError(std::to_string(line) + ": " + what);
}

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keywords match in any case. Only ASCII letters are folded, so the locale has no say in it.
bool SameWord(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A character as an error message shows it: printable ASCII quoted, anything else as #nnn, so
// that a stray byte in a description never garbles the message.
std::string ShowChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 32 && u < 127) return std::string("'") + c + "'";
  return "#" + std::to_string(u);
}

enum class Tok { Ident, Int, String, Binary, Symbol, Eof };

struct Token {
  Tok kind = Tok::Eof;
  std::string text;  // identifier, decoded string or binary bytes, or the symbol
  int32_t number = 0;
  // The line where the token begins; a binary value may end many lines further down.
  int line = 1;
};

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::Ident: return "'" + t.text + "'";
    case Tok::Int: return "number " + std::to_string(t.number);
    case Tok::String: return "a string";
    case Tok::Binary: return "a binary value";
    case Tok::Symbol: return "'" + t.text + "'";
    case Tok::Eof: return "the end of the file";
  }
  return "?";
}

class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}

  Token Next() {
    SkipBlank();
    Token t;
    t.line = line_;
    // The default token is Eof, so asking again at the end keeps giving Eof.
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    if (IsIdentStart(c)) {
      // Dotted names ("Font.Height") come as one token; a dot must be followed by a name.
      size_t start = pos_;
      for (;;) {
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        // The dot is taken only when a name follows: "Font.Height" is one token, while "Font."
        // gives "Font" and then fails on the dot in the next call.
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsIdentStart(s_[pos_ + 1])) {
          ++pos_;
          continue;
        }
        break;
      }
      t.kind = Tok::Ident;
      t.text = s_.substr(start, pos_ - start);
    } else if (IsDigit(c) || (c == '-' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))) {
      t.kind = Tok::Int;
      t.number = ReadNumber();
    } else if (c == '\'' || c == '#') {
      t.kind = Tok::String;
      t.text = ReadString();
    } else if (c == '{') {
      t.kind = Tok::Binary;
      t.text = ReadBinary();
    } else if (std::strchr("=:[](),+", c) != nullptr) {
      t.kind = Tok::Symbol;
      t.text = std::string(1, c);
      ++pos_;
    } else {
      ParseFail(line_, "unexpected character " + ShowChar(c));
    }
    return t;
  }

 private:
  // Skips blanks and // comments. A comment stops before its newline, so that the line is counted
  // here; CR is a mere blank, so CR LF counts once.
  void SkipBlank() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  int32_t ReadNumber() {
    size_t start = pos_;
    bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    // Accumulating in 64 bits and stopping past the int32 range keeps long digit runs harmless.
    int64_t v = 0;
    bool overflow = false;
    while (pos_ < s_.size() && IsDigit(s_[pos_])) {
      if (!overflow) {
        v = v * 10 + (s_[pos_] - '0');
        // One more than the largest int32 is let through, because the sign is applied later and
        // -2147483648 is valid. Once past that, digits are only skipped, and the value never comes
        // near the 64-bit limit.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) overflow = true;
      }
      ++pos_;
    }
    std::string text = s_.substr(start, pos_ - start);
    // A number must end cleanly: "12px" and "1.5" are refused here instead of falling apart into
    // two tokens.
    if (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || s_[pos_] == '.'))
      ParseFail(line_, "malformed number: " + text + " followed by " + ShowChar(s_[pos_]));
    if (negative) v = -v;
    // Checked after the sign is applied: -2147483648 passes and 2147483648 does not.
    if (overflow || v > std::numeric_limits<int32_t>::max() ||
        v < std::numeric_limits<int32_t>::min())
      ParseFail(line_, "number " + text + " is out of the 32-bit range");
    return int32_t(v);
  }

  // Quoted runs and #nnn codes that touch each other form one string: 'Inv'#228'ntar'.
  std::string ReadString() {
    // Each turn of the outer loop takes one quoted run or one # code. The first character that
    // starts neither ends the string, so a blank between two runs separates them.
    std::string out;
    for (;;) {
      if (pos_ < s_.size() && s_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          // A quoted run must close on its own line; longer texts are joined with '+' in the
          // parser.
          if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
            ParseFail(line_, "unterminated string");
          if (s_[pos_] == '\'') {
            // A doubled quote stands for one quote and does not end the run: 'it''s' gives it's.
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
              out += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          out += s_[pos_++];
        }
      } else if (pos_ < s_.size() && s_[pos_] == '#') {
        ++pos_;
        if (pos_ >= s_.size() || !IsDigit(s_[pos_]))
          ParseFail(line_, "expected a decimal character code after '#'");
        int v = 0;
        size_t start = pos_;
        while (pos_ < s_.size() && IsDigit(s_[pos_])) {
          // Digits stop counting once the value is past 255, so a long run cannot overflow v; the
          // error still shows all of them.
          if (v <= 255) v = v * 10 + (s_[pos_] - '0');
          ++pos_;
        }
        if (v > 255)
          ParseFail(line_, "character code #" + s_.substr(start, pos_ - start) +
                               " is out of the range 0..255");
        // The code becomes one byte of the text: #228 gives 0xE4.
        out += char(v);
      } else {
        return out;
      }
    }
  }

  std::string ReadBinary() {
    // Kept for the missing-brace error, which would otherwise point at the last line of the file.
    int startLine = line_;
    ++pos_;  // '{'
    std::string out;
    int pending = -1;
    for (;;) {
      if (pos_ >= s_.size()) ParseFail(startLine, "binary value has no closing '}'");
      char c = s_[pos_++];
      int digit;
      if (c == '}') break;
      if (c == '\n') {
        // Newlines inside the braces never reach SkipBlank, so they are counted here to keep later
        // error lines right.
        ++line_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else ParseFail(line_, "invalid character " + ShowChar(c) + " in binary value");
      // The first digit of a pair is the high half: "4A" gives 0x4A. Blanks and newlines may stand
      // anywhere, even between the two digits; -1 means no half byte is waiting.
      if (pending < 0) {
        pending = digit;
      } else {
        out += char(pending << 4 | digit);
        pending = -1;
      }
    }
    if (pending >= 0) ParseFail(line_, "binary value has an odd number of hex digits");
    return out;
  }

  const std::string& s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Lowest byte first, whatever the machine: 258 gives 02 01 00 00.
void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xFF);
}

// The picture record that the picture container reads: class-name length, class name, then the
// file behind a 32-bit little-endian length.
std::string BuildPictureRecord(const std::string& className, const std::string& file,
                               const std::string& includeDir, int line) {
  bool nameOk = !className.empty() && className.size() <= 63;
  // Dotted names are one token to the lexer, so a name such as "A.B" can arrive here; the dot
  // makes it fail.
  for (char c : className)
    if (!IsIdentChar(c)) nameOk = false;
  if (!nameOk)
    ParseFail(line, "picture class name '" + className +
                        "' must be 1 to 63 letters, digits or underscores");
  // The description names a file next to the others, never a path: a build must not pull in
  // whatever a stray description points at. Windows also takes a backslash as a separator and
  // "C:name" as a name on another drive, so neither is a plain name on any system.
  if (file.empty() || file.find_first_of(std::string("/\\:\0", 4)) != std::string::npos ||
      file.find("..") != std::string::npos)
    ParseFail(line, "picture file name '" + file + "' must name a file in the include directory");
  std::filesystem::path path = std::filesystem::path(includeDir) / file;
  // With an error code, a file system error counts as "not found" and no foreign exception
  // escapes.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    ParseFail(line, "picture file '" + file + "' not found in " + includeDir);
  std::ifstream in(path, std::ios::binary);
  std::string data;
  char chunk[65536];
  // The last read usually comes up short and sets the fail bit, yet its bytes must be kept; that
  // is why gcount() decides and not the state after the read. An empty file ends the loop at once
  // and gives a record with length 0.
  while (in && (in.read(chunk, sizeof chunk), in.gcount() > 0)) {
    data.append(chunk, size_t(in.gcount()));
    // Checked after each chunk, so that an oversized file is given up early and not read to its
    // end.
    if (data.size() > std::numeric_limits<uint32_t>::max())
      ParseFail(line, "picture file '" + file + "' is too large");
  }
  // Only reaching the end counts as success. A file that could not be opened, or a read that broke
  // off, ends the loop without eof and is reported here.
  if (!in.eof()) ParseFail(line, "cannot read picture file '" + file + "'");
  // The whole record later goes behind a 32-bit length itself, so its header must fit as well: 5
  // is the name's length byte plus the four bytes of the file length. With TJPEGImage and a file
  // of 1000 bytes the record has 1 + 10 + 4 + 1000 = 1015 bytes.
  if (data.size() > std::numeric_limits<uint32_t>::max() - 5 - className.size())
    ParseFail(line, "picture file '" + file + "' is too large");
  std::string record;
  record += char(className.size());
  record += className;
  AppendU32(record, uint32_t(data.size()));
  record += data;
  return record;
}

// tok_ is the one token of lookahead, read but not yet used. Every method starts with tok_ on the
// first token of its construct and leaves it on the first token after it; a new method must keep
// to that, or its caller will misread what follows.
class Parser {
 public:
  Parser(const std::string& text, const std::string& includeDir)
      : lex_(text), includeDir_(includeDir) {
    // Loads the first token, so the constructor can already throw EParserError on a bad first
    // character.
    Advance();
  }

  DfmObject ParseRoot() {
    if (tok_.kind != Tok::Ident || !SameWord(tok_.text, "object"))
      ParseFail(tok_.line, "expected 'object' at the start, found " + Describe(tok_));
    DfmObject root = ParseObject(1);
    if (tok_.kind != Tok::Eof)
      ParseFail(tok_.line, "unexpected " + Describe(tok_) + " after the end of the root object");
    return root;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }

  bool IsSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.text[0] == c; }

  void Expect(char c, const std::string& context) {
    if (!IsSymbol(c))
      ParseFail(tok_.line, "expected '" + std::string(1, c) + "' " + context + ", found " +
                               Describe(tok_));
    Advance();
  }

  // A name that goes into the binary form behind one length byte.
  std::string ExpectName(const char* what, bool dotted) {
    if (tok_.kind != Tok::Ident) ParseFail(tok_.line, std::string("expected ") + what +
                                                          ", found " + Describe(tok_));
    // Only property names may be dotted; the lexer does not tell the two apart.
    if (!dotted && tok_.text.find('.') != std::string::npos)
      ParseFail(tok_.line, std::string(what) + " '" + tok_.text + "' must not contain a dot");
    if (tok_.text.size() > 255)
      ParseFail(tok_.line, std::string(what) + " is longer than 255 characters");
    // Copied first, because Advance overwrites tok_.
    std::string name = tok_.text;
    Advance();
    return name;
  }

  DfmObject ParseObject(int depth) {
    int line = tok_.line;
    // Checked before going deeper, so nested input cannot exhaust the stack. The root is level 1.
    if (depth > kDfmMaxDepth)
      ParseFail(line, "objects nested deeper than " + std::to_string(kDfmMaxDepth) + " levels");
    Advance();  // 'object'
    DfmObject obj;
    obj.name = ExpectName("object name", false);
    Expect(':', "after the object name");
    obj.className = ExpectName("class name", false);
    for (;;) {
      // The keywords are tested before property names, so no property can be called "end" or
      // "object" in any case.
      if (tok_.kind == Tok::Ident && SameWord(tok_.text, "end")) {
        Advance();
        return obj;
      }
      if (tok_.kind == Tok::Ident && SameWord(tok_.text, "object")) {
        // Children and properties may be mixed in the text. They go into separate lists, each in
        // source order, and how they were interleaved is lost.
        obj.children.push_back(ParseObject(depth + 1));
        continue;
      }
      if (tok_.kind == Tok::Ident) {
        DfmProperty prop;
        prop.name = ExpectName("property name", true);
        Expect('=', "after property " + prop.name);
        prop.value = ParseValue();
        obj.properties.push_back(std::move(prop));
        continue;
      }
      // The innermost open object is named with the line it began on, since the end of the file
      // says little about where 'end' is missing.
      if (tok_.kind == Tok::Eof)
        ParseFail(tok_.line, "unexpected end of file: object " + obj.name + " (line " +
                                 std::to_string(line) + ") has no 'end'");
      ParseFail(tok_.line, "expected a property, 'object' or 'end', found " + Describe(tok_));
    }
  }

  // 'a' + 'b' joins across lines; the caller stands on the first string.
  std::string ParseStringExpr() {
    // Starts with the current string and appends one more for each '+', so 'a' + 'b' gives "ab". A
    // '+' with no string after it is an error.
    std::string s = tok_.text;
    Advance();
    while (IsSymbol('+')) {
      Advance();
      if (tok_.kind != Tok::String)
        ParseFail(tok_.line, "expected a string after '+', found " + Describe(tok_));
      s += tok_.text;
      Advance();
    }
    return s;
  }

  DfmValue ParseValue() {
    DfmValue v;
    switch (tok_.kind) {
      case Tok::Int:
        v.kind = DfmKind::Int;
        v.intValue = tok_.number;
        Advance();
        return v;
      case Tok::String:
        v.kind = DfmKind::String;
        v.text = ParseStringExpr();
        return v;
      case Tok::Binary:
        v.kind = DfmKind::Binary;
        v.text = tok_.text;
        Advance();
        return v;
      case Tok::Ident: {
        // Name and line are saved because one more token is needed to decide: a string after the
        // name makes it a picture, otherwise it is True, False or a plain identifier.
        int line = tok_.line;
        std::string name = tok_.text;
        Advance();
        if (tok_.kind == Tok::String) {  // Picture.Data = TJPEGImage 'orangutan.jpg'
          v.kind = DfmKind::Binary;
          v.text = BuildPictureRecord(name, tok_.text, includeDir_, line);
          Advance();
        } else if (SameWord(name, "True")) {
          v.kind = DfmKind::True;
        } else if (SameWord(name, "False")) {
          v.kind = DfmKind::False;
        } else {
          // The binary form stores identifiers behind one length byte.
          if (name.size() > 255) ParseFail(line, "identifier is longer than 255 characters");
          v.kind = DfmKind::Ident;
          v.text = name;
        }
        return v;
      }
      case Tok::Symbol:
        if (IsSymbol('[')) return ParseSet();
        if (IsSymbol('(')) return ParseStringList();
        break;
      case Tok::Eof:
        break;
    }
    ParseFail(tok_.line, "expected a value, found " + Describe(tok_));
  }

  DfmValue ParseSet() {
    DfmValue v;
    v.kind = DfmKind::Set;
    int line = tok_.line;
    Advance();  // '['
    // Only here may ']' come without an element: "[]" is an empty set, while "[a,]" fails because
    // a comma demands another element.
    if (IsSymbol(']')) {
      Advance();
      return v;
    }
    for (;;) {
      v.items.push_back(ExpectName("set element", false));
      if (IsSymbol(']')) {
        Advance();
        break;
      }
      Expect(',', "or ']' in set");
    }
    // The binary form counts set elements in one byte. The error gives the line of the opening
    // bracket.
    if (v.items.size() > 255) ParseFail(line, "set has more than 255 elements");
    return v;
  }

  // Items follow each other without commas, and '+' joins strings within one item: ('a' + 'b' 'c')
  // holds "ab" and "c". An empty list is allowed.
  DfmValue ParseStringList() {
    DfmValue v;
    v.kind = DfmKind::StringList;
    Advance();  // '('
    while (tok_.kind == Tok::String) v.items.push_back(ParseStringExpr());
    Expect(')', "or a string in string list");
    return v;
  }

  Lexer lex_;
  std::string includeDir_;
  Token tok_;
};

// ---------------------------------------------------------------------------------------------
// Binary form

const char kSignature[4] = {'V', 'D', 'F', '1'};

// An object is written as class name, object name, properties, a zero byte, children, a zero byte.
// Each property and child begins with a non-zero length byte, which is how Reader tells another
// entry from the end of the list. An object B of class A with nothing in it takes six bytes: 01
// 'A' 01 'B' 00 00.
class Writer {
 public:
  std::vector<uint8_t> out;

  void Object(const DfmObject& o, int depth) {
    if (depth > kDfmMaxDepth)
      Fail("objects nested deeper than " + std::to_string(kDfmMaxDepth) + " levels");
    // An empty class name would be written as a zero byte, which Reader takes for the end of the
    // list of children. The object name may be empty, as no list is ended by it.
    if (o.className.empty()) Fail("object " + o.name + " has no class name");
    Short(o.className, "class name");
    Short(o.name, "object name");
    for (const DfmProperty& p : o.properties) {
      // The same holds here: a zero length would end the property list early and shift all that
      // follows.
      if (p.name.empty()) Fail("object " + o.name + " has a property without a name");
      Short(p.name, "property name");
      Value(p.value, p.name);
    }
    out.push_back(0);
    for (const DfmObject& c : o.children) Object(c, depth + 1);
    out.push_back(0);
  }

 private:
  [[noreturn]] static void Fail(const std::string& what) {
    throw EFilerError("Cannot write description: " + what);
  }

  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  void Bytes(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
  void Short(const std::string& s, const char* what) {
    if (s.size() > 255) Fail(std::string(what) + " '" + s.substr(0, 32) + "...' is too long");
    out.push_back(uint8_t(s.size()));
    Bytes(s);
  }
  void Long(const std::string& s, const std::string& prop) {
    if (s.size() > std::numeric_limits<uint32_t>::max()) Fail("value of " + prop + " is too long");
    U32(uint32_t(s.size()));
    Bytes(s);
  }

  void Value(const DfmValue& v, const std::string& prop) {
    // The enum's own value is the tag in the stream, so renumbering DfmKind would make existing
    // streams unreadable.
    out.push_back(uint8_t(v.kind));
    switch (v.kind) {
      // Negative numbers go out in two's complement, -1 as FF FF FF FF, and Reader casts them
      // back.
      case DfmKind::Int: U32(uint32_t(v.intValue)); return;
      case DfmKind::String:
      case DfmKind::Binary: Long(v.text, prop); return;
      case DfmKind::Ident: Short(v.text, "identifier"); return;
      case DfmKind::False:
      // The tag alone holds the value, so no bytes follow.
      case DfmKind::True: return;
      case DfmKind::Set:
        if (v.items.size() > 255) Fail("set " + prop + " has more than 255 elements");
        out.push_back(uint8_t(v.items.size()));
        for (const AnsiString& item : v.items) Short(item, "set element");
        return;
      case DfmKind::StringList:
        if (v.items.size() > std::numeric_limits<uint32_t>::max())
          Fail("string list " + prop + " is too long");
        U32(uint32_t(v.items.size()));
        for (const AnsiString& item : v.items) Long(item, prop);
        return;
    }
    // Reached only when `kind` is none of the cases above.
    Fail("value kind " + std::to_string(int(v.kind)) + " of " + prop + " is unknown");
  }
};

// Every read names what it wanted and where, so a broken stream can be found in a hex dump.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  DfmObject Root() {
    // Tells a cut-off stream from a foreign one: "VDF" alone matches as far as it goes and is
    // reported as running past the end, while "XY" is a bad signature.
    bool prefixOk = true;
    for (size_t i = 0; i < 4 && i < size_; ++i)
      if (data_[i] != uint8_t(kSignature[i])) prefixOk = false;
    if (size_ < 4 && prefixOk) Short("signature", 0);
    if (!prefixOk) Invalid("bad signature", 0);
    pos_ = 4;
    size_t at = pos_;
    // The root's length byte is read out here because zero is an error for the root, whereas among
    // children it ends the list.
    uint8_t classLen = U8("class name length");
    if (classLen == 0) Invalid("empty class name", at);
    DfmObject root = Object(1, classLen);
    if (pos_ != size_) Invalid("trailing data after the root object", pos_);
    return root;
  }

 private:
  [[noreturn]] void Short(const std::string& what, size_t at) {
    throw EReadError("Stream read error: " + what + " at offset " + std::to_string(at) +
                     " runs past the end");
  }
  [[noreturn]] void Invalid(const std::string& what, size_t at) {
    throw EReadError("Invalid stream format: " + what + " at offset " + std::to_string(at));
  }

  // pos_ never passes size_, so this cannot wrap. Checks compare against it and do not add to
  // pos_, which a huge length could overflow.
  size_t Remaining() const { return size_ - pos_; }

  uint8_t U8(const char* what) {
    if (Remaining() < 1) Short(what, pos_);
    return data_[pos_++];
  }
  uint32_t U32(const char* what) {
    if (Remaining() < 4) Short(what, pos_);
    const uint8_t* b = data_ + pos_;
    pos_ += 4;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // `at` is where the item began (its length field), which is what a reader of the message
  // looks for.
  std::string Bytes(size_t n, const char* what, size_t at) {
    if (n > Remaining()) Short(std::string(what) + " of " + std::to_string(n) + " bytes", at);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string ShortString(const char* what, const char* lengthWhat) {
    // Noted before the length is read, so that an error points at the length field.
    size_t at = pos_;
    return Bytes(U8(lengthWhat), what, at);
  }
  std::string LongString(const char* what, const char* lengthWhat) {
    size_t at = pos_;
    return Bytes(U32(lengthWhat), what, at);
  }

  DfmObject Object(int depth, uint8_t classLen) {
    DfmObject obj;
    // The caller has already taken the length byte to see whether an object follows, so the item
    // began one byte back.
    obj.className = Bytes(classLen, "class name", pos_ - 1);
    obj.name = ShortString("object name", "object name length");
    for (;;) {
      size_t at = pos_;
      uint8_t nameLen = U8("property name length");
      if (nameLen == 0) break;
      DfmProperty prop;
      prop.name = Bytes(nameLen, "property name", at);
      prop.value = Value();
      obj.properties.push_back(std::move(prop));
    }
    for (;;) {
      size_t at = pos_;
      uint8_t childLen = U8("class name length");
      if (childLen == 0) break;
      // A child would be at depth + 1, so this allows just as many levels as Writer does. It comes
      // after the test for zero, so an object at the deepest level can still end its empty list.
      if (depth >= kDfmMaxDepth)
        Invalid("objects nested deeper than " + std::to_string(kDfmMaxDepth) + " levels", at);
      obj.children.push_back(Object(depth + 1, childLen));
    }
    return obj;
  }

  DfmValue Value() {
    DfmValue v;
    size_t at = pos_;
    uint8_t kind = U8("value kind");
    switch (kind) {
      case uint8_t(DfmKind::Int):
        v.intValue = int32_t(U32("integer"));
        break;
      case uint8_t(DfmKind::String):
        v.text = LongString("string", "string length");
        break;
      case uint8_t(DfmKind::Binary):
        v.text = LongString("binary value", "binary length");
        break;
      case uint8_t(DfmKind::Ident):
        v.text = ShortString("identifier", "identifier length");
        break;
      case uint8_t(DfmKind::False):
      case uint8_t(DfmKind::True):
        break;
      case uint8_t(DfmKind::Set): {
        uint8_t count = U8("set count");
        for (int i = 0; i < count; ++i)
          v.items.push_back(ShortString("set element", "set element length"));
        break;
      }
      case uint8_t(DfmKind::StringList): {
        // Noted for the error about a count that the rest of the stream cannot hold: with 40 bytes
        // left, at most 10 items are possible.
        size_t countAt = pos_;
        uint32_t count = U32("string list count");
        // Each item needs at least its length field; checking that first keeps a forged count
        // from reserving gigabytes.
        if (count > Remaining() / 4)
          Short("string list of " + std::to_string(count) + " items", countAt);
        v.items.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
          v.items.push_back(LongString("string", "string length"));
        break;
      }
      default:
        Invalid("value kind " + std::to_string(kind), at);
    }
    // Set last, when the switch has let only known tags through, so the cast always gives a real
    // DfmKind.
    v.kind = DfmKind(kind);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

// `includeDir` matters only for values that name a picture file; those files are read during the
// parse.
DfmObject ParseDfmText(const std::string& text, const std::string& includeDir) {
  Parser parser(text, includeDir);
  return parser.ParseRoot();
}

std::vector<uint8_t> WriteDfmBinary(const DfmObject& root) {
  Writer w;
  // The signature goes in first, and Object then appends behind it.
  w.out.assign(kSignature, kSignature + 4);
  w.Object(root, 1);
  // The move is needed: `w.out` is a member, so a plain return would copy the whole stream.
  return std::move(w.out);
}

// All texts are copied into the result, so `data` may be released once this returns.
DfmObject ReadDfmBinary(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  return reader.Root();
}
