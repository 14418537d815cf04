// The picture container, its kind registry and the JPEG picture kind. Test pictures are made here
// with libjpeg's compressor, and every decode is checked against what a plain libjpeg decompressor
// gives for the same bytes and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "gui/base/exceptions.h"
#include "gui/base/trace.h"
#include "gui/classes/bytereader.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/graphic.h"
#include "picture/jpegimage.h"
#include "picture/jpegscale.h"
#include "tests/support/encode_jpeg.h"
#include "tests/support/reference_jpeg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An empty stream must fail the way libjpeg's file source fails on an empty file.
static_assert(JERR_INPUT_EMPTY == 42, "the empty-stream error code is part of what the user sees");

// `what` only labels failures through SCOPED_TRACE. `gray` picks one component instead of three,
// and `progressive` picks a file with several scans, which the tests compare with `Grayscale()`
// and `MultipleScans()`.
struct TestImage {
  const char* what;
  bool gray;
  bool progressive;
};

// A 64x48 gradient with a checkerboard on top, so that there are edges and many colours. Colour
// images get libjpeg's default 2x2 luminance sampling, and a restart marker every 3 MCUs.
Bytes Compress(const TestImage& image, int width = 64, int height = 48) {
  JpegEncoding encoding{.width = width, .height = height, .components = image.gray ? 1 : 3, .quality = 85,
                        .progressive = image.progressive, .restartInterval = 3};
  // Rows are packed with no padding, so the pixel at (x, y) starts at (y * width + x) *
  // components, which is the index used below.
  Bytes pixels(size_t(width) * size_t(height) * size_t(encoding.components));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The squares are 8 pixels wide: (7, 0) gives 0 % 2 and so 40, (8, 0) gives 1 % 2 and so
      // 200.
      uint8_t check = ((x / 8 + y / 8) % 2) ? 200 : 40;
      uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(encoding.components)];
      if (image.gray) {
        // The sum may pass 255 and wraps. At (63, 47) it is 189 + 94 + 40 = 323, stored as 67,
        // which adds further hard edges to the gray picture.
        p[0] = uint8_t((x * 3 + y * 2 + check) & 0xFF);
      } else {
        // Dividing by width - 1 brings the last column to exactly 255. It also means that a colour
        // image needs at least two columns, and two rows for the line below, or this divides by
        // zero.
        p[0] = uint8_t(x * 255 / (width - 1));
        p[1] = uint8_t(y * 255 / (height - 1));
        p[2] = check;
      }
    }
  return EncodeJpeg(encoding, pixels);
}

const TestImage kColour{"baseline colour", false, false};

// What libjpeg itself gives at its scale `eighths`/8.
LibjpegSamples ReferenceDecode(const Bytes& jpeg, bool quantize, int eighths = 8) {
  // A width of 0 is taken as a refused stream. The check does not stop the test, so the empty
  // result is still returned, and the caller's comparison with it fails as well.
  LibjpegSamples decoded = DecodeWithLibjpeg(jpeg, eighths, quantize);
  EXPECT_GT(decoded.width, 0) << "libjpeg refused the stream";
  return decoded;
}

// Packs each entry as 0xRRGGBB, the form the reference colormap is compared in: {200, 30, 40}
// becomes 0xC81E28. Order and duplicates are kept, so comparing two lists compares the index of
// each colour too.
std::vector<uint32_t> Colours(const std::vector<TPaletteEntry>& palette) {
  std::vector<uint32_t> colours;
  for (const TPaletteEntry& e : palette) colours.push_back(uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | e.b);
  return colours;
}

// Our bitmap holds B,G,R where libjpeg gave R,G,B; one-byte pixels must be equal as they are.
void ExpectSamePixels(const TBitmap& bitmap, const LibjpegSamples& ref) {
  // The sizes and the bytes per pixel must agree before the loops run, because both buffers are
  // indexed with the reference's dimensions. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  ASSERT_EQ(bitmap.Width(), ref.width);
  ASSERT_EQ(bitmap.Height(), ref.height);
  int bytesPerPixel = bitmap.PixelFormat() == pf24bit ? 3 : 1;
  ASSERT_EQ(bytesPerPixel, ref.components);
  // Differences are counted and reported once at the end, so a wrong decode gives one message
  // instead of thousands.
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < ref.height; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    // The reference rows are packed, while the bitmap's rows are fetched through `ScanLine`, since
    // a bitmap row may be longer than its pixels.
    const uint8_t* want = ref.samples.data() + size_t(y) * size_t(ref.width) * size_t(ref.components);
    for (int x = 0; x < ref.width; ++x) {
      bool same = bytesPerPixel == 1 ? row[x] == want[x]
                                     : row[x * 3] == want[x * 3 + 2] && row[x * 3 + 1] == want[x * 3 + 1] &&
                                           row[x * 3 + 2] == want[x * 3];
      // The counter goes up only for a differing pixel, because && skips it otherwise, and the old
      // value 0 marks the first one, whose position is kept.
      if (!same && mismatches++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  EXPECT_EQ(mismatches, 0) << "first at " << first;
}

// Lowest byte first, so 100 becomes 64 00 00 00 in hex. The cast to unsigned makes the shift well
// defined for negative lengths: -1 becomes four FF bytes.
void PutLE32(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A `Picture.Data` record; the fields are given separately so that broken ones can be made.
Bytes Record(size_t nameLength, std::string_view name, int32_t length, const Bytes& body) {
  Bytes out;
  out.reserve(1 + name.size() + 4 + body.size());
  out.push_back(uint8_t(nameLength));
  for (char ch : name) out.push_back(uint8_t(ch));
  PutLE32(out, length);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// 10 is the number of characters in "TJPEGImage"; the two must be changed together.
Bytes JpegRecord(const Bytes& jpeg) { return Record(10, "TJPEGImage", int32_t(jpeg.size()), jpeg); }

// Only an exception of type E, or one derived from it, is caught here. Another type leaves the
// helper and fails the test in googletest itself. The message must match in full, not just in
// part.
template <class E>
void ExpectThrowMessage(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "nothing raised, expected " << message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message, message);
  }
}

// Each test gets a fresh picture, event list and change counter, but the kind registry and the
// trace sink are shared by the whole process, so they are set in SetUp and put back in TearDown.
class JPEGImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering adds entries rather than replacing them, so any JPEG entries still there are
    // removed first.
    UnregisterJPEGImage();
    RegisterJPEGImage(24);
    // The event arrives as a view, so its text is copied into a string to outlast the call. The
    // sink holds `this` and must be taken out again before the fixture is destroyed.
    gui::SetTraceSink([this](std::string_view e) { events.emplace_back(e); });
    picture.TraceName = "Form2.Image1";
    picture.OnChange = [this] { ++changes; };
  }
  void TearDown() override {
    gui::SetTraceSink(nullptr);
    UnregisterJPEGImage();
  }

  void Read(const Bytes& record) { picture.ReadData(record.data(), record.size()); }
  // Gives null both when the picture holds no graphic and when it holds one of another kind. The
  // pointer belongs to the container, so fetch it again after a `Read` that succeeds.
  TJPEGImage* Jpeg() { return dynamic_cast<TJPEGImage*>(picture.Graphic()); }
  // `starts_with` adds 0 or 1 for each event, so a short prefix such as "jpeg decode" counts
  // decodes of whatever size and depth.
  int Events(std::string_view prefix) const {
    int n = 0;
    for (const auto& e : events) n += e.starts_with(prefix);
    return n;
  }
  // Draws the picture at (5, 3) of `target`, as TImage does with its destination rectangle.
  void DrawInto(TBitmap& target) {
    // The last two arguments are a width and a height, not a corner: a 64x48 picture covers
    // columns 5 to 68 and rows 3 to 50. A graphic must be present, as the pointer is used
    // unchecked.
    picture.Graphic()->Draw(target.Canvas(), TRect::FromBounds(5, 3, picture.Width(), picture.Height()));
  }

  TPicture picture;
  std::vector<std::string> events;
  int changes = 0;
};

TEST_F(JPEGImageTest, DecodesPixelForPixelAsLibjpegDoes) {
  const TestImage images[] = {kColour, {"progressive colour", false, true}, {"grayscale", true, false}};
  for (const TestImage& image : images) {
    SCOPED_TRACE(image.what);
    Bytes jpeg = Compress(image);
    Read(JpegRecord(jpeg));
    TJPEGImage* j = Jpeg();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->Grayscale(), image.gray);
    EXPECT_EQ(j->MultipleScans(), image.progressive);
    // The size covers the JPEG bytes alone, without the 15 bytes of name and length that
    // `JpegRecord` puts before them.
    EXPECT_EQ(j->DataSize(), jpeg.size());

    TBitmap target(80, 60);
    // The draw has to come before `Bitmap()` is looked at, since the bitmap is null until a draw
    // has decoded the stream.
    DrawInto(target);
    const TBitmap* bitmap = j->Bitmap();
    ASSERT_NE(bitmap, nullptr);
    ExpectSamePixels(*bitmap, ReferenceDecode(jpeg, false));
    if (image.gray) {
      ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
      ASSERT_NE(j->Palette(), nullptr);
      ASSERT_EQ(j->Palette()->size(), 256u);
      // The palette must be the plain ramp, entry i being the gray (i, i, i). Only then does an
      // index equal to libjpeg's gray sample also show the right colour.
      for (int i = 0; i < 256; ++i) {
        uint8_t v = uint8_t(i);
        EXPECT_EQ((*j->Palette())[size_t(i)], (TPaletteEntry{v, v, v}));
      }
    } else {
      EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
      EXPECT_EQ(j->Palette(), nullptr);
    }
    // Unscaled at the destination's top-left corner, nothing outside it.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        // The far edges are exclusive: 5 + 64 = 69 and 3 + 48 = 51. Outside them the target must
        // still be the black it started with.
        bool inside = x >= 5 && x < 69 && y >= 3 && y < 51;
        uint32_t want = inside ? bitmap->PixelRGB(x - 5, y - 3) : 0;
        ASSERT_EQ(target.PixelRGB(x, y), want) << "at (" << x << ", " << y << ")";
      }
  }
}

TEST_F(JPEGImageTest, ReadingParsesOnlyTheHeaderAndTheFirstDrawDecodesOnce) {
  Read(JpegRecord(Compress(kColour)));
  // The whole list is compared, not just its last entry, so a decode during reading would fail
  // here.
  EXPECT_EQ(events, std::vector<std::string>{"jpeg header Form2.Image1 64x48"});
  EXPECT_EQ(changes, 1);
  TJPEGImage* j = Jpeg();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->Bitmap(), nullptr);
  EXPECT_EQ(picture.Width(), 64);
  EXPECT_EQ(picture.Height(), 48);
  EXPECT_TRUE(j->PaletteModified);
  ExpectThrowMessage<EInvalidGraphic>([&] { j->SetWidth(10); }, "Cannot change the size of a JPEG image");
  ExpectThrowMessage<EInvalidGraphic>([&] { j->SetHeight(10); }, "Cannot change the size of a JPEG image");

  TBitmap target(80, 60);
  DrawInto(target);
  const TBitmap* decoded = j->Bitmap();
  DrawInto(target);
  EXPECT_EQ(Events("jpeg decode"), 1);
  EXPECT_EQ(events.back(), "jpeg decode Form2.Image1 64x48 24");
  // The same pointer after the second draw shows that the bitmap was kept and not made again.
  EXPECT_EQ(j->Bitmap(), decoded);
  // The decode is announced to the container once, the second draw changes nothing.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(j->Width(), 64);
}

TEST_F(JPEGImageTest, BrokenRecordsRaiseOrLeaveNoPicture) {
  Bytes jpeg = Compress(kColour);
  // Drops the two bytes of the start-of-image marker; the rest of the stream stays intact.
  Bytes noSoi(jpeg.begin() + 2, jpeg.end());
  Bytes zeroHeight = jpeg;
  // The search starts after the start-of-image marker, and the bound i + 6 keeps the write inside
  // the buffer. After FF C0 come two length bytes and one precision byte, so the height sits at i
  // + 5 and i + 6. The baseline colour image is used because a progressive one has another frame
  // marker.
  for (size_t i = 2; i + 6 < zeroHeight.size(); ++i)
    if (zeroHeight[i] == 0xFF && zeroHeight[i + 1] == 0xC0) {
      zeroHeight[i + 5] = zeroHeight[i + 6] = 0;  // SOF0's image height
      break;
    }
  Bytes shortBody(jpeg.begin(), jpeg.begin() + 50);
  const std::string jpegError = "JPEG error #";

  // `NoPicture` is for well-formed records of a kind that is not registered: they raise nothing
  // and clear the container. The other two raise, and leave the container as it was.
  enum Outcome { NoPicture, ReadError, JpegError };
  // The record with name length 64 really carries 64 name bytes, so it is the length that gets
  // refused and not the end of the data that is met. For the same reason the record with length -1
  // has a complete JPEG behind it.
  struct Case {
    const char* what;
    Bytes record;
    Outcome outcome;
    std::string message;
  } cases[] = {
      {"class name in another case", Record(10, "TJpegImage", int32_t(jpeg.size()), jpeg), NoPicture, ""},
      {"unknown class name", Record(8, "TBitmapX", int32_t(jpeg.size()), jpeg), NoPicture, ""},
      {"empty record", {}, ReadError, "Stream read error"},
      {"class name cut short", Bytes{10, 'T', 'J', 'P'}, ReadError, "Stream read error"},
      {"length field cut short", Bytes{10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e', 0x10, 0},
       ReadError, "Stream read error"},
      {"fewer bytes than the JPEG length", Record(10, "TJPEGImage", 100, shortBody), ReadError,
       "Stream read error"},
      {"negative JPEG length", Record(10, "TJPEGImage", -1, jpeg), ReadError, "Invalid JPEG length"},
      {"class-name length 0", Record(0, "", int32_t(jpeg.size()), jpeg), ReadError, "Invalid picture record"},
      {"class-name length 64", Record(64, std::string(64, 'T'), 0, {}), ReadError, "Invalid picture record"},
      {"no start-of-image marker", JpegRecord(noSoi), JpegError, jpegError + std::to_string(JERR_NO_SOI)},
      {"image height 0", JpegRecord(zeroHeight), JpegError, jpegError + std::to_string(JERR_EMPTY_IMAGE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a good picture, so there is something to lose or keep. Loading it
    // announces a change of its own, which is why `changes` is set to 0 afterwards.
    Read(JpegRecord(jpeg));
    TGraphic* before = picture.Graphic();
    ASSERT_NE(before, nullptr);
    changes = 0;
    switch (c.outcome) {
      case NoPicture:
        Read(c.record);
        EXPECT_EQ(picture.Graphic(), nullptr);
        EXPECT_EQ(changes, 1);
        break;
      case ReadError:
        ExpectThrowMessage<EReadError>([&] { Read(c.record); }, c.message);
        break;
      case JpegError:
        ExpectThrowMessage<EJPEG>([&] { Read(c.record); }, c.message);
        break;
    }
    if (c.outcome != NoPicture) {
      // The failed picture is dropped; the container keeps what it had and hears of nothing.
      EXPECT_EQ(picture.Graphic(), before);
      EXPECT_EQ(changes, 0);
    }
  }
}

TEST_F(JPEGImageTest, EmptyStreamFailsAtTheFirstDrawOnlyAndThenDrawsNothing) {
  // A length of 0 is accepted when read, unlike a negative one. The graphic is made and announced,
  // but with no bytes there is no header to parse or trace.
  Read(Record(10, "TJPEGImage", 0, {}));
  ASSERT_NE(Jpeg(), nullptr);
  EXPECT_TRUE(picture.Graphic()->Empty());
  EXPECT_EQ(Events("jpeg header"), 0);
  EXPECT_EQ(changes, 1);

  TBitmap target(80, 60);
  ExpectThrowMessage<EJPEG>([&] { DrawInto(target); }, "JPEG error #42");
  // A bitmap exists even after the failed decode, and the next draw neither raises nor decodes
  // again.
  ASSERT_NE(Jpeg()->Bitmap(), nullptr);
  EXPECT_NO_THROW(DrawInto(target));
  EXPECT_EQ(Jpeg()->Width(), 0);
  EXPECT_EQ(Jpeg()->Height(), 0);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(target.PixelRGB(x, y), 0u);
  EXPECT_EQ(Events("jpeg decode"), 0);
  // Still only the change from reading: a failed decode is not announced to the container.
  EXPECT_EQ(changes, 1);
}

TEST_F(JPEGImageTest, StreamCutInsideTheScanDecodesAsLibjpegDoesWithoutError) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    Bytes jpeg = Compress({"", false, progressive});
    // Three quarters keeps the headers whole, so the size is still known, and ends the data among
    // the coded pixels. libjpeg treats such an end as a warning and fills in the rest, so the
    // reference is made from the same cut bytes.
    Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 4));
    Read(JpegRecord(cut));
    EXPECT_EQ(picture.Width(), 64);
    TBitmap target(80, 60);
    EXPECT_NO_THROW(DrawInto(target));
    ExpectSamePixels(*Jpeg()->Bitmap(), ReferenceDecode(cut, false));
  }
  // One decode for each of the two streams; the list is not cleared between them.
  EXPECT_EQ(Events("jpeg decode Form2.Image1 64x48 24"), 2);
}

TEST_F(JPEGImageTest, EightBitScreensGetAQuantizedBitmapWithItsOwnPalette) {
  // The depth must be registered before the record is read, because an image takes it when it is
  // made.
  UnregisterJPEGImage();
  RegisterJPEGImage(8);
  for (const TestImage& image : {kColour, TestImage{"grayscale", true, false}}) {
    SCOPED_TRACE(image.what);
    Bytes jpeg = Compress(image);
    Read(JpegRecord(jpeg));
    TJPEGImage* j = Jpeg();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->BitmapDepth(), 8);
    TBitmap target(80, 60);
    DrawInto(target);
    EXPECT_EQ(events.back(), "jpeg decode Form2.Image1 64x48 8");

    const TBitmap& bitmap = *j->Bitmap();
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    ASSERT_NE(j->Palette(), nullptr);
    const std::vector<TPaletteEntry>& palette = *j->Palette();
    EXPECT_GT(palette.size(), 16u);
    EXPECT_LE(palette.size(), 236u);
    // Each pixel is an index, and one at or past the palette's size would have no colour.
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) ASSERT_LT(bitmap.ScanLine(y)[x], palette.size());
    LibjpegSamples ref = ReferenceDecode(jpeg, true);
    // Equal indices mean equal pictures only if the palettes agree entry by entry, so the colours
    // are compared, in order, before the pixels.
    EXPECT_EQ(Colours(palette), ref.colormap);
    ExpectSamePixels(bitmap, ref);
    // The target shows colours, not indices: picture pixel (10, 20) lands at (15, 23) because the
    // picture is drawn at (5, 3).
    EXPECT_EQ(target.PixelRGB(5 + 10, 3 + 20), bitmap.PixelRGB(10, 20));
  }

  // The depth is taken when an image is made; registering again later does not change it.
  TJPEGImage* made8 = Jpeg();
  UnregisterJPEGImage();
  RegisterJPEGImage(24);
  EXPECT_EQ(made8->BitmapDepth(), 8);
  EXPECT_EQ(TJPEGImage().BitmapDepth(), 24);
}

// The smallest graphic the registry can make. `id` tells which factory made it, and `payload`
// starts at -1, which no byte can equal, so a missing `ReadData` call would show. `Touch` lets the
// test trigger `Changed()` from outside.
class StubGraphic : public TGraphic {
 public:
  explicit StubGraphic(int id) : id(id) {}
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void ReadData(TByteReader& reader) override { payload = reader.ReadByte(); }
  void Draw(TCanvas&, const TRect&) override {}
  void Touch() { Changed(); }
  int id;
  int payload = -1;
};

TEST(PictureKinds, LastRegisteredWinsNamesMatchExactlyAndUnregisterRemovesEveryEntry) {
  // Counts are checked relative to this value, so the test does not depend on which other kinds
  // are registered.
  size_t before = PictureKinds::Count();
  // The inner lambda copies `id`, so the factory stays valid after `kind` has returned.
  auto kind = [](int id) { return [id] { return std::unique_ptr<TGraphic>(new StubGraphic(id)); }; };
  PictureKinds::Register("TStubKind", "stb", "first", kind(1));
  PictureKinds::Register("TOtherKind", "oth", "other", kind(3));
  // The second "TStubKind" is added beside the first and does not replace it, hence three more
  // entries below. A lookup by that name gives this later one, with id 2.
  PictureKinds::Register("TStubKind", "stb", "second", kind(2));
  EXPECT_EQ(PictureKinds::Count(), before + 3);
  EXPECT_EQ(PictureKinds::Find("tstubkind"), nullptr);

  TPicture picture;
  picture.TraceName = "Form9.Image7";
  int changes = 0;
  picture.OnChange = [&] { ++changes; };
  Bytes record = Record(9, "TStubKind", 0, {});  // the stub's own data: the first length byte
  picture.ReadData(record.data(), record.size());
  auto* stub = dynamic_cast<StubGraphic*>(picture.Graphic());
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(stub->id, 2);
  EXPECT_EQ(stub->payload, 0);
  EXPECT_EQ(stub->TraceName, "Form9.Image7");
  EXPECT_EQ(changes, 1);
  stub->Touch();  // a change of the graphic reaches the container's listener
  EXPECT_EQ(changes, 2);

  // Both entries of that name must go. If only the latest were removed, `Find` would turn up the
  // first one again.
  PictureKinds::Unregister("TStubKind");
  EXPECT_EQ(PictureKinds::Find("TStubKind"), nullptr);
  ASSERT_NE(PictureKinds::Find("TOtherKind"), nullptr);
  PictureKinds::Unregister("TOtherKind");
  EXPECT_EQ(PictureKinds::Count(), before);

  UnregisterJPEGImage();
  RegisterJPEGImage(24);
  // This holds only if no JPEG entries were present when `before` was taken, which the fixture's
  // TearDown sees to for the tests that use it.
  EXPECT_EQ(PictureKinds::Count(), before + 2);  // "jpeg" and "jpg"
  EXPECT_NE(PictureKinds::Find("TJPEGImage"), nullptr);
  UnregisterJPEGImage();
  EXPECT_EQ(PictureKinds::Find("TJPEGImage"), nullptr);
  EXPECT_EQ(PictureKinds::Count(), before);
}

TEST_F(JPEGImageTest, TheResultPictureDecodes) {
  std::filesystem::path path = std::filesystem::path(VINDARA_SOURCE_DIR) / "picture" / "orangutan.jpg";
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration.
  Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Read(JpegRecord(jpeg));
  EXPECT_EQ(events, std::vector<std::string>{"jpeg header Form2.Image1 500x375"});
  EXPECT_FALSE(Jpeg()->Grayscale());
  EXPECT_FALSE(Jpeg()->MultipleScans());
  TBitmap target(313, 313);
  // With its corner at (-120, -16) the picture sticks out on all sides and fills the target.
  // Target (0, 0) shows picture pixel (120, 16), and (312, 312) shows (432, 328), which tests
  // clipping at both ends.
  picture.Graphic()->Draw(target.Canvas(), TRect::FromBounds(-120, -16, 500, 375));
  EXPECT_EQ(events.back(), "jpeg decode Form2.Image1 500x375 24");
  ExpectSamePixels(*Jpeg()->Bitmap(), ReferenceDecode(jpeg, false));
  EXPECT_EQ(target.PixelRGB(0, 0), Jpeg()->Bitmap()->PixelRGB(120, 16));
  EXPECT_EQ(target.PixelRGB(312, 312), Jpeg()->Bitmap()->PixelRGB(432, 328));
}

// Pixels against the reference's, as colours: a gray picture is an 8-bit one with a ramp.
void ExpectSameColours(const TBitmap& bitmap, const Pixels& ref) {
  // Colours are read through `PixelRGB`, which looks an 8-bit pixel up in its palette, so gray and
  // colour bitmaps can be held against the same kind of reference.
  ASSERT_EQ(bitmap.Width(), ref.width);
  ASSERT_EQ(bitmap.Height(), ref.height);
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      if (bitmap.PixelRGB(x, y) != ref.At(x, y) && mismatches++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  EXPECT_EQ(mismatches, 0) << "first at " << first;
}

// Halves round away from zero. At 100 per inch a width of 61 is 63.54 and becomes 64.
int Round(double v) { return int(std::lround(v)); }

// 61x45, so that libjpeg's scaled sizes are not whole at every scale: at 13/8 it gives 100 by
// 74 (99.125 and 73.125 rounded up), the density 99 by 73.
TEST_F(JPEGImageTest, AtADensityThePictureIsLibjpegsScaledDecodeBroughtToTheDensitysSize) {
  const TestImage images[] = {kColour, {"progressive colour", false, true}, {"grayscale", true, false}};
  // 60: 5/8 with a row and a column too many; 100: 9/8 shrunk; 156: 13/8, as 60; 168: 14/8 exact;
  // 250 and 288: 16/8 grown.
  const int densities[] = {60, 100, 156, 168, 250, 288};
  for (const TestImage& image : images) {
    Bytes jpeg = Compress(image, 61, 45);
    for (int ppi : densities) {
      SCOPED_TRACE(std::string(image.what) + " at " + std::to_string(ppi));
      events.clear();
      Read(JpegRecord(jpeg));
      TJPEGImage* j = Jpeg();
      ASSERT_NE(j, nullptr);
      j->SetDensity(gui::Density(ppi));
      // 96 is the density of the unscaled picture. At 60 this gives 38 by 28 (38.125 and 28.125),
      // while libjpeg rounds its 5/8 scale up to 39 by 29; that is the extra column and row. At
      // 250 it gives 159 by 117, more than the 122 by 90 of 16/8.
      int width = Round(61.0 * ppi / 96), height = Round(45.0 * ppi / 96);
      EXPECT_EQ(j->Width(), width);
      EXPECT_EQ(j->Height(), height);
      // The stream's own width does not follow the density.
      EXPECT_EQ(j->StreamWidth(), 61);
      // Ten spare pixels leave room for the offset (5, 3), so the last pixel checked at the end of
      // the loop lies inside the target.
      TBitmap target(width + 10, height + 10);
      DrawInto(target);
      ASSERT_NE(j->Bitmap(), nullptr);
      EXPECT_EQ(j->Bitmap()->PixelFormat(), image.gray ? pf8bit : pf24bit);
      EXPECT_EQ(events.back(), "jpeg decode Form2.Image1 " + std::to_string(width) + "x" + std::to_string(height) +
                                   (image.gray ? " 8" : " 24"));
      ExpectSameColours(*j->Bitmap(), DecodeReferenceJpeg(jpeg, {ppi}));
      EXPECT_EQ(target.PixelRGB(5 + width - 1, 3 + height - 1), j->Bitmap()->PixelRGB(width - 1, height - 1));
    }
  }
}

TEST_F(JPEGImageTest, ADensityChangeDropsTheBitmapAndAFailedStreamIsNotTriedAgain) {
  Read(JpegRecord(Compress(kColour)));
  TJPEGImage* j = Jpeg();
  TBitmap target(200, 200);
  DrawInto(target);
  const TBitmap* first = j->Bitmap();
  // An image starts at 96, so this sets the value it already has and must not cost a new decode.
  j->SetDensity(gui::Density(96));
  EXPECT_EQ(j->Bitmap(), first) << "the same density keeps the bitmap";
  j->SetDensity(gui::Density(192));
  EXPECT_EQ(j->Bitmap(), nullptr);
  EXPECT_EQ(j->Width(), 128);
  EXPECT_EQ(j->Height(), 96);
  // The two changes are the reading and the first decode; setting the density has added none.
  EXPECT_EQ(changes, 2) << "the one who changed the density sizes itself; no change is announced";
  DrawInto(target);
  DrawInto(target);
  EXPECT_EQ(Events("jpeg decode"), 2);
  EXPECT_EQ(events.back(), "jpeg decode Form2.Image1 128x96 24");

  Read(Record(10, "TJPEGImage", 0, {}));
  ExpectThrowMessage<EJPEG>([&] { DrawInto(target); }, "JPEG error #42");
  // A new density would normally bring a new decode at the next draw. After a failure it must not,
  // or the same error would be raised again; the size stays 0 at the new density too.
  Jpeg()->SetDensity(gui::Density(192));
  EXPECT_NO_THROW(DrawInto(target));
  EXPECT_EQ(Jpeg()->Width(), 0);
}

// Where the filter follows libjpeg's scale, an 8-bit screen gets the colours libjpeg's quantizer
// picks at that scale, and the filtered picture mapped to them: over any 8x8 block its shade is
// the 24-bit picture's, about as closely as libjpeg's own quantizer keeps it.
TEST_F(JPEGImageTest, EightBitScreensBetweenScalesGetTheQuantizersColoursForTheFilteredPicture) {
  UnregisterJPEGImage();
  RegisterJPEGImage(8);
  for (const TestImage& image : {kColour, TestImage{"grayscale", true, false}}) {
    Bytes jpeg = Compress(image);
    // Neither density has a libjpeg scale of its own: 100 is decoded at 9/8 and shrunk, 288 at
    // 16/8 and grown.
    for (int ppi : {100, 288}) {
      SCOPED_TRACE(std::string(image.what) + " at " + std::to_string(ppi));
      Read(JpegRecord(jpeg));
      TJPEGImage* j = Jpeg();
      j->SetDensity(gui::Density(ppi));
      TBitmap target(200, 200);
      DrawInto(target);
      const TBitmap& bitmap = *j->Bitmap();
      ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
      EXPECT_EQ(events.back(), "jpeg decode Form2.Image1 " + std::to_string(Round(64.0 * ppi / 96)) + "x" +
                                   std::to_string(Round(48.0 * ppi / 96)) + " 8");
      // The colours come from libjpeg's decode at its own scale, before filtering, so the
      // reference is quantized at that scale and not at the final size.
      EXPECT_EQ(Colours(bitmap.Palette()), ReferenceDecode(jpeg, true, ReferenceScaleEighths(ppi)).colormap);
      EXPECT_LE(bitmap.Palette().size(), 236u);
      for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) ASSERT_LT(bitmap.ScanLine(y)[x], bitmap.Palette().size());

      const Pixels filtered = DecodeReferenceJpeg(jpeg, {ppi});
      ASSERT_EQ(filtered.width, bitmap.Width());
      double worst = 0;
      // Only whole blocks are compared. At 100 the bitmap is 67 by 50, which gives 8 by 6 blocks
      // and leaves out the last 3 columns and 2 rows.
      for (int by = 0; by + 8 <= bitmap.Height(); by += 8)
        for (int bx = 0; bx + 8 <= bitmap.Width(); bx += 8)
          for (int shift : {16, 8, 0}) {
            double got = 0, want = 0;
            for (int y = by; y < by + 8; ++y)
              for (int x = bx; x < bx + 8; ++x) {
                got += (bitmap.PixelRGB(x, y) >> shift) & 0xFF;
                want += (filtered.At(x, y) >> shift) & 0xFF;
              }
            // Dithering makes single pixels differ widely from the wanted colour, so the sums over
            // the block's 64 pixels are compared. `worst` keeps the largest difference of means
            // over all blocks and components.
            worst = std::max(worst, std::abs(got - want) / 64);
          }
      // libjpeg's own quantizer, on this picture at its 16/8, is 12.5 off at worst.
      EXPECT_LT(worst, 20) << "an 8x8 block's mean differs by that much in one component";
    }
  }
}

TEST(MapToPalette, ExactColoursStayAndAShadeBetweenTwoIsMixedFromBoth) {
  const std::vector<TPaletteEntry> palette = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}};
  const int w = 32, h = 16;
  TBitmap out(w, h, pf8bit);
  std::vector<uint8_t> red(size_t(w * h * 3));
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 200, red[i + 1] = 30, red[i + 2] = 40;
  // The arguments after the pixels are the bytes per row and the samples per pixel. The result
  // written to `out` is palette indices, so every pixel here must be 2.
  jpegscale::MapToPalette(red.data(), w * 3, 3, palette, out);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) wrong += out.ScanLine(y)[x] != 2;
  EXPECT_EQ(wrong, 0) << "a colour the palette has maps to it, with no dither noise";

  // A mid gray, one component given: black and white in equal parts, spread over every row.
  const std::vector<TPaletteEntry> blackAndWhite = {{0, 0, 0}, {255, 255, 255}};
  std::vector<uint8_t> gray(size_t(w * h), 128);
  jpegscale::MapToPalette(gray.data(), w, 1, blackAndWhite, out);
  for (int y = 0; y < h; ++y) {
    int white = 0;
    for (int x = 0; x < w; ++x) white += out.ScanLine(y)[x] == 1;
    // 128 of 255 is almost half, so about 16 of the 32 pixels should be white. Checking each row
    // by itself rules out an even total made of black rows and white rows.
    EXPECT_NEAR(white, w / 2, 2) << "row " << y;
  }
}

// The filter on small fixtures of its own: every sample of a pixel filtered apart from the
// others (the fourth byte of a colour pixel leaks into none), and a ramp that grows or shrinks
// by the factors the densities ask for gets values between its steps, where nearest-neighbour
// sampling would only repeat them. libyuv's four-byte filter weighs two neighbours 127/128 in
// all, so a colour may come out up to 2 levels darker; one plane keeps its levels.
TEST(Resample, EachSampleIsFilteredAloneAndARampGetsValuesBetweenItsSteps) {
  // Both directions with one and with four samples per pixel: 8 to 12 grows by a half, 9 to 8
  // shrinks a little.
  struct Case {
    int channels, fromWidth, toWidth;
  } cases[] = {{4, 8, 12}, {4, 9, 8}, {1, 8, 12}, {1, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.fromWidth) + " to " +
                 std::to_string(c.toWidth));
    // The height changes in the same direction as the width: 6 to 9 when growing, 6 to 5 when
    // shrinking.
    const int fromHeight = 6, toHeight = c.toWidth > c.fromWidth ? 9 : 5;
    // Sample 0 a ramp along the row in steps of 30; the others constants far from it.
    const uint8_t constants[] = {0, 200, 7, 255};
    std::vector<uint8_t> in(size_t(c.fromWidth * fromHeight * c.channels));
    for (int y = 0; y < fromHeight; ++y)
      for (int x = 0; x < c.fromWidth; ++x)
        for (int k = 0; k < c.channels; ++k)
          in[size_t((y * c.fromWidth + x) * c.channels + k)] = k == 0 ? uint8_t(x * 30) : constants[k];
    std::vector<uint8_t> out(size_t(c.toWidth * toHeight * c.channels));
    ASSERT_TRUE(jpegscale::Resample(in.data(), c.fromWidth, fromHeight, c.fromWidth * c.channels, out.data(),
                                    c.toWidth, toHeight, c.toWidth * c.channels, c.channels));
    int between = 0;
    for (int y = 0; y < toHeight; ++y) {
      int last = -1;
      for (int x = 0; x < c.toWidth; ++x) {
        const uint8_t* p = &out[size_t((y * c.toWidth + x) * c.channels)];
        for (int k = 1; k < c.channels; ++k) {
          ASSERT_LE(p[k], constants[k]) << "sample " << k << " at " << x << "," << y;
          // The allowed loss grows with the level: 2 for 200 and 255, but 1 for 7. A leak from a
          // neighbouring sample would be far larger. With one channel this loop does not run.
          ASSERT_LE(constants[k] - p[k], constants[k] / 128 + 1) << "sample " << k << " at " << x << "," << y;
        }
        EXPECT_GE(p[0], last) << "the ramp turns back at " << x << "," << y;
        last = p[0];
        // The input holds only multiples of 30, so any other value must have been mixed from two
        // neighbours.
        between += p[0] % 30 != 0;
      }
      // All input rows are alike, so filtering between rows must change nothing; the first pixel
      // of each row stands for the row.
      EXPECT_EQ(out[size_t(y * c.toWidth * c.channels)], out[0]) << "rows of one ramp differ at row " << y;
    }
    // Growing 8 to 12 asks for at least 9 * 10 / 2 = 45 mixed values out of 108, shrinking 9 to 8
    // for 5 * 6 / 2 = 15 out of 40.
    EXPECT_GE(between, toHeight * (c.toWidth - 2) / 2) << "too few values between the ramp's steps";
  }
}

// Into rows with room to spare, as a bitmap's are: each pixel's first three bytes in their order,
// and nothing written past a row's pixels.
TEST(DropFourthBytes, KeepsTheFirstThreeBytesInOrderAndLeavesEachRowsSpareBytes) {
  const int w = 3, h = 2, outStride = w * 3 + 3;
  std::vector<uint8_t> in(size_t(w * h * 4));
  // The input bytes run from 1 to 24, all different and none equal to the 0xEE filler, so a
  // misplaced byte or a write into the spare bytes shows.
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i + 1);
  std::vector<uint8_t> out(size_t(outStride * h), 0xEE);
  jpegscale::DropFourthBytes(in.data(), w * 4, out.data(), outStride, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[size_t(y * outStride + x * 3 + k)], in[size_t((y * w + x) * 4 + k)]) << x << "," << y << " " << k;
    for (int k = w * 3; k < outStride; ++k) EXPECT_EQ(out[size_t(y * outStride + k)], 0xEE) << "row " << y;
  }
}

TEST(DctScale, TheSmallestScaleOfLibjpegNotBelowTheDensity) {
  struct Case {
    int ppi, eighths;
    bool exact;
  };
  // One eighth of 96 is 12, so the scale is the density divided by 12, rounded up and held at 16
  // at most. 97 needs 9, as 8 * 12 = 96 falls short, and 193 would need 17 but gets 16. It is
  // exact only for multiples of 12 up to 192.
  const Case cases[] = {{96, 8, true},   {72, 6, true},   {1, 1, false},   {11, 1, false}, {12, 1, true},
                        {97, 9, false},  {108, 9, true},  {120, 10, true}, {144, 12, true}, {191, 16, false},
                        {192, 16, true}, {193, 16, false}, {288, 16, false}, {960, 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    EXPECT_EQ(jpegscale::DctScaleNumerator(gui::Density(c.ppi)), c.eighths);
    EXPECT_EQ(jpegscale::DctScaleIsExact(gui::Density(c.ppi)), c.exact);
    // The reference decoder's own scale choice is held to the same table, because the density
    // tests compare against what it picks.
    EXPECT_EQ(ReferenceScaleEighths(c.ppi), c.eighths);
  }
}

}  // namespace
