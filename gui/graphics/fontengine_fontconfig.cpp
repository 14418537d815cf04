// The face lookup on Linux: fontconfig, asked for one family at a time.
#include <fontconfig/fontconfig.h>

#include "gui/base/ansistring.h"
#include "gui/base/exceptions.h"
#include "gui/graphics/fontengine_lookup.h"

namespace gui {
namespace {

class FontconfigLookup final : public FaceLookup {
 public:
  explicit FontconfigLookup(FcConfig* config) : config_(config) {}
  // The configuration lives as long as the process: fontconfig keeps parts of it in its caches.

  std::optional<FaceFile> Find(const std::string& family, int em, bool bold, bool italic) override {
    return Match(family.c_str(), em, bold, italic, true);
  }
  std::optional<FaceFile> AnySans(int em, bool bold, bool italic) override {
    return Match("sans-serif", em, bold, italic, false);
  }

 private:
  // fontconfig always answers with something; `verify` refuses anything but the family asked for,
  // so that the next substitute gets its turn instead of fontconfig's own guess.
  std::optional<FaceFile> Match(const char* family, int em, bool bold, bool italic, bool verify) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, em);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return std::nullopt;

    std::optional<FaceFile> match;
    bool familyOk = !verify;
    FcChar8* name = nullptr;
    for (int i = 0; !familyOk && FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      familyOk = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0;
    FcChar8* file = nullptr;
    if (familyOk && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
      match.emplace();
      match->path = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(found, FC_INDEX, 0, &match->index);
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(found, FC_SLANT, 0, &slant);
      match->embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
      match->oblique = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(found);
    return match;
  }

  FcConfig* config_;
};

}  // namespace

std::unique_ptr<FaceLookup> CreateSystemFaceLookup() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) throw EOutOfResources("The font configuration (fontconfig) could not be loaded.");
  return std::make_unique<FontconfigLookup>(config);
}

std::unique_ptr<FaceLookup> CreateFontconfigLookup(const std::string& configFile) {
  FcConfig* config = FcConfigCreate();
  if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    if (config) FcConfigDestroy(config);
    throw EOutOfResources(Utf8ToAnsi("The font configuration " + configFile + " could not be loaded."));
  }
  return std::make_unique<FontconfigLookup>(config);
}

}  // namespace gui

// fontconfig 2.14 loses a few hundred bytes while parsing its configuration, once per process;
// without this a sanitizer build fails every program that draws text at exit.
#if defined(__SANITIZE_ADDRESS__)
#define VINDARA_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINDARA_LSAN 1
#endif
#endif
#ifdef VINDARA_LSAN
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
