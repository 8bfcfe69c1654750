// Whole downloads of the engines that drive vendor tools and libraries, from the page and from
// console mode, against their stand-ins in the page's tool folder.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <chrono>
#include <sstream>

#include "common/channel_messages.h"
#include "sim/tools/standin_install.h"
#include "tests/app/console_tool_run.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
namespace fs = std::filesystem;

struct Head_Page_Test : Page_Test {
    void SetUp() override {
        Page_Test::SetUp();
        // Set after the base SetUp() because the path needs m_Dir, and put back only once the base
        // TearDown() has destroyed the page.
        m_Registry = std::make_unique<page_test::Scoped_Env>("NALVIO_REGISTRY_FILE",
                                                             (m_Dir / "Registry.txt").string());
    }
    void TearDown() override {
        Page_Test::TearDown();
        m_Registry.reset();
    }
    std::unique_ptr<page_test::Scoped_Env> m_Registry;
    // Only the bootloader's path is returned; the engine has to find the system file beside it.
    fs::path EFlash_Package() {
        Write_File("nv/system_NV725.bin", "system");
        return Write_File("nv/bootloader_NV725.bin", "bootloader");
    }
    // Writes five images and returns the APP one; the other four must be picked up from its
    // folder, which makes the five rows checked later.
    fs::path Intel_Package() {
        for (const char* f : {"PSI.fls", "SLB.fls", "MOD_X.fls", "X_MSY.fls"}) {
            Write_File(fs::path("fls") / f, "image");
        }
        return Write_File("fls/APP_FW.fls", "image");
    }
    // The module's download interface known to the system (through the page's device table).
    void Add_Intel_Device() {
        Write_File("devices.txt",
                   "com=0\tvid=058B\tpid=0041\tinstance=USB\\VID_058B&PID_0041\\6&1a2b&0&1\n");
    }
    // The program is installed under its channel name, FlashToolCLI1.exe, but acts as
    // FlashToolCLI.exe. Extra words extend the behaviour line, so "burn=failed" makes the burn
    // step fail.
    void Install_Flasher(const fs::path& dir, const std::string& words = "") {
        standin::Install(dir / "EFlashTool" / "1", "FlashToolCLI1.exe",
                         "behaviour FlashToolCLI.exe " + words + "\n");
    }
};

TEST_F(Head_Page_Test, A_FlashToolCLI_Package_Loads_And_Runs_To_Pass) {
    Install_Flasher(m_Dir);
    Start_Up_With(EFlash_Package());
    ASSERT_EQ(page->Platform_Code, 10);
    ASSERT_TRUE(Start_Enabled()) << Status();
    // The first row is the package folder itself, followed by the two files.
    EXPECT_EQ(Rows(),
              (std::vector<page_test::Row>{
                  {"File_Path", (m_Dir / "nv").string(), true},
                  {"bootloader_NV725.bin", (m_Dir / "nv/bootloader_NV725.bin").string(), true},
                  {"system_NV725.bin", (m_Dir / "nv/system_NV725.bin").string(), true}}));
    EXPECT_EQ(page->m_DL_EFlash.m_csConfig_Ini, m_Dir / "EFlashTool" / "1" / "config.ini");
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_EFlash.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Progress_Bar()->value(), 1000);
    EXPECT_TRUE(Logged("Download bootloader and system file ......"));
    const std::string record = Read_File("EFlashTool/1/FlashToolCLI.record");
    // The port number is left open; only the erase step and a COM port are required.
    EXPECT_NE(record.find("erase port=COM"), std::string::npos) << record;
}

TEST_F(Head_Page_Test, A_Failing_FlashToolCLI_Run_Shows_Its_Error) {
    Install_Flasher(m_Dir, "burn=failed");
    Start_Up_With(EFlash_Package());
    ASSERT_TRUE(Start_Enabled()) << Status();
    // Run_To_End() waits only for the end and not for success, so it serves a failing run as well.
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_EQ(Status(), "FAIL, DL_BOOTLOADER_SYSTEM fail!");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
}

TEST_F(Head_Page_Test, An_Intel_Package_Loads_And_Runs_To_Pass_On_The_Channel_Number) {
    Add_Intel_Device();
    // This value reaches the engine as m_iDL_Type, checked once the package is loaded.
    Write_File("Params_Main.ini", "[INTEL]\nDL_TYPE=1\n");
    standin::Install(m_Dir / "INT" / "CH1", "DownloadTool.exe",
                     "behaviour DownloadTool.exe expect=USB1\n");
    Start_Up_With(Intel_Package());
    ASSERT_EQ(page->Platform_Code, 5);
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_EQ(page->m_DL_Intel.m_iDL_Type, 1);
    // The device's channel name starts from "USB0".
    EXPECT_NE(Read_File("Registry.txt").find("value=USB0"), std::string::npos);
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_Intel.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Progress_Bar()->value(), 1000);
    EXPECT_NE(Read_File("INT/CH1/DownloadTool.record").find("-c USB1 "), std::string::npos);
}

TEST_F(Head_Page_Test, An_Intel_Package_Without_Its_Device_Is_Refused) {
    Start_Up_With(Intel_Package());
    // The refusal comes while the package is loaded, before Start, and names the same ids that
    // Add_Intel_Device() would have supplied.
    EXPECT_EQ(Status(), "FAIL, Scan_Usb_Dev, Get usb(VID_058B&PID_0041) dev fail!");
    EXPECT_FALSE(Start_Enabled());
}

TEST_F(Head_Page_Test, An_Intel_Package_Takes_Its_Operation_And_Debug_Log_Only_From_Their_Panels) {
    Add_Intel_Device();
    // Start_Up_With() is not used because the leftover values have to be set between Make_Page()
    // and Init_FW_File().
    Write_File("MainConfig.ini", "[Main]\nScat_Cfg_File_Path=" + Intel_Package().string() + "\n");
    Make_Page();
    // Left by another package's preparation.
    page->m_iOption_Idx = 1;
    page->m_iGet_Debug_Log = 1;
    page->Init_FW_File();
    ASSERT_EQ(page->Platform_Code, 5);
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_iOption_Idx, 0);
    EXPECT_EQ(page->m_DL_Intel.m_iErase_Mode, 0);
    EXPECT_FALSE(page->m_DL_Intel.m_bLog_To_File);

    // With the panels shown the page's choices reach the engine.
    page->OnHotKey(3045);  // panel M
    page->OnHotKey(3046);  // panel D
    QComboBox* option = Widget<QComboBox>("combo_Option");
    ASSERT_EQ(option->count(), 2);
    option->setCurrentIndex(1);
    // Setting the index from code does not raise activated(), which Qt keeps for a user's choice,
    // so the signal is emitted by hand.
    emit option->activated(1);
    EXPECT_EQ(page->m_DL_Intel.m_iErase_Mode, 1);
    Widget<QCheckBox>("check_Get_Debug_Log")->click();
    EXPECT_TRUE(page->m_DL_Intel.m_bLog_To_File);
    // Checked again because ticking the log box must not reset the operation chosen just before.
    EXPECT_EQ(page->m_DL_Intel.m_iErase_Mode, 1);

    // Closing them prepares the package with the defaults again.
    page->OnHotKey(3045);
    page->OnHotKey(3046);
    EXPECT_EQ(page->m_DL_Intel.m_iErase_Mode, 0);
    EXPECT_FALSE(page->m_DL_Intel.m_bLog_To_File);
}

struct Head_Console_Test : Head_Page_Test {
    void SetUp() override {
        Head_Page_Test::SetUp();
        // Turns on console mode and names no package, since the path comes with the typed line.
        Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\n");
        m_Env.push_back(std::make_unique<page_test::Scoped_Env>("QT_QPA_PLATFORM", "offscreen"));
        // The same scale that the fixture sets in its own process, passed on through the
        // environment for the console run.
        m_Env.push_back(std::make_unique<page_test::Scoped_Env>("NALVIO_TIME_SCALE", "0.02"));
    }
    void TearDown() override {
        m_Env.clear();
        Head_Page_Test::TearDown();
    }

  private:
    std::vector<std::unique_ptr<page_test::Scoped_Env>> m_Env;
};

TEST_F(Head_Console_Test, A_FlashToolCLI_Download_From_The_Console_Ends_With_Download_Pass) {
    Install_Flasher(m_Dir);
    // The typed line holds the port, the baud rate and the package path. The record checked below
    // shows 9 arriving as COM9 and 115200 as agbaud.
    const console_test::Tool_Run run = console_test::Run_Tool_With_Console(
        m_Dir, "go 9 115200 " + EFlash_Package().string() + "\n");
    // The whole output is compared, so the prompt, each \r\n and the missing line end after
    // "Download Pass" all count. This package reports its platform as NULL, the Intel one as
    // INTEL.
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->NULL\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0);
    const std::string record = Read_File("EFlashTool/1/FlashToolCLI.record");
    EXPECT_NE(record.find("probe port=COM9 config_port=COM9 agbaud=115200"), std::string::npos)
        << record;
}

TEST_F(Head_Console_Test, An_Intel_Download_From_The_Console_Ends_With_Download_Pass) {
    // The device entry is needed here as on the page, where an Intel package is refused without
    // it.
    Add_Intel_Device();
    Write_File("Params_Main.ini", "[INTEL]\nDL_TYPE=1\n");
    standin::Install(m_Dir / "INT" / "CH1", "DownloadTool.exe",
                     "behaviour DownloadTool.exe expect=USB1\n");
    const console_test::Tool_Run run = console_test::Run_Tool_With_Console(
        m_Dir, "go 9 115200 " + Intel_Package().string() + "\n");
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->INTEL\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0);
}

}  // namespace
