#include "gui/platform/x11/xsettings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gui/base/densityfit.h"

namespace gui::x11 {

namespace {

DpiSetting FromDotsPerInch(double dpi) {
  if (!std::isfinite(dpi) || !PlausiblePixelsPerInch(dpi)) return {DpiSetting::Malformed, 0};
  return {DpiSetting::Valid, int(std::lround(dpi))};
}

// Reads the property's fields in the byte order it declares, never past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ok() const { return ok_; }
  void SetMsbFirst(bool msb) { msb_ = msb; }
  uint32_t Card(size_t bytes) {
    if (!Skip(bytes)) return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) {
      size_t at = msb_ ? at_ - bytes + i : at_ - 1 - i;
      v = (v << 8) | data_[at];
    }
    return v;
  }
  // Skips `bytes`, then the padding to the next multiple of four where `padded`.
  bool Skip(size_t bytes, bool padded = false) {
    if (padded) bytes = (bytes + 3) & ~size_t(3);
    if (!ok_ || bytes > size_ - at_) return ok_ = false;
    at_ += bytes;
    return true;
  }
  const uint8_t* Here() const { return data_ + at_; }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
  bool msb_ = false, ok_ = true;
};

}  // namespace

DpiSetting XSettingsDpi(const uint8_t* data, size_t size) {
  if (!data || size < 12) return {};
  Reader r(data, size);
  uint32_t order = r.Card(1);
  if (order > 1) return {};  // neither LSBFirst nor MSBFirst: no settings to speak of
  r.SetMsbFirst(order == 1);
  r.Skip(3);
  r.Card(4);  // the serial
  uint32_t count = r.Card(4);
  constexpr char kName[] = "Xft/DPI";
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    uint32_t type = r.Card(1);
    r.Skip(1);
    uint32_t nameLength = r.Card(2);
    bool ours = nameLength == sizeof kName - 1 && r.Left() >= nameLength &&
                std::memcmp(r.Here(), kName, nameLength) == 0;
    r.Skip(nameLength, true);
    r.Card(4);  // when it last changed
    switch (type) {
      case 0: {  // an integer
        int32_t value = int32_t(r.Card(4));
        if (ours && r.Ok()) return FromDotsPerInch(value / 1024.0);
        break;
      }
      case 1:  // a string
        r.Skip(r.Card(4), true);
        if (ours && r.Ok()) return {DpiSetting::Malformed, 0};
        break;
      case 2:  // a colour: four 16-bit channels
        r.Skip(8);
        if (ours && r.Ok()) return {DpiSetting::Malformed, 0};
        break;
      default:
        // A type of no known length: nothing after it can be found.
        return {};
    }
  }
  return {};
}

DpiSetting ResourceDpi(const char* value) {
  if (!value) return {};
  char* end = nullptr;
  double dpi = std::strtod(value, &end);
  if (end == value) return {DpiSetting::Malformed, 0};
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return {DpiSetting::Malformed, 0};
  return FromDotsPerInch(dpi);
}

}  // namespace gui::x11
