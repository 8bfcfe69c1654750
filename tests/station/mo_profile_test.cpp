/*
 * Checks the label settings read from an INI file, first while the file does not exist and then
 * with one written by the test.
 */
#include "station/mo_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace {

TEST(MO_Profile, ReadFromTheStationSettings) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mo_profile.XXXXXX").string();
    // mkdtemp replaces the X characters in tmpl itself, so tmpl names the real folder afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path ini = std::filesystem::path(tmpl) / "Multi_Config.ini";

    MO_Label_Settings none = Load_MO_Label_Settings(ini);
    EXPECT_FALSE(none.profile.m_bMO_IMEI_1);
    EXPECT_TRUE(none.model_code.empty());

    // The CRLF ends must not reach the texts. SN_Only is left out on purpose and must read as off.
    std::ofstream(ini) << "[Main]\r\nIMEI_1=1\r\n[mo_label]\r\nimei_1 = 1\r\nMAC=1\r\nMEID=0\r\n"
                          "ICCID=1\r\nModel_Code=MH90KOM-087-OG\r\nOC=OC-77\r\n";
    MO_Label_Settings s = Load_MO_Label_Settings(ini);
    EXPECT_TRUE(s.profile.m_bMO_IMEI_1);
    EXPECT_TRUE(s.profile.m_bMO_MAC);
    EXPECT_FALSE(s.profile.m_bMO_MEID);
    EXPECT_FALSE(s.profile.m_bMO_SN_Only);
    EXPECT_EQ(s.profile.m_iMO_ICCID, 1);
    EXPECT_EQ(s.model_code, "MH90KOM-087-OG");
    EXPECT_EQ(s.oc, "OC-77");
    std::filesystem::remove_all(tmpl);
}

}  // namespace
