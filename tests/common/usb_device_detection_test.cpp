/*
 * Checks how CUSBDeviceDetection picks download ports and AT ports out of a device table and how
 * it reads the fields of one device. The tests for the two finders build entries, install them
 * with Set_Table, call the finder and compare the vectors it filled. Find_DL_Ports fills two
 * vectors in step, so ids[i] belongs to locations[i]. Get_Dev_Info is instead handed its entry
 * directly, without a table.
 */
#include "common/usb_device_detection.h"

#include <gtest/gtest.h>

#include "port_table_fixture.h"

namespace {

using Usb_Detection_Test = Port_Table_Test;

// Starts from the fixture's Usb entry with COM number 0, then drops the device path and sets a USB
// path, so the entry can be located only through its USB data. An empty service stands for a
// device that reports none.
plat::Device_Entry Winusb(uint16_t pid, int mi, const std::string& name, const std::string& path,
                          const std::string& service = "WinUSB") {
    plat::Device_Entry e = Port_Table_Test::Usb(0, pid, mi, name, service);
    e.device_path.clear();
    e.usb_path = path;
    return e;
}

// Eleven entries give five ports. The two interfaces on "1-2" give one location, and the id kept
// is that of the first, MI_00.
TEST_F(Usb_Detection_Test, DownloadPortsByServiceAndName) {
    plat::Device_Entry dl_a = Winusb(0x0700, 0, "TERVANE USB DOWNLOAD PORT", "1-2");
    plat::Device_Entry dl_b = Winusb(0x0700, 1, "Tervane USB Download Port", "1-2");  // same device
    plat::Device_Entry adb = Winusb(0x0701, 3, "ADB Interface", "1-4.1");
    // The trailing " 2" must keep this entry out: beginning with the download port's name is not
    // enough.
    plat::Device_Entry near_miss = Winusb(0x0702, 0, "TERVANE USB DOWNLOAD PORT 2", "1-5");
    plat::Device_Entry hisi =
        Winusb(0x0703, 0, "HUAWEI Mobile Connect - Download Port", "2-1", "hwusbdl");
    // Has the same name as the accepted adb entry, so only the service can rule it out.
    plat::Device_Entry not_winusb = Winusb(0x0704, 0, "ADB Interface", "1-6", "adbfs");
    plat::Device_Entry modem = Usb(7, 0x0705, 0, "Modem Device (COM7)", "MUSBSer");
    modem.location = "USB 1-7:1.0";
    // The service only contains "MUSBSer", which is enough to be accepted.
    plat::Device_Entry modem2 = Usb(8, 0x0706, 0, "Tervane Download Port", "xMUSBSer");
    modem2.location = "USB 1-8:1.0";
    plat::Device_Entry lower = Usb(9, 0x0705, 0, "Modem Device (COM9)", "musbser");
    plat::Device_Entry no_service = Winusb(0x0707, 0, "TERVANE USB DOWNLOAD PORT", "1-9", "");
    plat::Device_Entry gone = Winusb(0x0708, 0, "TERVANE USB DOWNLOAD PORT", "1-10");
    gone.present = false;
    Set_Table(
        {dl_a, dl_b, adb, near_miss, hisi, not_winusb, modem, modem2, lower, no_service, gone});

    CUSBDeviceDetection detection;
    // The old element must be gone after the call, or the size check below would see six.
    std::vector<std::string> ids = {"stale"};
    std::vector<std::string> locations;
    detection.Find_DL_Ports(ids, locations);
    EXPECT_EQ(locations,
              (std::vector<std::string>{"1-2", "1-4.1", "2-1", "USB 1-7:1.0", "USB 1-8:1.0"}));
    ASSERT_EQ(ids.size(), 5u);
    // rfind with position 0 tests for a prefix, so the part of the instance id after the last
    // backslash stays free.
    EXPECT_EQ(ids[0].rfind("USB\\VID_6D3B&PID_0700&MI_00\\", 0), 0u) << ids[0];
    EXPECT_EQ(ids[1].rfind("USB\\VID_6D3B&PID_0701&MI_03\\", 0), 0u) << ids[1];
    // Taken from between the parentheses of "Modem Device (COM7)".
    EXPECT_EQ(ids[3], "COM7");
    EXPECT_EQ(ids[4], "Tervane Download Port");  // no "(": the whole name
}

TEST_F(Usb_Detection_Test, WinUsbLocationWithoutUsbPathComesFromTheHubPort) {
    plat::Device_Entry dl = Winusb(0x0700, 0, "TERVANE USB DOWNLOAD PORT", "");
    // The expected location is this text with each backslash turned into '#', followed by '&' and
    // the hub port, here "&3".
    dl.location = "USB\\ROOT_HUB30\\4&1b2c&0&0";
    dl.hub_port = 3;
    // Gets neither a hub location nor a hub port here, and must then be missing from both lists,
    // so that they stay equally long.
    plat::Device_Entry unknown = Winusb(0x0701, 0, "TERVANE USB DOWNLOAD PORT", "");
    Set_Table({dl, unknown});
    CUSBDeviceDetection detection;
    std::vector<std::string> ids;
    std::vector<std::string> locations;
    detection.Find_DL_Ports(ids, locations);
    EXPECT_EQ(locations, std::vector<std::string>{"USB#ROOT_HUB30#4&1b2c&0&0&3"});
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(Usb_Detection_Test, AtPortsAreTheUpperCasedNames) {
    plat::Device_Entry at = Usb(5, 0x0125, 2, "Tervane USB AT Port (COM5)");
    plat::Device_Entry dm = Usb(4, 0x0125, 0, "Tervane USB DM Port (COM4)");
    // Its name holds "AT Port", but an empty service must keep it out.
    plat::Device_Entry no_service = Usb(6, 0x0125, 3, "Other AT Port (COM6)", "");
    // With an empty name the description takes its place, and is upper-cased in the same way.
    plat::Device_Entry by_desc = Usb(7, 0x0126, 2, "");
    by_desc.description = "Second AT Port";
    plat::Device_Entry not_usb = Port(8, "Serial AT Port (COM8)");
    not_usb.service = "serial";
    Set_Table({at, dm, no_service, by_desc, not_usb});
    CUSBDeviceDetection detection;
    std::vector<std::string> names = {"stale"};
    detection.Find_AT_Ports(names);
    EXPECT_EQ(names, (std::vector<std::string>{"TERVANE USB AT PORT (COM5)", "SECOND AT PORT"}));
}

TEST_F(Usb_Detection_Test, EachCallSeesThePortsOfThatMoment) {
    Set_Table({Usb(5, 0x0125, 2, "Tervane USB AT Port (COM5)")});
    CUSBDeviceDetection detection;
    std::vector<std::string> names;
    detection.Find_AT_Ports(names);
    EXPECT_EQ(names, std::vector<std::string>{"TERVANE USB AT PORT (COM5)"});
    // The module re-enumerates: its port leaves and another one arrives.
    ASSERT_TRUE(plat::Device_Table_File_Remove(table, 5));
    ASSERT_TRUE(
        plat::Device_Table_File_Add(table, Usb(9, 0x0125, 2, "Tervane USB AT Port (COM9)")));
    // The same object and the same vector are used again: the result must hold neither the port
    // that left nor the name found before.
    detection.Find_AT_Ports(names);
    EXPECT_EQ(names, std::vector<std::string>{"TERVANE USB AT PORT (COM9)"});
}

TEST_F(Usb_Detection_Test, DeviceInfoLeavesAnUnreadableFieldEmpty) {
    CUSBDeviceDetection detection;
    USB_DEV_SET set;
    USB_DEV_ITEM item;
    // The item is reused for both calls below, so a field that cannot be read has to be cleared,
    // not skipped.
    item.m_csService = "previous";
    plat::Device_Entry named = Usb(5, 0x0125, 2, "Tervane USB AT Port (COM5)", "");
    detection.Get_Dev_Info(set, named, item);
    EXPECT_EQ(item.m_csName, "Tervane USB AT Port (COM5)");
    EXPECT_EQ(item.m_csService, "");  // not the name read before it
    EXPECT_EQ(item.m_csInstance_Id.rfind("USB\\VID_6D3B&PID_0125&MI_02\\", 0), 0u);

    // A default entry has no name to read, and its instance id is expected to come back empty as
    // well.
    plat::Device_Entry unnamed;
    unnamed.service = "option";
    detection.Get_Dev_Info(set, unnamed, item);
    EXPECT_EQ(item.m_csName, "");
    EXPECT_EQ(item.m_csService, "option");
    EXPECT_EQ(item.m_csInstance_Id, "");
}

}  // namespace
