// Cases the INI fuzz target found: names asked with blanks around them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

class Profile_Fuzz_Cases : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "profile_fuzz.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ini = dir / "Settings.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Text() {
        std::ifstream in(ini, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir;
    fs::path ini;
};

// The file's names are trimmed, so a name asked with blanks around it is the same name: a key
// written so reads back, and a second write changes it in place instead of adding a copy.
TEST_F(Profile_Fuzz_Cases, NamesWithBlanksAroundThemReadBackAndStayOne) {
    std::ofstream(ini, std::ios::binary) << "\x02";
    ASSERT_TRUE(plat::Write_Profile_String(ini, " '", "\t k ", "1"));
    EXPECT_EQ(plat::Get_Profile_String(ini, " '", "\t k ", "none"), "1");
    EXPECT_EQ(plat::Get_Profile_String(ini, "'", "k", "none"), "1");

    ASSERT_TRUE(plat::Write_Profile_String(ini, "' ", "k", "2"));
    EXPECT_EQ(plat::Get_Profile_String(ini, " '", " k", "none"), "2");
    EXPECT_EQ(Text(), "\x02\r\n[ ']\r\n\t k =2\r\n");
}

}  // namespace
