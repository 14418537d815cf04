/*
 * Converts text between Windows-1252 bytes, code points and UTF-8. The two sets differ only in
 * 0x80..0x9F, so one 32-entry table serves both directions: indexed by byte on the way to Unicode,
 * searched on the way back. Nothing here fails: what cannot be mapped or decoded becomes U+FFFD in
 * Unicode and '?' in Windows-1252.
 */
#include "gui/base/ansistring.h"

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned codes, shown as U+FFFD.
const char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The lead byte tells the length and each further byte carries six bits: U+20AC gives 0xE2 0x82
// 0xAC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Code points 0x80..0x9F are not passed through, since those byte values mean other characters
// here; they end as '?'.
unsigned char UnicodeToAnsi(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  return '?';
}
}  // namespace

char32_t AnsiCharToUnicode(unsigned char c) {
  if (c < 0x80 || c >= 0xA0) return c;
  char16_t u = kHigh[c - 0x80];
  return u ? u : 0xFFFD;
}

std::u32string AnsiToUnicode(std::string_view ansi) {
  std::u32string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) out += AnsiCharToUnicode(c);
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  // The extra eighth is room for characters that grow to two or three bytes; the string still
  // grows when it is too little.
  out.reserve(ansi.size() + ansi.size() / 8);
  for (unsigned char c : ansi) AppendUtf8(out, AnsiCharToUnicode(c));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view s) {
  AnsiString out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else { out += '?'; ++i; continue; }
    // A sequence cut off by the end of the text gives one '?' for all that is left.
    if (i + n > s.size()) { out += '?'; break; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is read again on its own:
    // 0xC3 0x41 gives "?A".
    if (!ok) { out += '?'; ++i; continue; }
    out += char(UnicodeToAnsi(cp));
    i += n;
  }
  return out;
}
