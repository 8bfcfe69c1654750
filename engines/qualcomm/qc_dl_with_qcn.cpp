// The job of the HEX families 0 and 1: confirm the DM port, back the NV up, download, restore
// the NV, each part when its operation flag asks for it, in this order.
#include <string>

#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/clock.h"
#include "platform/text.h"

int CDL_QCMM::DL_FW_V1_With_QCN() {
    auto fail_logged = [this](const std::string& line) {
        Send_Log_File_Line(m_csError_Info);
        Send_Log_File_Line(line);
        return 1;
    };
    Load_Com_Params();

    if (Is_Com_Port_Exist(m_iCom_Port)) {
        Send_Log_File_Line(plat::Format("Pass,Confirm_Reg_Com_Port-%d", m_iCom_Port));
    } else {
        if (!Confirm_Dynamic_Com_Port(m_iCom_Port, 60)) {
            Send_Status_Text(m_csError_Info);
            Send_Log_File_Line(plat::Format("Fail,Confirm_Reg_Com_Port-%d", m_iCom_Port));
            Send_Log_File_Line(m_csError_Info);
            return 1;
        }
        if (!Settle_Ms(8000)) {
            Send_Status_Text(m_csError_Info);
            return 1;
        }
    }

    if (OP_FLAG_BACKUP_QCN_B) {
        Send_Log_File_Line("BACKUP_QCN Start...");
        if (!BACKUP_QCN(Qcn_B)) {
            return fail_logged("Fail,BACKUP_QCN");
        }
        Send_Log_File_Line("Pass,BACKUP_QCN");
    }

    if (OP_FLAG_DOWNLOAD) {
        Send_Log_File_Line("DL_FW_V1 Start...");
        if (DL_FW_V1() != 0) {
            return fail_logged("Fail,DL_FW_V1");
        }
        Send_Log_File_Line("Pass,DL_FW_V1");
    }

    if (OP_FLAG_RESTORE_QCN_B || OP_FLAG_RESTORE_QCN_A) {
        if (OP_FLAG_DOWNLOAD) {
            // The module has just been reset: let its port settle before talking to it.
            auto port_check = [this]() {
                if (Confirm_Dynamic_Com_Port(m_iCom_Port, 25)) {
                    return true;
                }
                Send_Status_Text(m_csError_Info);
                Send_Log_File_Line(m_csError_Info);
                return false;
            };
            if (!port_check()) {
                return 1;
            }
            std::string text = "Waitting Port Normal";
            for (int i = 0; i < 30; ++i) {
                text += " .";
                Send_Status_Text(text);
                if (!Settle_Ms(200)) {
                    Send_Status_Text(m_csError_Info);
                    return 1;
                }
            }
            if (!port_check()) {
                return 1;
            }
            Load_Com_Params();
            if (!Settle_Ms(3000)) {
                Send_Status_Text(m_csError_Info);
                return 1;
            }
        }
        Send_Log_File_Line("RESTORE_QCN Start...");
        if (!RESTORE_QCN(Qcn_B, Qcn_A)) {
            return fail_logged("Fail,RESTORE_QCN");
        }
        Send_Log_File_Line("Pass,RESTORE_QCN");
    }

    // The module restarts with what was written; a stop here only shortens its settling time.
    Settle_Ms(15000);
    return 0;
}
