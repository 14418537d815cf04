/*
 * Ties the names of TForm1's controls and click handler to its members through kInfo; the click
 * hides this form and shows Form2 in its place.
 */
#include "windows/unit1.h"

#include "gui/forms/formclass.h"
#include "windows/unit2.h"

TForm1* Form1 = nullptr;

namespace {
const FormClassInfo<TForm1> kInfo{
    {VINDARA_FIELD(TForm1, Memo1), VINDARA_FIELD(TForm1, Button1)},
    {VINDARA_METHOD(TForm1, Button1Click)}};
}

bool TForm1::BindField(const std::string& name, TComponent* c) { return kInfo.BindField(*this, name, c); }
TNotifyEvent TForm1::FindMethod(const std::string& name) { return kInfo.FindMethod(*this, name); }

void TForm1::Button1Click(TObject*) {
  Form1->Hide();
  Form2->Show();
}
