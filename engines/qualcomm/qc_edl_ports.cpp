// The QDLoader ports that the device table lists, and the table of EDL ports that channels claim.
#include <mutex>
#include <string>

#include "common/globals.h"
#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_edl_ports.h"
#include "platform/message_box.h"

// Turns the registered USB instances of the QDLoader hardware id into COM port numbers, and holds
// the port table and ring counter that channels share. The port search of the EDL switch
// intersects that list with newly appeared ports.
std::atomic<int> g_Edl_Port_List[QC_EDL_PORT_LIST_CNT];
int g_Edl_Port_Cnt = 0;
std::mutex g_CS_Edl_Ring;

namespace {
// Chip families whose road tolerates an instance without a readable name.
bool Tolerates_Unnamed(int chip) {
    return chip == CHIP_9X07 || chip == CHIP_8909 || chip >= CHIP_8953;
}
}  // namespace

bool CDL_QCMM::Read_Reg_QDLoader_Of_QUD(int* port_list, int* count) {
    *count = 0;
    std::lock_guard<std::recursive_mutex> guard(g_CS_Reg_QDLoader);
    std::string instances[COM_PORT_LIST_SIZE];
    int instance_cnt = 0;
    // An unreadable device list counts as an empty one, so the caller gets true with no ports.
    if (!Get_Reg_Usb_Dev_List(QC_QDLOADER_HARDWARE_ID, instances, &instance_cnt)) {
        instance_cnt = 0;
    }
    int found = 0;
    for (int i = 0; i < instance_cnt && found < QC_PORT_LIST_CNT; ++i) {
        std::string name;
        if (!Get_Reg_Usb_Dev_Friendly_Name(QC_QDLOADER_HARDWARE_ID, instances[i], &name)) {
            if (Tolerates_Unnamed(QC_CHIP_TYPE)) {
                continue;
            }
            // The count is still 0 here, so ports already stored in port_list are not reported.
            plat::Message_Box("ERROR, Read_Reg_QDLoader_Of_QUD, Fail!");
            return false;
        }
        // Cutting at the first bracket leaves "Name (COM12" of "Name (COM12)"; the digits after
        // "(COM" then give 12.
        const size_t close = name.find(')');
        if (close != std::string::npos) {
            name.resize(close);
        }
        const size_t com = name.find("(COM");
        if (com == std::string::npos) {
            plat::Message_Box("COM NULL, Fail!");
            return false;
        }
        port_list[found++] = std::atoi(name.c_str() + com + 4);
    }
    *count = found;
    return true;
}
