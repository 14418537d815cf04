// The face lookup in the web build, which has no fontconfig: the faces shipped with the program,
// found by file name. Under Node they lie beside the program's .js file on the real file system;
// in the browser the page loads them into the folder /fonts before the program starts.
#include <emscripten.h>

#include <string>

#include "gui/graphics/fontengine_folders.h"

namespace gui {
namespace {

// Writes the folder's UTF-8 name into `out` (at most `size` bytes with the terminating zero) and
// returns its full length, so a short buffer can be retried.
EM_JS(int, vindara_font_folder, (char* out, int size), {
  var folder = (typeof process == 'object' && typeof __dirname == 'string') ? __dirname : '/fonts';
  stringToUTF8(folder, out, size);
  return lengthBytesUTF8(folder);
});

std::string FontFolder() {
  std::string folder(256, '\0');
  int n = vindara_font_folder(folder.data(), int(folder.size()));
  if (n >= int(folder.size())) {
    folder.resize(n + 1);
    n = vindara_font_folder(folder.data(), int(folder.size()));
  }
  folder.resize(n);
  return folder;
}

}  // namespace

std::unique_ptr<FaceLookup> CreateSystemFaceLookup() {
  return std::make_unique<FolderFaceLookup>(std::vector<std::filesystem::path>{FontFolder()});
}

}  // namespace gui
