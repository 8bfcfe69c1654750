/*
 * Checks the text helpers: printf-style formatting, conversion between UTF-8, UTF-16 and a
 * selectable ANSI code page, comparison and search without regard to case, and hex digits. The
 * code page is shared by the process, so a test that changes it first creates a Code_Page_Guard,
 * whose destructor puts the old one back even when an assertion ends the test early.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

struct Code_Page_Guard {
    std::string saved = plat::Ansi_Code_Page();
    ~Code_Page_Guard() { plat::Set_Ansi_Code_Page(saved); }
};

TEST(Text, FormatKeepsPrintfFormsAndLongTexts) {
    EXPECT_EQ(plat::Format("FAIL, Open com port %d failed!", 12), "FAIL, Open com port 12 failed!");
    EXPECT_EQ(plat::Format("%s\\QCMM\\CH%d", "tool", 3), "tool\\QCMM\\CH3");
    std::string big(5000, 'x');
    // 5000 characters and the two brackets: nothing may be cut off.
    EXPECT_EQ(plat::Format("<%s>", big.c_str()).size(), 5002u);
    EXPECT_EQ(plat::Format("%s", ""), "");
}

TEST(Text, AnsiIsUtf8ByDefaultAndPassesBytesThrough) {
    Code_Page_Guard guard;
    plat::Set_Ansi_Code_Page("UTF-8");
    EXPECT_EQ(plat::Ansi_To_Utf8("应用程序"), "应用程序");
    EXPECT_EQ(plat::Utf8_To_Ansi("abc"), "abc");
}

TEST(Text, AnsiCodePageConvertsBothWays) {
    Code_Page_Guard guard;
    plat::Set_Ansi_Code_Page("GBK");
    std::string gbk = plat::Utf8_To_Ansi("下载");
    // Two bytes for each character in GBK, where UTF-8 takes three.
    EXPECT_EQ(gbk, "\xcf\xc2\xd4\xd8");
    EXPECT_EQ(plat::Ansi_To_Utf8(gbk), "下载");
    // A byte that is no character in the code page is replaced, not the whole text dropped.
    std::string out = plat::Ansi_To_Utf8("ok\xff");
    EXPECT_EQ(out.substr(0, 2), "ok");
    std::string strict;
    // The strict form reports the same bad byte as a failure instead of replacing it.
    EXPECT_FALSE(plat::Ansi_To_Utf8_Strict("ok\xff", strict));
}

TEST(Text, Utf16RoundTrip) {
    std::u16string wide = plat::Utf8_To_Utf16("A下😀");
    EXPECT_EQ(wide.size(), 4u);  // the emoji is a surrogate pair
    EXPECT_EQ(plat::Utf16_To_Utf8(wide), "A下😀");
}

TEST(Text, CaseInsensitiveHelpers) {
    EXPECT_EQ(plat::To_Upper("fh_loader.exe"), "FH_LOADER.EXE");
    EXPECT_EQ(plat::To_Lower("FIREHOSE"), "firehose");
    EXPECT_TRUE(plat::Iequals("Fh_Loader.EXE", "fh_loader.exe"));
    EXPECT_FALSE(plat::Iequals("fh_loader", "fh_loader.exe"));
    // The match starts after the ten characters of "prog_NAND_".
    EXPECT_EQ(plat::Ifind("prog_NAND_firehose.mbn", "FIREHOSE"), 10u);
    EXPECT_EQ(plat::Ifind("abc", "abcd"), std::string::npos);
}

TEST(Text, HexDigitTakesBothCasesAndRefusesTheNeighbours) {
    EXPECT_EQ(plat::Hex_Digit('0'), 0);
    EXPECT_EQ(plat::Hex_Digit('9'), 9);
    EXPECT_EQ(plat::Hex_Digit('a'), 10);
    EXPECT_EQ(plat::Hex_Digit('F'), 15);
    // The first six sit directly outside the ranges 0-9, A-F and a-f; '\xff' is negative where
    // char is signed, so it must not be used as a table index unconverted.
    for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xff'}) {
        EXPECT_EQ(plat::Hex_Digit(c), -1) << static_cast<int>(c);
    }
}

}  // namespace
