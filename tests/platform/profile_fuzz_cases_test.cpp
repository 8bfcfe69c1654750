// Cases the INI fuzz target found: names asked with blanks around them.
#include "platform/profile.h"
#include "tests/platform/profile_fixture.h"

namespace {

struct Profile_Fuzz_Cases : Profile {};

// The file's names are trimmed, so a name asked with blanks around it is the same name: a key
// written so reads back, and a second write changes it in place instead of adding a copy.
TEST_F(Profile_Fuzz_Cases, NamesWithBlanksAroundThemReadBackAndStayOne) {
    Put("\x02");
    ASSERT_TRUE(plat::Write_Profile_String(ini, " '", "\t k ", "1"));
    EXPECT_EQ(plat::Get_Profile_String(ini, " '", "\t k ", "none"), "1");
    EXPECT_EQ(plat::Get_Profile_String(ini, "'", "k", "none"), "1");

    ASSERT_TRUE(plat::Write_Profile_String(ini, "' ", "k", "2"));
    EXPECT_EQ(plat::Get_Profile_String(ini, " '", " k", "none"), "2");
    EXPECT_EQ(Get(), "\x02\r\n[ ']\r\n\t k =2\r\n");
}

}  // namespace
