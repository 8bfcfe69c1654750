/*
 * Finds the names of a USB interface in an INI file whose section names are hardware ids. The
 * section of the interface is tried first, then that of the whole device.
 */
#include "platform/device_names.h"

#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace plat {

std::filesystem::path Device_Names_File() {
    return Tool_Dir() / "Device_Names.ini";
}

std::string Usb_Hardware_Id(uint16_t vid, uint16_t pid, int interface_no) {
    if (interface_no < 0) {
        return Format("VID_%04X&PID_%04X", vid, pid);
    }
    // The mask keeps the interface part at two hex digits: 10 gives MI_0A.
    return Format("VID_%04X&PID_%04X&MI_%02X", vid, pid, interface_no & 0xFF);
}

Port_Names Look_Up_Port_Names(const std::filesystem::path& file, uint16_t vid, uint16_t pid,
                              int interface_no) {
    Port_Names out;
    std::string sections[2] = {Usb_Hardware_Id(vid, pid, interface_no),
                               Usb_Hardware_Id(vid, pid, -1)};
    for (const std::string& section : sections) {
        std::string name = Get_Profile_String(file, section, "Name");
        if (name.empty()) {
            if (interface_no < 0) {
                break;  // both names are the same section
            }
            // A section without a Name counts as absent, even if it has a Desc or Service, and the
            // lookup moves on. The fields of the two sections are therefore never mixed.
            continue;
        }
        out.found = true;
        out.name = name;
        out.description = Get_Profile_String(file, section, "Desc", name);
        out.service = Get_Profile_String(file, section, "Service");
        break;
    }
    return out;
}

}  // namespace plat
