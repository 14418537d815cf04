#include "tests/fuzz/environment.h"

#include "gui/base/trace.h"
#include "gui/controls/registry.h"
#include "gui/forms/application.h"
#include "gui/platform/headless/headless.h"
#include "picture/jpegimage.h"

namespace fuzz {

void EnsureApplication() {
  // Never destroyed: the targets run until the process ends, and leaving them alone keeps exit
  // order out of the picture.
  static gui::HeadlessBackend* backend = nullptr;
  if (backend) return;
  backend = new gui::HeadlessBackend();
  new TApplication(*backend);
  RegisterStandardClasses();
  gui::SetTraceSink([](std::string_view) {});
}

void UseJpegDepth(int depth) {
  UnregisterJPEGImage();
  RegisterJPEGImage(depth);
}

}  // namespace fuzz
