// The NV type list and the clean-up of the module's file system in META mode.
#include <chrono>
#include <thread>

#include "tests/engines/mediatek/mtk_fixture.h"

namespace mtk_test {
namespace {

struct Meta_Test : Mtk_Test {
    // A connected module with these files and the NV names of TYPE_1.txt.
    void Connected(const std::vector<std::string>& files, const std::string& nv_names,
                   const std::vector<std::string>& extra = {}) {
        std::vector<std::string> lines;
        for (const std::string& file : files) {
            lines.push_back("file " + file);
        }
        // The extra lines script failures, holds or special results on top of the file list.
        lines.insert(lines.end(), extra.begin(), extra.end());
        Meta(lines);
        Write_File("TYPE_1.txt", nv_names);
        ASSERT_TRUE(engine->Load_NV_Type_File(1, dir)) << engine->m_csError_Info;
        ASSERT_TRUE(engine->Init_Meta_Handle());
        // Meta_Connect refuses to begin while a stop is pending, and the flag may still be set
        // from an earlier round.
        engine->m_iStop_Flag = -1;
        ASSERT_TRUE(engine->Meta_Connect(254, 254)) << engine->m_csError_Info;
        // Drops the messages of the preparation, so a test sees only those of the clean-up.
        owner.Clear();
    }
};

TEST_F(Meta_Test, Matched_Nv_Files_Stay_And_The_Rest_And_The_User_Files_Go) {
    Connected({"Z:\\NVRAM_CAL_A", "Z:\\LOG_1", "Z:\\IMEI_DATA", "Z:\\sub\\KEEP", "C:\\UFS\\u1",
               "C:\\UFS\\u2", "C:\\UFS\\u3", "C:\\UFS\\u4"},
              "NVRAM_CAL\nIMEI\n");
    EXPECT_TRUE(engine->Clear_NV_Files()) << engine->m_csError_Info;
    // The dump is sorted and does not follow the order of the scenario. The file in Z:\sub matches
    // no name but stays, because only the top folder is listed; that is also why the progress
    // counts to 3.
    EXPECT_EQ(Lines("meta.dump"),
              (std::vector<std::string>{"Z:\\IMEI_DATA", "Z:\\NVRAM_CAL_A", "Z:\\sub\\KEEP"}));
    const std::vector<std::string> status = Texts(WM_DL_STATUS_TEXT);
    EXPECT_EQ(status.front(), "Init clear nv files......");
    // The kept count, not the index; the user progress shows i + 1 but i in the percentage.
    EXPECT_TRUE(Contains(status, "Clear Nv Sys Files [1/3]: 30.00%"));
    EXPECT_TRUE(Contains(status, "Clear Nv Sys Files [1/3]: 60.00%"));
    EXPECT_TRUE(Contains(status, "Clear Nv Sys Files [2/3]: 90.00%"));
    EXPECT_TRUE(Contains(status, "Clear Nv User Files [4/4]: 97.50%"));
    const std::vector<int> steps = Steps();
    EXPECT_EQ(steps, (std::vector<int>{30, 60, 90, 90, 92, 95, 97, 100}));
    EXPECT_TRUE(Has_Line("meta.log", "META_DisconnectInMetaMode_r"));
}

TEST_F(Meta_Test, A_Module_Whose_Files_Match_No_Name_Keeps_Them_All_And_Fails) {
    Connected({"Z:\\A", "Z:\\B", "C:\\UFS\\u1"}, "NVRAM\n");
    EXPECT_FALSE(engine->Clear_NV_Files());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, There are not matched files in NV!");
    EXPECT_EQ(Last_Status(), engine->m_csError_Info);
    EXPECT_EQ(Lines("meta.dump"), (std::vector<std::string>{"C:\\UFS\\u1", "Z:\\A", "Z:\\B"}));
    EXPECT_EQ(Read_File("meta.log").find("META_FAT_Delete_r"), std::string::npos);
    // The module is disconnected after a failure too.
    EXPECT_TRUE(Has_Line("meta.log", "META_DisconnectInMetaMode_r"));
}

TEST_F(Meta_Test, Result_39_Counts_As_Success_And_A_Missing_User_Folder_Is_No_Failure) {
    // With "ok39" the library answers 39 in place of its usual success value. No file lies in
    // C:\UFS, so the user folder does not exist either.
    Connected({"Z:\\NV_1", "Z:\\X"}, "NV_\n", {"ok39"});
    EXPECT_TRUE(engine->Clear_NV_Files()) << engine->m_csError_Info;
    EXPECT_EQ(Lines("meta.dump"), std::vector<std::string>{"Z:\\NV_1"});
    EXPECT_EQ(Steps().back(), 100);
}

TEST_F(Meta_Test, An_Empty_Name_Keeps_Every_Nv_File) {
    Connected({"Z:\\A", "Z:\\B"}, "X\n\nY\n");
    EXPECT_EQ(engine->m_iNV_Name_Count, 3);
    EXPECT_TRUE(engine->Clear_NV_Files());
    EXPECT_EQ(Lines("meta.dump"), (std::vector<std::string>{"Z:\\A", "Z:\\B"}));
}

TEST_F(Meta_Test, Library_Failures_Of_The_Clean_Up_Give_The_Step_Text) {
    struct Case {
        std::string fail;
        std::string error;
    };
    const Case cases[] = {
        {"fail META_FAT_Delete_r 21", "FAIL, META_FAT_Delete_r, Sys, [21], META_STANDIN_ERROR_21"},
        {"fail META_FAT_Find_Start_r 22",
         "FAIL, META_FAT_Find_Start_r, [22], META_STANDIN_ERROR_22"},
        {"fail META_FAT_Find_GetFileInfo 23",
         "FAIL, META_FAT_Find_GetFileInfo, [23], META_STANDIN_ERROR_23"},
        {"fail META_FAT_Find_Close 24", "FAIL, META_FAT_Find_Close, [24], META_STANDIN_ERROR_24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        // NV has to match, or the run would end for lack of a match. X matches nothing and gives
        // the delete call something to fail on.
        Connected({"Z:\\NV", "Z:\\X"}, "NV\n", {c.fail});
        EXPECT_FALSE(engine->Clear_NV_Files());
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_EQ(Last_Status(), c.error);
    }
}

TEST_F(Meta_Test, A_Stop_During_The_Clean_Up_Ends_It) {
    Connected({"Z:\\NV", "Z:\\X"}, "NV\n");
    // Unlike DO_FW_DOWNLOAD, Clear_NV_Files does not reset the flag, so a stop set before the call
    // counts.
    engine->m_iStop_Flag = DL_STOP_REQUEST;
    EXPECT_FALSE(engine->Clear_NV_Files());
    EXPECT_EQ(engine->m_csError_Info, "Operation has been stopped!");
    EXPECT_EQ(Lines("meta.dump"), (std::vector<std::string>{"Z:\\NV", "Z:\\X"}));
    // A connect that begins after a stop does not begin.
    EXPECT_FALSE(engine->Meta_Connect(254, 254));
}

// A stop that comes while the module is inside a call at a phase boundary (the Sys listing, the
// last Sys delete, the User listing, the last User delete) ends the clean-up as stopped, never as
// a pass with the user files left on the module.
TEST_F(Meta_Test, A_Stop_At_Each_Phase_Boundary_Ends_The_Clean_Up_As_Stopped) {
    // Each text is used twice, as the call at which the module is held and as the log line the
    // test waits for, so it must equal the logged line exactly.
    const char* const boundaries[] = {
        "META_FAT_Find_Start_r Z:\\ *.*",
        "META_FAT_Delete_r Z:\\X",
        "META_FAT_Find_Start_r C:\\UFS *.*",
        "META_FAT_Delete_r C:\\UFS\\user.db",
    };
    const fs::path gate = dir / "stop.gate";
    for (const char* boundary : boundaries) {
        SCOPED_TRACE(boundary);
        // The held call returns once this file exists, so the one from the round before must go.
        fs::remove(gate);
        // An old log could already contain the boundary line and end the wait below too early.
        fs::remove(dir / "meta.log");
        engine->m_iStop_Flag = -1;
        Connected({"Z:\\NV", "Z:\\X", "C:\\UFS\\user.db"}, "NV\n",
                  {"hold " + gate.string() + " " + boundary});
        std::atomic<int> result{-1};
        // The clean-up needs a thread of its own, as it blocks inside the held call until the test
        // opens the gate.
        std::thread run([&] { result = engine->Clear_NV_Files() ? 1 : 0; });
        // The module is inside the call once it has logged it; the stop comes, then the reply.
        for (int i = 0; i < 5000 && !Has_Line("meta.log", boundary); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An EXPECT, because the thread must be let go and joined even when the line never came.
        EXPECT_TRUE(Has_Line("meta.log", boundary));
        // The flag is set before the gate opens, so the stop is already there when the call
        // returns. The other way round, the clean-up could move on before it sees the stop.
        engine->m_iStop_Flag = DL_STOP_REQUEST;
        std::ofstream(gate) << "stop";
        run.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(engine->m_csError_Info, "Operation has been stopped!");
        EXPECT_EQ(Last_Status(), "Operation has been stopped!");
        EXPECT_TRUE(Has_Line("meta.log", "META_DisconnectInMetaMode_r"));
    }
}

TEST_F(Meta_Test, Listings_Past_500_Files_Are_Refused_Before_Anything_Is_Deleted) {
    std::vector<std::string> files;
    // F000 to F500 make 501 files, one more than the limit.
    for (int i = 0; i < 501; ++i) {
        files.push_back(plat::Format("Z:\\F%03d", i));
    }
    // One file matches, so the refusal can only come from the number of files.
    Connected(files, "F000\n");
    EXPECT_FALSE(engine->Clear_NV_Files());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Meta_FAT_List, Z:\\ holds more than 500 files!");
    EXPECT_EQ(Lines("meta.dump").size(), 501u);
}

TEST_F(Meta_Test, The_Nv_Type_File_Is_Bounded_And_Its_Failures_Are_Shown) {
    // No TYPE_4.txt was written, so the file can't be opened.
    EXPECT_FALSE(engine->Load_NV_Type_File(4, dir));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Open Nv Type 4 File!");
    EXPECT_EQ(Last_Status(), engine->m_csError_Info);

    std::string fifty;
    // N0 to N49 are exactly the 50 names allowed.
    for (int i = 0; i < 50; ++i) {
        fifty += plat::Format("N%d\r\n", i);
    }
    Write_File("TYPE_2.txt", fifty);
    ASSERT_TRUE(engine->Load_NV_Type_File(2, dir));
    EXPECT_EQ(engine->m_iNV_Name_Count, 50);
    // The name comes without the "\r" of its line ending, which would otherwise keep it from
    // matching.
    EXPECT_EQ(engine->m_szNV_Names[49], "N49");

    Write_File("TYPE_3.txt", fifty + "N50\n");
    EXPECT_FALSE(engine->Load_NV_Type_File(3, dir));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Nv type 3 file has more than 50 names!");
    EXPECT_EQ(engine->m_iNV_Name_Count, 50);  // the last good list stays

    // 32 characters, one more than a name may have.
    Write_File("TYPE_5.txt", std::string(32, 'A') + "\n");
    EXPECT_FALSE(engine->Load_NV_Type_File(5, dir));
    EXPECT_EQ(engine->m_csError_Info,
              "FAIL, Nv name " + std::string(32, 'A') + " in nv type 5 file is longer than 31!");
}

TEST_F(Meta_Test, Meta_Handle_And_Connect_Failures) {
    Meta({"fail META_Init_r 31"});
    EXPECT_FALSE(engine->Init_Meta_Handle());
    EXPECT_EQ(engine->m_csError_Info, "FAIL, META_Init_r, [31], META_STANDIN_ERROR_31");
    // Replaces the scenario, so the handle can now be made and only the connection fails.
    Meta({"fail META_ConnectWithTarget_r 32"});
    engine->m_iStop_Flag = -1;
    ASSERT_TRUE(engine->Init_Meta_Handle());
    EXPECT_FALSE(engine->Meta_Connect(1, 2));
    EXPECT_EQ(engine->m_csError_Info,
              "FAIL, META_ConnectWithTarget_r, [32], META_STANDIN_ERROR_32");
    engine->m_iCom_Method = 5;
    EXPECT_FALSE(engine->Meta_Connect(1, 2));
}

TEST_F(Meta_Test, A_Second_Preparation_Gives_Back_The_Handle_Of_The_First) {
    Meta({"log " + (dir / "meta.log").string()});
    ASSERT_TRUE(engine->Init_Meta_Handle());
    const int first = engine->m_iMeta_Handle;
    ASSERT_TRUE(engine->Init_Meta_Handle());
    // The two handles must differ for the release lines below to tell which one was given back.
    EXPECT_NE(engine->m_iMeta_Handle, first);
    const std::vector<std::string> log = Lines("meta.log");
    EXPECT_TRUE(Contains(log, "META_Release_Handle " + std::to_string(first)));
    EXPECT_FALSE(Contains(log, "META_Release_Handle " + std::to_string(engine->m_iMeta_Handle)));
}

}  // namespace
}  // namespace mtk_test
