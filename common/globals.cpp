#include "common/globals.h"

#include "common/com_sync.h"

std::recursive_mutex g_CS_PLC_Cycle;
std::recursive_mutex g_CS_PLC_Port;
std::recursive_mutex g_CS_Process;
std::recursive_mutex g_CS_FB_Wait;
std::recursive_mutex g_CS_FB_Find;
std::recursive_mutex g_CS_Switch_EDL;
std::recursive_mutex g_CS_Reg_QDLoader;
std::recursive_mutex g_CS_SSB_Check;
std::recursive_mutex g_CS_Usb_Ch_Scan;
std::recursive_mutex g_CS_Dyn_Com_Port;

CCom_Sync& g_PLC_Com() {
    // Built on first use and never destroyed, so no channel thread can outlive it.
    static CCom_Sync* port = new CCom_Sync();
    return *port;
}

std::string g_App_Title;
std::string g_FW_Rev_List[9];

const char* const g_Usb_Enumerator = "USB";
const char* const g_Usb_Hub_Guid = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
