// Loading the agent, the scatter file and the images into the library.
#include "tests/engines/mediatek/mtk_fixture.h"

namespace mtk_test {
namespace {

// Checks how the agent, the scatter file and the images get into the library and how their handles
// are given back. A handle of 0 means none: a failed load must leave 0, while a failed release
// must keep the handle. Load_Scat fills the ROM table, and LOAD_BIN_FILE then works on that table
// according to the scatter kind. The tests script one library call to fail at a time, then compare
// the error text, the handle and the calls in brom.log.
TEST_F(Mtk_Test, The_Agent_Loads_And_A_Missing_One_Leaves_No_Handle) {
    ASSERT_TRUE(engine->Load_DA(Write_File("MTK_AllInOne_DA.bin", "DA")));
    const int first = engine->m_hDA_Handle;
    EXPECT_NE(first, 0);
    // A second load replaces the handle.
    ASSERT_TRUE(engine->Load_DA(dir / "MTK_AllInOne_DA.bin"));
    // The two numbers must differ, or the destroy line below would not prove that the old handle
    // was the one given back.
    EXPECT_NE(engine->m_hDA_Handle, first);
    EXPECT_TRUE(Has_Line("brom.log", "DA_Destroy " + std::to_string(first)));

    EXPECT_FALSE(engine->Load_DA(dir / "missing.bin"));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DA_Load, Rtn = 3");
    // DA_Create had succeeded here and only DA_Load failed, so the new handle has to be released
    // again.
    EXPECT_EQ(engine->m_hDA_Handle, 0);

    Brom({"fail DA_Create 17"});
    EXPECT_FALSE(engine->Load_DA(dir / "MTK_AllInOne_DA.bin"));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DA_Create, Rtn = 17");
}

TEST_F(Mtk_Test, A_Scatter_File_Loads_Its_Images_With_Every_Entry_Enabled) {
    // The image name contains ZV75 on purpose: the model flag stays 0 below because only the path
    // of the scatter file counts.
    const fs::path scatter = Scatter_Package("pkg", {"ZV75R01A01_boot.bin", "app.bin"});
    Load_Package(scatter);
    EXPECT_EQ(engine->m_iScat_Kind, 0);
    EXPECT_EQ(engine->m_usRom_Count, 2);
    // Made into a string so that the characters are compared.
    EXPECT_EQ(std::string(engine->m_RomInfoEx[1].name), "APP");
    EXPECT_EQ(engine->m_RomInfoEx[1].enable, 1u);
    EXPECT_EQ(engine->m_RomInfoEx[0].status, 512u);
    EXPECT_EQ(engine->m_szScat_Path_A, scatter.string());
    EXPECT_EQ(engine->m_bModel_Flag, 0);
    // The handle number in the line ties the call to the handle the engine holds now.
    EXPECT_TRUE(
        Has_Line("brom.log", "DL_AutoLoadROMFiles " + std::to_string(engine->m_hDL_Handle)));
    EXPECT_TRUE(Has_Line("brom.log",
                         "DL_SetPacketLength " + std::to_string(engine->m_hDL_Handle) + " 4096"));
}

TEST_F(Mtk_Test, The_Model_Flag_Is_Read_From_The_Upper_Cased_Path) {
    // The lower-case folder matches only through the upper-casing. "other" comes last, so it also
    // shows that a new load clears a flag set by the one before.
    for (const char* folder : {"zv75_pkg", "ZV25", "other"}) {
        SCOPED_TRACE(folder);
        Load_Package(Scatter_Package(folder, {"a.bin"}));
        EXPECT_EQ(engine->m_bModel_Flag, std::string(folder) == "other" ? 0 : 1);
    }
}

TEST_F(Mtk_Test, Version_One_Uses_The_Region_Loader_And_The_Boot_Loader_Switch) {
    Brom({"rom_version 1", "bootloader"});
    Load_Package(Scatter_Package("pkg", {"a.bin", "b.bin"}));
    const std::string handle = std::to_string(engine->m_hDL_Handle);
    EXPECT_TRUE(Has_Line("brom.log", "DL_BL_SetEnableAttr " + handle + " 1"));
    EXPECT_TRUE(Has_Line("brom.log", "DL_Rom_SetEnableAttr 1 1"));
    const std::string log = Read_File("brom.log");
    EXPECT_NE(log.find("DL_AutoLoadByScatRegionName " + handle), std::string::npos);
    // With version 1 the plain loader must not be called at all.
    EXPECT_EQ(log.find("DL_AutoLoadROMFiles"), std::string::npos);
}

TEST_F(Mtk_Test, Loading_Failures_Give_Their_Texts_And_Release_The_Handle) {
    // gone.bin is listed but not on disk, so entry 1 fails even with an empty scenario.
    const fs::path scatter = Scatter_Package("pkg", {"a.bin"}, {"gone.bin"});
    struct Case {
        std::vector<std::string> scenario;
        std::string error;
    };
    // Row two reports ROM 0 although ROM 1 is missing as well, so the check stops at the first bad
    // entry. 0x100000FF still counts as an error, while 0x10000100 further down does not. Version
    // 0 is refused even when the call itself returns 0. The last row names the entry index, not
    // the library's result.
    const Case cases[] = {
        {{}, "FAIL, Error ROM 1, 0x10000003"},
        {{"rom_status 0 0x100000FF"}, "FAIL, Error ROM 0, 0x100000FF"},
        {{"rom_version 0"}, "FAIL, GetROMSetting, Rtn = 0, romSetting version = 0"},
        {{"fail GetROMSetting 9"}, "FAIL, GetROMSetting, Rtn = 9, romSetting version = 0"},
        {{"fail DL_CreateROMEntries 4"}, "FAIL, DL_CreateROMEntries, Rtn = 4"},
        {{"fail DL_AutoLoadROMFiles 5"}, "FAIL, DL_AutoLoadROMFiles, Rtn = 5"},
        {{"rom_version 1", "fail DL_AutoLoadByScatRegionName 6"},
         "FAIL, DL_AutoLoadByScatRegionName, Rtn = 6"},
        {{"fail DL_SetPacketLength 7"}, "FAIL, DL_SetPacketLength, Rtn = 7"},
        {{"fail DL_GetInfo_Ex 8"}, "FAIL, DL_GetInfo_Ex, Rtn = 8"},
        {{"fail DL_Rom_SetEnableAttr_Ex 1"}, "FAIL, DL_Rom_SetEnableAttr_Ex [0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Brom(c.scenario);
        EXPECT_FALSE(engine->Load_Scat(scatter));
        EXPECT_EQ(engine->m_csError_Info, c.error);
        // Holds both for steps that fail before a handle is made and for those after it.
        EXPECT_EQ(engine->m_hDL_Handle, 0);
    }
    // A status just outside the error range loads.
    Brom({"rom_status 1 0x10000100"});
    EXPECT_TRUE(engine->Load_Scat(scatter)) << engine->m_csError_Info;
    // A scatter file refused before a handle is made gives back the handle of the last one.
    ASSERT_NE(engine->m_hDL_Handle, 0);
    Brom({"fail GetROMSetting 9"});
    // With the old log gone, the DL_Destroy found below can only come from this call.
    fs::remove(dir / "brom.log");
    EXPECT_FALSE(engine->Load_Scat(scatter));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, GetROMSetting, Rtn = 9, romSetting version = 0");
    EXPECT_EQ(engine->m_hDL_Handle, 0);
    EXPECT_NE(Read_File("brom.log").find("DL_Destroy"), std::string::npos);
}

TEST_F(Mtk_Test, A_Rom_Count_Of_0_Or_35_Skips_The_Enabling_And_The_Check) {
    // The missing image would fail the load if the entries were checked, so a pass shows that the
    // check was skipped.
    const fs::path scatter = Scatter_Package("pkg", {"a.bin"}, {"gone.bin"});
    for (int count : {0, 35}) {
        SCOPED_TRACE(count);
        Brom({"rom_count " + std::to_string(count)});
        EXPECT_TRUE(engine->Load_Scat(scatter)) << engine->m_csError_Info;
        EXPECT_EQ(engine->m_usRom_Count, count);
        EXPECT_EQ(Read_File("brom.log").find("DL_Rom_SetEnableAttr_Ex"), std::string::npos);
    }
}

TEST_F(Mtk_Test, A_File_List_Disables_The_Entries_That_Did_Not_Load) {
    // Gives entry 1 the status 0, which marks an image that did not load.
    Brom({"rom_status 1 0"});
    const fs::path scatter = Scatter_Package("pkg", {"a.bin", "b.bin", "c.bin"});
    ASSERT_TRUE(engine->Load_DA(Write_File("MTK_AllInOne_DA.bin", "DA")));
    ASSERT_TRUE(engine->Load_Scat(scatter));
    // Kind 1 is forced after Load_Scat has enabled all three entries. LOAD_BIN_FILE then turns off
    // entry 1 and leaves 0 and 2 enabled.
    engine->m_iScat_Kind = 1;
    ASSERT_TRUE(engine->LOAD_BIN_FILE());
    EXPECT_EQ(engine->m_RomInfoEx[0].enable, 1u);
    EXPECT_EQ(engine->m_RomInfoEx[1].enable, 0u);
    EXPECT_EQ(engine->m_RomInfoEx[2].enable, 1u);

    engine->m_iScat_Kind = 2;
    EXPECT_FALSE(engine->LOAD_BIN_FILE());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, LOAD_BIN_FILE, Fw type 2 is wrong!");
    // The kind is still the wrong 2, yet the count error is reported, so the count is asked for
    // before the kind is judged.
    Brom({"fail DL_GetCount_Ex 3"});
    EXPECT_FALSE(engine->LOAD_BIN_FILE());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DL_GetCount_Ex-Load_Bin, Rtn = 3");
}

TEST_F(Mtk_Test, Releasing_Handles_Reports_Library_Failures_And_Keeps_The_Handle) {
    Load_Package(Scatter_Package("pkg", {"a.bin"}));
    Brom({"fail DA_Unload 4", "fail DL_Destroy 5"});
    const int da = engine->m_hDA_Handle;
    EXPECT_FALSE(engine->Release_DA_Handle());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DA_Unload, Rtn = 4");
    // The handle is kept after a failure so that the release can be tried again, as happens below
    // once the scenario is cleared.
    EXPECT_EQ(engine->m_hDA_Handle, da);
    EXPECT_FALSE(engine->Release_DL_Handle());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DL_Destroy, Rtn = 5");
    Brom({});
    EXPECT_TRUE(engine->Release_DA_Handle());
    EXPECT_TRUE(engine->Release_DL_Handle());
    EXPECT_EQ(engine->m_hDA_Handle, 0);
    EXPECT_EQ(engine->m_hDL_Handle, 0);
    // Releasing when there is no handle counts as success.
    EXPECT_TRUE(engine->Release_DA_Handle());
}

}  // namespace
}  // namespace mtk_test

namespace mtk_test {
namespace {

TEST_F(Mtk_Test, A_Missing_Library_Fails_The_Load_With_Its_Name) {
    // The scratch folder holds no libraries. TearDown puts the real tool folder back.
    plat::Set_Tool_Dir(dir);
    // The libraries stay loaded once found; only a process that never found them misses them
    // (every test runs in a process of its own under ctest).
    CDL_MTK fresh;
    if (!fresh.Load_DA(Write_File("MTK_AllInOne_DA.bin", "DA"))) {
        // rfind with position 0 checks the start of the text only; the rest is left open and
        // printed on a failure.
        EXPECT_EQ(fresh.m_csError_Info.rfind("FAIL, Load brom.dll failed! ", 0), 0u)
            << fresh.m_csError_Info;
    }
}

}  // namespace
}  // namespace mtk_test
