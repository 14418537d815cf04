// vindara-fuzz-seeds SOURCE_DIR CORPUS_DIR: writes the seed inputs of the fuzz targets: the
// program's own window descriptions (text and compiled), one description that uses every value
// kind and component class, picture records of small JPEGs that this program paints and
// compresses itself in the encodings a decoder must handle (each followed by the densities to
// draw it at), and font face cache files. Run by `make fuzz-seeds`; the output is kept under
// version control, beside what the fuzzers found.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/description.h"
#include "gui/graphics/facecache.h"
#include "tests/support/encode_jpeg.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Every value kind and every registered class, in a description that reads: a map for the
// fuzzer of where the reader branches.
const char kEverything[] = R"(object Form2: TForm2
  Left = -5
  Top = 2147483647
  Caption = 'Inv'#228'ntar '#13#10'data' + '...'
  ClientWidth = 300
  ClientHeight = 200
  AutoSize = True
  Scaled = True
  PixelsPerInch = 120
  WindowState = wsMaximized
  BorderStyle = bsDialog
  Position = poDesigned
  Color = clBtnFace
  Font.Style = [fsBold, fsItalic, fsUnderline, fsStrikeOut]
  Font.Charset = ANSI_CHARSET
  Font.Height = -11
  Font.Name = 'Verdana'
  OnShow = FormShow
  object Panel1: TPanel
    Align = alClient
    BevelOuter = bvNone
    Caption = ''
    object Image1: TImage
      AutoSize = True
      Center = True
      Picture.Data = TJPEGImage 'orangutan.jpg'
    end
    object Label1: TLabel
      Caption = 'OK!'
      Font.Color = clRed
      ParentFont = False
      Visible = False
    end
  end
  object Memo1: TMemo
    Lines.Strings = (
      'rad ett'
      ''
      'rad '#246'tre')
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 1
  end
  object Button1: TButton
    Caption = '&Avsluta'
    Default = True
    Cancel = True
    TabOrder = 0
    OnClick = Button1Click
  end
  object Timer1: TTimer
    Enabled = True
    Interval = 8000
    OnTimer = Timer1Timer
  end
end
)";

// Each of these stops the reader at a different check.
const char kWrongField[] = R"(object Form3: TForm3
  object Label2: TTimer
    Interval = 1
  end
end
)";
const char kWrongProperty[] = R"(object Form3: TForm3
  object Timer3: TTimer
    Blob = {00FF7e}
  end
end
)";
const char kWrongHandler[] = R"(object Form1: TForm1
  object Button1: TButton
    OnClick = NoSuchHandler
  end
end
)";

// One picture for every seed: a gradient with a few hard edges, so each block has something to
// code in both its low and its high frequencies.
std::vector<uint8_t> Paint(int width, int height, int components) {
  std::vector<uint8_t> pixels(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        int v = (x * 255 / std::max(width - 1, 1) + y * 97 + c * 60) & 0xFF;
        if ((x / 5 + y / 3) % 4 == c) v ^= 0x80;
        pixels[(size_t(y) * width + x) * components + c] = uint8_t(v);
      }
  return pixels;
}

std::string ToString(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// After a picture record, the densities the picture target draws it at besides 96 ppi, a byte
// each (ppi - 96): between two of libjpeg's scales, at one, and past the largest.
const std::string kDensities = {char(100 - 96), char(144 - 96), char(288 - 96)};

struct JpegStyle {
  const char* name;
  JpegEncoding encoding;
};

std::string Record(const std::string& className, const std::string& data) {
  std::string r(1, char(className.size()));
  r += className;
  for (int i = 0; i < 4; ++i) r += char(data.size() >> (8 * i) & 0xFF);
  return r + data;
}

}  // namespace

// A start's file as this machine writes it (answers found and not, every flag), and the
// smallest one that reads.
std::vector<std::pair<std::string, gui::FaceCache>> FaceCaches() {
  gui::FaceCache start;
  start.context = "fontconfig 21401\nprogram vindara\nHOME=/home/anna\nXDG_CONFIG_HOME unset\nLANG=sv_SE.UTF-8";
  const gui::PathState folder{true, 393218, 4096, 1765800000123456789u, 1765800000123456789u};
  for (const char* path : {"/etc/fonts", "/etc/fonts/conf.d", "/etc/fonts/fonts.conf", "/usr/share/fonts",
                           "/usr/share/fonts/truetype/dejavu", "/var/cache/fontconfig"})
    start.proof.push_back({path, folder});
  for (const char* path : {"/home/anna/.fonts", "/home/anna/.config/fontconfig/fonts.conf", "/home/anna/.cache/fontconfig"})
    start.proof.push_back({path, {}});
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans", liberation =
      "/usr/share/fonts/truetype/liberation2/LiberationSans";
  const gui::PathState face{true, 524301, 757076, 1612224000000000000u, 1765800000987654321u};
  start.answers[{false, "MS Sans Serif", 11, false, false}] = {};
  start.answers[{false, "MS Sans Serif", 11, true, false}] = {};
  start.answers[{false, "Liberation Sans", 11, false, false}] = {true, liberation + "-Regular.ttf", 0, false, false, face};
  start.answers[{false, "Liberation Sans", 11, true, false}] = {true, liberation + "-Bold.ttf", 0, false, false, face};
  start.answers[{false, "DejaVu Sans", 13, false, true}] = {true, dejavu + ".ttf", 0, false, true, face};
  start.answers[{true, "", 11, true, false}] = {true, dejavu + ".ttc", 3, true, false, face};
  gui::FaceCache empty;
  return {{"start", start}, {"empty", empty}};
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vindara-fuzz-seeds SOURCE_DIR CORPUS_DIR\n");
    return 2;
  }
  fs::path source = argv[1], corpus = argv[2];
  fs::path pictureDir = source / "picture";
  try {
    for (const char* dir : {"description", "dfm_text", "picture", "facecache"}) fs::create_directories(corpus / dir);

    std::vector<std::pair<std::string, std::string>> texts;
    for (const char* unit : {"unit1", "unit2", "unit3"})
      texts.emplace_back(unit, ReadWhole(source / "windows" / (std::string(unit) + ".dfm")));
    texts.emplace_back("everything", kEverything);
    texts.emplace_back("wrong-field", kWrongField);
    texts.emplace_back("wrong-property", kWrongProperty);
    texts.emplace_back("wrong-handler", kWrongHandler);
    for (const auto& [name, text] : texts) {
      WriteWhole(corpus / "dfm_text" / ("seed-" + name + ".dfm"), text);
      std::vector<uint8_t> binary = WriteDfmBinary(ParseDfmText(text, pictureDir.string()));
      WriteWhole(corpus / "description" / ("seed-" + name + ".bin"), ToString(binary));
    }

    const JpegStyle styles[] = {
        {"baseline-420", {.width = 33, .height = 17}},
        {"baseline-444", {.width = 16, .height = 16, .quality = 90, .lumaH = 1, .lumaV = 1}},
        {"baseline-422-restart", {.width = 40, .height = 24, .restartRows = 1, .lumaV = 1}},
        {"progressive", {.width = 48, .height = 32, .progressive = true}},
        {"progressive-gray", {.width = 24, .height = 40, .components = 1, .progressive = true}},
        {"gray", {.width = 9, .height = 7, .components = 1}},
        {"arithmetic", {.width = 32, .height = 16, .arithmetic = true}},
        {"optimized-pixel", {.width = 1, .height = 1, .optimize = true}},
        {"cmyk", {.width = 16, .height = 8, .components = 4}},
    };
    for (const auto& [name, e] : styles)
      WriteWhole(corpus / "picture" / ("seed-" + std::string(name) + ".rec"),
                 Record("TJPEGImage", ToString(EncodeJpeg(e, Paint(e.width, e.height, e.components)))) + kDensities);
    WriteWhole(corpus / "picture" / "seed-orangutan.rec",
               Record("TJPEGImage", ReadWhole(pictureDir / "orangutan.jpg")) + kDensities);
    // A kind nobody registered leaves the picture empty; an empty stream has no header to read.
    WriteWhole(corpus / "picture" / "seed-unknown-kind.rec", Record("TBitmap", "BM"));
    WriteWhole(corpus / "picture" / "seed-empty-stream.rec", Record("TJPEGImage", ""));

    for (const auto& [name, cache] : FaceCaches())
      WriteWhole(corpus / "facecache" / ("seed-" + name + ".cache"), gui::FormatFaceCache(cache));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vindara-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
