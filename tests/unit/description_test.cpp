// Stored window descriptions: text form, binary form, and the formc compiler that joins them.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/description.h"

namespace fs = std::filesystem;

namespace {

// The other payload fields keep their defaults, so a tree built from these helpers can be compared
// as a whole with a parsed one.
DfmValue Int(int32_t n) {
  DfmValue v;
  v.kind = DfmKind::Int;
  v.intValue = n;
  return v;
}
// Serves the kinds whose payload is one run of bytes. String, Ident and Binary all keep it in
// `text`, so only `kind` tells them apart.
DfmValue Text(DfmKind kind, std::string s) {
  DfmValue v;
  v.kind = kind;
  v.text = std::move(s);
  return v;
}
// Set and StringList share `items`. An empty vector is a real value, as in `Anchors = []` and
// `Items.Strings = ()`.
DfmValue Items(DfmKind kind, std::vector<AnsiString> items) {
  DfmValue v;
  v.kind = kind;
  v.items = std::move(items);
  return v;
}
// A boolean has no payload: its value is the kind itself, which is why the binary form spends a
// single byte on it.
DfmValue Flag(bool b) {
  DfmValue v;
  v.kind = b ? DfmKind::True : DfmKind::False;
  return v;
}

// Copies char by char and keeps the bit pattern, so "\xFF" becomes 0xFF even where char is signed.
// Embedded zeros survive only if the string was built with an explicit length.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

DfmObject ReadBytes(const std::vector<uint8_t>& b) { return ReadDfmBinary(b.data(), b.size()); }

// Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. Empty `data` still creates the file, which the empty picture
// case relies on.
void WriteWhole(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Each test gets its own directory for picture files and formc's outputs.
class DescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The six X's are the placeholder that the system call overwrites inside this string, so
    // `tmpl` holds the real directory name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "vindara-desc-XXXXXX").string();
#ifdef _WIN32
    // Windows has no mkdtemp: _mktemp_s names a directory that is not there yet.
    ASSERT_EQ(_mktemp_s(tmpl.data(), tmpl.size() + 1), 0);
    // Must return true: false would mean the directory already existed and could hold another
    // run's files.
    ASSERT_TRUE(fs::create_directory(tmpl));
#else
    // Picks the name and creates the directory in one step, so two test processes running at once
    // cannot end up sharing one.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
#endif
    dir_ = tmpl;
    // 300 bytes, so the record's length field needs both low bytes; 0x00, 0x27 (a quote) and
    // 0x0A inside check that the file is copied byte for byte.
    for (int i = 0; i < 300; ++i) picture_ += char(i * 7 + 3);
    // The contents are not a real image. The description parser only has to copy them, and the
    // tests compare bytes.
    WriteWhole(dir_ / "tiny.jpg", picture_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds the expected record independently of the parser: one length byte, the class name, a
  // four-byte little-endian data length, then the data. With TJPEGImage and 300 bytes that is 10,
  // the name, 2C 01 00 00 and the bytes. The single length byte means `className` must stay under
  // 256 characters.
  std::string PictureRecord(const std::string& className, const std::string& data) {
    std::string r(1, char(className.size()));
    r += className;
    // The shift binds tighter than the mask, so this takes byte i of the size, lowest first: for
    // 300 (0x012C) it gives 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i) r += char(data.size() >> (8 * i) & 0xFF);
    return r + data;
  }

  fs::path dir_;
  std::string picture_;
};

// Each property exercises one rule of the text form. Hint joins character codes, a doubled quote
// and a continued line: #65#66 gives AB, 'C''D' gives C'D, '''' gives one quote, then e, CR and
// LF, so the value is ABC'D'e plus a line end. In Lines.Strings a new literal starts a new item
// unless a plus joins it, so 'Lyde' + 'mark.' is one item. The two slashes inside Panel1's caption
// must not start a comment.
const char kSample[] = R"(object Form2: TForm2
  Left = 170
  Top = -2147483648
  Width = 2147483647
  Caption = 'Inv'#228'ntar data...'
  Hint = #65#66'C''D' + ''''
    + 'e'#13#10
  Font.Style = [fsBold, fsItalic]
  Anchors = []
  Visible = False
  AutoSize = true
  // a comment line
  OnShow = FormShow  // trailing comment
  Lines.Strings = (
    'Vindara 1.0 bygger p'#229' en revolutionerande teknik som '
    ''
    'Lyde' +
      'mark.')
  Items.Strings = ()
  Blob = {0A0b 0C
          ff}
  Empty = {}
  object Panel1: TPanel
    Caption = 'x // not a comment'
    object Image1: TImage
      Picture.Data = TJPEGImage 'tiny.jpg'
    end
  end
  object Label1: TLabel
  end
end
)";

// The tree kSample must parse to, written by hand. Property and child order count, because the
// comparison goes through vectors.
DfmObject SampleTree(const std::string& pictureRecord) {
  DfmObject image{"TImage", "Image1", {{"Picture.Data", Text(DfmKind::Binary, pictureRecord)}}, {}};
  DfmObject panel{"TPanel", "Panel1", {{"Caption", Text(DfmKind::String, "x // not a comment")}},
                  {image}};
  DfmObject label{"TLabel", "Label1", {}, {}};
  // Top is spelt -2147483647 - 1 because 2147483648 does not fit a 32-bit int literal before the
  // minus is applied. Characters above 127 appear as single bytes: #228 becomes E4.
  return DfmObject{
      "TForm2",
      "Form2",
      {
          {"Left", Int(170)},
          {"Top", Int(-2147483647 - 1)},
          {"Width", Int(2147483647)},
          {"Caption", Text(DfmKind::String, "Inv\xE4ntar data...")},
          {"Hint", Text(DfmKind::String, "ABC'D'e\r\n")},
          {"Font.Style", Items(DfmKind::Set, {"fsBold", "fsItalic"})},
          {"Anchors", Items(DfmKind::Set, {})},
          {"Visible", Flag(false)},
          {"AutoSize", Flag(true)},
          {"OnShow", Text(DfmKind::Ident, "FormShow")},
          {"Lines.Strings",
           Items(DfmKind::StringList,
                 {"Vindara 1.0 bygger p\xE5 en revolutionerande teknik som ", "", "Lydemark."})},
          {"Items.Strings", Items(DfmKind::StringList, {})},
          {"Blob", Text(DfmKind::Binary, "\x0A\x0B\x0C\xFF")},
          {"Empty", Text(DfmKind::Binary, "")},
      },
      {panel, label}};
}

TEST_F(DescriptionTest, TextParsesEveryValueKindAndNesting) {
  DfmObject parsed = ParseDfmText(kSample, dir_.string());
  EXPECT_EQ(parsed, SampleTree(PictureRecord("TJPEGImage", picture_)));

  // Windows line ends must not change the tree.
  std::string crlf;
  // Puts a CR before each LF, also inside the multi-line list and hex block, where the extra
  // character has to count as plain white space.
  for (char c : std::string(kSample)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ParseDfmText(crlf, dir_.string()), parsed);
}

TEST_F(DescriptionTest, PictureRecordHasClassNameLengthAndFileBytes) {
  DfmObject parsed = ParseDfmText(kSample, dir_.string());
  // The path is Form2, Panel1, Image1, then its only property. This is a reference into `parsed`,
  // which has to outlive it.
  const std::string& record = parsed.children[0].children[0].properties[0].value.text;
  // 315 bytes in all, so the name starts at 1, the length at 11 and the file data at 15, the
  // offsets used below.
  ASSERT_EQ(record.size(), 1u + 10 + 4 + 300);
  EXPECT_EQ(record[0], 10);
  EXPECT_EQ(record.substr(1, 10), "TJPEGImage");
  EXPECT_EQ(record.substr(11, 4), std::string("\x2C\x01\x00\x00", 4));  // 300, little-endian
  EXPECT_EQ(record.substr(15), picture_);

  // An empty file and a class name of the full 63 characters are still valid records.
  WriteWhole(dir_ / "empty.jpg", "");
  // 63 is the longest picture class name accepted; PictureFilesMustStayInTheIncludeDirectory
  // checks that 64 is refused.
  std::string longName(63, 'T');
  DfmObject o = ParseDfmText("object A: TA\n P = " + longName + " 'empty.jpg'\nend", dir_.string());
  EXPECT_EQ(o.properties[0].value, Text(DfmKind::Binary, PictureRecord(longName, "")));
}

TEST_F(DescriptionTest, TextToBinaryToTreeRoundTrip) {
  DfmObject parsed = ParseDfmText(kSample, dir_.string());
  // The picture bytes were embedded while parsing, so writing and reading the binary form need no
  // directory.
  std::vector<uint8_t> bin = WriteDfmBinary(parsed);
  EXPECT_EQ(std::string(bin.begin(), bin.begin() + 4), "VDF1");
  EXPECT_EQ(ReadBytes(bin), parsed);
}

// The byte layout is shared with the reader of the embedded descriptions; pin it down once.
const char kGoldenText[] = R"(object F: TF
  I = -2
  S = 'a'#228
  D = alClient
  N = False
  Y = True
  E = [x, yz]
  L = ('' 'b')
  B = {01FF}
  object C: TC
  end
end)";

// Names, identifiers, set counts and set elements use one length byte, while strings, binary data
// and string lists use four, lowest byte first. -2 is therefore FE FF FF FF. A zero where a
// property name length would stand ends the properties, and a zero where a class name length would
// stand ends the children, so neither list stores a count.
const std::vector<uint8_t> kGolden = {
    'V', 'D', 'F', '1', 2, 'T', 'F', 1, 'F',                       // class, name
    1, 'I', 1, 0xFE, 0xFF, 0xFF, 0xFF,                             // Int -2
    1, 'S', 2, 2, 0, 0, 0, 'a', 0xE4,                              // String
    1, 'D', 3, 8, 'a', 'l', 'C', 'l', 'i', 'e', 'n', 't',          // Ident
    1, 'N', 4,                                                     // False
    1, 'Y', 5,                                                     // True
    1, 'E', 6, 2, 1, 'x', 2, 'y', 'z',                             // Set
    1, 'L', 7, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'b',            // StringList
    1, 'B', 10, 2, 0, 0, 0, 0x01, 0xFF,                            // Binary
    0,                                                             // end of properties
    2, 'T', 'C', 1, 'C', 0, 0,                                     // child
    0};                                                            // end of children

TEST(DescriptionBinary, LayoutOfEveryValueKind) {
  DfmObject tree = ParseDfmText(kGoldenText);
  // Writer and reader are each checked against the fixed bytes. A round trip alone would miss a
  // layout change made in both.
  EXPECT_EQ(WriteDfmBinary(tree), kGolden);
  EXPECT_EQ(ReadBytes(kGolden), tree);
}

TEST(DescriptionBinary, EveryTruncationIsAReadError) {
  // Stops one short of the full size, which is the valid stream. The last byte closes the root's
  // child list, so even losing that one has to fail.
  for (size_t len = 0; len < kGolden.size(); ++len) {
    // A heap copy of exactly `len` bytes lets the address sanitizer catch any read past it.
    std::vector<uint8_t> cut(kGolden.begin(), kGolden.begin() + len);
    try {
      ReadBytes(cut);
      ADD_FAILURE() << "no error for " << len << " bytes";
    } catch (const EReadError& e) {
      // Only the presence of an offset is checked here; MalformedStreamsNameTheFaultAndOffset
      // compares whole messages.
      EXPECT_NE(e.Message.find("offset"), std::string::npos) << e.Message;
    }
  }
}

TEST(DescriptionBinary, DamagedBytesNeverCrash) {
  for (size_t i = 0; i < kGolden.size(); ++i) {
    // The values hit lengths, counts and kinds alike: zero, one, large ones and the original with
    // its top bit flipped. A length of 2, for example, becomes 130 and runs past the end.
    for (uint8_t b : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x7F), uint8_t(0xFF),
                      uint8_t(kGolden[i] ^ 0x80)}) {
      std::vector<uint8_t> bad = kGolden;
      bad[i] = b;
      try {
        // Returning normally is fine too, since some changes leave a valid stream, such as another
        // letter in a name or 0x01 over a byte that was already 0x01. What may not happen is a
        // different exception, for instance a failed allocation from a huge length.
        ReadBytes(bad);
      } catch (const EReadError&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "byte " << i << " = " << int(b) << ": " << e.what();
      }
    }
  }
}

// Each level adds four bytes: class name T, an empty object name and the end of its properties.
// The next object then begins as its child. The closing zeros, one per level, end the child lists
// from the inside out.
std::vector<uint8_t> Nested(int levels) {
  std::vector<uint8_t> b = Bytes("VDF1");
  for (int i = 0; i < levels; ++i) b.insert(b.end(), {1, 'T', 0, 0});
  b.insert(b.end(), size_t(levels), 0);
  return b;
}

TEST(DescriptionBinary, MalformedStreamsNameTheFaultAndOffset) {
  // The explicit length 9 is needed because the literal contains a zero byte, at which a plain C
  // string would stop.
  const std::string head("VDF1\x01T\x00\x01P", 9);  // object T, property P, kind at offset 9
  // Offsets point at the item that failed, not at the start of its property. In the set case the
  // kind is at 9, the count 3 at 10, the element "a" at 11 and 12, so the missing second length is
  // at 13. For excess depth, 4 signature bytes and 32 objects of 4 bytes put the 33rd object at
  // 132. The string list count is 0x40000000, which times four wraps to zero in 32 bits, so a size
  // check done in that width would let it through.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "Stream read error: signature at offset 0 runs past the end"},
      {"bad signature", Bytes(std::string("VDF2\x01T\x00\x00\x00", 9)),
       "Invalid stream format: bad signature at offset 0"},
      {"empty class name", Bytes(std::string("VDF1\x00\x00\x00\x00", 8)),
       "Invalid stream format: empty class name at offset 4"},
      {"unknown kind", Bytes(head + "\x09"), "Invalid stream format: value kind 9 at offset 9"},
      {"kind zero", Bytes(head + std::string(1, '\0')),
       "Invalid stream format: value kind 0 at offset 9"},
      {"string past the end", Bytes(head + std::string("\x02\xA0\x0F\x00\x00xyz\x00\x00", 10)),
       "Stream read error: string of 4000 bytes at offset 10 runs past the end"},
      {"huge binary", Bytes(head + "\x0A\xFF\xFF\xFF\xFF"),
       "Stream read error: binary value of 4294967295 bytes at offset 10 runs past the end"},
      {"huge string list", Bytes(head + std::string("\x07\x00\x00\x00\x40\x00\x00\x00\x00", 9)),
       "Stream read error: string list of 1073741824 items at offset 10 runs past the end"},
      {"set past the end", Bytes(head + "\x06\x03\x01" "a"),
       "Stream read error: set element length at offset 13 runs past the end"},
      {"property name past the end", Bytes(std::string("VDF1\x01T\x00\x05Le", 10)),
       "Stream read error: property name of 5 bytes at offset 7 runs past the end"},
      {"trailing garbage", Bytes(std::string("VDF1\x01T\x00\x00\x00x", 10)),
       "Invalid stream format: trailing data after the root object at offset 9"},
      {"too deep", Nested(kDfmMaxDepth + 1),
       "Invalid stream format: objects nested deeper than 32 levels at offset 132"},
  };
  for (const Case& c : cases) {
    try {
      ReadBytes(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
  }
  // The deepest permitted nesting still reads, which fixes the limit from both sides.
  EXPECT_EQ(ReadBytes(Nested(kDfmMaxDepth)).className, "T");
}

TEST(DescriptionBinary, WriterRefusesTreesItCannotEncode) {
  DfmObject noClass{"", "A", {}, {}};
  EXPECT_THROW(WriteDfmBinary(noClass), EFilerError);
  // 256 characters is one more than a single length byte can express, so writing it would silently
  // store 0.
  DfmObject longIdent{"TA", "A", {{"P", Text(DfmKind::Ident, std::string(256, 'x'))}}, {}};
  EXPECT_THROW(WriteDfmBinary(longIdent), EFilerError);
  // The elements are short, so here it is the count of 256 that does not fit its one byte.
  DfmObject bigSet{"TA", "A", {{"P", Items(DfmKind::Set, std::vector<AnsiString>(256, "x"))}}, {}};
  EXPECT_THROW(WriteDfmBinary(bigSet), EFilerError);
  DfmObject chain{"TA", "A", {}, {}};
  // Each pass wraps the tree so far in a new parent. Starting from one object, 32 passes give 33
  // levels, one too many.
  for (int i = 0; i < kDfmMaxDepth; ++i) chain = DfmObject{"TA", "A", {}, {chain}};
  EXPECT_THROW(WriteDfmBinary(chain), EFilerError);
}

// Object n opens on line n, so the expected error line for excess depth is simply the level that
// exceeds it.
std::string NestedText(int levels) {
  std::string t;
  for (int i = 0; i < levels; ++i) t += "object A: TA\n";
  for (int i = 0; i < levels; ++i) t += "end\n";
  return t;
}

TEST(DescriptionText, ErrorsNameTheLine) {
  struct Case {
    std::string text;
    int line;
    const char* fragment;
  } cases[] = {
      {"", 1, "expected 'object'"},
      {"Left = 1", 1, "expected 'object'"},
      {"object A: TA\n  Left 5\nend", 2, "expected '=' after property Left"},
      {"object A TA\nend", 1, "expected ':'"},
      {"object A: TA\n\n  Caption = 'abc\nend", 3, "unterminated string"},
      {"object A: TA\n  Caption = 'a'#256\nend", 2, "#256 is out of the range"},
      {"object A: TA\n  Caption = #x\nend", 2, "character code after '#'"},
      {"object A: TA\n  Caption = 'a' +\n  Left = 1\nend", 3, "expected a string after '+'"},
      {"object A: TA\n  Left = 2147483648\nend", 2, "out of the 32-bit range"},
      {"object A: TA\n  Left = -2147483649\nend", 2, "out of the 32-bit range"},
      {"object A: TA\n  Left = 12px\nend", 2, "malformed number"},
      {"object A: TA\n  Left = 1.5\nend", 2, "malformed number"},
      {"object A: TA\n  S = [a b]\nend", 2, "expected ','"},
      {"object A: TA\n  S = [a,\n   1]\nend", 3, "expected set element"},
      {"object A: TA\n  L = (\n 'a'\n 5)\nend", 4, "or a string in string list"},
      {"object A: TA\n  B = {0A\n 0}\nend", 3, "odd number of hex digits"},
      {"object A: TA\n  B = {0A\n 0G}\nend", 3, "invalid character 'G'"},
      {"object A: TA\n  B = {0A\n  0B\n", 2, "no closing '}'"},
      {"object A: TA\n  P = @\nend", 2, "unexpected character '@'"},
      {"object A: TA\n  P =\n  )\nend", 3, "expected a value, found ')'"},
      {"object A: TA\n  object B: TB\n  end\n", 4, "object A (line 1) has no 'end'"},
      {"object A: TA\nend\nobject B: TB\nend", 3, "after the end of the root object"},
      {"object A.B: TA\nend", 1, "must not contain a dot"},
      {"object A: TA\n  P = " + std::string(256, 'x') + "\nend", 2, "longer than 255"},
      {NestedText(kDfmMaxDepth + 1), kDfmMaxDepth + 1, "nested deeper than 32"},
  };
  for (const Case& c : cases) {
    try {
      ParseDfmText(c.text);
      ADD_FAILURE() << "no error for:\n" << c.text;
    } catch (const EParserError& e) {
      std::string prefix = std::to_string(c.line) + ": ";
      EXPECT_EQ(e.Message.substr(0, prefix.size()), prefix) << e.Message;
      EXPECT_NE(e.Message.find(c.fragment), std::string::npos) << e.Message;
    }
  }
  EXPECT_NO_THROW(ParseDfmText(NestedText(kDfmMaxDepth)));
}

TEST_F(DescriptionTest, PictureFilesMustStayInTheIncludeDirectory) {
  fs::create_directory(dir_ / "sub");
  // The file really exists, as does the one outside, so 'sub/pic.jpg' and '../outside-vindara.jpg'
  // have to be refused for their path and not for a missing file.
  WriteWhole(dir_ / "sub" / "pic.jpg", "x");
  fs::create_directory(dir_ / "folder.jpg");
  WriteWhole(dir_.parent_path() / "outside-vindara.jpg", "x");
  std::string outside = "../" + dir_.parent_path().filename().string() + "/outside-vindara.jpg";
  // The absolute path names the permitted file itself and is still refused: only a bare file name
  // is accepted. With #0 in the name, a C file call would stop at tiny.jpg and open it, so the
  // zero has to be caught earlier. 'folder.jpg' exists but is a directory, and the last two cases
  // fault the class name instead of the file.
  const std::string cases[] = {
      "TJPEGImage '../outside-vindara.jpg'",
      "TJPEGImage '" + outside + "'",
      "TJPEGImage 'sub/pic.jpg'",
      "TJPEGImage 'sub\\pic.jpg'",
      "TJPEGImage 'c:tiny.jpg'",
      "TJPEGImage '" + (dir_ / "tiny.jpg").string() + "'",
      "TJPEGImage '..'",
      "TJPEGImage ''",
      "TJPEGImage 'tiny.jpg'#0'x'",
      "TJPEGImage 'missing.jpg'",
      "TJPEGImage 'folder.jpg'",
      std::string(64, 'T') + " 'tiny.jpg'",
      "TJPEG.Image 'tiny.jpg'",
  };
  for (const std::string& value : cases) {
    try {
      // The value sits on the second line, hence the "2: " expected from each refusal.
      ParseDfmText("object A: TA\n  Picture.Data = " + value + "\nend", dir_.string());
      ADD_FAILURE() << "accepted " << value;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message.substr(0, 3), "2: ") << e.Message;
    }
  }
  // This file lies beside the test directory, so TearDown would not remove it.
  fs::remove(dir_.parent_path() / "outside-vindara.jpg");
}

// --- formc, run as the build runs it ---
// A build step, so a program of the build machine: a cross build for Windows makes no formc that
// Windows would run.
#ifndef _WIN32

class FormcTest : public DescriptionTest {
 protected:
  void SetUp() override {
    // Has to come first: it creates `dir_` and the picture that the tests below use.
    DescriptionTest::SetUp();
    formc_ = fs::path(VINDARA_BINARY_DIR) / "tools" / "formc" / "formc";
    // Skipping here keeps the test body from running, while TearDown still removes the directory.
    if (!fs::exists(formc_)) GTEST_SKIP() << "formc not built at " << formc_;
  }

  // Runs formc with `args`; returns its exit code and keeps stdout and stderr.
  int Run(const std::string& args) {
    // Starting in the root directory makes any dependence on the working directory show up, so the
    // paths in `args` have to be absolute. `args` is left unquoted for the shell to split into
    // separate arguments.
    std::string cmd = "cd / && '" + formc_.string() + "' " + args + " >'" +
                      (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    // On these systems the result is a wait status, not the exit code; the macros below unpack it,
    // and -1 stands for a run that did not exit normally.
    int status = std::system(cmd.c_str());
    out_ = ReadWhole(dir_ / "stdout");
    err_ = ReadWhole(dir_ / "stderr");
    // Both captures are deleted so that a later listing of the directory shows only the test's own
    // files and what formc left behind.
    fs::remove(dir_ / "stdout");
    fs::remove(dir_ / "stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string P(const char* name) { return (dir_ / name).string(); }

  fs::path formc_;
  std::string out_, err_;
};

TEST_F(FormcTest, WritesBinaryAndCppArrays) {
  WriteWhole(dir_ / "form.dfm", kSample);
  // Parsed and encoded inside the test, so the program is held to the same bytes as the library.
  std::vector<uint8_t> expected = WriteDfmBinary(ParseDfmText(kSample, dir_.string()));

  // Without --include the picture is found next to the description, whatever the working dir.
  ASSERT_EQ(Run(P("form.dfm") + " " + P("form.bin")), 0) << err_;
  EXPECT_EQ(Bytes(ReadWhole(dir_ / "form.bin")), expected);

  ASSERT_EQ(Run("--include " + dir_.string() + " --cpp kFormData " + P("form.dfm") + " " +
                P("form.cpp")),
            0)
      << err_;
  std::string cpp = ReadWhole(dir_ / "form.cpp");
  // A const object at namespace scope is private to its source file in C++ unless declared extern,
  // so the generated definitions need the word for other files to link to them.
  EXPECT_NE(cpp.find("extern const unsigned char kFormData[] = {"), std::string::npos);
  EXPECT_NE(cpp.find("extern const unsigned long kFormData_size = " +
                     std::to_string(expected.size()) + ";"),
            std::string::npos);
  std::vector<uint8_t> array;
  // Collects each two-digit hex literal in the whole generated file, in order. The size is written
  // in decimal and so does not add a stray byte.
  std::regex hex("0x([0-9a-fA-F]{2})");
  for (auto it = std::sregex_iterator(cpp.begin(), cpp.end(), hex); it != std::sregex_iterator();
       ++it)
    array.push_back(uint8_t(std::stoi((*it)[1].str(), nullptr, 16)));
  EXPECT_EQ(array, expected);
}

TEST_F(FormcTest, DumpReadsBackAsTheSameTree) {
  WriteWhole(dir_ / "form.dfm", kSample);
  ASSERT_EQ(Run(P("form.dfm") + " " + P("form.bin")), 0) << err_;
  ASSERT_EQ(Run("--dump " + P("form.bin")), 0) << err_;
  // The dump is parsed without an include directory, so the picture has to come back from the
  // dumped text itself and not from tiny.jpg.
  EXPECT_EQ(ParseDfmText(out_), ParseDfmText(kSample, dir_.string())) << out_;

  // The last of the ten bytes is a value kind the reader does not know, so this checks the exit
  // code and the full message for a damaged binary.
  WriteWhole(dir_ / "bad.bin", std::string("VDF1\x01T\x00\x01P\x09", 10));
  EXPECT_EQ(Run("--dump " + P("bad.bin")), 1);
  EXPECT_EQ(err_, "formc: " + P("bad.bin") +
                      ": Invalid stream format: value kind 9 at offset 9\n");
}

TEST_F(FormcTest, FailedRunReportsFileAndLineAndLeavesNoOutput) {
  WriteWhole(dir_ / "bad.dfm", "object A: TA\n  Left = 1\n  Top 2\nend\n");
  // An output file from an earlier run, to check that a failed run neither empties nor replaces
  // it.
  WriteWhole(dir_ / "old.bin", "old");
  EXPECT_EQ(Run(P("bad.dfm") + " " + P("new.bin")), 1);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message and leaves its ending free.
  EXPECT_EQ(err_.rfind("formc: " + P("bad.dfm") + ":3: expected '='", 0), 0u) << err_;
  EXPECT_EQ(Run("--cpp kX " + P("bad.dfm") + " " + P("old.bin")), 1);
  EXPECT_EQ(ReadWhole(dir_ / "old.bin"), "old");

  WriteWhole(dir_ / "pic.dfm", "object A: TA\n  Picture.Data = TJPEGImage 'nope.jpg'\nend\n");
  // This description is well formed; the failure comes from loading the picture, and still has to
  // be reported with the line of the property.
  EXPECT_EQ(Run(P("pic.dfm") + " " + P("new.bin")), 1);
  EXPECT_EQ(err_.rfind("formc: " + P("pic.dfm") + ":2: picture file 'nope.jpg'", 0), 0u) << err_;

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  // tiny.jpg comes from SetUp and the rest from this test. The exact list shows that new.bin was
  // not created and that no temporary file stayed behind.
  EXPECT_EQ(left, (std::vector<std::string>{"bad.dfm", "old.bin", "pic.dfm", "tiny.jpg"}));
}

#endif  // _WIN32

}  // namespace
