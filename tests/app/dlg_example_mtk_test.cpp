// MediaTek packages on the single-port page: the preparation with its rows, the module
// parameters and run settings, and whole downloads through the stand-in libraries, for the
// brom road (scatter file and file list) and the NB-IoT library.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "common/channel_messages.h"
#include "platform/device_table.h"
#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
using page_test::Row;
using page_test::Scoped_Env;
namespace fs = std::filesystem;

// Fixture for these tests: it aims the simulated libraries at scenario files in the test's own
// m_Dir, so a test steers a download by rewriting a text file and checks it by reading back the
// record, dump or log file that the scenario names.
struct Mtk_Page_Test : Page_Test {
    void SetUp() override {
        // The base set-up has to come first, since the paths below are built on m_Dir.
        Page_Test::SetUp();
        m_Old_Tool_Dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
        m_Env.push_back(std::make_unique<Scoped_Env>("NALVIO_BROM_SCENARIO",
                                                     (m_Dir / "brom.scenario").string()));
        m_Env.push_back(std::make_unique<Scoped_Env>("NALVIO_META_SCENARIO",
                                                     (m_Dir / "meta.scenario").string()));
        m_Env.push_back(std::make_unique<Scoped_Env>("NALVIO_KVRDL_SCENARIO",
                                                     (m_Dir / "kvr.scenario").string()));
        // With no extra lines the scenario has no flash_id, so the library reports its own default
        // id, which does not match the W32 images. A test that wants a pass must call Brom again
        // with a matching id.
        Brom({});
        Write_File("meta.scenario", "dump " + (m_Dir / "meta.dump").string() + "\n");
        Write_File("kvr.scenario", "log " + (m_Dir / "kvr.log").string() + "\n");
        Write_File("MTK_AllInOne_DA.bin", "DA");
        Write_File("MTK_AllInOne_DA_NB.bin", "DA NB");
        plat::Device_Entry port;
        port.com_port = 7;
        port.device_path = "/dev/pts/107";
        port.description = "Simulated port";
        ASSERT_TRUE(plat::Write_Device_Table_File(m_Dir / "devices.txt", {port}));
    }
    // The page goes first, while the variables and tool directory it worked with are still in
    // force; only then are they put back, and the base cleans up last.
    void TearDown() override {
        page.reset();
        m_Env.clear();
        plat::Set_Tool_Dir(m_Old_Tool_Dir);
        Page_Test::TearDown();
    }
    // Writes the whole scenario anew, so lines from an earlier call do not add up. The record line
    // is put in each time, because without it Lines("brom.record") would have nothing from the run
    // to read. It may be called after the package is prepared: the next run takes the new lines.
    void Brom(const std::vector<std::string>& lines) {
        std::string text = "record " + (m_Dir / "brom.record").string() + "\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        Write_File("brom.scenario", text);
    }
    // The image names matter, not their contents: the preparation takes the module name (ZV75) and
    // the flash part (W32) from them. Returns the path of the scatter file, which lies beside the
    // images.
    fs::path Scatter_Package() {
        Write_File("pkg/ZV75R01A01W32_BOOT.bin", "boot");
        Write_File("pkg/ZV75R01A01W32_APP.bin", "app");
        return Write_File("pkg/scatter.txt",
                          "############\n- partition_name: BOOT\n  file: ZV75R01A01W32_BOOT.bin\n"
                          "- partition_name: APP\n  file: ZV75R01A01W32_APP.bin\n");
    }
    // Both ini files must be written before the page is made and loads them. main_extra continues
    // the [Main] section, while params follows [OCPU] and so has to bring its own section header,
    // such as [ZV75]. The module types are loaded before the package, because a file list is built
    // from the chosen type's folder. A repeated call in one test starts over with a new page.
    void Start_Up_With(const fs::path& fw_path, const std::string& main_extra = "",
                       const std::string& params = "") {
        Write_File("MainConfig.ini", "[Main]\nBR_Main=7\nCom_Main=0\nScat_Cfg_File_Path=" +
                                         fw_path.string() + "\n" + main_extra);
        Write_File("Params_Main.ini", "[OCPU]\nMODEL=APP1,MTK_NB_X\n" + params);
        Make_Page();
        page->Load_Module_Types();
        page->Init_FW_File();
    }
    // True means that the run ended in time, not that it passed; Last_Result tells that. Nothing
    // is prepared again here, so a second call downloads the package already loaded.
    bool Run_To_End() {
        page->OnBnClickedStart();
        return page->Wait_Run_End(30000);
    }
    // Splits at newlines only: a final newline gives no empty last entry, and a carriage return
    // would stay in the text.
    std::vector<std::string> Lines(const fs::path& name) const {
        std::vector<std::string> lines;
        std::istringstream in(Read_File(name));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    fs::path m_Old_Tool_Dir;
    std::vector<std::unique_ptr<Scoped_Env>> m_Env;
};

TEST_F(Mtk_Page_Test, A_Scatter_Package_Is_Prepared_With_Its_Rows_And_Downloads_To_Pass) {
    const fs::path scatter = Scatter_Package();
    Start_Up_With(scatter, "", "[ZV75]\nOP_TYPE=1\nBB_CHIP=3\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->Platform_Code, 1);
    EXPECT_EQ(Rows(), (std::vector<Row>{
                          {"SCAT", scatter.string(), true},
                          {"DA", (m_Dir / "MTK_AllInOne_DA.bin").string(), true},
                          {"BOOT", (m_Dir / "pkg/ZV75R01A01W32_BOOT.bin").string(), true},
                          {"APP", (m_Dir / "pkg/ZV75R01A01W32_APP.bin").string(), true},
                      }));
    // A scatter file hides the Module Type list.
    EXPECT_FALSE(Widget<QComboBox>("combo_Module_Type")->isVisibleTo(page.get()));
    EXPECT_TRUE(Widget<QPushButton>("btn_Stop")->isVisibleTo(page.get()));
    EXPECT_EQ(page->m_DL_MTK.m_csModule_Name, "ZV75");
    EXPECT_EQ(page->m_DL_MTK.m_iBB_Chip, 3);
    // The [ZV75] section holds only OP_TYPE and BB_CHIP, so the clock, NV type and flash vendor
    // checked here are values the page arrives at without a key for them.
    EXPECT_EQ(page->m_DL_MTK.m_iExt_Clock, 254);
    EXPECT_EQ(page->m_iNV_Type, 1);
    EXPECT_EQ(page->m_DL_MTK.m_iFlash_Vendor, 6);
    EXPECT_EQ(page->m_DL_MTK.m_iOperation, 1);
    EXPECT_EQ(Status(), "");

    // The module's flash maker must match its name's flash part (W32 is maker 0xEF).
    Brom({"flash_id EF 40 16 00"});
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 0) << Status();
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_PASS);
    EXPECT_EQ(page->Progress_Bar()->maximum(), 300);
    EXPECT_EQ(page->Progress_Bar()->value(), 300);
    // The whole vector is compared, so this also fixes the order of the steps and shows that the
    // images are written as the scatter file lists them, with nothing formatted or erased.
    EXPECT_EQ(Lines("brom.record"),
              (std::vector<std::string>{"port 7", "baud 1", "usb 0", "format 0", "erase 0",
                                        "write BOOT ZV75R01A01W32_BOOT.bin",
                                        "write APP ZV75R01A01W32_APP.bin", "result 0"}));
    EXPECT_TRUE(Start_Enabled());
}

TEST_F(Mtk_Page_Test, A_Flash_Part_That_Does_Not_Match_Fails_The_Run_In_Red) {
    Start_Up_With(Scatter_Package(), "", "[ZV75]\nOP_TYPE=1\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 1);
    // The id comes from the library's default, as the scenario has no flash_id line. The number at
    // the end packs its first three bytes with the first one lowest: C8, 60 and 16 give
    // 0x001660C8. The first byte, C8, is not the EF that W32 calls for.
    EXPECT_EQ(Status(), "FAIL, Flash Match Fail [0x00C8 0x0060 0x0016 0x0000] CHIP_A-(0x001660C8)");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
}

TEST_F(Mtk_Page_Test, Stop_Ends_A_Running_Download) {
    Start_Up_With(Scatter_Package(), "", "[ZV75]\nOP_TYPE=1\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    Brom({"flash_id EF 40 16 00", "wait_stop"});
    // Start is called directly because Run_To_End would block until the run ended, leaving no
    // chance to press Stop.
    page->OnBnClickedStart();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // rfind with position 0 can match only at the start, so this waits for a status that begins
    // with "Download DA". Events are pumped meanwhile so that the page can update its status; the
    // deadline keeps a run that never gets there from hanging the test.
    while (Status().rfind("Download DA", 0) != 0 && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    page->OnBnClickedStop();
    ASSERT_TRUE(page->Wait_Run_End(30000));
    EXPECT_EQ(page->Last_Result(), 1);
    // The id is part of the text once the agent's report came before the stop.
    EXPECT_EQ(Status().rfind("FAIL, DL_has_been_stopped!", 0), 0u) << Status();
    EXPECT_EQ(page->m_DL_MTK.m_iError_Code, DL_STOP_REQUEST);
}

TEST_F(Mtk_Page_Test, Packages_That_Do_Not_Prepare_Show_Their_Texts) {
    const fs::path scatter = Scatter_Package();
    // OP_TYPE=0 is refused while the package is prepared, so Start stays disabled and no download
    // begins.
    Start_Up_With(scatter, "", "[ZV75]\nOP_TYPE=0\n");
    EXPECT_FALSE(Start_Enabled());
    EXPECT_TRUE(Box_Shown("Formatting operations are not allowed"));

    fs::remove(m_Dir / "MTK_AllInOne_DA.bin");
    Start_Up_With(scatter, "", "[ZV75]\nOP_TYPE=1\n");
    EXPECT_FALSE(Start_Enabled());
    EXPECT_EQ(Status(), "FAIL, DA_Load, Rtn = 3");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
    // The agent file is put back so that the next case can fail on the image name alone.
    Write_File("MTK_AllInOne_DA.bin", "DA");

    // This overwrites the file that scatter still points to. The image it names does exist, so the
    // error comes from its name, which has neither a module nor a flash part.
    Write_File("pkg/scatter.txt", "#\n- partition_name: X\n  file: boot.bin\n");
    Write_File("pkg/boot.bin", "x");
    Start_Up_With(scatter, "", "[ZV75]\nOP_TYPE=1\n");
    EXPECT_FALSE(Start_Enabled());
    EXPECT_EQ(Status(), "Error, Bin file does not have module name and flash name!");
}

TEST_F(Mtk_Page_Test, Upgrade_And_Clear_User_Data_Cleans_The_Module_In_The_Same_Run) {
    // NV_TYPE=2 selects this list, and its single line gives the name count of 1 checked below.
    // The names are those to keep: of the three files in the module only Z:\NVRAM_1 matches, so
    // the dump after the run holds that one and the other two are gone.
    Write_File("TYPE_2.txt", "NVRAM\n");
    Write_File("meta.scenario", "dump " + (m_Dir / "meta.dump").string() +
                                    "\nfile Z:\\NVRAM_1\nfile Z:\\TMP\nfile C:\\UFS\\a\n");
    Start_Up_With(Scatter_Package(), "", "[ZV75]\nNV_TYPE=2\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_MTK.m_iOperation, 2);
    EXPECT_EQ(page->m_DL_MTK.m_iNV_Name_Count, 1);
    Brom({"flash_id EF 40 16 00"});
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 0) << Status();
    EXPECT_EQ(Lines("meta.dump"), std::vector<std::string>{"Z:\\NVRAM_1"});

    // A module whose files match no name keeps them and the run fails.
    Write_File("meta.scenario", "dump " + (m_Dir / "meta.dump").string() + "\nfile Z:\\TMP\n");
    // The flash id set above is still in the brom scenario, so the firmware part can pass again
    // and the failure comes from the clean-up.
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_EQ(Status(), "FAIL, There are not matched files in NV!");
    EXPECT_EQ(Lines("meta.dump"), std::vector<std::string>{"Z:\\TMP"});
}

TEST_F(Mtk_Page_Test, A_File_List_Builds_Its_Scatter_From_The_Chosen_Application) {
    Write_File("dl_src/APP1/1.cfg", "############\n- partition_name: BOOT\n  file: NONE\n");
    Write_File("dl_src/APP1/2.cfg", "# end\n");
    Write_File("fw/ZV75R01A01W32_APP.bin", "app");
    // The list ends its line with CR LF, and the row expected below shows that neither character
    // ends up in the image name.
    const fs::path list = Write_File("fw/list.txt", "ZV75R01A01W32_APP.bin\r\n");
    Start_Up_With(list, "", "[ZV75]\nOP_TYPE=1\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_TRUE(Widget<QComboBox>("combo_Module_Type")->isVisibleTo(page.get()));
    // Only the listed image gets a row, located beside the file list.
    EXPECT_EQ(Rows(), (std::vector<Row>{
                          {"SCAT", list.string(), true},
                          {"DA", (m_Dir / "MTK_AllInOne_DA.bin").string(), true},
                          {"ZV75R01A01W32_APP", (m_Dir / "fw/ZV75R01A01W32_APP").string(), true},
                      }));
    EXPECT_TRUE(fs::exists(m_Dir / "dl_src/temp_download/scat.cfg"));
    Brom({"flash_id EF 40 16 00"});
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 0) << Status();
    // Entry 5 is the first write, after the port, baud, usb, format and erase lines. The image's
    // name without its extension serves as the partition name.
    EXPECT_EQ(Lines("brom.record")[5], "write ZV75R01A01W32_APP ZV75R01A01W32_APP.bin");
}

TEST_F(Mtk_Page_Test, An_NB_IoT_Package_Lists_Its_Folder_And_Runs_The_Library) {
    // The file in the subfolder and the hidden one are there to be left out: the rows expected
    // below list only the plain files directly in the package's folder.
    Write_File("nb/sub/inner.bin", "x");
    Write_File("nb/.hidden", "x");
    Write_File("nb/app.bin", "app");
    const fs::path cfg = Write_File("nb/NV75_fw.cfg", "cfg");
    Start_Up_With(cfg, "Com_Method=0\nReset_after_DL=1\nClear_User_Data=1\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->Platform_Sub_Type, 24);
    EXPECT_EQ(Rows(), (std::vector<Row>{
                          {"DA", (m_Dir / "MTK_AllInOne_DA_NB.bin").string(), true},
                          {"Firmware File", (m_Dir / "nb/app.bin").string(), true},
                          {"Firmware File", cfg.string(), true},
                      }));
    EXPECT_EQ(page->Progress_Bar()->maximum(), 100);
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 0) << Status();
    EXPECT_EQ(Status(), "PASS");
    const std::vector<std::string> log = Lines("kvr.log");
    // Without this check, size() - 2 would wrap around on a shorter log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "KVR_DL_LOAD_COM_CONFIG 1 7 921600");
    // Read beside the same call in the next test: the second number follows Com_Method (0 here, 1
    // there) and the third Reset_after_DL (1 here, not set there).
    EXPECT_EQ(log.back(), "KVR_DL_DO_KVR_FW_DOWNLOAD 1 0 1 0 1");
    EXPECT_EQ(page->Progress_Bar()->value(), 100);

    // The new scenario replaces the log line too. Only the message reaches the status, without the
    // number 4021.
    Write_File("kvr.scenario", "fail 4021 ERROR: sync with module failed\n");
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_EQ(Status(), "ERROR: sync with module failed");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
}

TEST_F(Mtk_Page_Test, The_DL_Type_List_And_Clear_User_Setting_Reach_The_Engines_At_Once) {
    const fs::path cfg = Write_File("nb/NV75_fw.cfg", "cfg");
    Start_Up_With(cfg, "Com_Method=0\nClear_User_Data=0\n");
    ASSERT_TRUE(Start_Enabled()) << Status();
    page->OnHotKey(3051);  // panel T
    ASSERT_EQ(page->m_ucPanel_T, 1);
    QComboBox* dl_type = Widget<QComboBox>("combo_DL_Type");
    QCheckBox* clear = Widget<QCheckBox>("check_Clear_User_Setting");

    dl_type->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to reach the page's handler.
    emit dl_type->activated(1);
    EXPECT_EQ(page->m_iCom_Method, 1);
    EXPECT_EQ(page->m_DL_MTK.m_iCom_Method, 1);
    EXPECT_EQ(page->m_DL_KVR.m_iDL_Option, 1);
    EXPECT_FALSE(Widget<QComboBox>("combo_Com")->isEnabled());
    // The default of -1 tells a missing key from a saved 0, which matters for the checks after
    // switching back.
    EXPECT_EQ(plat::Get_Profile_Int(m_Dir / "MainConfig.ini", "Main", "Com_Method", -1), 1);

    clear->click();
    EXPECT_EQ(page->m_iClear_User_Data, 1);
    EXPECT_EQ(page->m_DL_KVR.m_iClear_User_Data, 1);
    EXPECT_EQ(plat::Get_Profile_Int(m_Dir / "MainConfig.ini", "Main", "Clear_User_Data", -1), 1);

    // The run takes both as they were chosen, with no preparation in between.
    ASSERT_TRUE(Run_To_End());
    EXPECT_EQ(page->Last_Result(), 0) << Status();
    EXPECT_EQ(Lines("kvr.log").back(), "KVR_DL_DO_KVR_FW_DOWNLOAD 1 1 0 0 1");

    // Going back to 0 shows that both settings also reach the engines and the ini file when they
    // are turned off, and that the port list is usable again.
    dl_type->setCurrentIndex(0);
    emit dl_type->activated(0);
    clear->click();
    EXPECT_EQ(page->m_DL_MTK.m_iCom_Method, 0);
    EXPECT_EQ(page->m_DL_KVR.m_iDL_Option, 0);
    EXPECT_EQ(page->m_DL_KVR.m_iClear_User_Data, 0);
    EXPECT_TRUE(Widget<QComboBox>("combo_Com")->isEnabled());
    EXPECT_EQ(plat::Get_Profile_Int(m_Dir / "MainConfig.ini", "Main", "Com_Method", -1), 0);
    EXPECT_EQ(plat::Get_Profile_Int(m_Dir / "MainConfig.ini", "Main", "Clear_User_Data", -1), 0);
}

}  // namespace
