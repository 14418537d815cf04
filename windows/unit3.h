#pragma once
#include "gui/controls/panel.h"
#include "gui/controls/timer.h"
#include "gui/forms/form.h"

// The capture window: black screen, silver cross, no pointer, five seconds.
class TForm3 : public TForm {
 public:
  explicit TForm3(TComponent* owner) : TForm(owner) {}
  const char* ClassName() const override { return "TForm3"; }

  TPanel* Panel1 = nullptr;
  TTimer* Timer1 = nullptr;
  void FormShow(TObject* Sender);
  void Timer1Timer(TObject* Sender);

  bool BindField(const std::string& name, TComponent* component) override;
  TNotifyEvent FindMethod(const std::string& name) override;
};

extern TForm3* Form3;
extern const unsigned char kUnit3Description[];
extern const unsigned long kUnit3Description_size;
// The notice that the photograph is done: 58 bytes of Windows-1252.
AnsiString CompletionText();
