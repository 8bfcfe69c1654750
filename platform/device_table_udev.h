// The device table on a real machine, built from libudev: every USB serial tty (/dev/ttyUSB*,
// /dev/ttyACM*) with its USB identity, a COM number from the persistent arbiter and the names of
// the names file; USB interfaces without a tty that the names file names (download interfaces
// that tools reach by their USB position); and, as not present, every interface the arbiter
// remembers that is not plugged in now (the registry keeps those too).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com_arbiter.h"
#include "platform/device_table.h"

namespace plat {

// One USB interface as udev shows it.
struct Usb_Interface_Found {
    Usb_Identity id;
    std::string device_path;     // /dev/ttyUSB0; empty for an interface without a tty
    std::string driver;          // kernel driver of the interface (option, cdc_acm, ...)
    std::string product;         // the device's USB product string
    std::string interface_name;  // sysfs name of the interface, e.g. 1-2.3:1.2
};

// What udev shows now: the ttys first, sorted by device path, then the other interfaces.
std::vector<Usb_Interface_Found> Scan_Udev_Interfaces();

// The table from what was found, the arbiter file and the names file.
std::vector<Device_Entry> Build_Udev_Device_Table(const std::vector<Usb_Interface_Found>& found,
                                                  const std::filesystem::path& arbiter_file,
                                                  const std::filesystem::path& names_file);

// Scan_Udev_Interfaces with the arbiter and names files of the tool folder: the table that
// Read_Device_Table gives when no file and no other provider is set.
std::vector<Device_Entry> Read_Udev_Device_Table();

// Windows-style texts derived from an identity.
// "USB\VID_6D3B&PID_0125&MI_02\6&1a2b3c4d&0&0002": the instance name is the serial number
// for a device that is not an interface of a composite device and has one; otherwise a stable
// text derived from the device's serial number or USB path and the interface.
std::string Usb_Instance_Id(const Usb_Identity& id);
// The entry's instance id, or for a USB entry that has none (a simulated port) the one derived
// from its identity; empty for a port that is not USB.
std::string Device_Instance_Id(const Device_Entry& entry);
// The port number of the device on its hub: the last number of the USB path (3 for 1-2.3).
int Usb_Hub_Port(const std::string& usb_path);

}  // namespace plat
