// The one source of what the port lookups need to know about the machine's devices:
// every serial port with its COM number, device path and USB identity.
//
// When NALVIO_DEVICE_TABLE names a file, that file is the table (the simulators write it as their
// ports appear and vanish); otherwise the table is built from libudev with the persistent COM
// arbiter and the names file of the tool folder. Every call reads the source afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct Device_Entry {
    int com_port = 0;         // n of "COM n"
    std::string device_path;  // /dev/ttyUSB0, /dev/pts/7
    uint16_t vid = 0;         // 0 for a port that is not USB
    uint16_t pid = 0;
    int interface_no = -1;      // USB interface number (MI_nn), -1 when none
    std::string serial;         // USB serial number text
    std::string instance_id;    // "USB\VID_2C7C&PID_0125&MI_02\6&2c4f0fd8&0&0002"
    std::string friendly_name;  // "... (COM12)"
    std::string description;    // device description without the COM suffix
    std::string service;        // driver / service name
    std::string location;       // location information, "USB 1-2.3:1.2" for a USB port
    int hub_port = 0;           // port number on its hub, 0 when unknown
    std::string usb_path;       // sysfs USB path (1-2.3)
    bool present = true;
    bool Is_Usb() const { return vid != 0 || pid != 0; }
};

// The current table, read afresh.
std::vector<Device_Entry> Read_Device_Table();
std::optional<Device_Entry> Find_Device(int com_port);

// Replaces the table's source (tests); without a provider and without NALVIO_DEVICE_TABLE the
// table is built from libudev (platform/device_table_udev.h).
using Device_Table_Provider = std::function<std::vector<Device_Entry>()>;
void Set_Device_Table_Provider(Device_Table_Provider provider);

// The file form. One entry per line, fields separated by tabs as key=value; lines beginning with
// '#' are comments. Writers take an flock on "<file>.lock" and replace the file atomically.
std::filesystem::path Device_Table_File();  // NALVIO_DEVICE_TABLE or empty
std::vector<Device_Entry> Read_Device_Table_File(const std::filesystem::path& file);
bool Write_Device_Table_File(const std::filesystem::path& file,
                             const std::vector<Device_Entry>& entries);
// Adds (or replaces the entry with the same COM number) / removes one entry under the lock.
bool Device_Table_File_Add(const std::filesystem::path& file, const Device_Entry& entry);
bool Device_Table_File_Remove(const std::filesystem::path& file, int com_port);

}  // namespace plat
