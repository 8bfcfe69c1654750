// Waiting for the COM port of a module that comes up on USB.
#include <algorithm>
#include <mutex>
#include <vector>

#include "common/globals.h"
#include "common/serial_port_list.h"
#include "engines/mediatek/dl_mtk.h"
#include "platform/clock.h"

namespace {

// The present COM ports, or false with the list's failure text.
bool Port_Snapshot(int which, std::vector<int>* ports, std::string* error) {
    int list[COM_PORT_LIST_SIZE] = {};
    int count = 0;
    if (!Get_Com_Port_List(list, &count)) {
        *error = which == 1 ? "FAIL, Get_Com_Port_List_1" : "FAIL, Get_Com_Port_List_2";
        return false;
    }
    if (count >= COM_PORT_LIST_SIZE) {
        *error = which == 1 ? "FAIL, Get_Com_Port_List_1, com buff 1 overload!"
                            : "FAIL, Get_Com_Port_List_2, com buff 2 overload!";
        return false;
    }
    ports->assign(list, list + count);
    return true;
}

}  // namespace

bool Search_Dynamic_Com_Port(CDL_MTK* engine, int* port) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_Dyn_Com_Port);
    const int64_t start = plat::Wall_Seconds();
    std::vector<int> old_ports;
    std::string error;
    if (!Port_Snapshot(1, &old_ports, &error)) {
        engine->m_csError_Info = error;
        return false;
    }
    while (true) {
        plat::Sleep_Ms(400);
        std::vector<int> new_ports;
        if (!Port_Snapshot(2, &new_ports, &error)) {
            engine->m_csError_Info = error;
            return false;
        }
        // A port counts as new when the last snapshot did not hold it, even when another port
        // went away in the same step.
        for (int p : new_ports) {
            if (p > 0 && std::find(old_ports.begin(), old_ports.end(), p) == old_ports.end()) {
                *port = p;
                return true;
            }
        }
        old_ports = new_ports;
        if (plat::Wall_Seconds() - start >= 25) {
            engine->m_csError_Info = "FAIL, Search_Dynamic_Com_Port_Timeout";
            return false;
        }
        if (engine->m_iStop_Flag == DL_STOP_REQUEST) {
            return false;
        }
    }
}
