/*
 * Writes integers to an ini file in a fresh temporary directory and reads them back, both as text
 * and as numbers. A missing file, section or key reads as an empty string.
 */
#include "common/ini_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

TEST(IniHelpers, IntegersAreWrittenInDecimalAndMissingKeysReadEmpty) {
    std::string tmpl = (fs::temp_directory_path() / "ini_helpers.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::path ini = fs::path(tmpl) / "Params_Main.ini";

    EXPECT_EQ(Read_Ini_String(ini, "FIREHOSE", "QD_1"), "");  // no file yet
    for (int value : {0, 7, -5, INT_MAX, INT_MIN}) {
        ASSERT_TRUE(Write_Ini_Int(ini, "FIREHOSE", "QD_1", value));
        EXPECT_EQ(Read_Ini_String(ini, "FIREHOSE", "QD_1"), std::to_string(value));
        // The default of 99 is not among the written values, so a key that was not found cannot
        // pass as a match.
        EXPECT_EQ(plat::Get_Profile_Int(ini, "FIREHOSE", "QD_1", 99), value);
    }
    EXPECT_EQ(Read_Ini_String(ini, "FIREHOSE", "QD_2"), "");
    EXPECT_EQ(Read_Ini_String(ini, "Main", "QD_1"), "");
    fs::remove_all(tmpl);
}

}  // namespace
