/*
 * Answers questions about serial ports and USB instances from the device table. The COM-number
 * lookups and the interface list go through Serial_Map, which drops absent ports. The two USB
 * lookups walk the whole table without checking presence and match entries by the parts that
 * Split_Instance_Id cuts from the instance id. The instance names that one of them returns are
 * what the other takes to find a friendly name.
 */
#include "common/serial_port_list.h"

#include <algorithm>
#include <cstdlib>

#include "platform/device_table.h"
#include "platform/device_table_udev.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Windows' limits on what the lookups read.
constexpr int MAP_VALUES_CHECKED = 256;
constexpr size_t INSTANCE_NAME_MAX = 127;
constexpr size_t FRIENDLY_NAME_MAX = 63;  // characters, beside the terminating zero

// The serial-port map: every present port with a device or a COM number, in table order.
std::vector<plat::Device_Entry> Serial_Map() {
    std::vector<plat::Device_Entry> out;
    for (const plat::Device_Entry& e : plat::Read_Device_Table()) {
        if (e.present && (e.com_port > 0 || !e.device_path.empty())) {
            out.push_back(e);
        }
    }
    return out;
}

// "USB\<hardware id>\<instance>" split at its backslashes; false for any other form.
bool Split_Instance_Id(const std::string& id, std::string* hardware, std::string* instance) {
    size_t first = id.find('\\');
    if (first == std::string::npos) {
        return false;
    }
    size_t second = id.find('\\', first + 1);
    // A third backslash fails the form just as a missing second one does. The outputs are written
    // only after every check, so they stay untouched on false. "USB\A\B" has its backslashes at 3
    // and 5 and gives "A" and "B".
    if (second == std::string::npos || id.find('\\', second + 1) != std::string::npos) {
        return false;
    }
    if (!plat::Iequals(id.substr(0, first), "USB")) {
        return false;
    }
    *hardware = id.substr(first + 1, second - first - 1);
    *instance = id.substr(second + 1);
    return true;
}

// Reads a decimal number the way _ttoi does: optional blanks and sign, then digits.
int Leading_Int(const std::string& text) {
    return std::atoi(text.c_str());
}

}  // namespace

bool Is_Com_Port_Exist(int port) {
    std::vector<plat::Device_Entry> map = Serial_Map();
    int checked = 0;
    for (const plat::Device_Entry& e : map) {
        // Entries without a COM number use up the limit too, so a port at place 257 or later in
        // the map is not found.
        if (checked++ >= MAP_VALUES_CHECKED) {
            break;
        }
        // The first test keeps a query for port 0 from matching entries that have no COM number.
        if (e.com_port > 0 && e.com_port == port) {
            return true;
        }
    }
    return false;
}

bool Get_Com_Port_List(int* port_list, int* count) {
    std::vector<plat::Device_Entry> map = Serial_Map();
    int n = 0;
    for (const plat::Device_Entry& e : map) {
        if (n >= COM_PORT_LIST_SIZE) {
            break;
        }
        // A port without a number still takes a slot and is counted. In a zeroed array the ports
        // 12, none, 3 give 12, 0, 3 with a count of 3, and the sort below turns them into 0, 3,
        // 12.
        if (e.com_port > 0) {
            port_list[n] = e.com_port;
        }
        ++n;
    }
    *count = n;
    // Entry i is exchanged with every later entry that is smaller.
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (port_list[j] < port_list[i]) {
                std::swap(port_list[i], port_list[j]);
            }
        }
    }
    return true;
}

bool Get_Reg_Usb_Dev_List(const std::string& hardware_id, std::string* instance_list, int* count) {
    std::vector<std::string> names;
    for (const plat::Device_Entry& e : plat::Read_Device_Table()) {
        std::string hardware;
        std::string instance;
        if (!Split_Instance_Id(plat::Device_Instance_Id(e), &hardware, &instance) ||
            !plat::Iequals(hardware, hardware_id)) {
            continue;
        }
        // Entries that repeat an instance, even in other letter case, count once, so the limit
        // below applies to distinct instances.
        bool known = std::any_of(names.begin(), names.end(),
                                 [&](const std::string& n) { return plat::Iequals(n, instance); });
        if (!known) {
            names.push_back(instance);
        }
    }
    if (names.empty()) {
        return false;  // no key for this id
    }
    // Subkeys enumerate in the registry's order: by name, ignoring case.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return plat::To_Upper(a) < plat::To_Upper(b);
    });
    int n = 0;
    for (const std::string& name : names) {
        // A name over the limit ends the list instead of being skipped, so names sorted after it
        // are left out as well.
        if (n >= COM_PORT_LIST_SIZE || name.size() > INSTANCE_NAME_MAX) {
            break;
        }
        instance_list[n++] = name;
    }
    // Exactly 64 names already count as too many. By then instance_list is filled, but count keeps
    // the caller's value.
    if (n >= COM_PORT_LIST_SIZE) {
        plat::Message_Box("ERROR, Get_Reg_Usb_Dev_List, Too many usb device!");
        return false;
    }
    *count = n;
    return true;
}

bool Get_Reg_Usb_Dev_Friendly_Name(const std::string& hardware_id, const std::string& instance,
                                   std::string* friendly_name) {
    for (const plat::Device_Entry& e : plat::Read_Device_Table()) {
        std::string hardware;
        std::string name;
        if (!Split_Instance_Id(plat::Device_Instance_Id(e), &hardware, &name) ||
            !plat::Iequals(hardware, hardware_id) || !plat::Iequals(name, instance)) {
            continue;
        }
        // The first matching entry decides, even if a later one has a usable name. The length is
        // measured in UTF-16 units, not in the UTF-8 bytes that are stored.
        if (e.friendly_name.empty() ||
            plat::Utf8_To_Utf16(e.friendly_name).size() > FRIENDLY_NAME_MAX) {
            return false;
        }
        *friendly_name = e.friendly_name;
        return true;
    }
    return false;
}

void Get_Serial_Port_List(std::vector<SSerInfo>& list) {
    list.clear();
    for (const plat::Device_Entry& e : Serial_Map()) {
        if (e.friendly_name.empty() && e.description.empty()) {
            continue;
        }
        SSerInfo info;
        info.m_csDev_Path = e.device_path;
        info.m_csFriendly_Name = e.friendly_name;
        // rfind with position 0 can match only at the start, so this is a case-sensitive prefix
        // test.
        info.m_iUsb_Flag = e.location.rfind("USB", 0) == 0 ? 1 : 0;
        info.m_csDev_Desc = e.description;

        // The port is the number between the name's first "COM" and its first ")"; a name
        // without "COM" takes the table's number.
        const std::string& name = info.m_csFriendly_Name;
        size_t com = name.find("COM");
        if (com != std::string::npos) {
            size_t close = name.find(')');
            std::string digits;
            // In "Tervane USB AT Port (COM12)" the "COM" is at 21 and the ")" at 26, so 26 - 21 -
            // 3 = 2 characters, "12", are taken. Without a ")" the rest of the name is used, and
            // empty digits give "0".
            if (close == std::string::npos) {
                digits = name.substr(com + 3);
            } else if (close > com + 3) {
                digits = name.substr(com + 3, close - com - 3);
            }
            info.m_csPort_Num = plat::Format("%d", Leading_Int(digits));
        } else if (e.com_port > 0) {
            info.m_csPort_Num = plat::Format("%d", e.com_port);
        }
        if (info.m_csDev_Desc.empty()) {
            info.m_csDev_Desc = name;
            size_t open = name.find(" (");
            size_t close = name.find(')');
            // The suffix is cut only when the first ")" is the last character: "Tervane USB AT
            // Port (COM12)" becomes "Tervane USB AT Port", while a name with text after the
            // bracket stays whole. The name cannot be empty here, because entries lacking both
            // texts were skipped above.
            if (open != std::string::npos && open > 0 && close == name.size() - 1) {
                info.m_csDev_Desc = name.substr(0, open);
            }
        }
        list.push_back(info);
    }
}
