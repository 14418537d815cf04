// The face lookup on Linux: fontconfig, asked for one family at a time, behind the file of
// answers kept from the last start (facelookup_cached.cpp).
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "gui/base/ansistring.h"
#include "gui/base/exceptions.h"
#include "gui/platform/linux/facelookup.h"

namespace gui {
namespace {

class FontconfigLookup final : public ProvableFaceLookup {
 public:
  explicit FontconfigLookup(FcConfig* config) : config_(config) {}
  // The configuration lives as long as the process: fontconfig keeps parts of it in its caches.

  std::optional<FaceFile> Find(const std::string& family, int em, bool bold, bool italic) override {
    return Match(family.c_str(), em, bold, italic, true);
  }
  std::optional<FaceFile> AnySans(int em, bool bold, bool italic) override {
    return Match("sans-serif", em, bold, italic, false);
  }

  // fontconfig's own lists name the files it read and the folders it would look into, present or
  // not, but not the folders holding its files (where a new one would be read too) nor the user's
  // files that the standard configuration includes only when they exist.
  std::vector<std::string> ProofPaths() override {
    std::set<std::string> paths;
    auto add = [&](FcStrList* list, bool withFolder) {
      if (!list) return;
      while (FcChar8* s = FcStrListNext(list)) {
        std::string path = reinterpret_cast<const char*>(s);
        size_t slash = path.find_last_of('/');
        if (withFolder && slash != std::string::npos && slash > 0) paths.insert(path.substr(0, slash));
        paths.insert(std::move(path));
      }
      FcStrListDone(list);
    };
    add(FcConfigGetConfigFiles(config_), true);
    add(FcConfigGetConfigDirs(config_), false);
    add(FcConfigGetFontDirs(config_), false);
    add(FcConfigGetCacheDirs(config_), false);
    const char* home = std::getenv("HOME");
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    std::string config = xdgConfig && *xdgConfig == '/' ? xdgConfig : home && *home ? std::string(home) + "/.config" : "";
    if (!config.empty()) {
      paths.insert(config + "/fontconfig");
      paths.insert(config + "/fontconfig/fonts.conf");
      paths.insert(config + "/fontconfig/conf.d");
    }
    if (home && *home) {
      paths.insert(std::string(home) + "/.fonts.conf");
      paths.insert(std::string(home) + "/.fonts.conf.d");
    }
    return {paths.begin(), paths.end()};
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

std::unique_ptr<ProvableFaceLookup> LoadSystemFontconfig() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) throw EOutOfResources("The font configuration (fontconfig) could not be loaded.");
  return std::make_unique<FontconfigLookup>(config);
}

// What fontconfig's answer depends on besides its files: the folders it finds them by, the
// language it matches for, the program's name (a configuration may single out a program), and
// fontconfig itself.
std::string CacheContext() {
  std::string context = "fontconfig " + std::to_string(FcGetVersion()) + "\nprogram " + program_invocation_short_name;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "FC_LANG", "LC_ALL",
                           "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    context += '\n';
    context += name;
    context += value ? "=" : " unset";
    if (value) context += value;
  }
  return context;
}

}  // namespace

std::string SystemFaceCacheFile() {
  // As XDG_CACHE_HOME is defined: a relative one is to be ignored.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (xdg && *xdg == '/') folder = xdg;
  else if (home && *home == '/') folder = std::string(home) + "/.cache";
  else return {};
  // One file per program name, since fontconfig's answer may depend on it.
  std::string name = program_invocation_short_name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  if (name.empty() || name[0] == '.') name = "_" + name;
  return folder + "/vindara/font-faces-" + name;
}

std::unique_ptr<FaceLookup> CreateSystemFaceLookup() {
  // A configuration of one's own choosing, for this run only: nothing to keep or trust.
  std::string file = SystemFaceCacheFile();
  if (std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH") || std::getenv("FONTCONFIG_SYSROOT") ||
      file.empty())
    return LoadSystemFontconfig();
  return CreateCachedFaceLookup(std::move(file), CacheContext(), LoadSystemFontconfig);
}

std::unique_ptr<ProvableFaceLookup> CreateFontconfigLookup(const std::string& configFile) {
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
