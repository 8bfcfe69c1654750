/*
 * Checks the text form of the device table through a real file. Rows are added and removed by file
 * path, then read back through functions that find the same file by the NALVIO_DEVICE_TABLE
 * variable. The fixture names the file after the process id, so test processes running side by
 * side do not share it, and it clears the variable and the file after each test.
 */
#include "platform/device_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

struct Device_Table_Test : ::testing::Test {
    std::filesystem::path file;
    void SetUp() override {
        file = std::filesystem::temp_directory_path() /
               ("devtable_" + std::to_string(getpid()) + ".txt");
        setenv("NALVIO_DEVICE_TABLE", file.c_str(), 1);
    }
    // Removing a file that does not exist is no error here, so a test that wrote no table passes
    // through as well.
    void TearDown() override {
        unsetenv("NALVIO_DEVICE_TABLE");
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + ".lock");
    }
};

TEST_F(Device_Table_Test, EntriesRoundTripWithEveryField) {
    plat::Device_Entry e;
    e.com_port = 12;
    e.device_path = "/dev/pts/7";
    e.vid = 0x2C7C;
    e.pid = 0x0125;
    e.interface_no = 2;
    e.serial = "ABC123";
    e.instance_id = "USB\\VID_2C7C&PID_0125&MI_02\\6&2c4f0fd8&0&0002";
    e.friendly_name = "Module DM Port (COM12)";
    e.description = "Module DM\tPort";  // a tab cannot break the line format
    e.service = "qcusbser";
    e.location = "Port_#0003.Hub_#0001";
    e.hub_port = 3;
    e.usb_path = "1-2.3";
    ASSERT_TRUE(plat::Device_Table_File_Add(file, e));
    auto table = plat::Read_Device_Table();
    ASSERT_EQ(table.size(), 1u);
    const plat::Device_Entry& r = table[0];
    EXPECT_EQ(r.com_port, 12);
    EXPECT_EQ(r.vid, 0x2C7C);
    EXPECT_EQ(r.pid, 0x0125);
    EXPECT_EQ(r.interface_no, 2);
    EXPECT_EQ(r.instance_id, e.instance_id);
    EXPECT_EQ(r.friendly_name, e.friendly_name);
    // The tab written above comes back as a blank, so the row still splits into the right fields.
    EXPECT_EQ(r.description, "Module DM Port");
    EXPECT_EQ(r.hub_port, 3);
    // The test did not set this field: an entry counts as plugged in unless told otherwise.
    EXPECT_TRUE(r.present);
    EXPECT_TRUE(r.Is_Usb());
}

TEST_F(Device_Table_Test, AddReplacesTheSameComAndRemoveTakesItAway) {
    plat::Device_Entry a;
    a.com_port = 3;
    a.device_path = "/dev/pts/1";
    plat::Device_Entry b = a;
    b.com_port = 4;
    ASSERT_TRUE(plat::Device_Table_File_Add(file, a));
    ASSERT_TRUE(plat::Device_Table_File_Add(file, b));
    // COM 3 again with another path: the second add has to replace the row, which leaves two rows
    // and not three.
    a.device_path = "/dev/pts/9";
    ASSERT_TRUE(plat::Device_Table_File_Add(file, a));
    ASSERT_EQ(plat::Read_Device_Table().size(), 2u);
    EXPECT_EQ(plat::Find_Device(3)->device_path, "/dev/pts/9");
    ASSERT_TRUE(plat::Device_Table_File_Remove(file, 3));
    EXPECT_FALSE(plat::Find_Device(3).has_value());
    EXPECT_TRUE(plat::Find_Device(4).has_value());
}

TEST_F(Device_Table_Test, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                plat::Device_Entry e;
                // The threads' ranges do not overlap: 100 to 109, 110 to 119 and so on up to 139.
                // A writer that overwrote another's row would leave fewer than 40.
                e.com_port = 100 + t * 10 + i;
                e.device_path = "/dev/null";
                plat::Device_Table_File_Add(file, e);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(plat::Read_Device_Table().size(), 40u);
}

// SetUp only names the file in the variable and does not create it.
TEST_F(Device_Table_Test, MissingFileIsAnEmptyTable) {
    EXPECT_TRUE(plat::Read_Device_Table().empty());
    EXPECT_FALSE(plat::Find_Device(1).has_value());
}

}  // namespace
