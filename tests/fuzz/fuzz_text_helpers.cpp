// The token splitters, the folder of a path, hexadecimal digits, byte searches and the ANSI code
// page conversions over any text. The input is cut into the delimiters, the text and the
// numbers each helper takes.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/text_helpers.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Splits text into at most capacity tokens and then asks Get_Token_By_Index for each one, so the
// two helpers are held to the same answer. capacity must not exceed 16, the size of slots; the
// entry point passes 0 to 16.
void Tokens(std::string_view delimiters, std::string_view text, size_t capacity) {
    std::array<std::string, 16> slots;
    std::span<std::string> out(slots.data(), capacity);
    // Starts below zero so that a split that never sets the count fails the range check.
    int count = -1;
    Split_Str_To_Array(delimiters, text, out, &count);
    fuzz::Check(count >= 0 && static_cast<size_t>(count) <= capacity, "token count out of range");
    for (int i = 0; i < count; ++i) {
        const std::string& token = slots[static_cast<size_t>(i)];
        fuzz::Check(!token.empty(), "an empty token");
        fuzz::Check(token.find_first_of(delimiters) == std::string::npos,
                    "a token holds a delimiter");
        std::string same;
        fuzz::Check(Get_Token_By_Index(text, delimiters, i, &same) && same == token,
                    "the token by index differs from the split");
    }
    std::string none = "untouched";
    // Only a split with room to spare has seen the last token. With delimiter ',', capacity 2 and
    // text "a,b,c" the count is 2, yet a token at index 2 exists, so nothing can be said there.
    if (static_cast<size_t>(count) < capacity) {
        fuzz::Check(!Get_Token_By_Index(text, delimiters, count, &none) && none == "untouched",
                    "a token past the last one");
    }
    fuzz::Check(!Get_Token_By_Index(text, delimiters, -1, &none), "a token at a negative index");
}

void Pieces(std::string_view text, char separator, size_t capacity) {
    std::array<std::string, 16> slots;
    std::span<std::string> out(slots.data(), capacity);
    int count = -1;
    Split_Str_By_Char(text, separator, out, &count);
    const size_t separators = static_cast<size_t>(std::count(text.begin(), text.end(), separator));
    // Empty pieces count here, unlike tokens: "a,,b" has two commas and makes three pieces, or two
    // when capacity is 2. An empty text makes none, not one empty piece.
    const size_t expected = text.empty() ? 0 : std::min(separators + 1, capacity);
    fuzz::Check(static_cast<size_t>(count) == expected, "piece count");
    // Only a split that was not cut short by capacity can be joined back to the whole text.
    if (!text.empty() && separators + 1 <= capacity) {
        std::string joined;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                joined += separator;
            }
            joined += slots[static_cast<size_t>(i)];
        }
        fuzz::Check(joined == text, "the pieces do not make the text again");
    }
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    // The remainder gives 0 to 16, so the span without any slot is tried too and slots is never
    // overrun.
    const size_t capacity = in.Byte() % 17;
    const char separator = static_cast<char>(in.Byte());
    // A length byte above 8 is cut to 8. The same bytes serve below as the pattern of the byte
    // search.
    const std::string delimiters = in.Short_Text(8);
    const std::vector<uint8_t> rest = in.Rest();
    const std::string text(rest.begin(), rest.end());

    Tokens(delimiters, text, capacity);
    Pieces(text, separator, capacity);

    std::string folder = "untouched";
    if (Get_Upper_Dir(text, &folder)) {
        // The folder must be shorter than the text, which also keeps the index in the next check
        // inside it. For "a/b\c" the folder is "a/b": text[3] is the backslash and no separator
        // follows from index 4 on.
        fuzz::Check(folder.size() < text.size() && text.compare(0, folder.size(), folder) == 0,
                    "the folder is not the front of the path");
        fuzz::Check(text[folder.size()] == '/' || text[folder.size()] == '\\',
                    "the folder does not end at a separator");
        fuzz::Check(text.find_first_of("/\\", folder.size() + 1) == std::string::npos,
                    "the folder does not end at the last separator");
    } else {
        fuzz::Check(text.find_first_of("/\\") == std::string::npos && folder == "untouched",
                    "a separator was missed");
    }

    // Every length from below zero to past the terminating zero.
    for (int n = -1; n <= static_cast<int>(std::min<size_t>(text.size(), 12)) + 1; ++n) {
        // For a three-character text n runs from -1 to 4. The value is compared only where n asks
        // for no digits; for the other lengths the call just has to return.
        unsigned value = Hex_Str_To_UInt(n, text.c_str());
        if (n <= 0) {
            fuzz::Check(value == 0, "a value from no digits");
        }
    }

    uint32_t index = 0;
    const std::string_view pattern = std::string_view(delimiters);
    const bool found =
        Find_Bytes_In_Buff(static_cast<uint32_t>(pattern.size()), text.data(),
                           static_cast<uint32_t>(text.size()), pattern.data(), &index);
    // std::string::find reports an empty pattern at position 0, while the helper must report it as
    // not found, so that case is set apart.
    const size_t expected = pattern.empty() ? std::string::npos : text.find(pattern);
    fuzz::Check(found == (expected != std::string::npos), "byte search result");
    fuzz::Check(!found || index == expected, "byte search position");

    std::string wide = MultiByte_To_Wide(text);
    std::string ansi;
    // The round trip starts from the converted text, not the raw bytes, and is compared only when
    // the conversion back reports success.
    if (Wide_To_MultiByte(wide, &ansi)) {
        fuzz::Check(MultiByte_To_Wide(ansi) == wide, "the code page conversion does not go back");
    }
    return 0;
}
