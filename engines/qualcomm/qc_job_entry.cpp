// The one entry of a Qualcomm download job and the dispatch to the runner of the chip family,
// with the runners of the NAND families that go through Sahara and streaming download.
#include <string>

#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/clock.h"
#include "platform/text.h"

// Runs one job to its end and returns its result, where 1 means failure. The cases assign result
// instead of returning, so that the busy flag is cleared on the way out whichever runner was
// chosen.
int CDL_QCMM::DO_FW_DOWNLOAD() {
    Send_Status_Text("Waiting......");
    m_iStop_Flag = -1;
    m_bDL_Busy = 1;
    // The text and code of an earlier job must not be taken for the outcome of this one.
    m_csError_Info.clear();
    QC_ERROR_CODE = QC_ERR_NONE;

    int result = 1;
    switch (QC_CHIP_TYPE) {
        case CHIP_6695:
        case CHIP_6270:
            result = DL_FW_V1_With_QCN();
            break;
        case CHIP_9X15:
            result = DL_FW_Road_Missing("DL_FW_Fastboot");
            break;
        case CHIP_9X07:
        case CHIP_9X45:
        case CHIP_9X65:
        case CHIP_SDX55:
            result = DL_FW_Find_Port_Entry();
            break;
        case CHIP_8909:
            result = DL_FW_Road_Missing("DL_FW_8909");
            break;
        case CHIP_8937:
            result = DL_FW_Road_Missing("DL_FW_8937");
            break;
        case CHIP_8953:
            result = DL_FW_Road_Missing("DL_FW_8953");
            break;
        case CHIP_9X06:
            // The carrier configuration upgrade runs before the download of this family.
            result = DL_FW_Road_Missing("Carrier configuration upgrade");
            break;
        case CHIP_8917:
            result = DL_FW_Road_Missing("DL_FW_8917");
            break;
        case CHIP_SDM660:
            result = DL_FW_Road_Missing("DL_FW_SDM660");
            break;
        case CHIP_9X55:
            result = DL_FW_Road_Missing("DL_FW_9X55");
            break;
        case CHIP_9X05:
            result = DL_FW_Road_Missing("DL_FW_9X05");
            break;
        case CHIP_SDM845:
            result = DL_FW_Road_Missing("DL_FW_SDM845");
            break;
        default:
            // Without a text the owner would show an empty error for the failed job.
            m_csError_Info =
                plat::Format("ERROR, DO_FW_DOWNLOAD, Chip type (%d) is wrong!", QC_CHIP_TYPE);
            Send_Status_Text(m_csError_Info);
            result = 1;
            break;
    }

    m_iStop_Flag = -1;
    m_bDL_Busy = 0;
    return result;
}

// Puts the same message in m_csError_Info, the status and the log. It returns 1 in every case, so
// a caller can return its value directly as the failed job result.
int CDL_QCMM::DL_FW_Road_Missing(const char* runner) {
    m_csError_Info = plat::Format("ERROR, %s download (%s) is not available in this build!",
                                  QC_Chip_Name(QC_CHIP_TYPE), runner);
    Send_Status_Text(m_csError_Info);
    Send_Log_Line(m_csError_Info);
    return 1;
}

int CDL_QCMM::DL_FW_SA_Entry() {
    Send_Progress(0);
    Load_Com_Params();
    if (Firehose_Mode == 1) {
        return DL_FW_Road_Missing("DL_FW_Check_QDLoader");
    }
    // A port that is already present skips the wait and goes straight to the stream download.
    if (!Is_Com_Port_Exist(m_iCom_Port)) {
        bool found = false;
        // A second port number of 0 or below means there is no alternative, and only the first
        // port is waited for.
        if (m_iCom_Port_2 > 0) {
            const int which = Confirm_Dynamic_Com_Port_Pair(m_iCom_Port, m_iCom_Port_2, 70);
            if (which == 2) {
                // The port that answered takes the place of m_iCom_Port, so the steps after this
                // use it. A result of 0 means neither port was found; any other value but 2 keeps
                // the first.
                m_iCom_Port = m_iCom_Port_2;
            }
            found = which != 0;
        } else {
            found = Confirm_Dynamic_Com_Port(m_iCom_Port, 70);
        }
        if (!found) {
            QC_ERROR_CODE = QC_ERR_PORT_WAIT_9X06;
            Send_Status_Text(m_csError_Info);
            return 1;
        }
        // Called again because m_iCom_Port may have changed since the first call.
        Load_Com_Params();
    }
    // The stream runner reports success as true, while job results use 0 for success.
    return DL_FW_SA_Stream() ? 0 : 1;
}

int CDL_QCMM::DL_FW_Find_Port_Entry() {
    Send_Progress(0);
    Load_Com_Params();
    if (Firehose_Mode == 1) {
        return DL_FW_Road_Missing("DL_FW_ZURA");
    }
    // In this mode the wait and the settling time apply even if the port is already present. In
    // the other modes both are skipped for a port that exists.
    if (Link_Mode == 2) {
        Send_Log_Line(plat::Format("Find Port(%d)...", m_iCom_Port));
        if (!Confirm_Dynamic_Com_Port(m_iCom_Port, 25)) {
            Send_Log_Line(m_csError_Info);
            Send_Status_Text(m_csError_Info);
            return 1;
        }
        // A false result ends the job before the download starts, with m_csError_Info shown as the
        // status.
        if (!Settle_Ms(9000)) {
            Send_Status_Text(m_csError_Info);
            return 1;
        }
        Send_Log_Line(plat::Format("Find Port(%d) Pass", m_iCom_Port));
    } else if (!Is_Com_Port_Exist(m_iCom_Port)) {
        // The same wait and settling as above, but without log lines; a failure reaches only the
        // status text.
        if (!Confirm_Dynamic_Com_Port(m_iCom_Port, 25)) {
            Send_Status_Text(m_csError_Info);
            return 1;
        }
        if (!Settle_Ms(9000)) {
            Send_Status_Text(m_csError_Info);
            return 1;
        }
    }
    // Reached only with the port present or found; true from the runner becomes 0, the job's
    // success value.
    return DL_FW_SA_Stream_Log() ? 0 : 1;
}
