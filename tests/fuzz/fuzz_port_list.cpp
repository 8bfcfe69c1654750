// The device table file (what the simulators and the udev layer hand the port lookups) and the
// port lookups over it: the COM list, the USB instance lists and friendly names, the serial-port
// interface list, the download-port and AT-port detection, and the names file. Input: the table
// file's bytes (16-bit length), then the names file's bytes.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/serial_port_list.h"
#include "common/usb_device_detection.h"
#include "platform/device_names.h"
#include "platform/device_table.h"
#include "platform/device_table_udev.h"
#include "platform/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

bool Same(const plat::Device_Entry& a, const plat::Device_Entry& b) {
    return a.com_port == b.com_port && a.device_path == b.device_path && a.vid == b.vid &&
           a.pid == b.pid && a.interface_no == b.interface_no && a.serial == b.serial &&
           a.instance_id == b.instance_id && a.friendly_name == b.friendly_name &&
           a.description == b.description && a.service == b.service && a.location == b.location &&
           a.hub_port == b.hub_port && a.usb_path == b.usb_path && a.present == b.present;
}

std::vector<plat::Device_Entry> g_Table;

// What the registry's USB key of a hardware id would list, worked out apart from the lookup: the
// instance names of the table's entries with that id (the first spelling of a name that differs
// only in case), sorted by name ignoring case; the enumeration stops at the first name longer
// than 127 characters, and 64 names read are too many.
struct Expected_Instances {
    bool listed = false;
    std::vector<std::string> names;
};
Expected_Instances Instances_Of(const std::vector<plat::Device_Entry>& table,
                                const std::string& hardware_id) {
    std::vector<std::string> all;
    for (const plat::Device_Entry& e : table) {
        const std::string id = plat::Device_Instance_Id(e);
        const size_t first = id.find('\\');
        const size_t second = first == std::string::npos ? first : id.find('\\', first + 1);
        if (second == std::string::npos || id.find('\\', second + 1) != std::string::npos ||
            !plat::Iequals(id.substr(0, first), "USB") ||
            !plat::Iequals(id.substr(first + 1, second - first - 1), hardware_id)) {
            continue;
        }
        const std::string name = id.substr(second + 1);
        if (std::none_of(all.begin(), all.end(),
                         [&](const std::string& n) { return plat::Iequals(n, name); })) {
            all.push_back(name);
        }
    }
    Expected_Instances expected;
    if (all.empty()) {
        return expected;
    }
    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return plat::To_Upper(a) < plat::To_Upper(b);
    });
    for (const std::string& name : all) {
        if (name.size() > 127 || expected.names.size() == COM_PORT_LIST_SIZE) {
            break;
        }
        expected.names.push_back(name);
    }
    expected.listed = expected.names.size() < COM_PORT_LIST_SIZE;
    if (!expected.listed) {
        expected.names.clear();
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Silence_Message_Boxes();
    plat::Set_Device_Table_Provider([] { return g_Table; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string table_text = in.Text(in.U16());
    const std::vector<uint8_t> names_bytes = in.Rest();

    const fs::path table = fuzz::Scratch_Dir() / "devices.txt";
    std::ofstream(table, std::ios::binary | std::ios::trunc) << table_text;
    const std::vector<plat::Device_Entry> first = plat::Read_Device_Table_File(table);

    // Written and read again, the table keeps every entry; a second round changes nothing.
    const fs::path copy = fuzz::Scratch_Dir() / "devices_copy.txt";
    fuzz::Check(plat::Write_Device_Table_File(copy, first), "table not written");
    const std::vector<plat::Device_Entry> second = plat::Read_Device_Table_File(copy);
    fuzz::Check(second.size() == first.size(), "a written table lost entries");
    fuzz::Check(plat::Write_Device_Table_File(copy, second), "table not written again");
    const std::vector<plat::Device_Entry> third = plat::Read_Device_Table_File(copy);
    fuzz::Check(third.size() == second.size() &&
                    std::equal(second.begin(), second.end(), third.begin(), Same),
                "a table does not read back as it was written");

    g_Table = first;
    int ports[COM_PORT_LIST_SIZE] = {};
    int count = -1;
    fuzz::Check(Get_Com_Port_List(ports, &count), "COM list");
    fuzz::Check(count >= 0 && count <= COM_PORT_LIST_SIZE, "COM list count");
    fuzz::Check(std::is_sorted(ports, ports + count), "COM list not sorted");
    for (const plat::Device_Entry& e : first) {
        (void)Is_Com_Port_Exist(e.com_port);
        const std::string id = plat::Device_Instance_Id(e);
        const std::string hardware = plat::Usb_Hardware_Id(e.vid, e.pid, e.interface_no);
        std::string instances[COM_PORT_LIST_SIZE];
        int instance_count = 0;
        const Expected_Instances expected = Instances_Of(first, hardware);
        const bool listed = Get_Reg_Usb_Dev_List(hardware, instances, &instance_count);
        fuzz::Check(listed == expected.listed, "instance list result");
        if (listed) {
            // The names in order up to the first one too long, which ends the enumeration: none
            // at all when the first name is too long.
            fuzz::Check(instance_count == static_cast<int>(expected.names.size()),
                        "instance count");
            for (int i = 0; i < instance_count; ++i) {
                fuzz::Check(plat::Iequals(instances[i], expected.names[static_cast<size_t>(i)]),
                            "instance names");
            }
            if (instance_count > 0) {
                std::string friendly;
                (void)Get_Reg_Usb_Dev_Friendly_Name(hardware, instances[0], &friendly);
            }
        }
        (void)id;
    }
    std::vector<SSerInfo> interfaces;
    Get_Serial_Port_List(interfaces);
    CUSBDeviceDetection detection;
    std::vector<std::string> ids, locations, at_ports;
    detection.Find_DL_Ports(ids, locations);
    fuzz::Check(ids.size() == locations.size(), "download ports and locations out of step");
    detection.Find_AT_Ports(at_ports);

    // The names file is an INI file the user edits.
    const fs::path names = fuzz::Scratch_Dir() / "Device_Names.ini";
    std::ofstream(names, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(names_bytes.data()),
               static_cast<std::streamsize>(names_bytes.size()));
    for (const plat::Device_Entry& e : first) {
        const plat::Port_Names found =
            plat::Look_Up_Port_Names(names, e.vid, e.pid, e.interface_no);
        fuzz::Check(found.found || found.name.empty(), "a name without its section");
    }
    (void)plat::Look_Up_Port_Names(names, 0x05C6, 0x9008, -1);
    return 0;
}
