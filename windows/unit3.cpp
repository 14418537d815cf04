/*
 * Showing the form hides the pointer and starts Timer1; when that fires, its handler shows the
 * completion notice and closes the form. kInfo resolves names for BindField and FindMethod.
 */
#include "windows/unit3.h"

#include "gui/forms/formclass.h"
#include "gui/forms/messagebox.h"

TForm3* Form3 = nullptr;

namespace {
const FormClassInfo<TForm3> kInfo{
    {VINDARA_FIELD(TForm3, Panel1), VINDARA_FIELD(TForm3, Timer1)},
    {VINDARA_METHOD(TForm3, FormShow), VINDARA_METHOD(TForm3, Timer1Timer)}};
}

bool TForm3::BindField(const std::string& name, TComponent* c) { return kInfo.BindField(*this, name, c); }
TNotifyEvent TForm3::FindMethod(const std::string& name) { return kInfo.FindMethod(*this, name); }

AnsiString CompletionText() { return Utf8ToAnsi("FOTOGRAFERING SLUTFÖRD! Tryck på OK för att se resultatet."); }

void TForm3::FormShow(TObject*) {
  SetCursor(crNone);
  Timer1->SetEnabled(true);
}

void TForm3::Timer1Timer(TObject*) {
  // Stopped before the notice, so it cannot fire again while that is up.
  Timer1->SetEnabled(false);
  ShowMessage(CompletionText());
  Close();
}
