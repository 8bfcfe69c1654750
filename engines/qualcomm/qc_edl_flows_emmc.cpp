// The EDL flows of the eMMC and UFS families (8909, 8937, 8953, 8917, SDM660, SDM845): the DM
// port, the module switched to emergency download unless it is there already, the QDLoader
// port's caption, then the family's firehose steps. The 8917 family keeps the ports it found in
// emergency download in a ring of its own.
#include <mutex>
#include <string>

#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_edl_flow_util.h"
#include "engines/qualcomm/qc_edl_ports.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

enum class Family { F8909, F8937, F8953, F8917, SDM660, SDM845 };

// The differences between families that are plain data; those in the steps themselves are tested
// by family in Run_Emmc_Flow.
struct Family_Rules {
    int wait_s;
    bool table;  // the channel's table entry holds the port while the flow runs
    bool caption_to_file;
};

Family_Rules Rules(Family f) {
    switch (f) {
        case Family::F8909:
            return {90, true, false};
        case Family::F8937:
            return {70, false, true};
        case Family::F8953:
            return {70, true, false};
        case Family::F8917:
            return {70, false, false};
        case Family::SDM660:
        case Family::SDM845:
            return {120, true, false};
    }
    return {70, false, false};
}

// The ring of the 8917 family: every slot that holds the port is free again.
void Release_Ring(int port) {
    // The list and its counter are shared by the channels, so both change under one lock.
    std::lock_guard<std::mutex> guard(g_CS_Edl_Ring);
    for (auto& entry : g_Edl_Port_List) {
        if (entry == port) {
            entry = 0;
            // Keeps the counter from going below 0, since Take_Ring derives an index from it.
            if (g_Edl_Port_Cnt > 0) {
                --g_Edl_Port_Cnt;
            }
        }
    }
}

void Take_Ring(int port) {
    std::lock_guard<std::mutex> guard(g_CS_Edl_Ring);
    // The remainder keeps the index inside the list when the counter reaches QC_EDL_PORT_LIST_CNT:
    // at exactly that value it is 0 again.
    g_Edl_Port_List[g_Edl_Port_Cnt % QC_EDL_PORT_LIST_CNT] = port;
    ++g_Edl_Port_Cnt;
}

// The one flow behind all six entry points. It returns 0 on success and 1 on failure, and each
// return goes through finish so that the port claim is given up.
int Run_Emmc_Flow(CDL_QCMM& qc, Family family) {
    const Family_Rules rules = Rules(family);
    int port = 0;  // 0 until the QDLoader port is known
    auto finish = [&](int result) {
        if (family == Family::F8917) {
            // A run that fails before the port is known has nothing to release, and 0 would match
            // the free slots.
            if (port != 0) {
                Release_Ring(port);
            }
        } else if (rules.table) {
            // The entry goes back to 0 on failure and success alike, even if the run ended before
            // filling it.
            Edl_Set_Table(qc, 0);
        }
        return result;
    };

    qc.Send_Progress(0);
    qc.Load_Com_Params();
    // Only the 8909 family skips the wait when its port is already there; the others go through
    // Edl_Wait_DM_Port each time.
    if (family == Family::F8909 && Is_Com_Port_Exist(qc.m_iCom_Port)) {
        qc.Send_Log_Line(plat::Format("Find Port(%d) Pass", qc.m_iCom_Port));
    } else {
        // Saved before the wait, because a fixture reload has to begin with the port the run
        // started with.
        const int first_port = qc.m_iCom_Port;
        if (!Edl_Wait_DM_Port(qc, rules.wait_s)) {
            // A missing port gets a second chance through the fixture only for 8909 with Link_Mode
            // 2; elsewhere it ends the run.
            if (family == Family::F8909 && qc.Link_Mode == 2) {
                if (!Edl_Reload_Fixture(qc, first_port)) {
                    return finish(1);
                }
            } else {
                qc.Send_Status_Text(qc.m_csError_Info);
                if (family == Family::F8909) {
                    qc.Send_Log_Line(qc.m_csError_Info);
                }
                return finish(1);
            }
        }
    }
    // Loaded again because the wait may have moved m_iCom_Port to the second port.
    qc.Load_Com_Params();

    // A module already in emergency download keeps its port and is not switched again; otherwise
    // Switch_EDL_Mode reports the new port in found.
    if (Edl_Is_QDLoader(qc)) {
        port = qc.m_iCom_Port;
        if (family == Family::F8909) {
            qc.Send_Log_Line(plat::Format("QDLoader Port(%d)...", qc.m_iCom_Port));
        }
        if (family == Family::F8917) {
            Take_Ring(port);
        }
    } else {
        int found = 0;
        if (!qc.Switch_EDL_Mode(&found)) {
            if (family == Family::F8909) {
                qc.Send_Log_Line(qc.m_csError_Info);
            }
            qc.Send_Status_Text(qc.m_csError_Info);
            return finish(1);
        }
        port = found;
    }
    // The claim is made only now because both branches above had to settle the port first.
    if (rules.table) {
        Edl_Set_Table(qc, port);
    }
    qc.Send_Progress(0.1);
    const std::string edl = plat::Format("EDL port %d", port);
    qc.Send_Status_Text(edl);
    if (family == Family::F8909) {
        qc.Send_Log_Line(edl);
    }
    const std::string caption = plat::Format("QDLoader %d", port);
    Edl_Caption(qc, caption);
    if (rules.caption_to_file) {
        qc.Send_Log_File_Line(caption);
    }
    plat::Sleep_Ms(1500);

    bool ok = false;
    switch (family) {
        case Family::F8917:
            ok = qc.FH_Steps_8917(port);
            break;
        case Family::SDM660:
            ok = qc.FH_Steps_SDM660(port);
            break;
        case Family::SDM845:
            ok = qc.FH_Steps_SDM845(port);
            break;
        // 8909, 8937 and 8953 share the standard steps. A new family without its own case would
        // land here too.
        default:
            ok = qc.FH_Steps_Std(port);
            break;
    }
    if (!ok) {
        return finish(1);
    }
    // Full progress and the success text are sent only after the firehose steps have succeeded; a
    // failure leaves the progress where it was.
    qc.Send_Progress(1);
    qc.Send_Status_Text(Edl_Success_Text(qc));
    return finish(0);
}

}  // namespace

// The entry points differ only in the family they pass, so a change to the flow reaches all six.
int CDL_QCMM::DL_FW_8909() {
    return Run_Emmc_Flow(*this, Family::F8909);
}
int CDL_QCMM::DL_FW_8937() {
    return Run_Emmc_Flow(*this, Family::F8937);
}
int CDL_QCMM::DL_FW_8953() {
    return Run_Emmc_Flow(*this, Family::F8953);
}
int CDL_QCMM::DL_FW_8917() {
    return Run_Emmc_Flow(*this, Family::F8917);
}
int CDL_QCMM::DL_FW_SDM660() {
    return Run_Emmc_Flow(*this, Family::SDM660);
}
int CDL_QCMM::DL_FW_SDM845() {
    return Run_Emmc_Flow(*this, Family::SDM845);
}
