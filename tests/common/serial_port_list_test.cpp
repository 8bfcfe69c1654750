/*
 * Checks the lookups of COM ports and USB device instances against a device table that the test
 * writes first. Entries go from the test into the table file, and the lookups are expected to
 * reflect the file as it is at the time of the call. The port map and the serial port list leave
 * out devices that are not present, while the USB instance lookups still return them. Several
 * tests pin down size limits, where some lookups cut the result short and others fail.
 */
#include "common/serial_port_list.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/text.h"
#include "port_table_fixture.h"

namespace {

using Serial_Port_List_Test = Port_Table_Test;

// Copies just the first count entries of the fixed array, so one comparison covers both length and
// content. count_out may be null.
std::vector<int> Com_List(int* count_out = nullptr) {
    int list[COM_PORT_LIST_SIZE] = {};
    int count = -1;
    EXPECT_TRUE(Get_Com_Port_List(list, &count));
    if (count_out != nullptr) {
        *count_out = count;
    }
    return std::vector<int>(list, list + count);
}

TEST_F(Serial_Port_List_Test, MapListsPresentPortsSorted) {
    plat::Device_Entry gone = Port(9);
    gone.present = false;
    // A serial port registered without a COM name.
    plat::Device_Entry no_com = Usb(0, 0x0125, 3, "Modem");
    no_com.device_path = "/dev/pts/99";
    // It also has number 0, so if it were taken for a serial port the list would hold a second 0.
    plat::Device_Entry download = Usb(0, 0x0125, 5, "TERVANE USB DOWNLOAD PORT", "WinUSB");
    download.device_path.clear();  // not a serial port at all
    Set_Table({Port(3), Port(12), gone, Port(5), no_com, download});
    EXPECT_EQ(Com_List(), (std::vector<int>{0, 3, 5, 12}));
    EXPECT_TRUE(Is_Com_Port_Exist(12));
    EXPECT_TRUE(Is_Com_Port_Exist(3));
    EXPECT_FALSE(Is_Com_Port_Exist(9));  // known but not present
    EXPECT_FALSE(Is_Com_Port_Exist(4));
    // The port without a COM name puts a 0 into the list, yet 0 does not count as an existing
    // port.
    EXPECT_FALSE(Is_Com_Port_Exist(0));
}

TEST_F(Serial_Port_List_Test, MapReadsAtMostSixtyFourValues) {
    std::vector<plat::Device_Entry> many;
    for (int i = 0; i < 70; ++i) {
        // Falling numbers tell the order of the steps apart: cutting to 64 and then sorting keeps
        // 137 to 200, while sorting first would keep 131 to 194.
        many.push_back(Port(200 - i));
    }
    Set_Table(many);
    int count = 0;
    std::vector<int> list = Com_List(&count);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(list.front(), 137);  // the first 64 read were 200 down to 137
    EXPECT_EQ(list.back(), 200);
    EXPECT_TRUE(Is_Com_Port_Exist(131));  // the existence test reads further
}

// The list has two ports before and after, so code that looked for a changed count alone would
// still report port 5.
TEST_F(Serial_Port_List_Test, PortThatLeavesWhileAnotherArrivesIsSeenAtOnce) {
    Set_Table({Port(3), Port(5)});
    EXPECT_EQ(Com_List(), (std::vector<int>{3, 5}));
    ASSERT_TRUE(plat::Device_Table_File_Remove(table, 5));
    ASSERT_TRUE(plat::Device_Table_File_Add(table, Port(7)));
    EXPECT_EQ(Com_List(), (std::vector<int>{3, 7}));
    EXPECT_FALSE(Is_Com_Port_Exist(5));
    EXPECT_TRUE(Is_Com_Port_Exist(7));
}

TEST_F(Serial_Port_List_Test, UsbInstancesOfAHardwareId) {
    plat::Device_Entry old_dm = Usb(8, 0x0125, 0, "Tervane USB DM Port (COM8)");
    old_dm.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\6&aaa&0&0000";
    old_dm.present = false;  // the registry keeps unplugged devices
    plat::Device_Entry dm = Usb(14, 0x0125, 0, "Tervane USB DM Port (COM14)");
    dm.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\6&bbb&0&0000";
    plat::Device_Entry at = Usb(15, 0x0125, 2, "Tervane USB AT Port (COM15)");
    // The hardware id writes the interface number in hex, so interface 12 is found under MI_0C.
    plat::Device_Entry qd = Usb(20, 0x0600, 12, "Tervane USB QDLoader Port (COM20)");
    // The newer device stands first in the table, so the expected order, aaa before bbb, shows
    // that the list is sorted by instance name.
    Set_Table({dm, at, old_dm, qd});

    std::string list[COM_PORT_LIST_SIZE];
    int count = 0;
    ASSERT_TRUE(Get_Reg_Usb_Dev_List("VID_6D3B&PID_0125&MI_00", list, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], "6&aaa&0&0000");
    EXPECT_EQ(list[1], "6&bbb&0&0000");
    std::string name;
    ASSERT_TRUE(Get_Reg_Usb_Dev_Friendly_Name("VID_6D3B&PID_0125&MI_00", list[0], &name));
    EXPECT_EQ(name, "Tervane USB DM Port (COM8)");

    // An id written with another letter case, and a simulated port that has no instance id.
    ASSERT_TRUE(Get_Reg_Usb_Dev_List("VID_6D3B&PID_0600&MI_0c", list, &count));
    ASSERT_EQ(count, 1);
    // This port has no instance id of its own, so the name the list produced is passed back as it
    // is; what counts is that the two calls agree on it.
    ASSERT_TRUE(Get_Reg_Usb_Dev_Friendly_Name("VID_6D3B&PID_0600&MI_0C", list[0], &name));
    EXPECT_EQ(name, "Tervane USB QDLoader Port (COM20)");

    // A failed lookup leaves count as it was, which -1 makes visible.
    count = -1;
    EXPECT_FALSE(Get_Reg_Usb_Dev_List("VID_05C6&PID_9003&MI_00", list, &count));
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(Get_Reg_Usb_Dev_Friendly_Name("VID_6D3B&PID_0125&MI_00", "6&ccc&0&0000", &name));
}

// A name of 127 characters is still listed and one of 128 ends the list without an error. In the
// second case the sorted names are "a", the long one and "c", so "c" is lost although it would
// fit. A list that ends at its first name is empty but still a success.
TEST_F(Serial_Port_List_Test, AnInstanceNameLongerThan127EndsTheList) {
    auto with_instance = [&](int com, const std::string& instance) {
        plat::Device_Entry e = Usb(com, 0x0125, 0, "DM");
        e.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\" + instance;
        return e;
    };
    struct Case {
        std::vector<std::string> instances;  // in table order
        std::vector<std::string> listed;     // in name order, up to the first one too long
    };
    const Case cases[] = {
        {{"b", std::string(128, 'a')}, {}},  // the first name (sorted) is too long
        {{"c", std::string(128, 'b'), "a"}, {"a"}},
        {{"b", std::string(127, 'a')}, {std::string(127, 'a'), "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instances.size());
        // Hides the fixture's member of the same name inside the loop; Set_Table still writes to
        // the fixture's path.
        std::vector<plat::Device_Entry> table;
        for (size_t i = 0; i < c.instances.size(); ++i) {
            table.push_back(with_instance(30 + static_cast<int>(i), c.instances[i]));
        }
        Set_Table(table);
        std::string list[COM_PORT_LIST_SIZE];
        int count = -1;
        ASSERT_TRUE(Get_Reg_Usb_Dev_List("VID_6D3B&PID_0125&MI_00", list, &count));
        ASSERT_EQ(count, static_cast<int>(c.listed.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(list[i], c.listed[static_cast<size_t>(i)]);
        }
    }
}

// One device too many fails the whole call and shows a message box, unlike the port map, which
// drops the extra ports silently.
TEST_F(Serial_Port_List_Test, UsbInstanceListHoldsAtMostSixtyThree) {
    for (int n : {63, 64}) {
        std::vector<plat::Device_Entry> many;
        for (int i = 0; i < n; ++i) {
            plat::Device_Entry e = Usb(100 + i, 0x0125, 0, "DM");
            e.instance_id = plat::Format("USB\\VID_6D3B&PID_0125&MI_00\\6&%03d&0&0000", i);
            many.push_back(e);
        }
        Set_Table(many);
        // Created anew in each round, so the texts belong to that round alone.
        plat::Recording_Message_Box boxes;
        std::string list[COM_PORT_LIST_SIZE];
        int count = 0;
        bool ok = Get_Reg_Usb_Dev_List("VID_6D3B&PID_0125&MI_00", list, &count);
        if (n == 63) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(count, 63);
            EXPECT_TRUE(boxes.Texts().empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                         "ERROR, Get_Reg_Usb_Dev_List, Too many usb device!"});
        }
    }
}

TEST_F(Serial_Port_List_Test, FriendlyNameMissingOrTooLongCannotBeRead) {
    plat::Device_Entry none = Usb(3, 0x0125, 0, "");
    none.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\a";
    // The suffix " (COM4)" has 7 characters, so 56 + 7 = 63 is the longest name that can be read;
    // one more makes the lookup fail.
    plat::Device_Entry longest = Usb(4, 0x0125, 0, std::string(56, 'x') + " (COM4)");  // 63
    longest.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\b";
    plat::Device_Entry too_long = Usb(5, 0x0125, 0, std::string(57, 'x') + " (COM5)");  // 64
    too_long.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\c";
    Set_Table({none, longest, too_long});
    std::string name;
    EXPECT_FALSE(Get_Reg_Usb_Dev_Friendly_Name("VID_6D3B&PID_0125&MI_00", "a", &name));
    EXPECT_TRUE(Get_Reg_Usb_Dev_Friendly_Name("VID_6D3B&PID_0125&MI_00", "b", &name));
    EXPECT_FALSE(Get_Reg_Usb_Dev_Friendly_Name("VID_6D3B&PID_0125&MI_00", "c", &name));
}

// The port number comes from "(COMn)" in the friendly name, or from the table when there is no
// name. A given description wins; otherwise the friendly name serves, less a "(COMn)" at its end.
// "Port (COM4) spare" and "(COM9)" therefore stay whole. The USB flag needs upper-case USB in the
// location, so "usb 1-2" gives 0.
TEST_F(Serial_Port_List_Test, SerialPortListCompletesEachRecord) {
    struct Case {
        const char* friendly;
        const char* desc;
        const char* location;
        const char* port;
        const char* want_desc;
        int usb;
    } cases[] = {
        {"Tervane USB AT Port (COM23)", "", "USB 1-2:1.2", "23", "Tervane USB AT Port", 1},
        {"Port (COM4) spare", "", "Port_#0002.Hub_#0001", "4", "Port (COM4) spare", 0},
        {"Tervane USB DM Port (COM7)", "Tervane UDE DM", "usb 1-2", "7", "Tervane UDE DM", 0},
        {"(COM9)", "", "", "9", "(COM9)", 0},
        {"", "Bare Port", "USB", "31", "Bare Port", 1},  // no name: the table's number
    };
    std::vector<plat::Device_Entry> entries;
    // The same for all cases, so a port number such as 23 can come from the friendly name alone.
    int com = 31;
    for (const Case& c : cases) {
        plat::Device_Entry e = Port(com, c.friendly, c.desc);
        e.location = c.location;
        entries.push_back(e);
    }
    entries.push_back(Port(32));  // neither name nor description: left out
    plat::Device_Entry gone = Port(33, "Gone (COM33)");
    gone.present = false;
    entries.push_back(gone);
    Set_Table(entries);

    std::vector<SSerInfo> list(3);  // emptied first
    Get_Serial_Port_List(list);
    // Seven entries go in and five come out. A wrong size has to stop the test here, because the
    // loop indexes cases by list position.
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(list[i].m_csFriendly_Name, c.friendly) << i;
        EXPECT_EQ(list[i].m_csPort_Num, c.port) << i;
        EXPECT_EQ(list[i].m_csDev_Desc, c.want_desc) << i;
        EXPECT_EQ(list[i].m_iUsb_Flag, c.usb) << i;
        // The path comes from the table entry, even where the name gives another port number.
        EXPECT_EQ(list[i].m_csDev_Path, "/dev/pts/31") << i;
    }
}

}  // namespace
