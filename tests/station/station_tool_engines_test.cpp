// Whole station runs of the engines that run a tool of their own per channel (the FlashToolCLI
// flasher, the NB-IoT updater and burner, the Intel DownloadTool) against their stand-ins in the
// station's tool folder: each channel runs its own copy, its result counted on its own.
#include <signal.h>

#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <initializer_list>
#include <memory>

#include "common/channel_messages.h"
#include "platform/device_table.h"
#include "platform/process.h"
#include "platform/text.h"
#include "sim/modules/hisilicon/nbiot_module.h"
#include "sim/tools/standin_install.h"
#include "station/station_window.h"
#include "tests/station/station_run_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Station_Tool_Engine_Test : Station_Run_Test {
    std::vector<std::unique_ptr<sim::NbIot_Module>> nbiot;

    void SetUp() override {
        Station_Run_Test::SetUp();
        // Keeps registry values in a file under the test's folder, where a test can read back what
        // the station wrote.
        setenv("NALVIO_REGISTRY_FILE", (dir / "Registry.txt").c_str(), 1);
    }
    void TearDown() override {
        // The station goes first, so that no engine is left using a port. The modules go next,
        // because each was built on one of the ports that the base fixture holds.
        station.reset();
        nbiot.clear();
        Station_Run_Test::TearDown();
        // The environment belongs to the whole process, so the variable would otherwise reach the
        // tests that run afterwards.
        unsetenv("NALVIO_REGISTRY_FILE");
    }
    // The name may contain subfolders, which are created as needed. The stream is a temporary that
    // closes at the end of its statement, so the text is in the file before the path is returned.
    fs::path Write(const fs::path& name, const std::string& text) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    // Channels 1..count on COM 41.., each a port the system knows (an NB-IoT module on it when
    // asked for).
    void Add_Ports(int count, bool modules = false) {
        for (int n = 1; n <= count; ++n) {
            plat::Device_Entry id;
            // Gives channel n the port that Write_Settings assigns to it: 41 + 1 - 1 = 41 for
            // channel 1, 42 for channel 2.
            id.com_port = kFirst_Com + n - 1;
            id.description = "Simulated AT port";
            ports.push_back(std::make_unique<sim::Pty_Port>(id));
            if (modules) {
                // The reference stays good while ports grows, since the vector moves only the
                // owning pointers and not the ports themselves.
                nbiot.push_back(std::make_unique<sim::NbIot_Module>(*ports.back()));
            }
        }
        Write_Settings(count, "Conn_Sql_Server=0\n");
    }
    void Load(const fs::path& chosen, int code) {
        Open_Station();
        // The answer to the file dialog, which has to be in place before the click that asks for
        // it.
        chosen_files = {chosen};
        station->OnBnClickedLoadFwFiles();
        ASSERT_EQ(station->Station_Platform_Code, code);
        ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    }
    void Start(std::initializer_list<int> channels) {
        for (int n : channels) {
            station->OnBnClickedStart(n);
            // A quick run may be over by the time the click returns, so the finished state 7
            // counts as started too.
            ASSERT_TRUE(station->Channel_Running(n) || station->m_irDL_OBJ_State[n - 1] == 7)
                << n << ": " << Status(n);
        }
        // The wait covers channels 1 up to the number of entries, so the list has to be 1, 2, ...
        // without gaps. A list of {6} would wait for channel 1.
        ASSERT_TRUE(Wait_Finished(static_cast<int>(channels.size()), std::chrono::seconds(90)))
            << Main_Log();
    }
    // Only the bootloader is returned as the chosen file; the station has to find the system image
    // beside it by itself.
    fs::path EFlash_Package() {
        Write("nv/system_NV725.bin", "system");
        return Write("nv/bootloader_NV725.bin", "bootloader");
    }
    void Install_Flasher(int n, const std::string& words = "") {
        standin::Install(dir / "EFlashTool" / std::to_string(n),
                         plat::Format("FlashToolCLI%d.exe", n),
                         "behaviour FlashToolCLI.exe " + words + "\n");
    }
    fs::path Intel_Package() {
        for (const char* f : {"PSI.fls", "SLB.fls", "MOD_X.fls", "X_MSY.fls"}) {
            Write(fs::path("fls") / f, "image");
        }
        return Write("fls/APP_FW.fls", "image");
    }
    // Needed before Load, because loading an Intel package looks for this device and refuses the
    // package without it.
    void Add_Intel_Device() {
        plat::Device_Entry dev;
        dev.vid = 0x058B;
        dev.pid = 0x0041;
        dev.instance_id = "USB\\VID_058B&PID_0041\\6&1a2b&0&1";
        ASSERT_TRUE(plat::Write_Device_Table_File(Table(), {dev}));
    }
    void Install_Updater(int n, const std::string& scenario = "") {
        standin::Install(dir / "NB-IoT" / std::to_string(n) / "UEUpdaterCLI",
                         plat::Format("UEUpdater%d.exe", n), scenario);
    }
};

TEST_F(Station_Tool_Engine_Test, FlashToolCLI_Channels_Run_Their_Own_Flasher_And_One_Fails) {
    Add_Ports(2);
    Install_Flasher(1);
    Install_Flasher(2, "burn=failed");
    Load(EFlash_Package(), 10);
    for (int n = 1; n <= 2; ++n) {
        const CDL_EFlash& e = station->m_Engines[n - 1].m_EFlash;
        EXPECT_EQ(e.m_Files.m_csSystem, dir / "nv" / "system_NV725.bin");
        EXPECT_EQ(e.m_csConfig_Ini, dir / "EFlashTool" / std::to_string(n) / "config.ini");
    }
    Start({1, 2});
    Expect_Counted(1, true);
    Expect_Counted(2, false);
    EXPECT_EQ(Status(2), "FAIL, DL_BOOTLOADER_SYSTEM fail!");
    // Each flasher was given its own channel's port.
    EXPECT_EQ(Profile("EFlashTool/1/config.ini", "config", "line_0_com"), "COM41");
    // The index in the key is the channel number less one, so channel 2 has line_1_com in its own
    // file.
    EXPECT_EQ(Profile("EFlashTool/2/config.ini", "config", "line_1_com"), "COM42");
    EXPECT_NE(Read_File(dir / "EFlashTool/1/FlashToolCLI.record").find("erase port=COM41"),
              std::string::npos);
    // Channel 2's own copy ran up to its burn.
    EXPECT_NE(Read_File(dir / "EFlashTool/2/FlashToolCLI.record").find("port=COM42"),
              std::string::npos);
}

TEST_F(Station_Tool_Engine_Test, A_FlashToolCLI_Package_Without_Its_System_Image_Is_Refused) {
    Add_Ports(1);
    Open_Station();
    chosen_files = {Write("nv/bootloader_NV725.bin", "bootloader")};
    station->OnBnClickedLoadFwFiles();
    EXPECT_EQ(station->Station_Platform_Code, 10);
    EXPECT_FALSE(station->m_bINIT_FW);
    EXPECT_EQ(Status(1), "error,load_fw_file,There is no system bin file.file!");
    // After a refused package a Start must have no effect.
    station->OnBnClickedStart(1);
    EXPECT_FALSE(station->Channel_Running(1));
}

TEST_F(Station_Tool_Engine_Test, NbIot_Updater_Channels_Pass_And_A_Run_Without_Its_End_Fails) {
    Add_Ports(2, true);
    Install_Updater(1);
    // Shows progress and exits with 0 but never prints the closing message, so the exit code alone
    // must not be enough for a PASS.
    Install_Updater(2, "print Programming SecurityA core\nexit 0\n");
    const fs::path package = Write("pkg/NB_FW_B300.fwpkg", "FWPKG");
    Load(package, 6);
    EXPECT_EQ(station->Station_Platform_Sub_Type, 16);
    EXPECT_EQ(station->m_Engines[1].m_HiSi.m_csPkg_Path, package);
    Start({1, 2});
    Expect_Counted(1, true);
    Expect_Counted(2, false);
    EXPECT_EQ(Status(2), "FAIL,FW DL FAIL! (the updater ended without \"update complete\")");
}

// True while the process runs (a zombie has ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The line begins with the process number, the name in brackets and a state letter, so ") Z "
    // marks a zombie. When the process is gone the file cannot be opened, the read fails and the
    // result is false.
    return stat && text.find(") Z ") == std::string::npos;
}

// A process of that name that this program did not start: a stand-in's own child, left running.
pid_t Foreign_Process(const fs::path& dir, const std::string& name) {
    const fs::path exe = standin::Install(dir / "foreign", name, "hang\n");
    const fs::path spawner = standin::Install(dir / "foreign", "spawner.exe",
                                              "behaviour spawn_background " + exe.string() + "\n");
    plat::Child_Process child;
    EXPECT_TRUE(child.Start(spawner, {}));
    std::string out;
    char buffer[256];
    // One read may bring only part of the line, so the pieces are joined until a line end arrives.
    // An end of output, an error or a timeout leaves the loop, and the check for "spawned " below
    // then reports it.
    while (out.find('\n') == std::string::npos) {
        const int n = child.Read(buffer, sizeof(buffer), 5000);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    int code = -1;
    EXPECT_TRUE(child.Wait_Exit(5000, &code));
    const size_t at = out.find("spawned ");
    EXPECT_NE(at, std::string::npos) << out;
    // The word and its space are eight characters, so "spawned 1234" gives 1234. The result is -1
    // when the word is missing, and the caller must check for that.
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 8));
}

TEST_F(Station_Tool_Engine_Test,
       A_NbIot_Start_Ends_Only_Its_Leftover_Tools_That_This_Program_Started) {
    Add_Ports(6, true);
    Install_Updater(1);
    standin::Install(dir / "NB-IoT" / "6" / "UEUpdaterCLI", "UEUpdater.exe");
    Load(Write("pkg/NB_FW_B300.fwpkg", "FWPKG"), 6);
    CDlg_FW_Multi& s = *station;
    struct Case {
        int channel;
        int in_state_5;  // another channel in state 5, 0 for none
        std::vector<std::string> ended;
        std::vector<std::string> kept;
    };
    // A start on channel 1 ends the tools numbered 1 and no others. Channel 6 uses the names
    // without a number and ends those, but in the last case it ends nothing, because channel 2
    // counts as running.
    const std::vector<Case> cases = {
        {1, 0, {"SsbLoader1.exe", "UEUpdater1.exe"}, {"UEUpdater2.exe", "UEUpdater.exe"}},
        {6, 0, {"SsbLoader.exe", "UEUpdater.exe"}, {"UEUpdater1.exe", "SsbLoader4.exe"}},
        // Channels 5 to 10 share the names: a running channel's tool would go too.
        {6, 2, {}, {"SsbLoader.exe", "UEUpdater.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        std::vector<std::unique_ptr<plat::Child_Process>> ended;
        std::vector<std::unique_ptr<plat::Child_Process>> kept;
        auto leftover = [&](const std::string& name) {
            auto tool = std::make_unique<plat::Child_Process>();
            // Started by this program but from a folder the station does not use, so a start has
            // to recognise its leftovers by name and by who started them, not by where they lie.
            EXPECT_TRUE(tool->Start(standin::Install(dir / "earlier", name, "hang\n"), {}));
            return tool;
        };
        for (const std::string& name : c.ended) {
            ended.push_back(leftover(name));
        }
        for (const std::string& name : c.kept) {
            kept.push_back(leftover(name));
        }
        // Takes a name that this start is about to end, if there is one, so that a match by name
        // alone would also end the foreign process.
        const std::string shared = c.ended.empty() ? c.kept.front() : c.ended.front();
        const pid_t foreign = Foreign_Process(dir, shared);
        // The test has to stop here on -1: passed to kill, that number would signal every process
        // this user may signal.
        ASSERT_GT(foreign, 0);
        ASSERT_TRUE(Alive(foreign));
        if (c.in_state_5 != 0) {
            // Only the state is set and no run stands behind it, so it has to be put back by hand
            // at the end of the case.
            s.m_irDL_OBJ_State[c.in_state_5 - 1] = 5;
        }

        s.OnBnClickedStart(c.channel);
        // Checked before any messages are pumped, so the leftovers must be gone by the time the
        // Start click returns.
        for (const auto& tool : ended) {
            EXPECT_FALSE(tool->Running());
        }
        for (const auto& tool : kept) {
            EXPECT_TRUE(tool->Running());
        }
        // Another program's process of the same name is never touched.
        EXPECT_TRUE(Alive(foreign)) << shared;
        // It hangs for ever and the process that started it has already ended, so nothing else
        // would clear it away.
        kill(foreign, SIGKILL);
        ASSERT_TRUE(
            Pump_Until([&] { return !s.Channel_Running(c.channel); }, std::chrono::seconds(90)));
        EXPECT_EQ(Status(c.channel), "PASS") << Log(c.channel);
        if (c.in_state_5 != 0) {
            s.m_irDL_OBJ_State[c.in_state_5 - 1] = 2;
        }
    }
}

TEST_F(Station_Tool_Engine_Test, A_Burner_Folder_Runs_On_Its_Channel_To_Pass) {
    Add_Ports(1, true);
    standin::Install(dir / "HIS" / "1", "hiburn1.exe");
    Write("img/boot.bin", "boot");
    Write("img/app.bin", "app");
    Load(Write("img/burn.bat", "hiburn"), 6);
    // Both NB-IoT routes have platform code 6; the sub type tells them apart, 46 for this burner
    // script and 16 for a .fwpkg package.
    EXPECT_EQ(station->Station_Platform_Sub_Type, 46);
    Start({1});
    Expect_Counted(1, true);
}

TEST_F(Station_Tool_Engine_Test, Intel_Channels_Run_On_Their_Channel_Numbers_And_One_Fails) {
    Write_Settings(2, "Conn_Sql_Server=0\n");
    Add_Intel_Device();
    Write("Params_Main.ini", "[INTEL]\nDL_TYPE=1\n");
    // Both copies are told to expect USB1. Channel 1 calls its tool with USB1 and passes, while
    // channel 2 calls its own with USB2 and so fails.
    standin::Install(dir / "INT" / "CH1", "DownloadTool.exe",
                     "behaviour DownloadTool.exe expect=USB1\n");
    // Channel 2's copy finds no device on its channel.
    standin::Install(dir / "INT" / "CH2", "DownloadTool.exe",
                     "behaviour DownloadTool.exe expect=USB1\n");
    Load(Intel_Package(), 5);
    EXPECT_EQ(station->m_Engines[1].m_Intel.m_iDL_Type, 1);
    // The device's channel name starts from "USB0".
    EXPECT_NE(Read_File(dir / "Registry.txt").find("value=USB0"), std::string::npos);
    Start({1, 2});
    Expect_Counted(1, true);
    Expect_Counted(2, false);
    EXPECT_EQ(Status(2).rfind("FAIL, DL_FLS_FILE_IN_EXE", 0), 0u) << Status(2);
    // The space after the number keeps a longer one such as USB10 from matching.
    EXPECT_NE(Read_File(dir / "INT/CH1/DownloadTool.record").find("-c USB1 "), std::string::npos);
    EXPECT_NE(Read_File(dir / "INT/CH2/DownloadTool.record").find("-c USB2 "), std::string::npos);
}

TEST_F(Station_Tool_Engine_Test, Stop_All_Ends_A_Tool_That_Stays_Silent_As_A_Counted_Fail) {
    Write_Settings(1, "Conn_Sql_Server=0\n");
    Add_Intel_Device();
    Write("Params_Main.ini", "[INTEL]\nDL_TYPE=1\n");
    standin::Install(dir / "INT" / "CH1", "DownloadTool.exe",
                     "behaviour DownloadTool.exe silent\n");
    Load(Intel_Package(), 5);
    CDlg_FW_Multi& s = *station;
    // Started directly, because the Start helper would wait for an end that this tool never
    // reaches by itself.
    s.OnBnClickedStart(1);
    // The tool has started (it records its arguments first) and says nothing more.
    ASSERT_TRUE(Pump_Until([&] { return fs::exists(dir / "INT/CH1/DownloadTool.record"); },
                           std::chrono::seconds(30)));
    // A little more pumping shows that silence alone does not end the run, so the later FAIL comes
    // from Stop All.
    Pump_For(std::chrono::milliseconds(200));
    ASSERT_TRUE(s.Channel_Running(1));
    s.OnBnClickedStopAll();
    ASSERT_TRUE(Wait_Finished(1, std::chrono::seconds(30))) << Status(1);
    Expect_Counted(1, false);
}

TEST_F(Station_Tool_Engine_Test, An_Intel_Package_Without_Its_Device_Is_Refused) {
    Write_Settings(1, "Conn_Sql_Server=0\n");
    Open_Station();
    chosen_files = {Intel_Package()};
    station->OnBnClickedLoadFwFiles();
    // The platform is recognised from the package even though loading fails; only m_bINIT_FW says
    // whether the firmware is ready.
    EXPECT_EQ(station->Station_Platform_Code, 5);
    EXPECT_FALSE(station->m_bINIT_FW);
    EXPECT_EQ(Status(1), "FAIL, Scan_Usb_Dev, Get usb(VID_058B&PID_0041) dev fail!");
}

}  // namespace
