/*
 * Prepares a station that can run whole downloads in a test, with simulated modules, an ini file
 * that assigns their ports to channels, and a generated firmware package loaded through the
 * station's own button handler. Settings have to be written before the station opens. After a
 * start, the helpers wait for the channels to finish and compare the window, the counters and the
 * ini files on disk. Channel numbers passed to the helpers count from 1, the station's arrays from
 * 0.
 */
#include "tests/station/station_run_fixture.h"

#include <unistd.h>

#include <QLineEdit>
#include <QTextEdit>
#include <fstream>

#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "station/station_window.h"

void Station_Run_Test::SetUp() {
    Station_Test::SetUp();
    // The line socket lives in the runtime folder: a private one keeps parallel runs apart
    // (a short path, as socket paths are limited in length).
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // An unset variable and an empty one are different states to restore, hence the flag. The text
    // is copied because setenv below may invalidate the pointer from getenv.
    had_runtime = old != nullptr;
    old_runtime = old != nullptr ? old : "";
    runtime_dir = plat::Format("/tmp/strt_%d", getpid());
    std::filesystem::remove_all(runtime_dir);
    std::filesystem::create_directories(runtime_dir);
    std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    // Room for a busy machine between the engines and the modules.
    plat::Set_Time_Scale(0.1);
}

void Station_Run_Test::TearDown() {
    // The order matters: the station goes before the modules it talks to, and the modules before
    // the ports they were built on.
    station.reset();
    modules.clear();
    ports.clear();
    if (had_runtime) {
        setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(runtime_dir);
    Station_Test::TearDown();
}

void Station_Run_Test::Start_Modules(int count) {
    for (int n = 1; n <= count; ++n) {
        plat::Device_Entry id;
        id.com_port = kFirst_Com + n - 1;
        id.description = "Simulated DM port";
        // Held by pointer so that the port a module refers to stays in place when the vector
        // grows.
        ports.push_back(std::make_unique<sim::Pty_Port>(id));
        modules.push_back(std::make_unique<sim::Qc_Module>(*ports.back(), sim::Qc_Module_Config{},
                                                           sim::Qc_Mode::Firmware));
        ASSERT_TRUE(modules.back()->Wait_Mode(sim::Qc_Mode::Firmware, 5000));
    }
}

// Channels up to the given count get consecutive ports and the rest get 0: with 2, PORT_1 is
// kFirst_Com, PORT_2 is one higher, and PORT_3 to PORT_10 are 0. Extra text must end in a newline
// or it would merge with the next key. Each call replaces the whole file.
void Station_Run_Test::Write_Settings(int channels, const std::string& extra,
                                      const std::string& multi_extra) {
    // The extra lines come first: of two equal keys the first is read.
    std::string text = "[Main]\n" + extra + "Main_Ctrl_PC_LAN_IP=127.0.0.1\nStation_LAN_Port=0\n";
    for (int n = 1; n <= 10; ++n) {
        text += plat::Format("TS_FIX_Idx_%d=%d\n", n, n);
    }
    text += "[Multi]\n" + multi_extra;
    for (int n = 1; n <= 10; ++n) {
        text += plat::Format("PORT_%d=%d\n", n, n <= channels ? kFirst_Com + n - 1 : 0);
    }
    text += "[MO_Label]\nIMEI_1=1\n";
    std::ofstream(Ini()) << text;
}

void Station_Run_Test::Open_With_Package() {
    sim::Qc_Hex_Package_Options options;
    options.image_size = 2000;
    ASSERT_TRUE(sim::Write_Qc_Hex_Package(dir / "pkg", options, &package));
    Open_Station();
    chosen_files = {package.chosen_file};
    station->OnBnClickedLoadFwFiles();
    // A failed ASSERT leaves only this helper, not the test that called it; the status text
    // printed with it gives the station's reason.
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    ASSERT_EQ(station->Station_Platform_Code, 2);
}

bool Station_Run_Test::Send_Line(uint32_t msg, int64_t lParam, const std::string& text) {
    std::string error;
    const bool sent =
        plat::Send_Line_Message(plat::Line_Socket_Path(), {msg, lParam, text}, &error);
    EXPECT_TRUE(sent) << error;
    return sent;
}

// Covers channels 1 to count together; each must have reached state 7 and also have stopped
// running.
bool Station_Run_Test::Wait_Finished(int count, std::chrono::milliseconds limit) {
    return Pump_Until(
        [&] {
            for (int n = 1; n <= count; ++n) {
                if (station->m_irDL_OBJ_State[n - 1] != 7 || station->Channel_Running(n)) {
                    return false;
                }
            }
            return true;
        },
        limit);
}

std::string Station_Run_Test::Status(int n) const {
    return station->Wnd().ch[n - 1].status->text().toStdString();
}

std::string Station_Run_Test::Log(int n) const {
    return station->Wnd().ch[n - 1].log->toPlainText().toStdString();
}

std::string Station_Run_Test::Main_Log() const {
    return station->Wnd().main_log->toPlainText().toStdString();
}

std::string Station_Run_Test::Profile(const std::string& file, const std::string& section,
                                      const std::string& key) const {
    return plat::Get_Profile_String(dir / file, section, key);
}

// Fits a channel's first counted run only, as the totals must be exactly 1 and 0. For a failure on
// channel 3 it expects fail=1 under Statistics_3 in Tongji.ini and FAIL_3=1 in Multi_Config.ini.
void Station_Run_Test::Expect_Counted(int n, bool pass) {
    CDlg_FW_Multi& s = *station;
    const std::string key = std::to_string(n);
    EXPECT_EQ(s.m_iPASS_Num[n - 1], pass ? 1 : 0) << n << ": " << Log(n);
    EXPECT_EQ(s.m_iFAIL_Num[n - 1], pass ? 0 : 1) << n;
    EXPECT_EQ(s.m_irDL_OBJ_State[n - 1], 7) << n;
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_" + key, pass ? "pass" : "fail"), "1") << n;
    EXPECT_EQ(Profile("Multi_Config.ini", "Multi", (pass ? "PASS_" : "FAIL_") + key), "1") << n;
    EXPECT_EQ(s.m_clrStatus_Text[n - 1], pass ? DL_COLORREF_PASS : DL_COLORREF_FAIL) << n;
    if (pass) {
        EXPECT_EQ(Status(n), "PASS") << n;
    }
}

// Fourteen fixed digits plus the last digit of n: channels 1 to 10 all differ, but 11 would repeat
// 1.
std::string Station_Run_Test::Imei(int n) {
    return plat::Format("86123456789012%d", n % 10);
}

std::string Station_Run_Test::Sn(int n) {
    return plat::Format("SN00000000000%02d", n);
}
