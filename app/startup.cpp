#include "app/startup.h"

#include <cstdio>

#include "app/mainicon.h"
#include "gui/controls/registry.h"
#include "gui/forms/application.h"
#include "gui/forms/messagebox.h"
#include "picture/jpegimage.h"
#include "windows/unit1.h"
#include "windows/unit2.h"
#include "windows/unit3.h"

namespace vindara {

namespace {
// Whatever way start-up or the loop is left, the globals must not outlive their windows.
struct Globals {
  ~Globals() {
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    UnregisterJPEGImage();
  }
};

// What a screen reader says where the stored windows show no caption to read: the progress window
// has no title bar (its stored caption is the designer's "Form2"), and the picture none at all.
// Kept beside the stored descriptions rather than in them, which hold what the windows show.
void NameForReaders() {
  Form2->Hint = Utf8ToAnsi("Fotografering");
  Form2->Image1->Hint = Utf8ToAnsi("Fotografiet|En ung orangutang med röd päls, gapande mun och grön tröja.");
}
}  // namespace

int RunVindara(gui::Backend& backend) {
  RegisterStandardClasses();
  Globals globals;
  TApplication app(backend);
  int depth = backend.ScreenDepth();
  app.SetIcon(MainIconArgb(), kMainIconSize, kMainIconSize);
  // The progress window's description holds a JPEG picture: the kind must be known before it.
  RegisterJPEGImage(depth);
  int code = 0;
  try {
    app.SetTitle("Vindara");
    app.CreateForm(Form1, kUnit1Description, kUnit1Description_size);
    app.CreateForm(Form2, kUnit2Description, kUnit2Description_size);
    app.CreateForm(Form3, kUnit3Description, kUnit3Description_size);
    app.ExpectNotice(SitStillText());
    app.ExpectNotice(CompletionText());
    NameForReaders();
  } catch (...) {
    AnsiString message = CurrentExceptionMessage();
    std::string text = AnsiToUtf8(ErrorBoxText(message));
    std::fprintf(stderr, "vindara: %s\n", text.c_str());
    // Standard error has it already; the system's box is for a system where that goes nowhere.
    if (!TryErrorBox(message)) backend.ShowSystemMessage(text);
    code = 1;
  }
  if (code == 0) app.Run();
  app.Shutdown();
  return code;
}

}  // namespace vindara
