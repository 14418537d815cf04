#pragma once
// Stored window descriptions: the text form (windows/*.dfm, object/end syntax) and the binary form
// embedded in the program. Both parse into the same tree; components are built from the tree by
// the reader (reader.h).
#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/ansistring.h"

// Value kinds of the binary form. Only Binary's number (10) is fixed from outside: the picture
// record is stored as one.
enum class DfmKind : uint8_t {
  Int = 1,         // int32, little-endian
  String = 2,      // uint32 length, Windows-1252 bytes
  Ident = 3,       // uint8 length, ASCII (clBtnFace, alClient, bsDialog ...)
  False = 4,
  True = 5,
  Set = 6,         // uint8 count, then that many Ident-encoded names
  StringList = 7,  // uint32 count, then that many String-encoded items
  Binary = 10,     // uint32 byte count, bytes
};

struct DfmValue {
  DfmKind kind = DfmKind::Int;
  int32_t intValue = 0;
  AnsiString text;                 // String, Ident, Binary (raw bytes)
  std::vector<AnsiString> items;   // Set, StringList
  bool operator==(const DfmValue&) const = default;
};

struct DfmProperty {
  std::string name;  // "Left", "Font.Height", "Picture.Data", "OnClick"
  DfmValue value;
  bool operator==(const DfmProperty&) const = default;
};

struct DfmObject {
  std::string className;  // "TForm1", "TLabel"
  std::string name;       // "Form1", "Label1"
  std::vector<DfmProperty> properties;
  std::vector<DfmObject> children;
  bool operator==(const DfmObject&) const = default;
};

// Limits that keep a hostile stream from exhausting the stack or memory.
inline constexpr int kDfmMaxDepth = 32;

// Text form -> tree. `includeDir` is where files named by a picture value are looked up.
// Throws EParserError "<line>: <message>".
DfmObject ParseDfmText(const std::string& text, const std::string& includeDir = ".");
// Tree -> binary form, which starts with the signature "VDF1".
std::vector<uint8_t> WriteDfmBinary(const DfmObject& root);
// Binary form -> tree. Never reads past `size`; a truncated or malformed stream raises EReadError
// with a message that says what was wrong and at which offset.
DfmObject ReadDfmBinary(const uint8_t* data, size_t size);
