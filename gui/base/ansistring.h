#pragma once
// Texts inside gui/ are Windows-1252 bytes, as the stored descriptions hold them; they become
// Unicode only when drawn or handed to the window system.
#include <string>
#include <string_view>

using AnsiString = std::string;

char32_t AnsiCharToUnicode(unsigned char c);
std::u32string AnsiToUnicode(std::string_view ansi);
std::string AnsiToUtf8(std::string_view ansi);
// For Swedish texts written in UTF-8 in C++ sources; characters that Windows-1252 lacks become '?'.
AnsiString Utf8ToAnsi(std::string_view utf8);
