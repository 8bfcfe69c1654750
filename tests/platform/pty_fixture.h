// Simulated module ports on pseudo-terminals, registered in a device-table file of the test's
// own, with the program's clock sped up.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/device_table.h"
#include "sim/modules/pty_port.h"

// The table (named by NALVIO_DEVICE_TABLE) and the clock; the test makes its own ports.
struct Pty_Table_Test : ::testing::Test {
    std::filesystem::path table;
    double old_scale = 1.0;

    void SetUp() override {
        table = std::filesystem::temp_directory_path() /
                ("pty_fixture_" + std::to_string(getpid()) + ".txt");
        setenv("NALVIO_DEVICE_TABLE", table.c_str(), 1);
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
    }
    void TearDown() override {
        plat::Set_Time_Scale(old_scale);
        unsetenv("NALVIO_DEVICE_TABLE");
        std::filesystem::remove(table);
        std::filesystem::remove(table.string() + ".lock");
    }
};

// One port present at COM kCom from the start.
struct Pty_Test : Pty_Table_Test {
    static constexpr int kCom = 41;
    std::unique_ptr<sim::Pty_Port> pty;

    void SetUp() override {
        Pty_Table_Test::SetUp();
        plat::Device_Entry id;
        id.com_port = kCom;
        pty = std::make_unique<sim::Pty_Port>(id);
        ASSERT_TRUE(pty->Appear());
    }
    void TearDown() override {
        pty.reset();
        Pty_Table_Test::TearDown();
    }

    // Real-time polling for what another thread or the kernel does; false after limit_ms.
    static bool Eventually(const std::function<bool()>& done, int limit_ms = 2000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static int Thread_Count() {
        int n = 0;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d)) {
                n += e->d_name[0] != '.' ? 1 : 0;
            }
            closedir(d);
        }
        return n;
    }
    // What the simulator received, within a generous program-time limit.
    std::string Peer_Read(size_t size, int64_t timeout_ms = 50000) {
        std::string out(size, '\0');
        int n = pty->Read_Exact(reinterpret_cast<uint8_t*>(out.data()), size, timeout_ms);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }
};
