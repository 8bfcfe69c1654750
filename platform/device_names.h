// The names file of the tool folder: the Windows-style names that a USB serial interface carries
// (friendly name, device description, service), looked up by vendor id, product id and interface
// number. The Linux kernel gives none of these.
//
// An INI file; a section per interface "[VID_6D3B&PID_0125&MI_02]", or per device
// "[VID_6D3B&PID_0125]" for every interface without a section of its own:
//   Name=Tervane USB AT Port       friendly name without " (COMn)"; also the description
//   Desc=...                        description, when it differs from Name
//   Service=...                     service name; the kernel driver's name when absent
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace plat {

struct Port_Names {
    bool found = false;  // a section for the interface or its device exists with a Name
    std::string name;
    std::string description;
    std::string service;  // empty: none given
};

// <tool folder>/Device_Names.ini
std::filesystem::path Device_Names_File();

// "VID_6D3B&PID_0125&MI_02" (no "&MI_nn" for interface_no < 0): the hardware id that names a
// USB interface in the registry, and the section name of the names file.
std::string Usb_Hardware_Id(uint16_t vid, uint16_t pid, int interface_no);

Port_Names Look_Up_Port_Names(const std::filesystem::path& file, uint16_t vid, uint16_t pid,
                              int interface_no);

}  // namespace plat
