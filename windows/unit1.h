/*
 * Declares the form whose button click leads on to Form2; BindField and FindMethod override the
 * base form's versions, so controls and handlers can be reached by name as a string.
 */
#pragma once
#include "gui/controls/button.h"
#include "gui/controls/memo.h"
#include "gui/forms/form.h"

// The intro window.
class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner) : TForm(owner) {}
  const char* ClassName() const override { return "TForm1"; }

  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;
  void Button1Click(TObject* Sender);

  bool BindField(const std::string& name, TComponent* component) override;
  TNotifyEvent FindMethod(const std::string& name) override;
};

extern TForm1* Form1;
extern const unsigned char kUnit1Description[];
extern const unsigned long kUnit1Description_size;
