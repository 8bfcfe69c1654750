// The UART and USB download flows against the stand-in libraries.
#include <chrono>
#include <thread>

#include "tests/engines/mediatek/mtk_fixture.h"

namespace mtk_test {
namespace {

// Runs DO_FW_DOWNLOAD from start to end and checks its result (0 for a pass, 1 for a failure), the
// error text and code, the messages shown and what the library recorded. The base setup leaves a
// loaded package of two images on UART port 7. USB tests switch the connection method and let a
// helper thread change the device table while the download runs in the test's own thread.
// Clear_Flow_Test goes on to the META clean-up that follows a download with operation 2.
struct Flow_Test : Mtk_Test {
    void SetUp() override {
        Mtk_Test::SetUp();
        Load_Package(Scatter_Package("pkg", {"boot.bin", "app.bin"}));
        engine->m_iCom_Port = 7;
        engine->m_iBaud_Code = 1;
        // Operation 1 downloads only, 0 also formats, and 2 also clears the user data through
        // META.
        engine->m_iOperation = 1;
    }
};

TEST_F(Flow_Test, A_Uart_Download_Writes_Every_Image_And_Confirms) {
    engine->m_bConsole = 1;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    // The whole record is compared, so the order counts too: the settings, the images in scatter
    // order, then the result.
    EXPECT_EQ(Lines("brom.record"),
              (std::vector<std::string>{"port 7", "baud 1", "usb 0", "format 0", "erase 0",
                                        "write BOOT boot.bin", "write APP app.bin", "result 0"}));
    const std::vector<std::string> status = Texts(WM_DL_STATUS_TEXT);
    // An ASSERT, because front() and back() on an empty list are undefined.
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Waiting......");
    EXPECT_EQ(status.back(), "FW download success.");
    EXPECT_TRUE(Contains(status, "Download DA: 100%"));
    EXPECT_TRUE(Contains(status, "Download Bin: 50%"));
    EXPECT_TRUE(Contains(status, "Confirm FW: 70%"));
    const std::vector<std::string> console = Texts(WM_DL_CONSOLE_TEXT);
    EXPECT_EQ(console.front(), "Waiting(Module Power On or Reset)......");
    EXPECT_TRUE(Contains(console, "Confirm FW: 100%"));
    EXPECT_EQ(Texts(WM_DL_LOG_LINE).front(), "Waiting...");
    const std::vector<int> steps = Steps();
    // Only the tail is compared, as earlier phases send steps of their own. The size check keeps
    // end() - 11 inside the list. The tail is the ten confirm steps from 10 to 100 and a closing
    // 400.
    ASSERT_GE(steps.size(), 11u);
    EXPECT_EQ(std::vector<int>(steps.end() - 11, steps.end()),
              (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 400}));
    EXPECT_FALSE(engine->m_bDL_Busy);
    // A finished run puts the stop flag back to -1 and clears the busy mark, so the engine can
    // start again.
    EXPECT_EQ(engine->m_iStop_Flag, -1);
}

TEST_F(Flow_Test, Every_Callback_Of_A_Download_Reports_Its_Phase) {
    // Operation 0 brings in the format texts, which a plain download has no cause to show.
    engine->m_iOperation = 0;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    const std::vector<std::string> status = Texts(WM_DL_STATUS_TEXT);
    // Contains compares whole texts. The two adjacent literals join into one, and its blank after
    // the last full stop is part of what the engine shows.
    for (const char* text :
         {"Download DA: 0%", "Download DA: 100%",
          "Format NOR flash... ADDR[0x00000000], "
          "LEN[0x00400000]. ",
          "Format Flash: 100%", "Pre-Format: 0%", "Pre-Format: 100%", "Download Bootloader: 0%",
          "Download Bootloader: 100%", "Download Bin: 0%", "Download Bin: 100%",
          "Download Connectivity Module DA now: 0%", "Download Connectivity Module DA now: 100%",
          "Connectivity module image to flash now: 0%",
          "Connectivity module image to flash now: 75%", "Update Params: 0%", "Update Params: 50%",
          "Post Process: 0%", "Post Process: 100%"}) {
        EXPECT_TRUE(Contains(status, text)) << text;
    }
    // Every init callback also writes a log line.
    const std::vector<std::string> log = Texts(WM_DL_LOG_LINE);
    for (const char* text : {"Download DA: 0%", "Pre-Format: 0%", "Download Bootloader: 0%",
                             "Download Bin: 0%", "Update Params: 0%", "Post Process: 0%"}) {
        EXPECT_TRUE(Contains(log, text)) << text;
    }
}

TEST_F(Flow_Test, A_Callback_That_Refuses_Ends_The_Download) {
    // The report callback refuses an id of neither table; the library stops at once.
    Brom({"flash_id 11 22 33 00", "report_reject_result 4001"});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    // The number is the one given in the scenario, so the engine passes on the library's own
    // result after the refusal.
    EXPECT_EQ(engine->m_iError_Code, 4001);
    // The images are never begun, because the report comes before them.
    EXPECT_FALSE(Contains(Texts(WM_DL_STATUS_TEXT), "Download Bin: 0%"));
}

TEST_F(Flow_Test, Download_And_Format_Asks_The_Library_To_Format) {
    engine->m_iOperation = 0;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    // The counterpart of the "format 0" that operation 1 records.
    EXPECT_TRUE(Has_Line("brom.record", "format 1"));
    EXPECT_TRUE(Contains(Texts(WM_DL_STATUS_TEXT), "Format Flash: 100%"));
}

TEST_F(Flow_Test, A_Library_Error_Fails_The_Uart_Run_With_Its_Text_And_The_Flash_Id) {
    Brom({"result 5002"});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_iError_Code, 5002);
    // The text is made of the error number, the library's name for it and, after a dash, the flash
    // id from the report callback.
    EXPECT_EQ(engine->m_csError_Info, "ERR_5002_S_STANDIN_ERROR_5002-(0x001660C8)");
    // Over UART the status and log lines put "FAIL, " in front of the error text, while
    // m_csError_Info stays without it. A USB run shows the error text unchanged.
    EXPECT_EQ(Last_Status(), "FAIL, ERR_5002_S_STANDIN_ERROR_5002-(0x001660C8)");
    EXPECT_EQ(Texts(WM_DL_LOG_LINE).back(), Last_Status());
}

TEST_F(Flow_Test, Without_A_Report_The_Uart_Failure_Has_No_Flash_Id) {
    // Here the download call itself fails before any report, so no flash id is known. UART then
    // leaves out the bracket altogether, where USB shows an empty one.
    Brom({"fail Brom_Download 7200"});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "ERR_7200_Unknown_Cause");
}

TEST_F(Flow_Test, A_Stop_Pressed_Mid_Download_Ends_The_Run) {
    Brom({"wait_stop"});
    std::thread stopper([this]() {
        // The stop may only come once the run is under way, since DO_FW_DOWNLOAD drops an earlier
        // one. The report line in the log proves that. The loop gives up after 2000 rounds of 5
        // ms, about 10 s.
        for (int i = 0; i < 2000 && !Has_Line("brom.log", "DA_Report_Text"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine->m_iStop_Flag = DL_STOP_REQUEST;
    });
    // An EXPECT, not an ASSERT: leaving the test here would destroy a thread that is still
    // joinable, which ends the process.
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    stopper.join();
    EXPECT_EQ(engine->m_csError_Info, "DL_has_been_stopped!-(0x001660C8)");
    EXPECT_EQ(engine->m_iError_Code, DL_STOP_REQUEST);
    // The stop took effect before the first image was written.
    EXPECT_EQ(Read_File("brom.record").find("write"), std::string::npos);
    EXPECT_EQ(engine->m_iStop_Flag, -1);
}

TEST_F(Flow_Test, A_Stop_Before_The_Run_Is_Lost) {
    // The start of a run resets the flag, so this request has no effect and the download passes.
    engine->m_iStop_Flag = DL_STOP_REQUEST;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0);
}

TEST_F(Flow_Test, A_Rejected_Report_Fails_The_Run_With_The_Flash_Message) {
    Brom({"flash_id 01 02 03 00"});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    // The four id bytes are shown one by one and then packed with the first byte lowest: 0x01 +
    // (0x02 << 8) + (0x03 << 16) gives 0x00030201.
    EXPECT_EQ(engine->m_csError_Info,
              "Flash ID illegal [0x0001 0x0002 0x0003 0x0000]-(0x00030201)");
    EXPECT_EQ(engine->m_iError_Code, 5069);
    // A rejected flash id also brings up exactly one message box.
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(Read_File("brom.record").find("write"), std::string::npos);
}

TEST_F(Flow_Test, An_Unknown_Connection_Method_Fails) {
    engine->m_iCom_Method = 3;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "ERROR, DO_FW_DOWNLOAD, Com method 3 is wrong!");
    EXPECT_EQ(Last_Status(), engine->m_csError_Info);
    // No record file exists, so the method was refused before the library began a download.
    EXPECT_FALSE(fs::exists(dir / "brom.record"));
}

// Waits (at most 20 s) until the engine has shown the status text.
void Wait_Status(Mtk_Test* test, const std::string& text) {
    // All texts since the last owner.Clear() count, so a text left from an earlier run ends the
    // wait at once. On a timeout it returns without a word, and the caller's own checks have to
    // fail.
    for (int i = 0; i < 4000 && !Mtk_Test::Contains(test->Texts(WM_DL_STATUS_TEXT), text); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The module's port comes up a while after the search began (the search takes its first
// snapshot right after "Waiting......").
void Port_Comes_Up(Mtk_Test* test, const std::vector<int>& before, const std::vector<int>& after,
                   int after_ms) {
    test->Set_Ports(before);
    Wait_Status(test, "Waiting......");
    // The pause lets the search take its snapshot first. A port that is already in the snapshot
    // would not count as new.
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    test->Set_Ports(after);
}

TEST_F(Flow_Test, A_Usb_Download_Finds_The_New_Port_And_Writes_On_It) {
    engine->m_iCom_Method = 1;
    // Cleared so that the 5 found below can only come from the search.
    engine->m_iCom_Port = 0;
    // Written before the thread starts, so that the first snapshot can't see the empty table from
    // SetUp and take 3 or 9 for new ports.
    Set_Ports({3, 9});
    // Ports 3 and 9 stand in both tables, which leaves 5 as the only new one.
    std::thread module([this]() { Port_Comes_Up(this, {3, 9}, {3, 5, 9}, 60); });
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    module.join();
    EXPECT_EQ(engine->m_iCom_Port, 5);
    EXPECT_TRUE(Has_Line("brom.record", "port 5"));
    EXPECT_TRUE(Has_Line("brom.record", "usb 1"));
    // A USB run closes with step 100 and has no 400 after it.
    EXPECT_EQ(Steps().back(), 100);
    EXPECT_EQ(Last_Status(), "FW download success.");
}

TEST_F(Flow_Test, A_Usb_Failure_Always_Names_The_Flash_Id_In_Brackets) {
    engine->m_iCom_Method = 1;
    Brom({"fail Brom_Download 5003"});
    std::thread module([this]() { Port_Comes_Up(this, {}, {4}, 40); });
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    module.join();
    // The call failed before the report, so the bracket is there but empty.
    EXPECT_EQ(engine->m_csError_Info, "ERR_5003_S_STANDIN_ERROR_5003-()");
    EXPECT_EQ(Last_Status(), engine->m_csError_Info);
}

TEST_F(Flow_Test, Usb_Failures_Keep_The_Library_Or_Flash_Text_With_The_Id) {
    struct Case {
        std::vector<std::string> scenario;
        bool stop;
        std::string error;
        int code;
    };
    // One case for each way to fail: an error after the images, a refused flash id, and a stop
    // while the library waits.
    const Case cases[] = {
        {{"result 5002"}, false, "ERR_5002_S_STANDIN_ERROR_5002-(0x001660C8)", 5002},
        {{"flash_id 01 02 03 00"},
         false,
         "Flash ID illegal [0x0001 0x0002 0x0003 0x0000]-(0x00030201)",
         5069},
        {{"wait_stop"}, true, "DL_has_been_stopped!-(0x001660C8)", DL_STOP_REQUEST},
    };
    engine->m_iCom_Method = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Without this, "Waiting......" from the case before would satisfy Wait_Status at once and
        // the port would come up too early.
        owner.Clear();
        // An old DA_Report_Text line would likewise trigger the stop too soon. The record stays,
        // as the write check at the end of the loop counts on each run starting it afresh.
        fs::remove(dir / "brom.log");
        Brom(c.scenario);
        // The case is captured by reference, which holds because the thread is joined before the
        // loop moves on.
        std::thread module([this, &c]() {
            Port_Comes_Up(this, {}, {4}, 40);
            if (c.stop) {
                for (int i = 0; i < 4000 && !Has_Line("brom.log", "DA_Report_Text"); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                engine->m_iStop_Flag = DL_STOP_REQUEST;
            }
        });
        EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
        module.join();
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_EQ(engine->m_iError_Code, c.code);
        EXPECT_EQ(Last_Status(), c.error);
        // A library error comes after the images; a stop or a refusal before them.
        EXPECT_EQ(Read_File("brom.record").find("write") != std::string::npos, c.code == 5002);
    }
}

TEST_F(Flow_Test, A_Usb_Port_That_Never_Comes_Fails_With_1011) {
    engine->m_iCom_Method = 1;
    // Port 3 is present from the start and never counts as new, so the search runs into its
    // timeout.
    Set_Ports({3});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Search_Dynamic_Com_Port_Timeout");
    EXPECT_EQ(engine->m_iError_Code, CDL_MTK::kUsb_Port_Search_Error);
}

// Operation 2 needs the NV name list and the META handle before DO_FW_DOWNLOAD is called. A fatal
// failure in SetUp makes the test framework skip the test body.
struct Clear_Flow_Test : Flow_Test {
    void SetUp() override {
        Flow_Test::SetUp();
        engine->m_iOperation = 2;
        Write_File("TYPE_1.txt", "NVRAM_CAL\r\nIMEI\r\n");
        ASSERT_TRUE(engine->Load_NV_Type_File(1, dir));
        ASSERT_TRUE(engine->Init_Meta_Handle());
    }
};

TEST_F(Clear_Flow_Test, Upgrade_And_Clear_User_Data_Cleans_The_Module_And_Passes) {
    // NVRAM_CAL_01 matches a name and stays. CACHE matches none and is deleted, as is the file in
    // the user folder.
    Meta({"file Z:\\NVRAM_CAL_01", "file Z:\\CACHE", "file C:\\UFS\\user.db"});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(Lines("meta.dump"), std::vector<std::string>{"Z:\\NVRAM_CAL_01"});
    EXPECT_TRUE(Has_Line("brom.record", "erase 2"));
    const std::vector<int> steps = Steps();
    // Over UART a run with the clean-up closes with 300 twice, where a plain download closes with
    // 400.
    EXPECT_EQ(std::vector<int>(steps.end() - 2, steps.end()), (std::vector<int>{300, 300}));
    EXPECT_TRUE(Contains(Texts(WM_DL_STATUS_TEXT), "Enter meta mode in uart success."));
    EXPECT_TRUE(Contains(Texts(WM_DL_STATUS_TEXT), "FW upgrade success."));
    EXPECT_TRUE(Contains(Texts(WM_DL_LOG_LINE), "Boot meta in brom stage......"));
}

TEST_F(Clear_Flow_Test, A_Failed_Meta_Step_Fails_The_Run_With_Its_Text) {
    Meta({"file Z:\\NVRAM_CAL_01", "fail META_ConnectWithTarget_r 12"});
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info,
              "FAIL, META_ConnectWithTarget_r, [12], META_STANDIN_ERROR_12");
    EXPECT_EQ(Last_Status(), engine->m_csError_Info);
    EXPECT_FALSE(Contains(Texts(WM_DL_STATUS_TEXT), "FW upgrade success."));

    // Drops the texts of the first run, so the checks below see the second one only.
    owner.Clear();
    Meta({"file Z:\\CACHE"});
    // The same engine runs again with no new preparation, so a failed META step must leave it
    // usable.
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, There are not matched files in NV!");
    EXPECT_EQ(Last_Status(), engine->m_csError_Info);
    EXPECT_FALSE(Contains(Texts(WM_DL_STATUS_TEXT), "FW download success."));
}

TEST_F(Clear_Flow_Test, Over_Usb_The_Meta_Port_Is_Searched_After_The_Download) {
    engine->m_iCom_Method = 1;
    Meta({"file Z:\\IMEI", "file Z:\\OTHER"});
    std::thread module([this]() {
        Port_Comes_Up(this, {}, {6}, 40);
        // The META port comes up once the META search has begun, while the download's port
        // goes away in the same step.
        Wait_Status(this, "Enter meta mode in usb......");
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // Port 6 disappears and 8 appears in one write of the table. The run must end on 8, which
        // shows that the META search replaced the download's port.
        Set_Ports({8});
    });
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    module.join();
    EXPECT_EQ(engine->m_iCom_Port, 8);
    EXPECT_EQ(Lines("meta.dump"), std::vector<std::string>{"Z:\\IMEI"});
    EXPECT_EQ(Steps().back(), 100);
}

}  // namespace
}  // namespace mtk_test
