// Which COM ports exist right now, which ports belong to a USB interface, and which name a port
// carries: the lookups of the serial-port map, the USB enumeration keys and the serial-port
// interface list. They hold no state; each call reads the device table afresh.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// Room of the caller-owned port and instance arrays.
constexpr int COM_PORT_LIST_SIZE = 64;

// One serial-port interface as the interface list reports it.
struct SSerInfo {
    std::string m_csDev_Path;       // device path of the port (/dev/ttyUSB0)
    std::string m_csPort_Num;       // COM number as decimal text ("12")
    std::string m_csFriendly_Name;  // "Tervane USB AT Port (COM12)"
    int m_iUsb_Flag = 0;            // 1 when the location information begins with "USB"
    std::string m_csDev_Desc;       // "Tervane USB AT Port"
};

// Raised by Get_Serial_Port_List when the interface list cannot be read (the device table is
// always readable, so callers only keep their handler for it).
class Serial_Port_List_Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// True when the serial-port map lists "COM<port>".
bool Is_Com_Port_Exist(int port);

// The COM numbers of the serial-port map in port_list (COM_PORT_LIST_SIZE entries, zeroed by the
// caller), sorted ascending; a port without a COM name leaves its entry as the caller set it.
bool Get_Com_Port_List(int* port_list, int* count);

// The instance names known under a USB hardware id ("VID_6D3B&PID_0125&MI_00") into
// instance_list (COM_PORT_LIST_SIZE texts), present or not; false when the id is unknown, and
// after a message box when there are 64 or more.
bool Get_Reg_Usb_Dev_List(const std::string& hardware_id, std::string* instance_list, int* count);

// The friendly name of one instance ("... (COM12)"); false when it has none.
bool Get_Reg_Usb_Dev_Friendly_Name(const std::string& hardware_id, const std::string& instance,
                                   std::string* friendly_name);

// Every present serial-port interface, in table order. An interface with neither a friendly
// name nor a description is left out.
void Get_Serial_Port_List(std::vector<SSerInfo>& list);
