/*
 * Runs a sequence on timers: FormShow enables three, and each handler reveals its part of the form
 * and switches its own timer off until the next show. Timer1's handler also puts up the notice and
 * opens Form3. kInfo maps names to fields and handlers for BindField and FindMethod.
 */
#include "windows/unit2.h"

#include "gui/forms/application.h"
#include "gui/forms/formclass.h"
#include "gui/forms/messagebox.h"
#include "windows/unit3.h"

TForm2* Form2 = nullptr;

namespace {
const FormClassInfo<TForm2> kInfo{
    {VINDARA_FIELD(TForm2, Label1), VINDARA_FIELD(TForm2, Panel1), VINDARA_FIELD(TForm2, Image1),
     VINDARA_FIELD(TForm2, Label2), VINDARA_FIELD(TForm2, Label3), VINDARA_FIELD(TForm2, Label4),
     VINDARA_FIELD(TForm2, Label5), VINDARA_FIELD(TForm2, Label6), VINDARA_FIELD(TForm2, Label7),
     VINDARA_FIELD(TForm2, Label8), VINDARA_FIELD(TForm2, Timer1), VINDARA_FIELD(TForm2, Timer2),
     VINDARA_FIELD(TForm2, Timer3), VINDARA_FIELD(TForm2, Button1)},
    {VINDARA_METHOD(TForm2, Timer1Timer), VINDARA_METHOD(TForm2, Button1Click),
     VINDARA_METHOD(TForm2, Timer2Timer), VINDARA_METHOD(TForm2, Timer3Timer),
     VINDARA_METHOD(TForm2, FormShow)}};
}  // namespace

bool TForm2::BindField(const std::string& name, TComponent* c) { return kInfo.BindField(*this, name, c); }
TNotifyEvent TForm2::FindMethod(const std::string& name) { return kInfo.FindMethod(*this, name); }

// The literals are UTF-8; Utf8ToAnsi turns a letter such as å from two bytes into one. The \r
// separates the heading from the text.
AnsiString SitStillText() {
  return Utf8ToAnsi(
      "NU KOMMER FOTOGRAFERINGEN ATT SKE!!!\r"
      "Det tar ett par sekunder att ta bilden och därför MÅSTE du sitta helt stilla.. "
      "Bilden blir bäst i mitten av skärmen, koncentrera dig därför på det korset som finns centrerat.");
}

// The notice comes before Form3 is shown, and Label8 and the picture are made visible on this form
// after that.
void TForm2::Timer1Timer(TObject*) {
  Label7->SetVisible(true);
  ShowMessage(SitStillText());
  Form3->Show();
  Label8->SetVisible(true);
  Image1->SetVisible(true);
  Timer1->SetEnabled(false);
}

void TForm2::Button1Click(TObject*) { Application->Terminate(); }

void TForm2::Timer2Timer(TObject*) {
  Label5->SetVisible(true);
  Timer2->SetEnabled(false);
}

void TForm2::Timer3Timer(TObject*) {
  Label6->SetVisible(true);
  Timer3->SetEnabled(false);
}

void TForm2::FormShow(TObject*) {
  Timer1->SetEnabled(true);
  Timer2->SetEnabled(true);
  Timer3->SetEnabled(true);
}
