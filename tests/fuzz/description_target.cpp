// Binary window descriptions: reading, writing back, and building a form through the reader.
#include <memory>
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
#include "gui/forms/application.h"
#include "gui/forms/formclass.h"
#include "tests/fuzz/environment.h"
#include "tests/fuzz/targets.h"

namespace {

// A form class that takes whatever class name the stream's root names, so every stream gets as
// far as building components, with the fields and handler names of the program's own windows.
// The handlers do nothing: reading binds them, it never calls them.
class TFuzzForm : public TForm {
 public:
  TFuzzForm(TComponent* owner, std::string className) : TForm(owner), className_(std::move(className)) {}
  const char* ClassName() const override { return className_.c_str(); }

  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;
  TPanel* Panel1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  TLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
  TTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr;
  void Handler(TObject*) {}

  bool BindField(const std::string& name, TComponent* component) override;
  TNotifyEvent FindMethod(const std::string& name) override;

 private:
  std::string className_;
};

#define FIELD(name) VINDARA_FIELD(TFuzzForm, name)
const FormClassInfo<TFuzzForm> kInfo{
    {FIELD(Memo1), FIELD(Button1), FIELD(Panel1), FIELD(Image1), FIELD(Label1), FIELD(Label2),
     FIELD(Label3), FIELD(Label4), FIELD(Label5), FIELD(Label6), FIELD(Label7), FIELD(Label8),
     FIELD(Timer1), FIELD(Timer2), FIELD(Timer3)},
    {{"Button1Click", &TFuzzForm::Handler},
     {"FormShow", &TFuzzForm::Handler},
     {"Timer1Timer", &TFuzzForm::Handler},
     {"Timer2Timer", &TFuzzForm::Handler},
     {"Timer3Timer", &TFuzzForm::Handler}}};
#undef FIELD

bool TFuzzForm::BindField(const std::string& name, TComponent* c) { return kInfo.BindField(*this, name, c); }
TNotifyEvent TFuzzForm::FindMethod(const std::string& name) { return kInfo.FindMethod(*this, name); }

}  // namespace

namespace fuzz {

void DescriptionBinary(const uint8_t* data, size_t size) {
  EnsureApplication();
  UseJpegDepth(24);
  DfmObject tree;
  try {
    tree = ReadDfmBinary(data, size);
  } catch (const EReadError&) {
    return;
  }
  // The binary form has one spelling for each tree, so what reads must write back byte for byte.
  std::vector<uint8_t> again = WriteDfmBinary(tree);
  if (again != std::vector<uint8_t>(data, data + size))
    throw FuzzFailure("the tree read from the stream does not write back to the same bytes");

  // As TApplication::CreateForm does it, failure included: the half-built form is destroyed.
  auto form = std::make_unique<TFuzzForm>(Application, tree.className);
  try {
    ReadComponent(*form, data, size);
  } catch (const EFilerError&) {
    // EReadError, or EClassNotFound for a class nobody registered: the reader's own reports.
  }
}

}  // namespace fuzz
