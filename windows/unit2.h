#pragma once
#include "gui/controls/button.h"
#include "gui/controls/image.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/controls/timer.h"
#include "gui/forms/form.h"

// The progress window: the staged sequence and, at its end, the result picture.
class TForm2 : public TForm {
 public:
  explicit TForm2(TComponent* owner) : TForm(owner) {}
  const char* ClassName() const override { return "TForm2"; }

  TLabel* Label1 = nullptr;
  TPanel* Panel1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* Timer2 = nullptr;
  TTimer* Timer3 = nullptr;
  TButton* Button1 = nullptr;
  void Timer1Timer(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Timer3Timer(TObject* Sender);
  void FormShow(TObject* Sender);

  bool BindField(const std::string& name, TComponent* component) override;
  TNotifyEvent FindMethod(const std::string& name) override;
};

extern TForm2* Form2;
extern const unsigned char kUnit2Description[];
extern const unsigned long kUnit2Description_size;
// The notice that asks the user to sit still: 211 bytes of Windows-1252.
AnsiString SitStillText();
