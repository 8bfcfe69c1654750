// The emergency-download ports that channels share: the table of the QDLoader port each channel
// is using, the ring counter of the 8917 family, and the USB id of a QDLoader port.
#pragma once

#include <atomic>
#include <mutex>

constexpr int QC_EDL_PORT_LIST_CNT = 10;
constexpr const char* QC_QDLOADER_HARDWARE_ID = "VID_6D3B&PID_0600&MI_0c";

// Entry n-1: the QDLoader port of channel n, 0 for none. Entries are read and written one at a
// time, each as one atomic int.
extern std::atomic<int> g_Edl_Port_List[QC_EDL_PORT_LIST_CNT];
// Ports the 8917 family has put into its ring and not yet taken out; the ring (the table and
// this counter together) is changed only under g_CS_Edl_Ring.
extern int g_Edl_Port_Cnt;
extern std::mutex g_CS_Edl_Ring;
