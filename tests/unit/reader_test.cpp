// Building forms from stored descriptions: fields and handlers bound by name, and every way a
// description can be broken ending in a readable EReadError (or EClassNotFound), never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/description.h"
#include "gui/classes/reader.h"
#include "gui/controls/button.h"
#include "gui/controls/image.h"
#include "gui/controls/label.h"
#include "gui/controls/memo.h"
#include "gui/controls/panel.h"
#include "gui/controls/timer.h"
#include "gui/controls/registry.h"
#include "gui/forms/application.h"
#include "gui/forms/formclass.h"
#include "gui/platform/headless/headless.h"
#include "picture/jpegimage.h"
#include "windows/unit1.h"

namespace {

// Stands in for an application form. The reader hands it names from a description, and the two
// overrides resolve them through kReaderFormInfo. They are only declared here because that table
// takes the addresses of members and so needs the complete class.
class TReaderForm : public TForm {
 public:
  explicit TReaderForm(TComponent* owner) : TForm(owner) {}
  // The reader compares the description's root class with the form being filled: a tree whose root
  // says TOtherForm is refused with an error that names both classes.
  const char* ClassName() const override { return "TReaderForm"; }

  // Null until a component of the same name is bound. The description's Image1 has no field here
  // on purpose, to show that a component without one is still created.
  TLabel* Label1 = nullptr;
  TButton* Button1 = nullptr;
  int clicks = 0;
  void Button1Click(TObject*) { ++clicks; }

  bool BindField(const std::string& name, TComponent* c) override;
  TNotifyEvent FindMethod(const std::string& name) override;
};

// Names missing from this table cannot be bound: an OnClick of "Nowhere" finds no method and ends
// as an invalid property value.
const FormClassInfo<TReaderForm> kReaderFormInfo{
    {VINDARA_FIELD(TReaderForm, Label1), VINDARA_FIELD(TReaderForm, Button1)},
    {VINDARA_METHOD(TReaderForm, Button1Click)}};

// The table is shared by all instances, so the form passes itself along to say whose field is to
// be set; FindMethod does the same for the handler.
bool TReaderForm::BindField(const std::string& name, TComponent* c) { return kReaderFormInfo.BindField(*this, name, c); }
TNotifyEvent TReaderForm::FindMethod(const std::string& name) { return kReaderFormInfo.FindMethod(*this, name); }

// The starting point for most tests here. The broken cases look up Label1, Button1 and Image1 by
// these names, and the binding test checks these values, so a change here has to be carried over
// to both.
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

// The members an integer does not use are spelled out, so that they are plainly empty.
DfmValue IntValue(int32_t n) { return {.kind = DfmKind::Int, .intValue = n, .text = {}, .items = {}}; }
// Serves the kinds whose payload is text: String, Ident and Binary. For Binary the string holds
// raw bytes, zeros included, so it must not be built from a C string.
DfmValue TextValue(DfmKind kind, std::string s) {
  return {.kind = kind, .intValue = 0, .text = std::move(s), .items = {}};
}

// Returns the element inside root.children, not a copy, so that edits through it change the tree
// that gets written. It throws on an unknown name, which makes a misspelled case fail instead of
// testing nothing.
DfmObject& Child(DfmObject& root, const std::string& name) {
  for (DfmObject& c : root.children)
    if (c.name == name) return c;
  throw std::runtime_error("no child " + name);
}

// The picture record: class-name length and name, JPEG length, JPEG bytes.
std::string PictureRecord(const std::string& className, uint32_t length, const std::string& bytes) {
  // The name's length takes one byte, so a class name can have at most 255 characters.
  std::string r(1, char(className.size()));
  r += className;
  // Lowest byte first: 1000 is 0x3E8 and comes out as E8 03 00 00. The length is a parameter of
  // its own, not taken from `bytes`, so that a case can announce more data than it supplies.
  for (int i = 0; i < 4; ++i) r += char(length >> (8 * i) & 0xFF);
  return r + bytes;
}

class ReaderTest : public ::testing::Test {
 protected:
  // Runs before each test, so RegisterStandardClasses is called repeatedly within one process. The
  // JPEG class has to be registered too, or the picture cases would stop at its name instead of at
  // the fault they are about.
  void SetUp() override {
    RegisterStandardClasses();
    RegisterJPEGImage(24);
  }
  void TearDown() override { UnregisterJPEGImage(); }

  // Reads `bytes` into a fresh form; "" when it read, else the error's class and message. The form
  // is destroyed either way, as CreateForm does with one that failed.
  template <class F = TReaderForm>
  std::string ReadError(const std::vector<uint8_t>& bytes) {
    // Allocated by hand because F varies: TReaderForm by default, TForm1 for the intro window's
    // description.
    auto* form = new F(&app_);
    std::string result;
    try {
      // Handlers are tried in order, so the two specific classes stand before Exception. Anything
      // that is not an Exception passes through to the caller, which the damaged-bytes test relies
      // on.
      ReadComponent(*form, bytes.data(), bytes.size());
    } catch (const EReadError& e) {
      result = "EReadError: " + e.Message;
    } catch (const EClassNotFound& e) {
      result = "EClassNotFound: " + e.Message;
    } catch (const Exception& e) {
      // The different prefix matters: an error of some other class can never match an expected
      // "EReadError: ".
      result = std::string("Exception: ") + e.Message;
    }
    delete form;
    return result;
  }

  // Declared before app_, which is constructed with it; members are destroyed in reverse order, so
  // the backend also outlives the application.
  gui::HeadlessBackend backend_;
  TApplication app_{backend_};
};

TEST_F(ReaderTest, BuildsComponentsAndBindsFieldsAndHandlersByName) {
  // The text is parsed to a tree and written as binary, the form ReadComponent takes, so this path
  // also covers the parser and the writer.
  std::vector<uint8_t> bytes = WriteDfmBinary(ParseDfmText(kDescription));
  TReaderForm form(&app_);
  ReadComponent(form, bytes.data(), bytes.size());
  EXPECT_EQ(form.Name, "ReaderForm");
  EXPECT_EQ(form.Caption(), "Prov");
  EXPECT_EQ(form.ClientWidth(), 200);
  ASSERT_NE(form.Label1, nullptr);
  ASSERT_NE(form.Button1, nullptr);
  // #228 in the description is the single byte 0xE4. The escape ends by itself before the r, which
  // is not a hex digit.
  EXPECT_EQ(form.Label1->Caption(), "H\xE4r");
  EXPECT_EQ(form.Label1->Parent(), &form);
  EXPECT_EQ(form.Button1->Owner(), &form);
  // Image1 has no field in the form, so it can be reached only by its name.
  EXPECT_NE(form.FindComponent("Image1"), nullptr);
  // Goes through the event instead of calling the handler, so a count of 1 shows that OnClick was
  // bound to this very form.
  form.Button1->Click();
  EXPECT_EQ(form.clicks, 1);
}

TEST_F(ReaderTest, BrokenDescriptionsGiveReadableErrors) {
  struct Case {
    const char* what;
    // Damages a freshly parsed tree, which is then written to binary and read.
    std::function<void(DfmObject&)> breakIt;
    std::string error;
  };
  // Added properties go to the end of the list. Label1 therefore has a good Left of 8 first and
  // the broken one after it, and the error has to come from the second.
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
         // OnClick exists but its handler does not, so the value is at fault. The next case is the
         // reverse, a real handler on a missing event, and there the property is reported.
         Child(r, "Button1").properties.push_back({"OnClick", TextValue(DfmKind::Ident, "Nowhere")});
       },
       "EReadError: Error reading Button1.OnClick: Invalid property value"},
      {"event the class does not have", [](DfmObject& r) {
         Child(r, "Label1").properties.push_back({"OnFoo", TextValue(DfmKind::Ident, "Button1Click")});
       },
       "EReadError: Error reading Label1.OnFoo: Property OnFoo does not exist"},
      {"two components of one name", [](DfmObject& r) { r.children.push_back(Child(r, "Label1")); },
       "EReadError: A component named Label1 already exists"},
      {"description of another form class", [](DfmObject& r) { r.className = "TOtherForm"; },
       "EReadError: Description of TOtherForm does not fit TReaderForm"},
      {"picture record with no class name", [](DfmObject& r) {
         // Five zero bytes: an empty name and a JPEG length of 0.
         Child(r, "Image1").properties.push_back({"Picture.Data", TextValue(DfmKind::Binary, PictureRecord("", 0, ""))});
       },
       "EReadError: Error reading Image1.Picture.Data: Invalid picture record"},
      {"picture record shorter than its JPEG length", [](DfmObject& r) {
         // The class name is valid and the record announces 1000 bytes, but only 10 follow, so the
         // failure comes from reading past the end.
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
    // Parsed anew for each case, so that one case's damage does not carry over into the next.
    DfmObject tree = ParseDfmText(kDescription);
    c.breakIt(tree);
    EXPECT_EQ(ReadError(WriteDfmBinary(tree)), c.error) << c.what;
  }
  // A field bound to a component of another class would leave a wrongly typed pointer behind.
  DfmObject tree = ParseDfmText(kDescription);
  // TButton is a registered class and creates without trouble; what must fail is binding it to
  // Label1, which is a TLabel pointer.
  Child(tree, "Label1").className = "TButton";
  std::string error = ReadError(WriteDfmBinary(tree));
  // rfind with position 0 matches only at the start, so this asks whether the text begins with the
  // prefix. The wording is left open, apart from having to name the component.
  EXPECT_EQ(error.rfind("EReadError: ", 0), 0u) << error;
  EXPECT_NE(error.find("Label1"), std::string::npos) << error;
}

// Each stored property a class adds, and each identifier an enumerated one takes, set alone on a
// fresh component of the registered class: it changes its own member to its own value and no
// other member the class's tables set.
TEST_F(ReaderTest, EachStoredPropertySetsItsOwnMemberAndEachIdentifierItsOwnValue) {
  // `members` and the vector `state` returns run in parallel: the value at index i belongs to the
  // name at index i. A new property has to be added to both at the same place.
  struct Class {
    std::vector<std::string> members;
    // Flattens the members to ints so that a whole component can be compared at once. It casts
    // without checking, so it must be given a component of the class it is listed under.
    std::function<std::vector<int>(TComponent&)> state;
  };
  const std::map<std::string, Class> classes = {
      {"TButton", {{"Default", "Cancel", "TabOrder", "TabStop"}, [](TComponent& c) {
         auto& b = static_cast<TButton&>(c);
         return std::vector<int>{b.Default, b.Cancel, b.TabOrder, b.TabStop};
       }}},
      {"TLabel", {{"AutoSize", "Transparent", "Align", "Cursor", "Font.Charset", "Font.Style"}, [](TComponent& c) {
         auto& l = static_cast<TLabel&>(c);
         return std::vector<int>{l.AutoSize, l.Transparent, l.Align, l.Cursor, l.Font().Charset, int(l.Font().Style)};
       }}},
      {"TImage", {{"AutoSize", "Transparent", "Center", "Stretch"}, [](TComponent& c) {
         auto& i = static_cast<TImage&>(c);
         return std::vector<int>{i.AutoSize, i.Transparent, i.Center, i.Stretch};
       }}},
      {"TMemo", {{"ReadOnly", "WordWrap", "WantReturns", "WantTabs"}, [](TComponent& c) {
         auto& m = static_cast<TMemo&>(c);
         return std::vector<int>{m.ReadOnly, m.WordWrap, m.WantReturns, m.WantTabs};
       }}},
      {"TPanel", {{"BevelOuter", "BevelInner", "BevelWidth"}, [](TComponent& c) {
         auto& p = static_cast<TPanel&>(c);
         return std::vector<int>{p.BevelOuter, p.BevelInner, p.BevelWidth};
       }}},
      {"TTimer", {{"Interval", "Enabled"}, [](TComponent& c) {
         auto& t = static_cast<TTimer&>(c);
         return std::vector<int>{t.Interval(), t.Enabled()};
       }}},
      {"TForm", {{"BorderStyle", "WindowState", "AutoSize", "Scaled", "PixelsPerInch", "TextHeight"}, [](TComponent& c) {
         auto& f = static_cast<TForm&>(c);
         return std::vector<int>{f.BorderStyle, f.WindowState, f.AutoSize, f.Scaled, f.PixelsPerInch, f.TextHeight};
       }}},
  };
  const DfmValue yes{.kind = DfmKind::True, .intValue = 0, .text = {}, .items = {}};
  const DfmValue no{.kind = DfmKind::False, .intValue = 0, .text = {}, .items = {}};
  auto ident = [](const char* s) { return TextValue(DfmKind::Ident, s); };
  auto styles = [](std::vector<AnsiString> items) {
    return DfmValue{.kind = DfmKind::Set, .intValue = 0, .text = {}, .items = std::move(items)};
  };
  // `want` is an int for all kinds of property: 1 or 0 for a switch, the enumerator's value for an
  // identifier, the combined flags for a set.
  struct Case {
    const char* className;
    const char* property;
    DfmValue value;
    int want;
    const char* from = nullptr;  // set first, for an identifier that names the default
  };
  const std::vector<Case> cases = {
      {"TButton", "Default", yes, 1}, {"TButton", "Cancel", yes, 1}, {"TButton", "TabOrder", IntValue(7), 7},
      {"TButton", "TabStop", no, 0}, {"TLabel", "AutoSize", no, 0}, {"TLabel", "Transparent", yes, 1},
      {"TImage", "AutoSize", yes, 1}, {"TImage", "Transparent", yes, 1}, {"TImage", "Center", yes, 1},
      {"TImage", "Stretch", yes, 1}, {"TMemo", "ReadOnly", yes, 1}, {"TMemo", "WordWrap", no, 0},
      {"TMemo", "WantReturns", no, 0}, {"TMemo", "WantTabs", yes, 1}, {"TPanel", "BevelWidth", IntValue(3), 3},
      {"TTimer", "Interval", IntValue(250), 250}, {"TTimer", "Enabled", no, 0},
      {"TForm", "AutoSize", yes, 1}, {"TForm", "Scaled", no, 0}, {"TForm", "PixelsPerInch", IntValue(120), 120},
      {"TForm", "TextHeight", IntValue(16), 16},
      {"TLabel", "Align", ident("alTop"), alTop}, {"TLabel", "Align", ident("alBottom"), alBottom},
      {"TLabel", "Align", ident("alLeft"), alLeft}, {"TLabel", "Align", ident("alRight"), alRight},
      {"TLabel", "Align", ident("alClient"), alClient}, {"TLabel", "Cursor", ident("crNone"), crNone},
      {"TLabel", "Cursor", IntValue(-21), -21}, {"TLabel", "Font.Charset", ident("ANSI_CHARSET"), ANSI_CHARSET},
      {"TLabel", "Font.Style", styles({"fsBold"}), fsBold}, {"TLabel", "Font.Style", styles({"fsItalic"}), fsItalic},
      {"TLabel", "Font.Style", styles({"fsUnderline", "fsStrikeOut"}), fsUnderline | fsStrikeOut},
      {"TPanel", "BevelOuter", ident("bvNone"), bvNone}, {"TPanel", "BevelOuter", ident("bvLowered"), bvLowered},
      {"TPanel", "BevelOuter", ident("bvSpace"), bvSpace}, {"TPanel", "BevelInner", ident("bvRaised"), bvRaised},
      {"TPanel", "BevelInner", ident("bvLowered"), bvLowered}, {"TPanel", "BevelInner", ident("bvSpace"), bvSpace},
      {"TForm", "BorderStyle", ident("bsNone"), bsNone}, {"TForm", "BorderStyle", ident("bsSingle"), bsSingle},
      {"TForm", "BorderStyle", ident("bsDialog"), bsDialog}, {"TForm", "BorderStyle", ident("bsToolWindow"), bsToolWindow},
      {"TForm", "BorderStyle", ident("bsSizeToolWin"), bsSizeToolWin},
      {"TForm", "WindowState", ident("wsMinimized"), wsMinimized},
      {"TForm", "WindowState", ident("wsMaximized"), wsMaximized},
      {"TLabel", "Align", ident("alNone"), alNone, "alLeft"}, {"TLabel", "Cursor", ident("crDefault"), crDefault, "crNone"},
      {"TLabel", "Font.Charset", ident("DEFAULT_CHARSET"), DEFAULT_CHARSET, "ANSI_CHARSET"},
      {"TForm", "BorderStyle", ident("bsSizeable"), bsSizeable, "bsNone"},
      {"TForm", "WindowState", ident("wsNormal"), wsNormal, "wsMaximized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + "." + c.property);
    const Class& cls = classes.at(c.className);
    TForm owner(&app_);
    // A form is tested directly; the other classes are created by name with this form as their
    // owner.
    TComponent* component = &owner;
    // The lookup result is dereferenced at once, so each class name in the table must be a
    // registered one.
    if (std::string(c.className) != "TForm") component = (*FindComponentClass(c.className))(&owner);
    // A fresh label already has alNone, and setting it would prove nothing. Starting from alLeft
    // makes the change visible.
    if (c.from) component->SetProperty(c.property, ident(c.from));
    // Taken after `from` is applied, so the expectation is the present state with a single entry
    // replaced.
    std::vector<int> want = cls.state(*component);
    // For TButton's TabOrder this gives 2, the index of b.TabOrder in the state. A name that is
    // not listed gives the list's size, which the next check stops before it is used as an index.
    size_t member = size_t(std::find(cls.members.begin(), cls.members.end(), c.property) - cls.members.begin());
    ASSERT_LT(member, want.size());
    ASSERT_NE(want[member], c.want) << "the case should set a value other than the one there";
    want[member] = c.want;
    ASSERT_TRUE(component->SetProperty(c.property, c.value));
    // Comparing the whole vector catches a property wired to a neighbour's member: Center setting
    // Stretch would differ in two places.
    EXPECT_EQ(cls.state(*component), want);
  }
  // An identifier that is not one of the property's own is refused, whatever property takes it.
  for (const auto& [className, property] : std::vector<std::pair<std::string, std::string>>{
           {"TLabel", "Align"}, {"TLabel", "Cursor"}, {"TLabel", "Font.Charset"}, {"TPanel", "BevelInner"},
           {"TForm", "WindowState"}}) {
    TForm owner(&app_);
    TComponent* component = className == "TForm" ? &owner : (*FindComponentClass(className))(&owner);
    // bsDialog is a real identifier, but of BorderStyle. One lookup shared by all enumerations
    // would wrongly accept it here.
    EXPECT_THROW(component->SetProperty(property, ident("bsDialog")), EReadError) << property;
  }
  TForm owner(&app_);
  // One good element does not save the set: the unknown fsShadow has to make the whole property
  // fail.
  EXPECT_THROW(owner.SetProperty("Font.Style", styles({"fsBold", "fsShadow"})), EReadError);
}

TEST_F(ReaderTest, TruncatedStreamsRaiseEReadError) {
  // Our test form, and the intro window's real description.
  std::vector<uint8_t> test = WriteDfmBinary(ParseDfmText(kDescription));
  // Covers each proper prefix, from the empty stream to one that lacks only its last byte. The
  // full length is left out because it reads without error.
  for (size_t n = 0; n < test.size(); ++n) {
    std::vector<uint8_t> cut(test.begin(), test.begin() + std::ptrdiff_t(n));
    ASSERT_EQ(ReadError(cut).rfind("EReadError: ", 0), 0u) << "cut at " << n;
  }
  std::vector<uint8_t> intro(kUnit1Description, kUnit1Description + kUnit1Description_size);
  for (size_t n = 0; n < intro.size(); ++n) {
    std::vector<uint8_t> cut(intro.begin(), intro.begin() + std::ptrdiff_t(n));
    // The intro description needs its own form class, since a root class that does not fit would
    // fail at once and hide the effect of the cut.
    ASSERT_EQ(ReadError<TForm1>(cut).rfind("EReadError: ", 0), 0u) << "cut at " << n;
  }
  // The uncut stream must read, which shows that the failures above come from the cutting.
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
      // Copied afresh each time, so that exactly one position is damaged.
      std::vector<uint8_t> bad = good;
      bad[i] = b;
      try {
        // The result is ignored, since both success and a reported error are fine. ReadError turns
        // each Exception into text, so whatever reaches the handler below is of another type.
        ReadError(bad);
      } catch (...) {
        ADD_FAILURE() << "byte " << i << " = " << int(b) << ": not an Exception";
      }
    }
}

}  // namespace
