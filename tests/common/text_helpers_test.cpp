/*
 * Checks the small text and byte helpers: splitting, folder names, hex parsing, byte search, code
 * page conversion and freeing memory. Most tests run a table of inputs through one helper and
 * compare the result with the expected value. Output variables often start with a marker value, so
 * the tests can tell whether a failed call wrote to them.
 */
#include "common/text_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"

namespace {

// Delimiters at the front and in a row make no empty tokens, so ",a,,b," holds just "a" at 0 and
// "b" at 1. In the "+YMBNCFG" text the first token is "+YMBNCFG: 0", which puts ROW_Gen at index
// 4.
TEST(TextHelpers, TokenByIndexTreatsRunsOfDelimitersAsOne) {
    struct Case {
        const char* text;
        const char* delimiters;
        int index;
        bool found;
        const char* token;
    } cases[] = {
        {",a,,b,", ",", 0, true, "a"},
        {",a,,b,", ",", 1, true, "b"},
        {",a,,b,", ",", 2, false, ""},
        {"+YMBNCFG: 0,1,\"ROW\",2,ROW_Gen", ",", 4, true, "ROW_Gen"},
        {"a b\tc", " \t", 2, true, "c"},
        {"", ",", 0, false, ""},
        {",,,", ",", 0, false, ""},
        {"abc", ",", 0, true, "abc"},
        {"a,b", ",", -1, false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(Get_Token_By_Index(c.text, c.delimiters, c.index, &out), c.found)
            << c.text << " #" << c.index;
        EXPECT_EQ(out, c.found ? c.token : "untouched");
    }
}

// Tokens past the capacity are dropped, not joined to the last one: "1.2.3.4.5" with room for 4
// ends in "4", not "4.5".
TEST(TextHelpers, SplitToArrayStopsAtTheCapacity) {
    struct Case {
        const char* text;
        const char* delimiters;
        size_t capacity;
        std::vector<std::string> tokens;
    } cases[] = {
        {"1.2.3.4.5", ".", 4, {"1", "2", "3", "4"}},
        {"1..2.", ".", 5, {"1", "2"}},
        {"COM5  115200 /fw/path", " ", 4, {"COM5", "115200", "/fw/path"}},
        {"<partition label=\"sbl\">", "<>", 8, {"partition label=\"sbl\""}},
        {"", ".", 4, {}},
        {"a.b", ".", 0, {}},
    };
    for (const Case& c : cases) {
        // The size of the array is the capacity the helper sees, so it is set before the call.
        std::vector<std::string> out(c.capacity);
        int count = -1;
        Split_Str_To_Array(c.delimiters, c.text, out, &count);
        ASSERT_EQ(count, static_cast<int>(c.tokens.size())) << c.text;
        out.resize(static_cast<size_t>(count));
        EXPECT_EQ(out, c.tokens) << c.text;
    }
}

// A text with n separators gives n + 1 pieces, so "," gives two empty ones; the empty text is the
// exception and gives none.
TEST(TextHelpers, SplitByCharKeepsEmptyPieces) {
    struct Case {
        const char* text;
        size_t capacity;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b", 12, {"a", "", "b"}}, {"a,b,", 12, {"a", "b", ""}},
        {",", 12, {"", ""}},          {"", 12, {}},
        {"a,b,c,d", 2, {"a", "b"}},   {"plain", 12, {"plain"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out(c.capacity);
        int count = -1;
        Split_Str_By_Char(c.text, ',', out, &count);
        ASSERT_EQ(count, static_cast<int>(c.pieces.size())) << c.text;
        out.resize(static_cast<size_t>(count));
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

// Either kind of slash counts, whichever comes last. "/a.mbn" is found with an empty folder, which
// differs from "a.exe", where there is no slash and the output stays as it was.
TEST(TextHelpers, UpperDirIsTheTextBeforeTheLastSlash) {
    struct Case {
        const char* path;
        bool found;
        const char* dir;
    } cases[] = {
        {"C:\\tools\\a.exe", true, "C:\\tools"},
        {"/opt/fw/pkg/a.mbn", true, "/opt/fw/pkg"},
        {"/opt/fw\\mixed/a.mbn", true, "/opt/fw\\mixed"},
        {"/a.mbn", true, ""},
        {"a.exe", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(Get_Upper_Dir(c.path, &out), c.found) << c.path;
        EXPECT_EQ(out, c.found ? c.dir : "untouched") << c.path;
    }
}

// The number is the most digits to read, so 2 with "1F2E" stops at 0x1F. Too large a value becomes
// 0xFFFFFFFF and does not wrap around. A prefix or leading space is not skipped: "0x1" ends at the
// x with 0.
TEST(TextHelpers, HexDigitsAreReadUpToTheFirstOther) {
    struct Case {
        int n;
        const char* text;
        unsigned value;
    } cases[] = {
        {2, "1F", 0x1F},
        {4, "abCD", 0xABCD},
        {2, "1F2E", 0x1F},
        {8, "12G4", 0x12},
        {4, "", 0},
        {0, "FF", 0},
        {8, "FFFFFFFF", 0xFFFFFFFFu},
        {10, "123456789A", 0xFFFFFFFFu},
        {3, "0x1", 0},
        {4, " 12", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex_Str_To_UInt(c.n, c.text), c.value) << c.n << " " << c.text;
    }
    EXPECT_EQ(Hex_Str_To_UInt(4, nullptr), 0u);
}

// The match must end within the given length: "OK" sits at 2 and 3, so a length of 3, which covers
// 0 to 2, does not find it.
TEST(TextHelpers, FindBytesNeedsTheWholePatternInside) {
    const unsigned char buffer[] = {0x7E, 0x02, 'O', 'K', 0x0D, 0x0A, 0xAB, 0xCD};
    struct Case {
        std::vector<unsigned char> pattern;
        uint32_t length;
        bool found;
        uint32_t index;
    } cases[] = {
        {{'O', 'K'}, 8, true, 2},
        {{0x7E}, 8, true, 0},
        {{0xAB, 0xCD}, 8, true, 6},
        {{0xAB, 0xCD, 0x00, 0x01}, 8, false, 0},  // only its first two bytes are inside
        {{'O', 'K'}, 3, false, 0},                // the buffer length bounds the search
        {{'K', 'O'}, 8, false, 0},
        {{'O'}, 0, false, 0},  // an empty buffer
    };
    for (const Case& c : cases) {
        uint32_t index = 99;
        EXPECT_EQ(Find_Bytes_In_Buff(static_cast<uint32_t>(c.pattern.size()), buffer, c.length,
                                     c.pattern.data(), &index),
                  c.found);
        EXPECT_EQ(index, c.found ? c.index : 99u);
    }
    uint32_t index = 0;
    // An empty pattern is never found, even in a filled buffer.
    EXPECT_FALSE(Find_Bytes_In_Buff(0, buffer, 8, buffer, &index));
}

TEST(TextHelpers, AnsiConversionFollowsTheCodePage) {
    std::string saved = plat::Ansi_Code_Page();
    plat::Set_Ansi_Code_Page("GBK");
    // Each of the two characters takes three bytes in UTF-8 and two in GBK, so bytes copied
    // unchanged would fail the comparison.
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 OK";  // two Chinese characters
    std::string ansi;
    ASSERT_TRUE(Wide_To_MultiByte(utf8, &ansi));
    EXPECT_EQ(ansi, "\xD6\xD0\xCE\xC4 OK");
    EXPECT_EQ(MultiByte_To_Wide(ansi), utf8);
    EXPECT_FALSE(Wide_To_MultiByte("\xF0\x9F\x98\x80", &ansi));  // not in that code page
    plat::Set_Ansi_Code_Page(saved);
}

TEST(TextHelpers, FreeMemClearsThePointer) {
    unsigned char* block = new unsigned char[16];
    // Takes the address of the pointer, because it both frees the block and sets the caller's
    // variable to null.
    Free_Mem(&block);
    EXPECT_EQ(block, nullptr);
    Free_Mem(&block);  // a null block is left alone
    EXPECT_EQ(block, nullptr);
}

}  // namespace
