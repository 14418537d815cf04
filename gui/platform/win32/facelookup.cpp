// The face lookup on Windows: the system's fonts folder first, then the fonts shipped in the
// program's own folder (the Linux substitutes), which every installation has; and the system's
// message font.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "gui/graphics/fontengine_folders.h"

namespace gui {
namespace {

std::filesystem::path FontsFolder() {
  PWSTR known = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &known))) folder = known;
  CoTaskMemFree(known);
  if (!folder.empty()) return folder;
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::filesystem::path(windows) / L"Fonts" : std::filesystem::path();
}

std::filesystem::path ProgramFolder() {
  // Paths may be longer than MAX_PATH; the call says so by filling the whole buffer.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

// The non-client metrics at `ppi`: through SystemParametersInfoForDpi where Windows has it (10,
// version 1607 on), else the system DPI's, whose lengths are then scaled.
bool MessageLogFont(int ppi, LOGFONTW& font) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, UINT(ppi))) {
    font = metrics.lfMessageFont;
    return true;
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  font = metrics.lfMessageFont;
  HDC screen = GetDC(nullptr);
  const int systemPpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (systemPpi > 0 && systemPpi != ppi) font.lfHeight = MulDiv(font.lfHeight, ppi, systemPpi);
  return true;
}

class WindowsFaceLookup final : public FaceLookup {
 public:
  explicit WindowsFaceLookup(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

  std::optional<FaceFile> Find(const std::string& family, int em, bool bold, bool italic) override {
    return folders_.Find(family, em, bold, italic);
  }
  std::optional<FaceFile> AnySans(int em, bool bold, bool italic) override {
    return folders_.AnySans(em, bold, italic);
  }
  // Segoe UI on Windows 10 and 11, Tahoma on older ones and under Wine; whatever the user chose.
  std::optional<SystemFont> MessageFont(int ppi) override {
    LOGFONTW font;
    if (!MessageLogFont(ppi, font) || !font.lfFaceName[0] || font.lfHeight == 0) return std::nullopt;
    font.lfFaceName[LF_FACESIZE - 1] = L'\0';
    SystemFont system;
    const std::u8string family = std::filesystem::path(font.lfFaceName).u8string();
    system.family.assign(family.begin(), family.end());
    system.height = font.lfHeight;
    system.bold = font.lfWeight >= FW_BOLD;
    system.italic = font.lfItalic != 0;
    return system;
  }

 private:
  FolderFaceLookup folders_;
};

}  // namespace

std::unique_ptr<FaceLookup> CreateSystemFaceLookup() {
  std::vector<std::filesystem::path> folders;
  for (std::filesystem::path folder : {FontsFolder(), ProgramFolder()})
    if (!folder.empty()) folders.push_back(std::move(folder));
  return std::make_unique<WindowsFaceLookup>(std::move(folders));
}

}  // namespace gui
