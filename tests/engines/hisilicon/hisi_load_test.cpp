// The package search, the burner's image folder, the dispatch by sub-type and the choice
// between the single pass and the legacy attempts.
#include "tests/engines/hisilicon/hisi_fixture.h"

namespace {

using hisi_test::Hisi_Test;
namespace fs = std::filesystem;

using Load_Test = Hisi_Test;

TEST_F(Load_Test, PackageSearchTakesTheLastListedFileNamedInTheChosenPath) {
    Write_File(dir / "pkg" / "AB.fwpkg");
    Write_File(dir / "pkg" / "B.fwpkg");
    const fs::path chosen = Write_File(dir / "pkg" / "Nb_AB.fwpkg");
    fs::create_directories(dir / "pkg" / "b.FWPKG.d");  // a folder is never the package
    engine->m_iSub_Type = 16;
    ASSERT_TRUE(engine->Load_FW_By_Platform(chosen));
    // "AB.fwpkg", "B.fwpkg" and "Nb_AB.fwpkg" all occur in the path: the last listed wins.
    EXPECT_EQ(engine->m_csPkg_Name, "NB_AB");
    EXPECT_EQ(engine->m_csPkg_Path, dir / "pkg" / "Nb_AB.fwpkg");
    EXPECT_TRUE(engine->m_bPkg_Found);
}

TEST_F(Load_Test, SearchThatFindsNothingFailsEvenAfterAnEarlierSuccess) {
    Load_Package();
    ASSERT_TRUE(engine->m_bPkg_Found);
    fs::create_directories(dir / "empty");
    EXPECT_FALSE(engine->LOAD_FW_FILE(dir / "empty" / "gone.fwpkg"));
    EXPECT_FALSE(engine->m_bPkg_Found);
    EXPECT_TRUE(engine->m_csPkg_Path.empty());
    EXPECT_EQ(engine->m_csError_Info, "ERROR, LOAD_FW_FILE, There is no FWPKG.file!");
    EXPECT_TRUE(Has(Statuses(), engine->m_csError_Info));
    EXPECT_FALSE(engine->LOAD_FW_FILE("nofolder.fwpkg"));
    EXPECT_EQ(engine->m_csError_Info, "ERROR, Get fls file directory fail!");
}

TEST_F(Load_Test, ImageFolderFillsSixtyFourEntriesAndKeepsTheWholeFolder) {
    for (int i = 0; i < 70; ++i) {
        Write_File(dir / "img" / plat::Format("part%02d.bin", i));
    }
    fs::create_directories(dir / "img" / "sub");
    engine->m_iSub_Type = 46;
    ASSERT_TRUE(engine->Load_FW_By_Platform(dir / "img" / "part00.bin"));
    EXPECT_EQ(engine->m_csImage_Dir, dir / "img");
    EXPECT_EQ(engine->m_Image[0].Name, "part00.bin");
    EXPECT_EQ(engine->m_Image[63].Path, dir / "img" / "part63.bin");
    EXPECT_TRUE(engine->m_Image[63].Enabled);
    EXPECT_FALSE(engine->Load_Image_Folder("nofolder"));
    EXPECT_EQ(engine->m_csError_Info, "Error, Get mbn file directory fail!");
    EXPECT_FALSE(engine->m_Image[0].Enabled);
}

// Files named "..\\NB.fwpkg" and "..\\part00.bin" lie in their package folder; read as Windows
// paths they would send the package search and the image folder to the folder above.
TEST_F(Load_Test, AChosenNameWithABackslashNeverLeadsTheSearchToAnotherFolder) {
    Write_File(dir / "NB.fwpkg");
    Write_File(dir / "part00.bin");
    engine->m_iSub_Type = 16;
    EXPECT_FALSE(engine->Load_FW_By_Platform(Write_File(dir / "pkg" / "..\\NB.fwpkg")));
    EXPECT_EQ(engine->m_csError_Info, "ERROR, Get fls file directory fail!");
    EXPECT_TRUE(Has(Statuses(), engine->m_csError_Info));
    EXPECT_FALSE(engine->m_bPkg_Found);
    EXPECT_TRUE(engine->m_csPkg_Path.empty());

    engine->m_iSub_Type = 46;
    EXPECT_FALSE(engine->Load_FW_By_Platform(Write_File(dir / "img" / "..\\part00.bin")));
    EXPECT_EQ(engine->m_csError_Info, "Error, Get mbn file directory fail!");
    EXPECT_FALSE(engine->m_Image[0].Enabled);
    EXPECT_TRUE(engine->m_Image[0].Path.empty());
}

TEST_F(Load_Test, OtherSubTypesLoadAndRunNothingAndSayNothing) {
    engine->m_iSub_Type = 24;
    EXPECT_FALSE(engine->Load_FW_By_Platform(Write_File(dir / "x.fwpkg")));
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_TRUE(owner.Records().empty());
}

// Which road a package path takes: a model word anywhere in it (case-sensitive) selects the
// legacy attempts, which start with "DownLoad--1".
TEST_F(Load_Test, ModelWordsOfThePathChooseTheRoad) {
    struct Case {
        const char* path;
        bool legacy;
        int model_d;
    };
    const Case cases[] = {
        {"pkg/NB_FW.fwpkg", false, 0},       {"NV40H/pkg/FW.fwpkg", true, 0},
        {"pkg/NV40R_B300.fwpkg", true, 1},   {"pkg/NV90HKR.fwpkg", true, 0},
        {"pkg/nv40h_lower.fwpkg", false, 0}, {"pkg/BC_NV94_FW.fwpkg", true, 0},
        {"pkg/NV40N3KV.fwpkg", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        owner.Clear();
        Load_Package(c.path);
        // No port is listed: both roads fail at once, after showing which one ran.
        EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(Has(Logs(), "DownLoad--1"), c.legacy);
        EXPECT_EQ(engine->m_bModel_D, c.model_d);
        EXPECT_EQ(engine->m_iError_Code, 0x3002028);
        EXPECT_EQ(engine->m_csError_Info, "FAIL, Confirm com port 23 fail!");
        if (c.legacy) {
            // Failed before the SSB step: no second attempt.
            EXPECT_TRUE(Has(Logs(), "DownLoad Fail---->0"));
            EXPECT_FALSE(Has(Logs(), "DownLoad--2"));
        } else {
            EXPECT_TRUE(Has(Logs(), "DownLoad FAIL"));
        }
        EXPECT_FALSE(engine->m_bDL_Busy);
    }
}

// The tool folder that the build assembles holds the stand-ins under the tools' names.
TEST_F(Load_Test, AssembledToolFolderRunsTheUpdaterAndTheBurner) {
    Start_Module();
    engine->m_csTool_Dir = NALVIO_TOOL_DIR;
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(fs::exists(engine->Updater_Path(n))) << n;
        EXPECT_TRUE(fs::exists(engine->m_csTool_Dir / "HIS" / std::to_string(n) /
                               plat::Format("hiburn%d.exe", n)));
        EXPECT_TRUE(fs::exists(engine->m_csTool_Dir / "NB-IoT" / std::to_string(n) / "NV40_H" /
                               "SsbUpdater" / CDL_HiSi::Loader_Name(n)));
    }
    Load_Package();
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;

    Write_File(dir / "img" / "app.bin");
    engine->m_iSub_Type = 51;
    ASSERT_TRUE(engine->Load_FW_By_Platform(Write_File(dir / "img" / "burn.bat")));
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
}

}  // namespace
