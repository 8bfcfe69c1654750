// A device-table file of the test's own, named by NALVIO_DEVICE_TABLE while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_table.h"

// The process id in the file name keeps test processes that run side by side apart. SetUp writes
// an empty table, so a test starts without ports.
struct Port_Table_Test : ::testing::Test {
    std::filesystem::path table;

    void SetUp() override {
        table = std::filesystem::temp_directory_path() /
                ("port_table_" + std::to_string(getpid()) + ".txt");
        setenv("NALVIO_DEVICE_TABLE", table.c_str(), 1);
        Set_Table({});
    }
    void TearDown() override {
        unsetenv("NALVIO_DEVICE_TABLE");
        std::filesystem::remove(table);
        // remove returns false for a missing path, so the lock file need not exist.
        std::filesystem::remove(table.string() + ".lock");
    }
    void Set_Table(const std::vector<plat::Device_Entry>& entries) {
        ASSERT_TRUE(plat::Write_Device_Table_File(table, entries));
    }
    // The path follows from the number: Port(12) gets /dev/pts/12. Tests that need another path
    // change the entry afterwards.
    static plat::Device_Entry Port(int com, const std::string& friendly = "",
                                   const std::string& desc = "") {
        plat::Device_Entry e;
        e.com_port = com;
        e.device_path = "/dev/pts/" + std::to_string(com);
        e.friendly_name = friendly;
        e.description = desc;
        return e;
    }
    // Leaves instance_id unset; tests that look at instance names fill it in.
    static plat::Device_Entry Usb(int com, uint16_t pid, int mi, const std::string& friendly,
                                  const std::string& service = "tvusbser") {
        plat::Device_Entry e = Port(com, friendly);
        e.vid = 0x6D3B;
        e.pid = pid;
        e.interface_no = mi;
        e.service = service;
        return e;
    }
};
