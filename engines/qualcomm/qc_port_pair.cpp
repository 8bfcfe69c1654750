/*
 * Finds the AT port that shares a USB device with a given DM port. The DM port's name is turned
 * into a number, the number is looked up among the present entries of the device table, and the
 * same table is then searched for a sibling with equal USB path, vendor and product id on the
 * wanted interface. That interface number comes from an ini file or a default, and the caller
 * passes it in.
 */
#include "engines/qualcomm/qc_port_pair.h"

#include <cstdlib>

#include "platform/device_table.h"
#include "platform/profile.h"
#include "platform/text.h"

int Port_Pair_At_Interface(const std::filesystem::path& params_ini) {
    if (params_ini.empty()) {
        return PORT_PAIR_AT_INTERFACE_DEFAULT;
    }
    return plat::Get_Profile_Int(params_ini, PORT_PAIR_SECTION, PORT_PAIR_AT_INTERFACE_KEY,
                                 PORT_PAIR_AT_INTERFACE_DEFAULT);
}

namespace {
// Accepts "COM" in either case followed by digits only: "com12" gives 12, while "COM" and "COM1x"
// give 0, which the lookup refuses.
int Com_Number(const std::string& name) {
    if (name.size() < 4 || !plat::Iequals(name.substr(0, 3), "COM")) {
        return 0;
    }
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0;
        }
    }
    return std::atoi(name.c_str() + 3);
}
}  // namespace

bool get_ports_underlying_net_adpter_Ext(const std::string& dm_port_name, std::string* at_port_name,
                                         int at_interface) {
    const int dm = Com_Number(dm_port_name);
    if (dm <= 0) {
        return false;
    }
    const std::vector<plat::Device_Entry> table = plat::Read_Device_Table();
    const plat::Device_Entry* dm_entry = nullptr;
    for (const plat::Device_Entry& e : table) {
        if (e.present && e.com_port == dm) {
            dm_entry = &e;
            break;
        }
    }
    if (dm_entry == nullptr || !dm_entry->Is_Usb() || dm_entry->usb_path.empty()) {
        return false;
    }
    for (const plat::Device_Entry& e : table) {
        if (e.present && e.com_port > 0 && e.com_port != dm && e.usb_path == dm_entry->usb_path &&
            e.vid == dm_entry->vid && e.pid == dm_entry->pid && e.interface_no == at_interface) {
            *at_port_name = plat::Format("COM%d", e.com_port);
            return true;
        }
    }
    return false;
}
