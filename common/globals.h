// Objects at program scope: the locks that serialise what channel threads share, the PLC relay
// port, the window title and the constant texts of the USB detection.
//
// Only three pairs of locks are ever held together, always in this order:
//   g_CS_PLC_Cycle  -> g_CS_PLC_Port
//   g_CS_FB_Wait    -> g_CS_FB_Find
//   g_CS_Switch_EDL -> g_CS_Reg_QDLoader
// Every other lock is a leaf.
#pragma once

#include <mutex>
#include <string>

class CCom_Sync;

extern std::recursive_mutex g_CS_PLC_Cycle;
extern std::recursive_mutex g_CS_PLC_Port;
extern std::recursive_mutex g_CS_Process;
extern std::recursive_mutex g_CS_FB_Wait;
extern std::recursive_mutex g_CS_FB_Find;
extern std::recursive_mutex g_CS_Switch_EDL;
extern std::recursive_mutex g_CS_Reg_QDLoader;
extern std::recursive_mutex g_CS_SSB_Check;
extern std::recursive_mutex g_CS_Usb_Ch_Scan;
extern std::recursive_mutex g_CS_Dyn_Com_Port;

// The fixture's PLC relay port, shared by all channels under g_CS_PLC_Port.
CCom_Sync& g_PLC_Com();

// The window title; set at start-up.
extern std::string g_App_Title;
// Nine firmware revision names, filled by the station.
extern std::string g_FW_Rev_List[9];

extern const char* const g_Usb_Enumerator;  // "USB"
extern const char* const g_Usb_Hub_Guid;    // "{f18a0e88-c30c-11d0-8815-00a0c906bed8}"
