#pragma once
// The Windows code pages a bitmap font's character set stands for: such a font knows its glyphs
// only by the bytes of that code page, not by Unicode.

namespace gui {

// The code page of a Windows character set (ANSI_CHARSET 0 is 1252, EASTEUROPE_CHARSET 238 is
// 1250, ...); 0 for a set that is not one single-byte code page (OEM, symbol, the East Asian ones).
int CodePageOfCharset(int charset);

// The byte that shows `c` in `codePage`, or -1 where the code page has no such character.
int ByteInCodePage(int codePage, char32_t c);

}  // namespace gui
