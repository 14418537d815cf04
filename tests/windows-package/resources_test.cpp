// vindara.exe's resources as Windows reads them, taken out of the built program with wrestool:
// MAINICON against the program's own icon table, the Swedish version resource, and the manifest.
// VINDARA_EXE names the program, VINDARA_MANIFEST the manifest source.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <regex>
#include <string>
#include <vector>

#include "app/mainicon.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vindara::kMainIconSize;

// An unset variable comes back as an empty string, since a std::string cannot be built from a null
// pointer; callers therefore treat unset and empty alike.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Runs the command through the shell and collects its standard output, with the byte count given
// to append so that zero bytes in binary output survive. The exit status is dropped: a command
// that fails shows only as empty or short output, which callers must check for.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// One resource's raw bytes; empty when the program has none of that type and name.
Bytes Resource(const std::string& type, const std::string& name) {
  // With --raw the bytes come as they are stored; without it wrestool would rebuild an icon file
  // from a group, and the offsets read below would not fit.
  std::string raw = Output("wrestool -x --raw --type=" + type + " --name=" + name + " '" +
                        Env("VINDARA_EXE") + "' 2>/dev/null");
  return Bytes(raw.begin(), raw.end());
}

// Little-endian: the bytes 1D 04 give 0x041D. The checked at() throws on a resource that is too
// short, which fails the test instead of reading past the end.
uint32_t U16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Without a program to look at the tests are skipped, but a missing wrestool is a failure, because
// every resource would then read as empty. Either way the test body does not run.
class WindowsResources : public testing::Test {
 protected:
  void SetUp() override {
    if (Env("VINDARA_EXE").empty()) GTEST_SKIP() << "VINDARA_EXE is not set";
    ASSERT_FALSE(Output("command -v wrestool").empty()) << "wrestool (icoutils) is missing";
  }
};

// type=N --name=X --language=L, one line per resource.
TEST_F(WindowsResources, HoldsOneIconGroupOneVersionAndOneManifest) {
  std::string listing = Output("wrestool -l '" + Env("VINDARA_EXE") + "'");
  // Counts the matches in the whole listing. The space that ends the patterns closes the number
  // before it, so "--name=1 " does not match a name of 10.
  auto count = [&](const std::string& pattern) {
    std::regex re(pattern);
    return std::distance(std::sregex_iterator(listing.begin(), listing.end(), re), std::sregex_iterator());
  };
  // 1053 is 0x041D, Swedish. This count pins the name and language, and the next one shows that no
  // other group exists under another name or language.
  EXPECT_EQ(count("--type=14 --name='MAINICON' --language=1053 "), 1) << listing;
  EXPECT_EQ(count("--type=14 "), 1) << listing;
  // The icon's own number is left open, as the group says which it is; [^\n]* keeps the match
  // within one line of the listing.
  EXPECT_EQ(count("--type=3 [^\\n]*--language=1053 "), 1) << listing;
  EXPECT_EQ(count("--type=16 --name=1 --language=1053 "), 1) << listing;
  // A second manifest (from a toolchain default, say) would leave it to chance which one counts.
  EXPECT_EQ(count("--type=24 --name=1 "), 1) << listing;
  EXPECT_EQ(count("--type=24 "), 1) << listing;
}

// The classic 16-colour palette in VGA order, typed in here on its own.
constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Follows the group's entry to the icon image, checks the bitmap header and sizes, and only then
// compares palette, mask and pixels. The size checks are ASSERTs because the later reads with []
// are unchecked.
TEST_F(WindowsResources, MainIconIsTheProgramsIcon) {
  // The group: a directory of one image, pointing at an icon resource by number.
  Bytes group = Resource("14", "MAINICON");
  ASSERT_EQ(group.size(), 6u + 14u);
  EXPECT_EQ(U16(group, 0), 0u);
  EXPECT_EQ(U16(group, 2), 1u);  // icons, not cursors
  ASSERT_EQ(U16(group, 4), 1u);
  EXPECT_EQ(group[6], kMainIconSize);
  EXPECT_EQ(group[7], kMainIconSize);
  EXPECT_EQ(group[8], 16);
  EXPECT_EQ(U16(group, 10), 1u);
  EXPECT_EQ(U16(group, 12), 4u);
  // The entry starts at byte 6, so its byte count is at 14 and the icon's number, two bytes wide,
  // at 18.
  uint32_t bytes = U32(group, 14);
  uint32_t id = U16(group, 18);

  Bytes image = Resource("3", std::to_string(id));
  ASSERT_EQ(image.size(), bytes);
  ASSERT_GE(image.size(), 40u);
  ASSERT_EQ(U32(image, 0), 40u);
  EXPECT_EQ(U32(image, 4), uint32_t(kMainIconSize));
  EXPECT_EQ(U32(image, 8), uint32_t(2 * kMainIconSize));  // colour plane and mask
  EXPECT_EQ(U16(image, 12), 1u);
  ASSERT_EQ(U16(image, 14), 4u);
  ASSERT_EQ(U32(image, 16), 0u);  // uncompressed
  // A count of 0 in the header means the full palette, 16 entries at 4 bits a pixel.
  uint32_t colours = U32(image, 32) ? U32(image, 32) : 16;
  ASSERT_EQ(colours, 16u);

  // Header, palette, pixels and mask follow each other without gaps. For an icon of 32 the pixels
  // start at 104 in rows of 16 bytes, the mask at 616 in rows of 4, and the image ends at 744.
  // Bitmap rows fill whole groups of 4 bytes, so a size that is no multiple of 32 would need
  // padding added here.
  const size_t palette = 40, pixels = palette + 16 * 4;
  const size_t row = kMainIconSize / 2, maskRow = kMainIconSize / 8;
  const size_t mask = pixels + row * kMainIconSize;
  ASSERT_EQ(image.size(), mask + maskRow * kMainIconSize);
  for (int i = 0; i < 16; ++i) {
    // Entries are stored blue, green, red and a fourth byte that is not compared.
    uint32_t rgb = image[palette + i * 4 + 2] << 16 | image[palette + i * 4 + 1] << 8 | image[palette + i * 4];
    EXPECT_EQ(rgb, kVgaPalette[i]) << "palette entry " << i;
  }
  // Bottom row first in both planes.
  for (int y = 0; y < kMainIconSize; ++y) {
    for (int x = 0; x < kMainIconSize; ++x) {
      size_t stored = kMainIconSize - 1 - y;
      // Two pixels share a byte, the left one in the high half: x = 5 is the low half of byte 2.
      // The mask has one bit a pixel from the top bit down: x = 10 is bit 0x20 of byte 1.
      unsigned char pair = image[pixels + stored * row + x / 2];
      int index = x % 2 ? pair & 0x0F : pair >> 4;
      bool transparent = image[mask + stored * maskRow + x / 8] & (0x80 >> x % 8);
      ASSERT_EQ(transparent, vindara::MainIconTransparent(x, y)) << "mask at " << x << "," << y;
      ASSERT_EQ(index, vindara::MainIconIndex(x, y)) << "pixel " << x << "," << y;
    }
  }
}

// A node of a version resource: key, value and children, every part aligned to 4 bytes.
struct VersionNode {
  std::u16string key;
  Bytes value;
  bool text = false;
  std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays.
size_t Align4(size_t at) { return (at + 3) & ~size_t(3); }

// Reads the node at `at` and, by recursion, its children. Offsets count from the start of the
// whole resource, which the alignment relies on. A child must end within its parent, and a length
// under 6 is refused, so the loop over children always moves forward.
VersionNode ParseVersionNode(const Bytes& b, size_t at, size_t end) {
  VersionNode node;
  size_t length = U16(b, at), valueLength = U16(b, at + 2);
  node.text = U16(b, at + 4) == 1;
  size_t nodeEnd = at + length;
  if (length < 6 || nodeEnd > end) throw std::runtime_error("version node runs past its parent");
  size_t p = at + 6;
  while (U16(b, p) != 0) {
    node.key.push_back(char16_t(U16(b, p)));
    p += 2;
  }
  // Skips the key's terminator and the padding: the root's 15-character key ends at 36, its
  // terminator at 38, and the value starts at 40.
  p = Align4(p + 2);
  // A text value counts UTF-16 units, terminator included; a binary one counts bytes.
  size_t valueBytes = node.text ? valueLength * 2 : valueLength;
  if (p + valueBytes > nodeEnd) throw std::runtime_error("version value runs past its node");
  node.value.assign(b.begin() + p, b.begin() + p + valueBytes);
  p = Align4(p + valueBytes);
  while (p < nodeEnd) {
    node.children.push_back(ParseVersionNode(b, p, nodeEnd));
    // A node's length leaves out the padding after it, so the step to the next sibling is aligned
    // again.
    p = Align4(p + U16(b, p));
  }
  return node;
}

// The pointer leads into the node's own children, so the parsed tree must outlive it; null when no
// child has the key.
const VersionNode* Child(const VersionNode& node, const std::u16string& key) {
  for (const VersionNode& child : node.children)
    if (child.key == key) return &child;
  return nullptr;
}

// Decodes the value whatever the node's type says, so the type flag has to be checked apart.
// Terminators at the end are dropped.
std::u16string Text(const VersionNode& node) {
  std::u16string text;
  for (size_t i = 0; i + 1 < node.value.size(); i += 2) text.push_back(char16_t(U16(node.value, i)));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

TEST_F(WindowsResources, VersionResourceNamesVindara10InSwedish) {
  Bytes raw = Resource("16", "1");
  ASSERT_GE(raw.size(), 6u);
  VersionNode root = ParseVersionNode(raw, 0, raw.size());
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");

  ASSERT_EQ(root.value.size(), 52u);
  EXPECT_EQ(U32(root.value, 0), 0xFEEF04BDu);
  // Each version takes two 32-bit values, the major number in the high half of the first:
  // 0x00010000 is 1.0, and the zero after it holds the last two parts.
  EXPECT_EQ(U32(root.value, 8), 0x00010000u) << "file version 1.0";
  EXPECT_EQ(U32(root.value, 12), 0u);
  EXPECT_EQ(U32(root.value, 16), 0x00010000u) << "product version 1.0";
  EXPECT_EQ(U32(root.value, 20), 0u);
  EXPECT_EQ(U32(root.value, 32), 0x00040004u) << "Windows NT, 32-bit API";
  EXPECT_EQ(U32(root.value, 36), 1u) << "an application";

  const VersionNode* info = Child(root, u"StringFileInfo");
  ASSERT_NE(info, nullptr);
  // The key is the language and the code page in hexadecimal: 041D and 04B0, which is 1200. The
  // Translation value below must name the same pair.
  const VersionNode* table = Child(*info, u"041D04B0");
  ASSERT_NE(table, nullptr) << "no Swedish UTF-16 string table";
  const std::map<std::u16string, std::u16string> expected = {
      {u"ProductName", u"Vindara"},
      {u"ProductVersion", u"1.0"},
      {u"FileVersion", u"1.0"},
      {u"FileDescription", u"Vindara, fotografering med bildsk\u00E4rmen"},
      {u"CompanyName", u"The Vindara developers"},
      {u"LegalCopyright", u"Copyright \u00A9 2026 The Vindara developers"},
      {u"OriginalFilename", u"vindara.exe"},
      {u"InternalName", u"vindara"},
  };
  // Only the listed fields are checked; a further one in the table would pass unnoticed.
  for (const auto& [key, want] : expected) {
    const VersionNode* field = Child(*table, key);
    ASSERT_NE(field, nullptr) << std::string(key.begin(), key.end());
    EXPECT_TRUE(field->text);
    EXPECT_TRUE(Text(*field) == want) << std::string(key.begin(), key.end());
  }

  const VersionNode* var = Child(root, u"VarFileInfo");
  ASSERT_NE(var, nullptr);
  const VersionNode* translation = Child(*var, u"Translation");
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(translation->value.size(), 4u);
  EXPECT_EQ(U16(translation->value, 0), 0x041Du);
  EXPECT_EQ(U16(translation->value, 2), 1200u);
}

TEST_F(WindowsResources, ManifestIsTheSourcesAndAsksForNoElevation) {
  // Compared byte for byte, line endings included, hence the binary mode. Once they are equal, the
  // searches in the source's text hold for the embedded manifest too.
  Bytes embedded = Resource("24", "1");
  std::ifstream source(Env("VINDARA_MANIFEST"), std::ios::binary);
  ASSERT_TRUE(source) << "VINDARA_MANIFEST";
  Bytes manifest{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
  ASSERT_EQ(embedded, manifest);

  std::string text(manifest.begin(), manifest.end());
  for (const char* part : {
           "level=\"asInvoker\"",
           // Per monitor where Windows knows it, the system's setting on the systems before.
           ">PerMonitorV2, system</dpiAwareness>",
           ">true</dpiAware>",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
       })
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
