// Splitting texts into tokens, the folder of a path, hexadecimal digits, the ANSI code page and
// byte searches. Texts are UTF-8; token arrays belong to the caller, whose span bounds what is
// stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Token number index (0-based) of text cut at any of the delimiter characters; a run of
// delimiters counts as one and empty tokens do not exist. False when there are fewer tokens.
bool Get_Token_By_Index(std::string_view text, std::string_view delimiters, int index,
                        std::string* out);

// Every token (the same cutting rule) into out in order; tokens past out.size() are dropped;
// count = tokens stored.
void Split_Str_To_Array(std::string_view delimiters, std::string_view text,
                        std::span<std::string> out, int* count);

// Cuts text at every separator, keeping empty pieces ("a,,b" gives a, "" and b); count =
// separators + 1 for a non-empty text, 0 for an empty one, cut to out.size().
void Split_Str_By_Char(std::string_view text, char separator, std::span<std::string> out,
                       int* count);

// The text before the last '/' or '\'; false (out untouched) when there is neither.
bool Get_Upper_Dir(std::string_view path, std::string* out);

// The first n characters of text read as a hexadecimal number, stopping at the first character
// that is not a hex digit; a value past 32 bits gives 0xFFFFFFFF.
unsigned Hex_Str_To_UInt(int n, const char* text);

// ANSI code page <-> the program's UTF-8 text.
std::string MultiByte_To_Wide(std::string_view ansi);
bool Wide_To_MultiByte(std::string_view text, std::string* ansi);

// True with the first position at which the whole pattern lies inside the buffer; false for an
// empty buffer or pattern and for a pattern that only begins inside it.
bool Find_Bytes_In_Buff(uint32_t pattern_length, const void* buffer, uint32_t buffer_length,
                        const void* pattern, uint32_t* index);

// Frees a block from new[] and sets its pointer to null; a null pointer is left alone.
template <class T>
void Free_Mem(T** block) {
    if (block != nullptr && *block != nullptr) {
        delete[] * block;
        *block = nullptr;
    }
}
