/*
 * Holds the port steps the EDL flows share, working directly on the engine's fields. A flow first
 * waits for the DM port, which may change m_iCom_Port, and then tests that same field against the
 * QDLoader ports. The port claims are stored by channel number outside the engine.
 */
#include "engines/qualcomm/qc_edl_flow_util.h"

#include "common/channel_messages.h"
#include "common/fx_link.h"
#include "common/ini_helpers.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_edl_ports.h"
#include "platform/clock.h"
#include "platform/text.h"

bool Edl_Wait_DM_Port(CDL_QCMM& qc, int limit_s) {
    if (qc.m_iCom_Port_2 > 0) {
        // 1 means the first port came and 2 the second; any other result is a failed wait.
        const int which =
            qc.Confirm_Dynamic_Com_Port_Pair(qc.m_iCom_Port, qc.m_iCom_Port_2, limit_s);
        if (which == 2) {
            qc.m_iCom_Port = qc.m_iCom_Port_2;
        }
        return which == 1 || which == 2;
    }
    return qc.Confirm_Dynamic_Com_Port(qc.m_iCom_Port, limit_s);
}

bool Edl_Is_QDLoader(CDL_QCMM& qc) {
    int ports[QC_PORT_LIST_CNT] = {};
    int count = 0;
    qc.Read_Reg_QDLoader_Of_QUD(ports, &count);
    for (int i = 0; i < count; ++i) {
        if (ports[i] == qc.m_iCom_Port) {
            return true;
        }
    }
    return false;
}

void Edl_Set_Table(const CDL_QCMM& qc, int port) {
    // Channels count from 1 and the table from 0, so channel 3 uses entry 2. Other channel numbers
    // would index outside their entries.
    if (qc.m_iClass_Idx >= 1 && qc.m_iClass_Idx <= 4) {
        g_Edl_Port_List[qc.m_iClass_Idx - 1] = port;
    }
}

void Edl_Clear_Key(const CDL_QCMM& qc) {
    if (qc.m_iClass_Idx >= 1 && qc.m_iClass_Idx <= 4) {
        Write_Ini_Int(qc.Params_Ini_Path, "FIREHOSE", plat::Format("QD_%d", qc.m_iClass_Idx), 0);
    }
}

bool Edl_Reload_Fixture(CDL_QCMM& qc, int first_port) {
    qc.Send_Status_Text("Reload Fixture......");
    qc.Send_Log_File_Line("Reload Fixture......");
    const bool accepted = g_Fx_Link().Send_Reload_Fixture_Lan_Cmd_To_MC_PC(qc.Fixture_Id);
    // The pause runs whether or not the reload was accepted.
    plat::Sleep_Ms(2000);
    if (!accepted) {
        qc.QC_ERROR_CODE = QC_ERR_FIXTURE_RELOAD;
        qc.m_csError_Info = "Reload Fixture Fail";
        qc.Send_Status_Text(qc.m_csError_Info);
        return false;
    }
    // Starts again from the port the caller saved, because Edl_Wait_DM_Port can overwrite
    // m_iCom_Port.
    qc.m_iCom_Port = first_port;
    // The port must come this time: a flow that went on without it would fail later with a
    // text that names the switch instead of the missing port.
    if (!Edl_Wait_DM_Port(qc, 70)) {
        qc.Send_Status_Text(qc.m_csError_Info);
        qc.Send_Log_Line(qc.m_csError_Info);
        return false;
    }
    return true;
}

void Edl_Caption(CDL_QCMM& qc, const std::string& text) {
    // Without an owner window there is nobody to show the caption, and the flow goes on.
    if (qc.m_hWnd_Owner != nullptr) {
        qc.m_hWnd_Owner->Send_Message(WM_DL_PORT_CAPTION, plat::Text_Param(text), qc.m_iClass_Idx);
    }
}

std::string Edl_Success_Text(const CDL_QCMM& qc) {
    return qc.OP_FLAG_CEFS == 1 ? "FW download success." : "FW upgrade success.";
}
