// Building forms from stored descriptions: fields and handlers bound by name, and every way a
// description can be broken ending in a readable EReadError (or EClassNotFound), never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/description.h"
#include "gui/classes/reader.h"
#include "gui/controls/button.h"
#include "gui/controls/image.h"
#include "gui/controls/label.h"
#include "gui/controls/registry.h"
#include "gui/forms/application.h"
#include "gui/forms/formclass.h"
#include "gui/platform/headless/headless.h"
#include "picture/jpegimage.h"
#include "windows/unit1.h"

namespace {

// Stands in for a program's form. The reader hands it names as strings, and the two overrides turn
// them into this class's own members by way of kReaderFormInfo, so the tests can see what was
// bound.
class TReaderForm : public TForm {
 public:
  explicit TReaderForm(TComponent* owner) : TForm(owner) {}
  const char* ClassName() const override { return "TReaderForm"; }

  // Null until a description has been read; the reader fills them by name through BindField. The
  // components belong to the form, so nothing here deletes them.
  TLabel* Label1 = nullptr;
  TButton* Button1 = nullptr;
  // Goes up only when Button1Click runs, which shows that OnClick = Button1Click in the
  // description ended at this very form.
  int clicks = 0;
  void Button1Click(TObject*) { ++clicks; }

  bool BindField(const std::string& name, TComponent* c) override;
  TNotifyEvent FindMethod(const std::string& name) override;
};

// The names a description can bind. Image1 is left out on purpose of the lookup: it still reads
// well, but is reached only with FindComponent.
const FormClassInfo<TReaderForm> kReaderFormInfo{
    {VINDARA_FIELD(TReaderForm, Label1), VINDARA_FIELD(TReaderForm, Button1)},
    {VINDARA_METHOD(TReaderForm, Button1Click)}};

// Defined down here because the table needs the complete class and these bodies need the table.
bool TReaderForm::BindField(const std::string& name, TComponent* c) { return kReaderFormInfo.BindField(*this, name, c); }
TNotifyEvent TReaderForm::FindMethod(const std::string& name) { return kReaderFormInfo.FindMethod(*this, name); }

// The sound description that the tests read whole, cut or damaged. #228 is byte 0xE4, so Label1's
// caption arrives as "H\xE4r". Image1 has no Picture.Data; the picture cases add their own.
const char* const kDescription = R"(object ReaderForm: TReaderForm
  Left = 10
  Top = 20
  ClientWidth = 200
  ClientHeight = 100
  Caption = 'Prov'
  Color = clBtnFace
  Font.Name = 'Verdana'
  Font.Style = [fsBold]
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = 'H'#228'r'
  end
  object Button1: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Caption = 'OK'
    OnClick = Button1Click
  end
  object Image1: TImage
    Left = 100
    Top = 8
    Width = 50
    Height = 50
  end
end
)";

DfmValue IntValue(int32_t n) { return {.kind = DfmKind::Int, .intValue = n, .text = {}, .items = {}}; }
// Strings, identifiers and binary data all travel in the text member; the kind alone tells them
// apart. That lets a case give the right content with the wrong kind.
DfmValue TextValue(DfmKind kind, std::string s) {
  return {.kind = kind, .intValue = 0, .text = std::move(s), .items = {}};
}

// Looks at direct children only. The reference points into root.children, so it must not be kept
// once children are added. A missing name throws, so a misspelt case cannot pass as an unbroken
// tree.
DfmObject& Child(DfmObject& root, const std::string& name) {
  for (DfmObject& c : root.children)
    if (c.name == name) return c;
  throw std::runtime_error("no child " + name);
}

// The picture record: class-name length and name, JPEG length, JPEG bytes.
std::string PictureRecord(const std::string& className, uint32_t length, const std::string& bytes) {
  // The name's length has a single byte, so a name can have 255 characters at most.
  std::string r(1, char(className.size()));
  r += className;
  // Lowest byte first: 1000 is 0x3E8 and gives E8 03 00 00. The length is the caller's and is not
  // compared with bytes.size(), so a record can claim more than it holds.
  for (int i = 0; i < 4; ++i) r += char(length >> (8 * i) & 0xFF);
  return r + bytes;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStandardClasses();
    RegisterJPEGImage(24);
  }
  void TearDown() override { UnregisterJPEGImage(); }

  // Reads `bytes` into a fresh form; "" when it read, else the error's class and message. The form
  // is destroyed either way, as CreateForm does with one that failed.
  template <class F = TReaderForm>
  std::string ReadError(const std::vector<uint8_t>& bytes) {
    // Owned by app_ but deleted below, so the many thousands of reads in the loops do not pile up
    // forms.
    auto* form = new F(&app_);
    std::string result;
    try {
      ReadComponent(*form, bytes.data(), bytes.size());
    } catch (const EReadError& e) {
      result = "EReadError: " + e.Message;
    } catch (const EClassNotFound& e) {
      result = "EClassNotFound: " + e.Message;
    } catch (const Exception& e) {
      // Reached only by errors that are neither of the two above; its prefix then fails the tests
      // that expect those. Anything that is not an Exception leaves this function, which the
      // damaged-bytes test relies on.
      result = std::string("Exception: ") + e.Message;
    }
    delete form;
    return result;
  }

  // Declared before app_, which is built on it, and so destroyed after it.
  gui::HeadlessBackend backend_;
  TApplication app_{backend_};
};

TEST_F(ReaderTest, BuildsComponentsAndBindsFieldsAndHandlersByName) {
  std::vector<uint8_t> bytes = WriteDfmBinary(ParseDfmText(kDescription));
  TReaderForm form(&app_);
  ReadComponent(form, bytes.data(), bytes.size());
  EXPECT_EQ(form.Name, "ReaderForm");
  EXPECT_EQ(form.Caption(), "Prov");
  EXPECT_EQ(form.ClientWidth(), 200);
  ASSERT_NE(form.Label1, nullptr);
  ASSERT_NE(form.Button1, nullptr);
  EXPECT_EQ(form.Label1->Caption(), "H\xE4r");
  EXPECT_EQ(form.Label1->Parent(), &form);
  EXPECT_EQ(form.Button1->Owner(), &form);
  EXPECT_NE(form.FindComponent("Image1"), nullptr);
  form.Button1->Click();
  EXPECT_EQ(form.clicks, 1);
}

TEST_F(ReaderTest, BrokenDescriptionsGiveReadableErrors) {
  struct Case {
    const char* what;
    // Changes the parsed tree before it is written as binary, so the stream itself stays well
    // formed and only its content is wrong.
    std::function<void(DfmObject&)> breakIt;
    std::string error;
  };
  // Properties are appended, so some appear twice: Label1 has its good Left = 8 first and then
  // Left as a string. The error expected is that of the second, so the reader has to look at each
  // entry.
  const std::vector<Case> cases = {
      {"unknown class", [](DfmObject& r) { Child(r, "Label1").className = "TLabelX"; },
       "EClassNotFound: Class TLabelX not found"},
      {"unknown property", [](DfmObject& r) { Child(r, "Label1").properties.push_back({"Foo", IntValue(1)}); },
       "EReadError: Error reading Label1.Foo: Property Foo does not exist"},
      {"unknown property of the form", [](DfmObject& r) { r.properties.push_back({"Bar", IntValue(1)}); },
       "EReadError: Error reading ReaderForm.Bar: Property Bar does not exist"},
      {"string for a number", [](DfmObject& r) { Child(r, "Label1").properties.push_back({"Left", TextValue(DfmKind::String, "x")}); },
       "EReadError: Error reading Label1.Left: Invalid property value"},
      {"number for a string", [](DfmObject& r) { Child(r, "Label1").properties.push_back({"Caption", IntValue(12)}); },
       "EReadError: Error reading Label1.Caption: Invalid property value"},
      {"number for a form size", [](DfmObject& r) { r.properties.push_back({"ClientWidth", TextValue(DfmKind::Ident, "wide")}); },
       "EReadError: Error reading ReaderForm.ClientWidth: Invalid property value"},
      {"unknown enumeration value", [](DfmObject& r) { r.properties.push_back({"BorderStyle", TextValue(DfmKind::Ident, "bsRound")}); },
       "EReadError: Error reading ReaderForm.BorderStyle: Invalid property value"},
      {"unknown colour", [](DfmObject& r) { Child(r, "Label1").properties.push_back({"Color", TextValue(DfmKind::Ident, "clPlaid")}); },
       "EReadError: Error reading Label1.Color: Invalid property value"},
      {"handler the form does not have", [](DfmObject& r) {
         // OnClick exists, so it is the value that is refused: the form has no method of that
         // name.
         Child(r, "Button1").properties.push_back({"OnClick", TextValue(DfmKind::Ident, "Nowhere")});
       },
       "EReadError: Error reading Button1.OnClick: Invalid property value"},
      {"event the class does not have", [](DfmObject& r) {
         // The reverse of the case above: Button1Click can be found, but a label has no such
         // event.
         Child(r, "Label1").properties.push_back({"OnFoo", TextValue(DfmKind::Ident, "Button1Click")});
       },
       "EReadError: Error reading Label1.OnFoo: Property OnFoo does not exist"},
      {"two components of one name", [](DfmObject& r) { r.children.push_back(Child(r, "Label1")); },
       "EReadError: A component named Label1 already exists"},
      {"description of another form class", [](DfmObject& r) { r.className = "TOtherForm"; },
       "EReadError: Description of TOtherForm does not fit TReaderForm"},
      {"picture record with no class name", [](DfmObject& r) {
         Child(r, "Image1").properties.push_back({"Picture.Data", TextValue(DfmKind::Binary, PictureRecord("", 0, ""))});
       },
       "EReadError: Error reading Image1.Picture.Data: Invalid picture record"},
      {"picture record shorter than its JPEG length", [](DfmObject& r) {
         // Fifteen bytes of header (1 + 10 + 4) and ten of data, where the header promises 1000.
         Child(r, "Image1").properties.push_back(
             {"Picture.Data", TextValue(DfmKind::Binary, PictureRecord("TJPEGImage", 1000, std::string(10, '\xFF')))});
       },
       "EReadError: Error reading Image1.Picture.Data: Stream read error"},
      {"picture as a string", [](DfmObject& r) {
         Child(r, "Image1").properties.push_back({"Picture.Data", TextValue(DfmKind::String, "orangutan.jpg")});
       },
       "EReadError: Error reading Image1.Picture.Data: Invalid property value"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case, so no damage carries over to the next.
    DfmObject tree = ParseDfmText(kDescription);
    c.breakIt(tree);
    EXPECT_EQ(ReadError(WriteDfmBinary(tree)), c.error) << c.what;
  }
  // A field bound to a component of another class would leave a wrongly typed pointer behind.
  DfmObject tree = ParseDfmText(kDescription);
  // TButton is a registered class and takes Left, Top and Caption too, as Button1 shows. What
  // fails is binding it to the TLabel pointer.
  Child(tree, "Label1").className = "TButton";
  std::string error = ReadError(WriteDfmBinary(tree));
  // rfind from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(error.rfind("EReadError: ", 0), 0u) << error;
  EXPECT_NE(error.find("Label1"), std::string::npos) << error;
}

TEST_F(ReaderTest, TruncatedStreamsRaiseEReadError) {
  // Our test form, and the intro window's real description.
  std::vector<uint8_t> test = WriteDfmBinary(ParseDfmText(kDescription));
  // From the empty stream up to one lacking only its last byte; no shorter piece may pass as a
  // whole description.
  for (size_t n = 0; n < test.size(); ++n) {
    std::vector<uint8_t> cut(test.begin(), test.begin() + std::ptrdiff_t(n));
    ASSERT_EQ(ReadError(cut).rfind("EReadError: ", 0), 0u) << "cut at " << n;
  }
  std::vector<uint8_t> intro(kUnit1Description, kUnit1Description + kUnit1Description_size);
  for (size_t n = 0; n < intro.size(); ++n) {
    std::vector<uint8_t> cut(intro.begin(), intro.begin() + std::ptrdiff_t(n));
    ASSERT_EQ(ReadError<TForm1>(cut).rfind("EReadError: ", 0), 0u) << "cut at " << n;
  }
  // The whole stream reads, so the failures above come from the cuts and not from the description.
  EXPECT_EQ(ReadError<TForm1>(intro), "");
}

TEST_F(ReaderTest, DamagedBytesNeverEscapeAsAnythingButAnError) {
  // Every byte of the stream in turn replaced by 0xFF, by 0x00 and with its top bit flipped:
  // lengths, counts, kinds and values gone wrong. Reading may succeed (a changed letter) or fail,
  // always as an Exception. (No font height here: a damaged one is a valid, absurdly large font,
  // which says nothing about the stream.)
  std::vector<uint8_t> good = WriteDfmBinary(ParseDfmText(kDescription));
  for (size_t i = 0; i < good.size(); ++i)
    for (uint8_t b : {uint8_t(0xFF), uint8_t(0x00), uint8_t(good[i] ^ 0x80)}) {
      // A fresh copy, so one byte at a time is wrong. Where the byte already is 0x00 or 0xFF, that
      // round reads the sound stream.
      std::vector<uint8_t> bad = good;
      bad[i] = b;
      try {
        // The result is dropped because success and a reported error are both accepted; only an
        // exception that ReadError does not catch counts as a failure.
        ReadError(bad);
      } catch (...) {
        ADD_FAILURE() << "byte " << i << " = " << int(b) << ": not an Exception";
      }
    }
}

}  // namespace
