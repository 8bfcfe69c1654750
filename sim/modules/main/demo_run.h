// What every demo module's program does around its simulator: its COM number from the command
// line, a device table to register in, and running until it is ended (SIGTERM or SIGINT).
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/device_table.h"

namespace sim_demo {

inline std::atomic<bool> g_Stop{false};

// The COM number of argv[1]; 0, after saying why on stderr, when it is missing or not a number
// or when NALVIO_DEVICE_TABLE names no device table file. usage_args follows the program's name
// in the usage line.
inline int Com_Port_Of(int argc, char** argv, const char* usage_args) {
    if (argc < 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage_args);
        return 0;
    }
    if (plat::Device_Table_File().empty()) {
        std::fprintf(stderr, "NALVIO_DEVICE_TABLE names no device table file\n");
        return 0;
    }
    return std::atoi(argv[1]);
}

// From now on SIGTERM and SIGINT end the wait of Run_Until_Ended.
inline void Catch_End_Signals() {
    struct sigaction action {};
    action.sa_handler = [](int) { g_Stop = true; };
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Tells where the module answers ("COM<n> <terminal>") and waits until the program is ended.
inline void Run_Until_Ended(int com, const std::string& terminal) {
    std::printf("COM%d %s\n", com, terminal.c_str());
    std::fflush(stdout);
    while (!g_Stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace sim_demo
