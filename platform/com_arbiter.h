// The persistent COM arbiter: a file in the tool folder that gives each USB serial interface its
// COM number, the next free one for a device never seen before, and keeps it across runs (as the
// Windows COM database does). Users may edit the file to pin a number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

// What makes a port the same port the next time it appears. A device with a USB serial number is
// known by that number wherever it is plugged in; one without is known by its USB path.
struct Usb_Identity {
    uint16_t vid = 0;
    uint16_t pid = 0;
    int interface_no = -1;  // -1: no interface number
    int port_index = 0;     // n-th tty of one interface (multi-port adapters), usually 0
    std::string serial;
    std::string usb_path;  // sysfs name of the USB device, e.g. 1-2.3

    bool Same_Device(const Usb_Identity& other) const;
};

struct Arbiter_Record {
    int com_port = 0;
    Usb_Identity id;
};

// <tool folder>/Com_Arbiter.txt
std::filesystem::path Com_Arbiter_File();

// Every record of the file, in file order (missing file: none).
std::vector<Arbiter_Record> Read_Com_Arbiter(const std::filesystem::path& file);

// The COM number of each identity, in the order given. Identities not yet in the file get the
// lowest free numbers and are added under the file's lock; an unchanged file is not rewritten.
// 0 for an identity that could not be recorded (the file cannot be written).
std::vector<int> Arbitrate_Com_Ports(const std::filesystem::path& file,
                                     const std::vector<Usb_Identity>& ids);

}  // namespace plat
