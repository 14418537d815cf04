#include "gui/graphics/fontengine_folders.h"

#include <strings.h>

#include <system_error>

namespace gui {
namespace {

// The file of each style: regular, bold, italic, bold italic. An empty name: the family has no
// such face, and FreeType makes it from the regular one.
struct FamilyFiles {
  const char* family;
  const char* files[4];
};

constexpr FamilyFiles kFamilies[] = {
    // A bitmap font with one face per size; the font engine picks the size.
    {"MS Sans Serif", {"sserife.fon", "", "", ""}},
    {"Verdana", {"verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"}},
    {"Arial", {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"}},
    // The message fonts: Windows 10 and 11's, and older Windows' (and Wine's).
    {"Segoe UI", {"segoeui.ttf", "segoeuib.ttf", "segoeuii.ttf", "segoeuiz.ttf"}},
    {"Tahoma", {"tahoma.ttf", "tahomabd.ttf", "", ""}},
    {"Liberation Sans",
     {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
      "LiberationSans-BoldItalic.ttf"}},
    {"DejaVu Sans",
     {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
};

std::string PathText(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::optional<FaceFile> FolderFaceLookup::Find(const std::string& family, int, bool bold, bool italic) {
  const FamilyFiles* known = nullptr;
  for (const FamilyFiles& f : kFamilies)
    if (strcasecmp(f.family, family.c_str()) == 0) known = &f;
  if (!known) return std::nullopt;
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  // The styled face wherever it is, before a regular face that FreeType would have to fake.
  for (int wanted : {style, 0}) {
    const char* name = known->files[wanted];
    if (!*name) continue;
    for (const std::filesystem::path& folder : folders_) {
      std::error_code error;
      const std::filesystem::path file = folder / name;
      if (!std::filesystem::is_regular_file(file, error)) continue;
      FaceFile face;
      face.path = PathText(file);
      face.embolden = bold && !(wanted & 1);
      face.oblique = italic && !(wanted & 2);
      return face;
    }
  }
  return std::nullopt;
}

std::optional<FaceFile> FolderFaceLookup::AnySans(int em, bool bold, bool italic) {
  return Find("Arial", em, bold, italic);
}

}  // namespace gui
