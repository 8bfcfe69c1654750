// The Sahara and streaming download of the NAND families on the DM port: the programmer goes
// in by Sahara (at once when the module already waits in Sahara mode, else after a switch), the
// port comes back with the programmer running, and the images are written by the streaming
// protocol before the reset. The logged form adds a log line before and after every step.
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_flow_helpers.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

bool Run_SA_Stream(CDL_QCMM& qc, bool logged) {
    auto log = [&](const std::string& text) {
        if (logged) {
            qc.Send_Log_Line(text);
        }
    };
    // Status always; the log file and the log window in the logged form.
    auto report = [&](const std::string& text) {
        qc.Send_Status_Text(text);
        if (logged) {
            qc.Send_Log_File_Line(text);
        }
    };
    auto fail = [&]() {
        report(qc.m_csError_Info);
        log(qc.m_csError_Info);
        Close_Flow(qc);
        return false;
    };
    auto step = [&](const char* name, bool ok) {
        if (ok) {
            log(std::string(name) + " Pass");
        }
        return ok;
    };

    // 1. Preparation.
    qc.Block_512_Mode = 0;
    qc.DLOAD_PORT = 1;
    Start_Download_Total(qc);

    // 2. First open.
    qc.Send_Status_Text("Open com port......");
    if (logged) {
        const std::string line = plat::Format("Open com port %d......", qc.m_iCom_Port);
        qc.Send_Log_File_Line(line);
        qc.Send_Log_Line(line);
    }
    qc.Set_Com_Baud(qc.m_iBaud_Rate);
    if (!qc.COM_PORT_OPEN()) {
        qc.m_csError_Info = plat::Format("%s [1st Open]", qc.Get_Com_Err_Text().c_str());
        return fail();
    }

    // 3-5. The programmer by Sahara.
    if (qc.Detect_And_DL_SA()) {
        report("DL Emerg Switching ......");
        log("DL Emerg Switching ......");
        if (!qc.Settle_Ms(4000)) {
            return fail();
        }
        if (!qc.Reopen_Com_Port("DL Re-Start", 4000)) {
            qc.m_csError_Info += " [DL Re-Start]";
            return fail();
        }
    } else {
        log("Ping_DLoad_Port...");
        int state = 0;
        if (!step("Ping_DLoad_Port", qc.Ping_DLoad_Port_V2(&state))) {
            return fail();
        }
        if (state == 1) {
            log("Switch_To_DL_Mode...");
            if (!qc.Switch_To_DL_Mode()) {
                return fail();
            }
            if (!qc.Reopen_Com_Port("DM Switching", 10000)) {
                qc.m_csError_Info += " [Diag Open]";
                return fail();
            }
            log("Switch_To_DL_Mode Pass");
        } else if (state != 3 && state != 4) {
            qc.m_csError_Info = plat::Format("ERROR, Status(%d) no defined!", state);
            return fail();
        }
        log("DL_FW_SAHARA_ALL...");
        if (!step("DL_FW_SAHARA_ALL", qc.DL_FW_SAHARA_ALL())) {
            return fail();
        }
        report("DL Norm Switching ......");
        log("DL Norm Switching...");
        if (!qc.Settle_Ms(4000)) {
            return fail();
        }
        if (!qc.Reopen_Com_Port("DL Re-Start", 4000)) {
            qc.m_csError_Info += " [DL Re-Start]";
            return fail();
        }
        log("DL Norm Switching Pass");
    }

    // 6-8. Hello, Close, Security mode.
    uint32_t block = 0;
    log("Send_Stream_Cmd_Hello...");
    if (!step("Send_Stream_Cmd_Hello", qc.Send_Stream_Cmd_Hello(10, 2, &block))) {
        return fail();
    }
    if (block > 1024) {
        block = 1024;
    }
    qc.Send_Stream_Cmd_Close(-1);
    qc.m_csError_Info.clear();
    log("Security_Mode...");
    if (!step("Security_Mode", qc.Send_Stream_Cmd_Security_Mode(1))) {
        return fail();
    }

    // 9-11. Partition table, images, EFS.
    log("DL_Partition_Table_File...");
    const FW_FILE_ITEM partition = qc.Partition;
    if (!step("DL_Partition_Table_File", qc.DL_Partition_Table_File(partition))) {
        return fail();
    }
    log("DL_Mbn_All_File...");
    if (!step("DL_Mbn_All_File", qc.DL_Mbn_All_File(block))) {
        return fail();
    }
    if (qc.OP_FLAG_CEFS && qc.Cefs.Enabled) {
        log("DL_Cefs_File...");
        if (!step("DL_Cefs_File", qc.DL_Cefs_File(block))) {
            return fail();
        }
    }

    // 12. Reset.
    if (logged) {
        qc.Send_Status_Text("Reset...");
    }
    log("Send_Stream_Cmd_Reset...");
    if (!qc.Send_Stream_Cmd_Reset()) {
        return fail();
    }
    // A stop only shortens the module's restart; the port wait below then ends on it.
    qc.Settle_Ms(15000);
    if (logged) {
        qc.Send_Log_Line("Send_Stream_Cmd_Reset Pass");
        qc.Send_Status_Text("Reset Pass");
        if (!qc.Confirm_Dynamic_Com_Port(qc.m_iCom_Port, 30)) {
            qc.m_csError_Info = plat::Format("FAIL,After Reset Com Port:%d", qc.m_iCom_Port);
            qc.Send_Log_Line(qc.m_csError_Info);
            qc.Send_Status_Text("FAIL,After Reset Com Port");
            Close_Flow(qc);
            return false;
        }
    }

    // 13-14. Close and result.
    Close_Flow(qc);
    if (qc.DL_Emerg_Norm_TYPE == 1) {
        report("FW download success.");
        return true;
    }
    if (qc.DL_Emerg_Norm_TYPE == 2) {
        report("FW upgrade success.");
        return true;
    }
    // The owner shows the error text of a failed job: leave it, not an empty one.
    qc.m_csError_Info = "ERROR, DL type is wrong!";
    report(qc.m_csError_Info);
    return false;
}

}  // namespace

bool CDL_QCMM::DL_FW_SA_Stream() {
    return Run_SA_Stream(*this, false);
}

bool CDL_QCMM::DL_FW_SA_Stream_Log() {
    return Run_SA_Stream(*this, true);
}
