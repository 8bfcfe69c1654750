// Texts: UTF-8 std::string throughout; the "ANSI" side of tool output, vendor libraries and TCP
// is a code page setting (UTF-8 by default, NALVIO_ANSI_CODEPAGE or Set_Ansi_Code_Page), converted
// with iconv.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace plat {

// printf-style formatting into a std::string; formats of the system are kept as they stand.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* fmt, va_list args);

// The ANSI code page name as iconv knows it ("UTF-8", "GBK", "CP1252", ...).
std::string Ansi_Code_Page();
void Set_Ansi_Code_Page(const std::string& code_page);

// Conversions; bytes that do not convert become '?' rather than failing the whole text.
std::string Ansi_To_Utf8(std::string_view ansi);
std::string Utf8_To_Ansi(std::string_view utf8);
// Strict forms: false when the text does not convert.
bool Ansi_To_Utf8_Strict(std::string_view ansi, std::string& out);
bool Utf8_To_Ansi_Strict(std::string_view utf8, std::string& out);

std::u16string Utf8_To_Utf16(std::string_view utf8);
std::string Utf16_To_Utf8(std::u16string_view utf16);

// ASCII case handling, as the name matching of packages and ports needs.
std::string To_Upper(std::string_view text);
std::string To_Lower(std::string_view text);
bool Iequals(std::string_view a, std::string_view b);
// Case-insensitive search: position or std::string::npos.
size_t Ifind(std::string_view haystack, std::string_view needle);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int Hex_Digit(char c);

}  // namespace plat
