// The station's BLF download of channels 1 to 4: one library start for four modules, each record
// taken to the channel whose USB location it names, the results counted per channel.
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <map>

#include "platform/process.h"
#include "platform/text.h"
#include "station/station_window.h"
#include "tests/station/station_run_fixture.h"

namespace {

namespace fs = std::filesystem;

// Adds the scenario and log files of the download library to the station fixture, and a BLF
// package to load.
struct Station_Asr_Test : Station_Run_Test {
    void SetUp() override {
        // Comes first because the paths below use dir, which the base fixture provides.
        Station_Run_Test::SetUp();
        plat::Set_Time_Scale(0.05);
        setenv("NALVIO_WTPTP_SCENARIO", (dir / "wtptp.scenario").c_str(), 1);
        setenv("NALVIO_WTPTP_LOG", (dir / "wtptp.log").c_str(), 1);
    }
    void TearDown() override {
        Station_Run_Test::TearDown();
        unsetenv("NALVIO_WTPTP_SCENARIO");
        unsetenv("NALVIO_WTPTP_LOG");
    }
    // Packs a small BLF file and one image into a zip with the 7z tool and returns its path.
    fs::path Blf_Package() {
        const fs::path src = dir / "src";
        fs::create_directories(src);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // 7z reads it.
        std::ofstream(src / "fw.blf")
            << "[BLF_Version]\r\nBlf_Version_Number = V2.2.0\r\n[TIM_Configuration]\r\n"
               "Processor_Type = PXA1802\r\n[UE_Options]\r\nUE_Boot_Option = 1\r\n";
        std::ofstream(src / "image.bin") << "data";
        fs::create_directories(dir / "pkg");
        const fs::path zip = dir / "pkg" / "asr.zip";
        plat::Run_Result run = plat::Run_Tool(
            "/usr/bin/7z",
            {"a", "-tzip", zip.string(), (src / "fw.blf").string(), (src / "image.bin").string()},
            20000);
        // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return zip;
    }
    // Four configured USB locations, the BLF package loaded.
    void Open_With_Blf(const std::string& scenario) {
        // Both this file and the settings have to be written before the station opens and loads
        // the package.
        std::ofstream(dir / "wtptp.scenario") << scenario;
        std::string asr;
        for (int n = 1; n <= 4; ++n) {
            // Channel 3, for example, gets the port USB3 at the location "USB 1-3". The location
            // has to equal a device name of the scenario, as records find their channel by it.
            asr += plat::Format("ASR_PORT_%d=USB%d\nASR_PORT_PATH%d=USB 1-%d\n", n, n, n, n);
        }
        Write_Settings(4, "", asr);
        const fs::path zip = Blf_Package();
        Open_Station();
        chosen_files = {zip};
        station->OnBnClickedLoadFwFiles();
        // Code 7 is the ASR platform, found from the package; the tests below depend on it.
        ASSERT_EQ(station->Station_Platform_Code, 7) << Status(1);
        ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    }
};

TEST_F(Station_Asr_Test, One_Library_Start_Serves_Four_Channels_Each_With_Its_Own_Result) {
    // The results pair with the devices by position: the third one, USB 1-3, gets the error and
    // the other three pass.
    Open_With_Blf(
        "device=USB 1-1;USB 1-2;USB 1-3;USB 1-4\nresult=pass;pass;error;pass\n"
        "error_code=0x3002\nmessage=Flash write failed\npace_ms=1\n");
    CDlg_FW_Multi& s = *station;
    s.OnBnClickedStartAll();
    EXPECT_TRUE(s.m_bBL_Started);
    EXPECT_NE(Main_Log().find("InitializeBL Pass"), std::string::npos) << Main_Log();
    EXPECT_FALSE(s.Wnd().load_fw->isEnabled());  // the panel is locked while the channels run
    ASSERT_TRUE(Wait_Finished(4, std::chrono::seconds(60))) << Main_Log();
    for (int n : {1, 2, 4}) {
        EXPECT_EQ(Status(n), "PASS") << n << ": " << Log(n);
        EXPECT_EQ(s.m_iPASS_Num[n - 1], 1) << n;
        // -1 is the value a channel without an error ends with.
        EXPECT_EQ(s.m_Engines[n - 1].m_ASR.m_iError_Code, -1) << n;
    }
    // The error record ends its own channel at once, with the library's text and code.
    EXPECT_EQ(Status(3), "Flash write failed");
    EXPECT_EQ(s.m_iFAIL_Num[2], 1);
    EXPECT_EQ(s.m_Engines[2].m_ASR.m_iError_Code, 0x3002);
    EXPECT_NE(Log(3).find("Device 3:USB 1-3 burning flash error: Flash write failed Error Code "
                          "is:0x3002"),
              std::string::npos)
        << Log(3);
    // The panel comes back when the last channel has ended.
    EXPECT_TRUE(Pump_Until([&] { return s.Wnd().load_fw->isEnabled(); }));
    EXPECT_TRUE(s.Wnd().start_all->isEnabled());
    // Channels 5 to 10 take no part in it.
    EXPECT_FALSE(s.Channel_Running(5));
}

TEST_F(Station_Asr_Test, Records_Of_Unknown_Devices_And_A_Short_Pass_Record_Are_Reported) {
    // USB 9-9 belongs to no channel. USB 1-2 is channel 2, but its pass record carries 99 and not
    // 100, so it must not count as a pass.
    Open_With_Blf("device=USB 9-9;USB 1-2\npass_value=99\npace_ms=1\n");
    CDlg_FW_Multi& s = *station;
    s.OnBnClickedStartAll();
    // Index 1 is channel 2. The wait is on that channel alone, because channel 1 is still running
    // at this point.
    ASSERT_TRUE(Pump_Until([&] { return s.m_irDL_OBJ_State[1] == 7; }, std::chrono::seconds(60)));
    // Both reports go to the log of channel 1, even the one about the record of channel 2.
    EXPECT_NE(Log(1).find("+++++++++++ 物理地址不匹配 USB 9-9-"), std::string::npos) << Log(1);
    EXPECT_NE(Log(1).find("+++++++++++nDownloadedPercent not 100%+++++++++++"), std::string::npos);
    EXPECT_EQ(Status(2), "ProcAborting_E Fail");
    EXPECT_EQ(s.m_Engines[1].m_ASR.m_iError_Code, 0x3000001);
    // Channel 1's module never reports: Stop All ends its wait.
    ASSERT_TRUE(s.Channel_Running(1));
    s.OnBnClickedStopAll();
    ASSERT_TRUE(Pump_Until([&] { return !s.Channel_Running(1); }, std::chrono::seconds(30)));
    EXPECT_EQ(Status(1), "Operation has been stopped!");
    // The library counts as stopped once the last waiting channel has ended.
    EXPECT_FALSE(s.m_bBL_Started);
}

TEST_F(Station_Asr_Test, A_Channel_Without_A_Detected_Device_Is_Refused) {
    Open_With_Blf("device=USB 1-1\n");
    CDlg_FW_Multi& s = *station;
    // Cleared in the running station after the settings were read, so channel 2 has a configured
    // location but no port.
    s.m_csASR_Port[1].clear();
    s.OnBnClickedStart(2);
    EXPECT_EQ(Status(2), "没有配置USB地址,无法下载");
    EXPECT_FALSE(s.Channel_Running(2));
    // Channel 6 lies outside the four channels this kind of download serves, so it is refused with
    // another text.
    s.OnBnClickedStart(6);
    EXPECT_EQ(Status(6), "暂不支持该下载方式");
    // With the robot option on, the same start asks the operator to press the fixture down by
    // hand.
    s.Cfg_Dlg().OP_Robot_Multi = 1;
    s.OnBnClickedStart(6);
    EXPECT_EQ(Status(6), "请手动下压夹具");
}

}  // namespace
