// The port-mapping lookup of the carrier configuration upgrade: the AT port that belongs to the
// same module as a DM port. A module's ports are interfaces of one USB device, so the AT port is
// the present serial port with the DM port's USB path and the AT interface number.
#pragma once

#include <filesystem>
#include <string>

// Params_Main.ini, section PORT_PAIR, key AT_Interface: the USB interface number of the
// module's AT port (default 2).
constexpr const char* PORT_PAIR_SECTION = "PORT_PAIR";
constexpr const char* PORT_PAIR_AT_INTERFACE_KEY = "AT_Interface";
constexpr int PORT_PAIR_AT_INTERFACE_DEFAULT = 2;
int Port_Pair_At_Interface(const std::filesystem::path& params_ini);

// dm_port_name "COM%d"; true with at_port_name "COM%d" when the DM port is a present USB port
// and a present sibling interface at_interface of the same USB device is a COM port.
bool get_ports_underlying_net_adpter_Ext(const std::string& dm_port_name, std::string* at_port_name,
                                         int at_interface);
