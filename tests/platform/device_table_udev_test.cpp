/*
 * Checks how USB interfaces become device table entries whose COM numbers stay the same between
 * runs. The arbiter gives a number to an identity and stores the pair in a text file; the table
 * builder joins those numbers with names from an ini file and adds remembered ports that are not
 * found now. Made-up interfaces take the place of hardware, so the expected numbers can be worked
 * out by hand. The fixture gives a test its own directory for both files and restores the tool
 * directory, which is state shared by the whole process.
 */
#include "platform/device_table_udev.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/device_names.h"
#include "platform/vendor_library.h"

namespace fs = std::filesystem;

namespace {

struct Udev_Table_Test : ::testing::Test {
    fs::path dir;
    fs::path arbiter;
    fs::path names;
    fs::path old_tool_dir;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "udev_table.XXXXXX").string();
        // mkdtemp replaces the X characters in place, so afterwards the string holds the real
        // directory name.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        arbiter = dir / "Com_Arbiter.txt";
        names = dir / "Device_Names.ini";
        old_tool_dir = plat::Tool_Dir();
        // With the variable set, the table would be read from the file it names and not from the
        // arbiter.
        unsetenv("NALVIO_DEVICE_TABLE");
    }
    void TearDown() override {
        plat::Set_Tool_Dir(old_tool_dir);
        fs::remove_all(dir);
    }
    void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    static plat::Usb_Identity Id(uint16_t pid, int mi, const std::string& serial,
                                 const std::string& path) {
        plat::Usb_Identity id;
        id.vid = 0x6D3B;
        id.pid = pid;
        id.interface_no = mi;
        id.serial = serial;
        id.usb_path = path;
        return id;
    }
    // An empty dev stands for an interface that has no tty. The interface name is put together
    // from path and number, for instance 1-2.3:1.2, and the table's location is expected to carry
    // it.
    static plat::Usb_Interface_Found Tty(const plat::Usb_Identity& id, const std::string& dev,
                                         const std::string& driver = "option") {
        plat::Usb_Interface_Found f;
        f.id = id;
        f.device_path = dev;
        f.driver = driver;
        f.product = "Module";
        f.interface_name = id.usb_path + ":1." + std::to_string(id.interface_no);
        return f;
    }
};

TEST_F(Udev_Table_Test, ArbiterGivesLowestFreeNumbersAndKeepsThemAcrossRuns) {
    // A number pinned by hand is kept and skipped for new devices.
    Write(arbiter, "# pinned\ncom=2\tvid=6D3B\tpid=0125\tmi=2\tport=0\tserial=\tusbpath=1-4\n");
    // The file's row matches the second identity, so that one keeps 2. The first takes the lowest
    // free number, 1, and the third has to step over 2 and gets 3. Results stand in the order of
    // the identities passed in.
    std::vector<plat::Usb_Identity> ids = {Id(0x0125, 0, "", "1-4"), Id(0x0125, 2, "", "1-4"),
                                           Id(0x0125, 0, "", "1-5")};
    EXPECT_EQ(plat::Arbitrate_Com_Ports(arbiter, ids), (std::vector<int>{1, 2, 3}));
    // A later run, in another order and with one device unplugged, gets the same numbers.
    EXPECT_EQ(plat::Arbitrate_Com_Ports(arbiter, {ids[2], ids[0]}), (std::vector<int>{3, 1}));
    // The unplugged device's row is still there; dropping it would free its number for another
    // device.
    EXPECT_EQ(plat::Read_Com_Arbiter(arbiter).size(), 3u);
}

TEST_F(Udev_Table_Test, SerialNumberFollowsTheDeviceAndUsbPathOtherwise) {
    // Product and interface must agree in any case. After that a serial number decides if there is
    // one, wherever the device is plugged in; without one the USB path decides.
    struct Case {
        const char* what;
        plat::Usb_Identity first;
        plat::Usb_Identity second;
        bool same;
    } cases[] = {
        {"serial, moved", Id(0x0125, 2, "SN1", "1-4"), Id(0x0125, 2, "SN1", "1-6.2"), true},
        {"no serial, moved", Id(0x0125, 2, "", "1-4"), Id(0x0125, 2, "", "1-6.2"), false},
        {"other serial, same place", Id(0x0125, 2, "SN1", "1-4"), Id(0x0125, 2, "SN2", "1-4"),
         false},
        {"other interface", Id(0x0125, 2, "SN1", "1-4"), Id(0x0125, 3, "SN1", "1-4"), false},
        {"other product", Id(0x0125, 2, "", "1-4"), Id(0x0600, 2, "", "1-4"), false},
    };
    for (const Case& c : cases) {
        // Without stored rows the first identity gets 1. The second gets 1 too only if it is taken
        // for the same port, otherwise 2.
        fs::remove(arbiter);
        int a = plat::Arbitrate_Com_Ports(arbiter, {c.first})[0];
        int b = plat::Arbitrate_Com_Ports(arbiter, {c.second})[0];
        EXPECT_GT(a, 0) << c.what;
        EXPECT_EQ(a == b, c.same) << c.what;
    }
}

TEST_F(Udev_Table_Test, ConcurrentArbitrationNeverGivesOneNumberTwice) {
    std::vector<std::thread> threads;
    std::vector<int> got(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Threads write to separate elements of the vector, so the results need no lock. Their
            // USB paths differ, which makes them eight different devices.
            got[t] = plat::Arbitrate_Com_Ports(arbiter,
                                               {Id(0x0125, 0, "", "1-" + std::to_string(t))})[0];
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Eight different numbers, the smallest 1 and the largest 8, must be exactly 1 to 8, whichever
    // thread came first. A gap or a duplicate fails one of these checks.
    std::set<int> unique(got.begin(), got.end());
    EXPECT_EQ(unique.size(), 8u);
    EXPECT_EQ(*unique.begin(), 1);
    EXPECT_EQ(*unique.rbegin(), 8);
    EXPECT_EQ(plat::Read_Com_Arbiter(arbiter).size(), 8u);
}

TEST_F(Udev_Table_Test, NamesFileLooksUpTheInterfaceThenTheDevice) {
    Write(names,
          "[VID_6D3B&PID_0125&MI_02]\nName=Tervane USB AT Port\n"
          "[VID_6D3B&PID_0125]\nName=Tervane Module\nDesc=Tervane Module Port\nService=tvser\n"
          "[VID_6D3B&PID_0600&MI_0c]\nName=Tervane USB QDLoader Port\n");
    plat::Port_Names at = plat::Look_Up_Port_Names(names, 0x6D3B, 0x0125, 2);
    EXPECT_TRUE(at.found);
    EXPECT_EQ(at.name, "Tervane USB AT Port");
    // The interface's own section is used alone: the description falls back to its Name, and the
    // service stays empty although the device's section has both Desc and Service.
    EXPECT_EQ(at.description, "Tervane USB AT Port");
    EXPECT_EQ(at.service, "");
    // Interface 5 has no section of its own, so the device's section answers.
    plat::Port_Names other = plat::Look_Up_Port_Names(names, 0x6D3B, 0x0125, 5);
    EXPECT_EQ(other.name, "Tervane Module");
    EXPECT_EQ(other.description, "Tervane Module Port");
    EXPECT_EQ(other.service, "tvser");
    // Section names are matched without regard to case, as the registry's keys.
    EXPECT_EQ(plat::Look_Up_Port_Names(names, 0x6D3B, 0x0600, 12).name,
              "Tervane USB QDLoader Port");
    // An unknown device and a missing file give the same answer, not found, and no error.
    EXPECT_FALSE(plat::Look_Up_Port_Names(names, 0x1234, 0x0001, 0).found);
    EXPECT_FALSE(plat::Look_Up_Port_Names(dir / "missing.ini", 0x6D3B, 0x0125, 2).found);
}

TEST_F(Udev_Table_Test, TableCarriesWindowsStyleNamesIdsAndLocations) {
    Write(names,
          "[VID_6D3B&PID_0125&MI_02]\nName=Tervane USB AT Port\n"
          "[VID_6D3B&PID_0125&MI_05]\nName=TERVANE USB DOWNLOAD PORT\nService=WinUSB\n");
    plat::Usb_Identity at = Id(0x0125, 2, "", "1-2.3");
    plat::Usb_Identity unknown = Id(0x0125, 1, "", "1-2.3");
    plat::Usb_Identity download = Id(0x0125, 5, "", "1-2.3");
    plat::Usb_Identity unnamed_intf = Id(0x0125, 4, "", "1-2.3");
    // No tty, yet it is listed because the names file knows it.
    plat::Usb_Interface_Found dl_found = Tty(download, "");
    plat::Usb_Interface_Found unnamed_found = Tty(unnamed_intf, "", "qmi_wwan");
    std::vector<plat::Device_Entry> table = plat::Build_Udev_Device_Table(
        {Tty(at, "/dev/ttyUSB2"), Tty(unknown, "/dev/ttyUSB1"), dl_found, unnamed_found}, arbiter,
        names);
    ASSERT_EQ(table.size(), 3u);  // the unnamed interface without a tty is not listed

    const plat::Device_Entry& first = table[0];  // sorted by COM number
    EXPECT_EQ(first.com_port, 1);
    EXPECT_EQ(first.device_path, "/dev/ttyUSB2");
    EXPECT_EQ(first.friendly_name, "Tervane USB AT Port (COM1)");
    EXPECT_EQ(first.description, "Tervane USB AT Port");
    // The section for this interface gives no service, so the driver's name is used.
    EXPECT_EQ(first.service, "option");
    // Only the beginning is compared, as the rest of the id is generated.
    EXPECT_EQ(first.instance_id.rfind("USB\\VID_6D3B&PID_0125&MI_02\\6&", 0), 0u)
        << first.instance_id;
    EXPECT_EQ(first.location, "USB 1-2.3:1.2");
    EXPECT_EQ(first.hub_port, 3);
    EXPECT_EQ(first.usb_path, "1-2.3");
    EXPECT_TRUE(first.present);

    EXPECT_EQ(table[1].friendly_name, "Module (COM2)");  // no names: the USB product string
    // Both are interfaces of one device, so the interface number has to make the ids differ.
    EXPECT_NE(table[1].instance_id, first.instance_id);

    const plat::Device_Entry& dl = table[2];
    // Without a tty there is no COM number. Such an entry keeps 0, comes after the numbered ports
    // and has no COM suffix in its name.
    EXPECT_EQ(dl.com_port, 0);
    EXPECT_EQ(dl.friendly_name, "TERVANE USB DOWNLOAD PORT");
    EXPECT_EQ(dl.service, "WinUSB");
    EXPECT_TRUE(dl.device_path.empty());

    // The same ports on the next run keep their numbers and ids.
    std::vector<plat::Device_Entry> again = plat::Build_Udev_Device_Table(
        {Tty(unknown, "/dev/ttyUSB0"), Tty(at, "/dev/ttyUSB1")}, arbiter, names);
    // The tty paths have changed, but COM1 still belongs to interface 2 and now points to ttyUSB1.
    // The download interface had no number to remember, so it does not come back as an absent
    // port.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].instance_id, first.instance_id);
    EXPECT_EQ(again[0].device_path, "/dev/ttyUSB1");
    EXPECT_EQ(again[1].com_port, 2);
}

TEST_F(Udev_Table_Test, UnpluggedDevicesStayKnownAsNotPresent) {
    Write(names, "[VID_6D3B&PID_0125&MI_00]\nName=Tervane USB DM Port\n");
    plat::Usb_Identity dm = Id(0x0125, 0, "SN9", "1-1");
    plat::Usb_Identity at = Id(0x0125, 2, "SN9", "1-1");
    // The result is not needed: this run is made so that the arbiter file stores COM1 for
    // interface 0 and COM2 for interface 2.
    plat::Build_Udev_Device_Table({Tty(dm, "/dev/ttyUSB0"), Tty(at, "/dev/ttyUSB2")}, arbiter,
                                  names);
    std::vector<plat::Device_Entry> table =
        plat::Build_Udev_Device_Table({Tty(at, "/dev/ttyUSB2")}, arbiter, names);
    ASSERT_EQ(table.size(), 2u);
    // Present ports come before absent ones, so here COM2 stands ahead of COM1.
    EXPECT_TRUE(table[0].present);
    EXPECT_EQ(table[0].com_port, 2);
    EXPECT_FALSE(table[1].present);
    EXPECT_EQ(table[1].com_port, 1);
    EXPECT_EQ(table[1].friendly_name, "Tervane USB DM Port (COM1)");
    // The id is worked out from the identity alone, so it is the same whether or not the port is
    // plugged in.
    EXPECT_EQ(table[1].instance_id, plat::Usb_Instance_Id(dm));
}

TEST_F(Udev_Table_Test, InstanceIdsFollowTheRegistryForm) {
    // Interface number -1 means the device has no separate interfaces: the id has no MI part and
    // ends in the serial number.
    plat::Usb_Identity plain = Id(0x0600, -1, "ABC123", "2-1");
    EXPECT_EQ(plat::Usb_Instance_Id(plain), "USB\\VID_6D3B&PID_0600\\ABC123");
    plat::Usb_Identity composite = Id(0x0600, 12, "ABC123", "2-1");
    std::string id = plat::Usb_Instance_Id(composite);
    EXPECT_EQ(id.rfind("USB\\VID_6D3B&PID_0600&MI_0C\\6&", 0), 0u) << id;
    // Interface 12 is 0C in hexadecimal and appears twice, as MI_0C and as the four digits at the
    // end.
    EXPECT_EQ(id.substr(id.size() - 5), "&000C");
    EXPECT_EQ(plat::Usb_Instance_Id(composite), id);  // stable
    // The hub port is the last number of the path, after the dot or, without a dot, after the
    // dash. An empty path gives 0.
    EXPECT_EQ(plat::Usb_Hub_Port("1-2.3"), 3);
    EXPECT_EQ(plat::Usb_Hub_Port("3-7"), 7);
    EXPECT_EQ(plat::Usb_Hub_Port(""), 0);

    plat::Device_Entry simulated;
    simulated.com_port = 9;
    simulated.vid = 0x6D3B;
    simulated.pid = 0x0125;
    simulated.interface_no = 0;
    // An entry without an instance id gets one made from its numbers; an id already present is
    // returned unchanged.
    EXPECT_EQ(plat::Device_Instance_Id(simulated).rfind("USB\\VID_6D3B&PID_0125&MI_00\\", 0), 0u);
    simulated.instance_id = "USB\\VID_6D3B&PID_0125&MI_00\\given";
    EXPECT_EQ(plat::Device_Instance_Id(simulated), simulated.instance_id);
    plat::Device_Entry not_usb;
    not_usb.com_port = 1;
    EXPECT_EQ(plat::Device_Instance_Id(not_usb), "");
}

TEST_F(Udev_Table_Test, WithoutATableFileTheToolFolderArbiterIsRead) {
    // A device that is surely not plugged into this machine.
    Write(arbiter, "com=41\tvid=6D3B\tpid=0FFE\tmi=2\tport=0\tserial=NOPE\tusbpath=9-9\n");
    plat::Set_Tool_Dir(dir);
    std::vector<plat::Device_Entry> table = plat::Read_Device_Table();
    // Searched by number and not by position, since devices of the machine running the test may be
    // in the table too.
    auto it = std::find_if(table.begin(), table.end(),
                           [](const plat::Device_Entry& e) { return e.com_port == 41; });
    ASSERT_NE(it, table.end());
    EXPECT_FALSE(it->present);
    // The table lists the absent port, but a lookup by number passes over it.
    EXPECT_FALSE(plat::Find_Device(41).has_value());
}

TEST_F(Udev_Table_Test, TableFileKeepsUsbInterfacesWithoutComNumber) {
    fs::path file = dir / "table.txt";
    plat::Device_Entry dl;
    dl.vid = 0x6D3B;
    dl.pid = 0x0125;
    dl.interface_no = 5;
    dl.friendly_name = "TERVANE USB DOWNLOAD PORT";
    dl.service = "WinUSB";
    dl.usb_path = "1-3";
    plat::Device_Entry tty;
    tty.com_port = 4;
    tty.device_path = "/dev/pts/4";
    ASSERT_TRUE(plat::Write_Device_Table_File(file, {dl, tty}));
    std::vector<plat::Device_Entry> table = plat::Read_Device_Table_File(file);
    ASSERT_EQ(table.size(), 2u);
    // The file keeps the order in which entries were written, so the one without a number stays
    // first.
    EXPECT_EQ(table[0].com_port, 0);
    EXPECT_EQ(table[0].service, "WinUSB");
    setenv("NALVIO_DEVICE_TABLE", file.c_str(), 1);
    // 0 means no COM number, so looking it up must not return the download interface.
    EXPECT_FALSE(plat::Find_Device(0).has_value());
    EXPECT_TRUE(plat::Find_Device(4).has_value());
    unsetenv("NALVIO_DEVICE_TABLE");
}

}  // namespace
