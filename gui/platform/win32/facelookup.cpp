// The face lookup on Windows: the system's fonts folder first, then the fonts shipped in the
// program's own folder (the Linux substitutes), which every installation has.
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

}  // namespace

std::unique_ptr<FaceLookup> CreateSystemFaceLookup() {
  std::vector<std::filesystem::path> folders;
  for (std::filesystem::path folder : {FontsFolder(), ProgramFolder()})
    if (!folder.empty()) folders.push_back(std::move(folder));
  return std::make_unique<FolderFaceLookup>(std::move(folders));
}

}  // namespace gui
