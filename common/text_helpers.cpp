/*
 * Splits text, cuts paths, parses hex numbers, converts encodings and searches bytes, without
 * keeping any state. Two kinds of splitting exist: the functions built on Tokens merge
 * neighbouring delimiters, while Split_Str_By_Char keeps the empty fields between separators.
 * Results go into storage the caller owns.
 */
#include "common/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace {

// The tokens of text: runs of delimiters count as one, empty tokens do not exist.
std::vector<std::string_view> Tokens(std::string_view text, std::string_view delimiters) {
    // The tokens are views into text, so they hold only as long as its storage does. Callers copy
    // them into strings.
    std::vector<std::string_view> tokens;
    size_t pos = text.find_first_not_of(delimiters);
    while (pos != std::string_view::npos) {
        size_t end = text.find_first_of(delimiters, pos);
        tokens.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end == std::string_view::npos ? end : text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

}  // namespace

bool Get_Token_By_Index(std::string_view text, std::string_view delimiters, int index,
                        std::string* out) {
    std::vector<std::string_view> tokens = Tokens(text, delimiters);
    if (index < 0 || static_cast<size_t>(index) >= tokens.size()) {
        return false;
    }
    out->assign(tokens[static_cast<size_t>(index)]);
    return true;
}

void Split_Str_To_Array(std::string_view delimiters, std::string_view text,
                        std::span<std::string> out, int* count) {
    std::vector<std::string_view> tokens = Tokens(text, delimiters);
    // Tokens beyond the room in out are dropped without notice, and entries past count keep their
    // old text.
    size_t stored = std::min(tokens.size(), out.size());
    for (size_t i = 0; i < stored; ++i) {
        out[i].assign(tokens[i]);
    }
    *count = static_cast<int>(stored);
}

void Split_Str_By_Char(std::string_view text, char separator, std::span<std::string> out,
                       int* count) {
    size_t stored = 0;
    if (!text.empty()) {
        size_t pos = 0;
        while (stored < out.size()) {
            size_t end = text.find(separator, pos);
            // Every separator ends a field, so "a,,b" gives "a", "", "b" and "a," gives "a" and
            // "". Empty text gives no field at all.
            out[stored++].assign(text.substr(pos, end == std::string_view::npos ? end : end - pos));
            if (end == std::string_view::npos) {
                break;
            }
            pos = end + 1;
        }
    }
    *count = static_cast<int>(stored);
}

bool Get_Upper_Dir(std::string_view path, std::string* out) {
    size_t last = path.find_last_of("/\\");
    if (last == std::string_view::npos) {
        return false;
    }
    // The separator itself is dropped: "/a/b" gives "/a", "/a/" gives "/a", and "/a" gives an
    // empty string with true.
    out->assign(path.substr(0, last));
    return true;
}

unsigned Hex_Str_To_UInt(int n, const char* text) {
    if (text == nullptr || n <= 0) {
        return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < n && text[i] != '\0'; ++i) {
        int digit = plat::Hex_Digit(text[i]);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        // Checking after each digit keeps the 64-bit value from overflowing, however large n is.
        // "1F" gives 1 * 16 + 15 = 31, and nine digits "100000000" give 0xFFFFFFFF.
        if (value > 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<unsigned>(value);
}

std::string MultiByte_To_Wide(std::string_view ansi) {
    return plat::Ansi_To_Utf8(ansi);
}

bool Wide_To_MultiByte(std::string_view text, std::string* ansi) {
    return plat::Utf8_To_Ansi_Strict(text, *ansi);
}

bool Find_Bytes_In_Buff(uint32_t pattern_length, const void* buffer, uint32_t buffer_length,
                        const void* pattern, uint32_t* index) {
    if (buffer == nullptr || pattern == nullptr || pattern_length == 0 ||
        buffer_length < pattern_length) {
        return false;
    }
    // Finds the first occurrence by raw bytes, so zeros in either buffer are ordinary data.
    // Searching "bc" in "abcbc" sets index to 1.
    const void* found = memmem(buffer, buffer_length, pattern, pattern_length);
    if (found == nullptr) {
        return false;
    }
    if (index != nullptr) {
        *index = static_cast<uint32_t>(static_cast<const char*>(found) -
                                       static_cast<const char*>(buffer));
    }
    return true;
}
