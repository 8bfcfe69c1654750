// The download ports that have no COM number (download interfaces reached by their USB position)
// and the module's AT ports, picked from the present USB devices by service and name, each
// download port with a stable location text. Created on the stack by its users; it keeps nothing
// between calls and reads the device table afresh each time.
#pragma once

#include <string>
#include <vector>

#include "platform/device_table.h"

// One USB device as the detection reads it.
struct USB_DEV_ITEM {
    std::string m_csService;      // service (driver) name
    std::string m_csName;         // friendly name, else the device description
    std::string m_csInstance_Id;  // "USB\VID_6D3B&PID_0125&MI_02\..."
};

// The present devices of enumerator "USB", in table order.
using USB_DEV_SET = std::vector<plat::Device_Entry>;

class CUSBDeviceDetection {
  public:
    CUSBDeviceDetection() = default;
    virtual ~CUSBDeviceDetection() = default;

    // Entry by entry in step: the instance id (or "COMn" of a modem port) and its location.
    void Find_DL_Ports(std::vector<std::string>& ids, std::vector<std::string>& locations);
    // The upper-cased names of present USB devices whose name holds "AT PORT".
    void Find_AT_Ports(std::vector<std::string>& names);

    USB_DEV_SET Get_Usb_Dev_Set();
    void Get_Dev_Info(const USB_DEV_SET& set, const plat::Device_Entry& dev, USB_DEV_ITEM& item);
    // The device's physical USB path; for a table entry without one, its location with the hub
    // port ("A#B#C&3"); empty when neither is known.
    std::string Get_WinUsb_Location(const USB_DEV_SET& set, const plat::Device_Entry& dev);
    std::string Get_Location_Info(const USB_DEV_SET& set, const plat::Device_Entry& dev);
};
