// The host's name, its first IPv4 address and the MAC of the adapter that has an address.
#pragma once

#include <string>
#include <string_view>

// True with the host name; without one, out = "No Name" and false.
bool Get_Host_Name(std::string* out);

// True with the first IPv4 address of an adapter that is up, in dotted form; loopback does not
// count. False (out untouched) when there is none.
bool Get_Local_IP(std::string* out);

// True with the MAC of the adapter whose IPv4 address equals ip exactly, as twelve upper-case
// hex digits ("%02X%02X%02X%02X%02X%02X"); false (mac untouched) when no adapter has it.
bool Get_MAC_By_IP(std::string_view ip, std::string* mac);
