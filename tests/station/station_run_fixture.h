// A station with simulated Qualcomm modules on its channels, a demo package loaded, its line
// socket in a private runtime folder and its listening side on a free loopback port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "platform/line_messages.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "tests/station/station_fixture.h"

struct Station_Run_Test : Station_Test {
    static constexpr int kFirst_Com = 41;
    sim::Qc_Hex_Package package;
    std::vector<std::unique_ptr<sim::Pty_Port>> ports;
    std::vector<std::unique_ptr<sim::Qc_Module>> modules;
    std::filesystem::path runtime_dir;
    std::string old_runtime;
    bool had_runtime = false;

    void SetUp() override;
    void TearDown() override;

    // Modules in running firmware on COM 41, 42, ... for channels 1 to count.
    void Start_Modules(int count);
    // Settings: channel n on COM 40+n for n <= channels, test station n on path n, the master PC
    // on loopback, the listening side on any free port, labels carrying IMEI_1.
    void Write_Settings(int channels, const std::string& extra = "",
                        const std::string& multi_extra = "");
    // Opens the station and loads the demo package through Load FW Files.
    void Open_With_Package();
    bool Send_Line(uint32_t msg, int64_t lParam, const std::string& text = "");
    // Pumps the window until every channel of 1..count has finished (state 7).
    bool Wait_Finished(int count, std::chrono::milliseconds limit = std::chrono::seconds(90));
    std::string Status(int n) const;
    std::string Log(int n) const;
    std::string Main_Log() const;
    std::string Profile(const std::string& file, const std::string& section,
                        const std::string& key) const;
    // Channel n ended once, PASS or FAIL, and was counted so: counters, statistics, colour.
    void Expect_Counted(int n, bool pass);
    // A fifteen-digit IMEI and an SN for channel n.
    static std::string Imei(int n);
    static std::string Sn(int n);
};
