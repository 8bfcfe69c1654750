// Whole station runs of MediaTek packages against the stand-in libraries: Load FW Files prepares
// every channel's boot-ROM engine (scatter file, file list) or NB-IoT engine with the run
// settings of the single-port page, each channel downloads on its own port and is counted on
// its own; a package the preparation refuses never becomes startable, and Stop All ends a
// running download.
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/channel_messages.h"
#include "platform/text.h"
#include "station/station_window.h"
#include "tests/station/station_run_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Station_Mtk_Test : Station_Run_Test {
    void SetUp() override {
        Station_Run_Test::SetUp();
        setenv("NALVIO_BROM_SCENARIO", (dir / "brom.scenario").c_str(), 1);
        setenv("NALVIO_META_SCENARIO", (dir / "meta.scenario").c_str(), 1);
        setenv("NALVIO_KVRDL_SCENARIO", (dir / "kvr.scenario").c_str(), 1);
        // The module's flash maker matches its name's flash part (W32 is maker 0xEF).
        Brom({"flash_id EF 40 16 00"});
        Write("meta.scenario", "");
        Write("kvr.scenario", "log " + (dir / "kvr.log").string() + "\n");
        // The agent has to exist for the preparation to succeed; the missing_agent case removes it
        // to see the load refused.
        Write("MTK_AllInOne_DA.bin", "DA");
        Write("MTK_AllInOne_DA_NB.bin", "DA NB");
    }
    void TearDown() override {
        // The station and its engines go before the variables that their libraries read are taken
        // away.
        station.reset();
        Station_Run_Test::TearDown();
        for (const char* name :
             {"NALVIO_BROM_SCENARIO", "NALVIO_META_SCENARIO", "NALVIO_KVRDL_SCENARIO"}) {
            unsetenv(name);
        }
    }
    // Replaces a file that exists and creates missing folders. The temporary stream closes at the
    // end of its statement, so the text is on disk before the path is returned.
    fs::path Write(const fs::path& name, const std::string& text) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    // The download records of the boot-ROM stand-in, one file per port.
    void Brom(const std::vector<std::string>& lines) {
        std::string text = "record " + (dir / "brom_{port}.record").string() + "\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        Write("brom.scenario", text);
    }
    std::vector<std::string> Lines(const fs::path& name) const {
        std::vector<std::string> lines;
        std::istringstream in(Read_File(dir / name));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Channel 1 has COM 41, so channel 2 has 42; scenario lines and expected log texts with a
    // fixed port number depend on this.
    static int Port(int n) { return kFirst_Com + n - 1; }
    std::vector<std::string> Record(int n) const {
        return Lines(plat::Format("brom_%d.record", Port(n)));
    }
    // The image names carry the module name, ZV75, which is also the section Settings writes, and
    // the flash part W32, which has to agree with the flash_id of the scenario.
    fs::path Scatter_Package() {
        Write("pkg/ZV75R01A01W32_BOOT.bin", "boot");
        Write("pkg/ZV75R01A01W32_APP.bin", "app");
        return Write("pkg/scatter.txt",
                     "############\n- partition_name: BOOT\n  file: ZV75R01A01W32_BOOT.bin\n"
                     "- partition_name: APP\n  file: ZV75R01A01W32_APP.bin\n");
    }
    // The folder APP1 is tied to Settings: it is entry 0 of MODEL=APP1,MTK_NB_X, chosen by
    // OCPU_Name=0. If one changes, the other has to follow.
    fs::path File_List_Package() {
        // The templates of the module type the single-port page has chosen.
        Write("dl_src/APP1/1.cfg", "############\n- partition_name: BOOT\n  file: NONE\n");
        Write("dl_src/APP1/2.cfg", "# end\n");
        Write("fw/ZV75R01A01W32_APP.bin", "app");
        // The list ends its line with CR and LF, so the carriage return must not become part of
        // the image name.
        return Write("fw/list.txt", "ZV75R01A01W32_APP.bin\r\n");
    }
    fs::path Nb_Package() {
        Write("nb/app.bin", "app");
        // Under this name the package counts as NB-IoT even while the page has APP1 chosen; the
        // fw.cfg of the last test needs the page's module type for that.
        return Write("nb/NV75_fw.cfg", "cfg");
    }
    // Channels 1..channels on COM 41..; the module's section and the single-port settings.
    void Settings(int channels, const std::string& module_keys, const std::string& main_config = "",
                  const std::string& station_main = "") {
        Write_Settings(channels, "Conn_Sql_Server=0\n" + station_main);
        Write("Params_Main.ini", "[OCPU]\nMODEL=APP1,MTK_NB_X\n[ZV75]\n" + module_keys);
        // The default OCPU_Name=0 comes after the caller's keys. A caller that passes its own, as
        // the last test does with 1, makes the key appear twice and relies on the first one being
        // read.
        Write("MainConfig.ini", "[Main]\n" + main_config + "OCPU_Name=0\n");
    }
    void Load(const fs::path& chosen) {
        // Only the first call opens the station, so a second Load puts another package into the
        // same one. Settings has to be called before that first Load.
        if (!station) {
            Open_Station();
        }
        chosen_files = {chosen};
        station->OnBnClickedLoadFwFiles();
        // Boot-ROM and NB-IoT packages share platform code 1; the sub-type tells them apart.
        ASSERT_EQ(station->Station_Platform_Code, 1);
    }
    void Start_All_And_Wait(int channels) {
        station->OnBnClickedStartAll();
        ASSERT_TRUE(Wait_Finished(channels, std::chrono::seconds(120))) << Main_Log();
    }
};

// ---- Whole runs that pass on every channel ----

struct Pass_Case {
    const char* name;
    int channels;
    // A function and not a path, because the cases are built before any test runs, when the tool
    // folder doesn't exist yet.
    std::function<fs::path(Station_Mtk_Test&)> package;
    const char* module_keys;                       // the module's section of Params_Main.ini
    const char* main_config;                       // MainConfig.ini [Main]
    std::function<void(Station_Mtk_Test&)> files;  // further files of the tool folder
    // What each channel n's download left with the stand-ins.
    std::function<void(Station_Mtk_Test&, int)> check;
};

// Without this overload GoogleTest would print the parameter as raw bytes in its messages.
void PrintTo(const Pass_Case& c, std::ostream* os) {
    *os << c.name;
}

struct Station_Mtk_Pass_Test : Station_Mtk_Test, ::testing::WithParamInterface<Pass_Case> {};

TEST_P(Station_Mtk_Pass_Test, Start_All_Runs_Every_Channel_To_Pass_And_Counts_Each) {
    const Pass_Case& c = GetParam();
    Settings(c.channels, c.module_keys, c.main_config);
    // The further files have to be there before Load, which is when the engines are prepared from
    // them; a case without any has a null function.
    if (c.files) {
        c.files(*this);
    }
    Load(c.package(*this));
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    EXPECT_TRUE(station->Wnd().ch[0].start->isEnabled());
    Start_All_And_Wait(c.channels);
    for (int n = 1; n <= c.channels; ++n) {
        Expect_Counted(n, true);
        EXPECT_EQ(station->Wnd().ch[n - 1].progress->value(), 100) << n;
        c.check(*this, n);
    }
    // A channel without a port is not started.
    if (c.channels < CDlg_FW_Multi::CHANNEL_COUNT) {
        // Read as an index, the channel count is the first channel without a port: with 3
        // channels, index 3 is channel 4. With 10 there is none, hence the condition.
        EXPECT_EQ(station->m_irDL_OBJ_State[c.channels], 1);
        EXPECT_EQ(station->m_iPASS_Num[c.channels] + station->m_iFAIL_Num[c.channels], 0);
    }
}

// The writes come in the order of the scatter file, and the result line closes the record.
const std::vector<std::string> kScatter_Writes = {"write BOOT ZV75R01A01W32_BOOT.bin",
                                                  "write APP ZV75R01A01W32_APP.bin", "result 0"};

// Compares the whole record, so an extra, missing or reordered step fails too. erase is 0 unless
// the case clears user data, where NV_TYPE=2 leads to "erase 2".
void Expect_Brom_Record(Station_Mtk_Test& t, int n, const std::vector<std::string>& writes,
                        int erase = 0) {
    std::vector<std::string> want = {plat::Format("port %d", Station_Mtk_Test::Port(n)), "baud 2",
                                     "usb 0", "format 0", plat::Format("erase %d", erase)};
    want.insert(want.end(), writes.begin(), writes.end());
    EXPECT_EQ(t.Record(n), want) << n;
}

// The last argument names each test after its case, so the names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Packages, Station_Mtk_Pass_Test,
    ::testing::Values(
        // Ten engines at once, each with its own agent and image handles.
        Pass_Case{"scatter_upgrade", 10, [](Station_Mtk_Test& t) { return t.Scatter_Package(); },
                  "OP_TYPE=1\n", "", nullptr,
                  [](Station_Mtk_Test& t, int n) {
                      Expect_Brom_Record(t, n, kScatter_Writes);
                      const CDL_MTK& mtk = t.station->m_Engines[n - 1].m_MTK;
                      // OP_TYPE=1 is a plain upgrade: the record shows no erase, and no META
                      // handle is left on the engine.
                      EXPECT_EQ(mtk.m_iOperation, 1);
                      EXPECT_EQ(mtk.m_iMeta_Handle, 0);
                  }},
        // Each channel's module is cleaned through its own META handle.
        Pass_Case{"upgrade_and_clear_user_data", 3,
                  [](Station_Mtk_Test& t) { return t.Scatter_Package(); }, "NV_TYPE=2\n", "",
                  [](Station_Mtk_Test& t) {
                      // TYPE_2.txt holds one name, hence the count of 1 below. Of the three files
                      // the module offers, only Z:\NVRAM_1 goes with that name, so it alone may
                      // appear in the dump; Z:\TMP and C:\UFS\a must stay out.
                      t.Write("TYPE_2.txt", "NVRAM\n");
                      t.Write("meta.scenario", "dump " + (t.dir / "meta_{port}.dump").string() +
                                                   "\nfile Z:\\NVRAM_1\nfile Z:\\TMP\n"
                                                   "file C:\\UFS\\a\n");
                  },
                  [](Station_Mtk_Test& t, int n) {
                      Expect_Brom_Record(t, n, kScatter_Writes, 2);
                      const CDL_MTK& mtk = t.station->m_Engines[n - 1].m_MTK;
                      EXPECT_EQ(mtk.m_iOperation, 2);
                      EXPECT_EQ(mtk.m_iNV_Name_Count, 1);
                      EXPECT_EQ(t.Lines(plat::Format("meta_%d.dump", Station_Mtk_Test::Port(n))),
                                std::vector<std::string>{"Z:\\NVRAM_1"})
                          << n;
                  }},
        // The file list is built for the station's module type.
        Pass_Case{"file_list", 2, [](Station_Mtk_Test& t) { return t.File_List_Package(); },
                  "OP_TYPE=1\n", "", nullptr,
                  [](Station_Mtk_Test& t, int n) {
                      // Only the listed image is written, under its file name without the
                      // extension. The BOOT entry of the template, whose file is NONE, leaves no
                      // write.
                      Expect_Brom_Record(
                          t, n, {"write ZV75R01A01W32_APP ZV75R01A01W32_APP.bin", "result 0"});
                  }},
        // Every channel's library object runs on its own port with the page's options.
        Pass_Case{"nb_iot", 3, [](Station_Mtk_Test& t) { return t.Nb_Package(); }, "",
                  "Com_Method=0\nReset_after_DL=1\nClear_User_Data=1\n", nullptr,
                  [](Station_Mtk_Test& t, int n) {
                      EXPECT_EQ(t.station->Station_Platform_Sub_Type, 24);
                      const std::string log = t.Read_File(t.dir / "kvr.log");
                      // All channels share this one log, so each looks for its own line by object
                      // number and port: channel 2 needs "KVR_DL_LOAD_COM_CONFIG 2 42 460800".
                      EXPECT_NE(log.find(plat::Format("KVR_DL_LOAD_COM_CONFIG %d %d 460800", n,
                                                      Station_Mtk_Test::Port(n))),
                                std::string::npos)
                          << log;
                      EXPECT_NE(log.find(plat::Format("KVR_DL_DO_KVR_FW_DOWNLOAD %d 0 1 0 1", n)),
                                std::string::npos)
                          << log;
                  }}),
    [](const ::testing::TestParamInfo<Pass_Case>& info) { return std::string(info.param.name); });

// ---- One channel's library run fails, the others pass ----

struct Fail_Case {
    const char* name;
    std::function<fs::path(Station_Mtk_Test&)> package;
    // Runs after the package is loaded, so the preparation still meets the good scenario and only
    // the download changes.
    std::function<void(Station_Mtk_Test&)> script;  // channel 2's download fails
    const char* text;                               // channel 2's status
};

void PrintTo(const Fail_Case& c, std::ostream* os) {
    *os << c.name;
}

struct Station_Mtk_Fail_Test : Station_Mtk_Test, ::testing::WithParamInterface<Fail_Case> {};

// The failing channel sits between two that pass, so a fault that spread to a neighbour on either
// side would show in the counts.
TEST_P(Station_Mtk_Fail_Test, The_Failed_Channel_Shows_The_Engines_Text_Alone) {
    const Fail_Case& c = GetParam();
    Settings(3, "OP_TYPE=1\n");
    Load(c.package(*this));
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    c.script(*this);
    Start_All_And_Wait(3);
    Expect_Counted(1, true);
    Expect_Counted(2, false);
    Expect_Counted(3, true);
    EXPECT_EQ(Status(2), c.text) << Log(2);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, Station_Mtk_Fail_Test,
    ::testing::Values(Fail_Case{"scatter", [](Station_Mtk_Test& t) { return t.Scatter_Package(); },
                                [](Station_Mtk_Test& t) {
                                    // Port 42 is channel 2, and the number 2005 comes back in the
                                    // expected status. The flash_id is repeated because Brom
                                    // replaces the whole scenario.
                                    t.Brom({"flash_id EF 40 16 00", "fail_port 42 2005"});
                                },
                                "FAIL, ERR_2005_S_STANDIN_ERROR_2005"},
                      Fail_Case{"nb_iot", [](Station_Mtk_Test& t) { return t.Nb_Package(); },
                                [](Station_Mtk_Test& t) {
                                    // This library is told the object and not the port; object
                                    // numbers follow the channels. The text after the code has to
                                    // appear unchanged as the channel's status.
                                    t.Write("kvr.scenario",
                                            "fail_object 2 4021 ERROR: sync with module failed\n");
                                },
                                "ERROR: sync with module failed"}),
    [](const ::testing::TestParamInfo<Fail_Case>& info) { return std::string(info.param.name); });

// ---- Packages the preparation refuses ----

struct Refuse_Case {
    const char* name;
    std::function<fs::path(Station_Mtk_Test&)> package;
    const char* module_keys;
    const char* text;
};

void PrintTo(const Refuse_Case& c, std::ostream* os) {
    *os << c.name;
}

struct Station_Mtk_Refuse_Test : Station_Mtk_Test, ::testing::WithParamInterface<Refuse_Case> {};

TEST_P(Station_Mtk_Refuse_Test, Load_Fw_Files_Refuses_It_With_The_Engines_Text) {
    const Refuse_Case& c = GetParam();
    Settings(2, c.module_keys);
    Load(c.package(*this));
    EXPECT_FALSE(station->m_bINIT_FW);
    EXPECT_EQ(Status(1), c.text);
    EXPECT_NE(Log(1).find(c.text), std::string::npos) << Log(1);
    // The station tells it on its status line: no box waits for a person.
    EXPECT_TRUE(boxes->Texts().empty());
    EXPECT_FALSE(station->Wnd().ch[0].start->isEnabled());
    // Calls the handler although the button is disabled: the handler has to refuse by itself, and
    // its own text then replaces the engine's on the status line.
    station->OnBnClickedStart(1);
    EXPECT_FALSE(station->Channel_Running(1));
    EXPECT_EQ(Status(1), "ERROR, The firmware package is not prepared, please load it again!");
}

INSTANTIATE_TEST_SUITE_P(
    Packages, Station_Mtk_Refuse_Test,
    ::testing::Values(Refuse_Case{"missing_agent",
                                  [](Station_Mtk_Test& t) {
                                      // SetUp has already written the agent, so it is removed
                                      // here; the scatter package itself is a good one.
                                      fs::remove(t.dir / "MTK_AllInOne_DA.bin");
                                      return t.Scatter_Package();
                                  },
                                  "OP_TYPE=1\n", "FAIL, DA_Load, Rtn = 3"},
                      Refuse_Case{"formatting",
                                  [](Station_Mtk_Test& t) { return t.Scatter_Package(); },
                                  "OP_TYPE=0\n", "Formatting operations are not allowed"},
                      Refuse_Case{"images_without_module_name",
                                  [](Station_Mtk_Test& t) {
                                      // boot.bin carries neither a module nor a flash name, unlike
                                      // images such as ZV75R01A01W32_BOOT.bin, which carry both.
                                      t.Write("pkg/boot.bin", "x");
                                      return t.Write("pkg/scatter.txt",
                                                     "#\n- partition_name: X\n  file: boot.bin\n");
                                  },
                                  "OP_TYPE=1\n",
                                  "Error, Bin file does not have module name and flash name!"}),
    [](const ::testing::TestParamInfo<Refuse_Case>& info) { return std::string(info.param.name); });

// ---- Stop All and the port lists ----

TEST_F(Station_Mtk_Test, Stop_All_In_Manual_Mode_Ends_The_Running_Downloads_As_Counted_Fails) {
    Settings(2, "OP_TYPE=1\n");
    Load(Scatter_Package());
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    // Written after Load, so only the downloads wait for the stop word. The log is how the test
    // learns that they have got that far.
    Brom({"flash_id EF 40 16 00", "wait_stop", "log " + (dir / "brom.log").string()});
    station->OnBnClickedStart(1);
    station->OnBnClickedStart(2);
    // Both downloads are inside the library, where it waits for the stop word.
    ASSERT_TRUE(Pump_Until(
        [&] {
            // Both channels write to one log, so both port numbers are looked for. A stop sent
            // sooner could end a run before it entered the library, and the stop inside the
            // library would go untested.
            const std::string log = Read_File(dir / "brom.log");
            return log.find("Brom_Download 41") != std::string::npos &&
                   log.find("Brom_Download 42") != std::string::npos;
        },
        std::chrono::seconds(60)));
    station->OnBnClickedStopAll();
    ASSERT_TRUE(Wait_Finished(2, std::chrono::seconds(60))) << Main_Log();
    for (int n = 1; n <= 2; ++n) {
        Expect_Counted(n, false);
        // rfind with position 0 tests only the beginning of the text, so whatever the engine adds
        // after it doesn't matter.
        EXPECT_EQ(Status(n).rfind("FAIL, DL_has_been_stopped!", 0), 0u) << Status(n);
        EXPECT_EQ(station->m_Engines[n - 1].m_MTK.m_iError_Code, DL_STOP_REQUEST) << n;
    }
    // A later start runs again: the request does not outlive the run it stopped.
    Brom({"flash_id EF 40 16 00"});
    // The scenario no longer holds wait_stop, so this run can reach its end without a stop.
    station->OnBnClickedStart(1);
    ASSERT_TRUE(Wait_Finished(1, std::chrono::seconds(60))) << Main_Log();
    EXPECT_EQ(Status(1), "PASS") << Log(1);
}

TEST_F(Station_Mtk_Test, Stop_All_Outside_Manual_Mode_Leaves_Idle_Engines_Alone) {
    Settings(2, "OP_TYPE=1\n", "", "OP_Robot_Multi=1\n");
    Load(Scatter_Package());
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    // Makes sure that the key really put the station outside manual mode; otherwise the check
    // below would be about the wrong mode.
    ASSERT_EQ(station->Cfg_Dlg().OP_Robot_Multi, 1);
    station->OnBnClickedStopAll();
    // Goes over all ten engines, also those of channels without a port.
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        EXPECT_NE(station->m_Engines[n - 1].m_MTK.m_iStop_Flag.load(), DL_STOP_REQUEST) << n;
    }
}

TEST_F(Station_Mtk_Test, A_Usb_Connection_Lists_Only_Usb_And_An_NB_IoT_Package_Its_Ports) {
    Settings(1, "OP_TYPE=1\n", "Com_Method=1\n");
    Load(Scatter_Package());
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    // Index 9 is channel 10, which has no port here: the page's settings reach each engine and not
    // just those in use.
    EXPECT_EQ(station->m_Engines[9].m_MTK.m_iCom_Method, 1);
    QComboBox* combo = station->Wnd().ch[0].port;
    // Plays the opening of the list, which is when its entries are filled in anew for the package
    // that is loaded.
    station->OnCbnDropdownCom(1);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "USB");

    Load(Nb_Package());
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    EXPECT_EQ(station->m_Engines[0].m_KVR.m_iDL_Option, 1);
    // The page still says Com_Method=1, yet the list no longer stops at USB: the package now
    // loaded decides what is offered.
    station->OnCbnDropdownCom(1);
    ASSERT_GE(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "No Use");
}

TEST_F(Station_Mtk_Test, A_Cfg_Package_Is_NB_IoT_When_The_Module_Type_Of_The_Page_Says_So) {
    // The page's list is "APP1,MTK_NB_X"; its saved choice is the second.
    Settings(1, "", "OCPU_Name=1\n");
    // Nothing in this file name marks the package as NB-IoT, so sub-type 24 below can only come
    // from the module type chosen on the page.
    Write("nbx/app.bin", "app");
    Load(Write("nbx/fw.cfg", "cfg"));
    EXPECT_EQ(station->Station_Platform_Sub_Type, 24);
    EXPECT_TRUE(station->m_bINIT_FW) << Status(1);
    // Counting from 0, choice 1 of the list is MTK_NB_X.
    EXPECT_EQ(station->MTK_Application_Name(), "MTK_NB_X");
}

}  // namespace
