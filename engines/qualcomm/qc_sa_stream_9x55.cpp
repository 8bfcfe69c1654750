// The streaming road of a 9x55 package without a firehose programmer: the Sahara and streaming
// download on the DM port, every status line also in the log file, and a reset whose failure
// does not fail the download (the images are written by then).
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_flow_helpers.h"
#include "platform/clock.h"
#include "platform/text.h"

// Runs the job in one fixed order: open the port, get the programmer running, write the partition
// table, the images and the optional EFS through streaming commands, then reset and report. A
// failed step leaves its text in m_csError_Info, which fail() shows before it closes the flow. The
// Sahara steps also leave DL_Emerg_Norm_TYPE behind, and the closing message depends on it: 1
// reports a download, 2 an upgrade.
bool CDL_QCMM::DL_FW_SA_Stream_9X55() {
    auto report = [this](const std::string& text) {
        Send_Status_Text(text);
        Send_Log_File_Line(text);
    };
    auto fail = [&]() {
        report(m_csError_Info);
        Close_Flow(*this);
        return false;
    };

    Block_512_Mode = 0;
    DLOAD_PORT = 1;
    Start_Download_Total(*this);

    report("Open com port......");
    Send_Log_File_Line(plat::Format("Open com port %d......", m_iCom_Port));
    Set_Com_Baud(m_iBaud_Rate);
    if (!COM_PORT_OPEN()) {
        m_csError_Info = plat::Format("%s [1st Open]", Get_Com_Err_Text().c_str());
        return fail();
    }

    if (Detect_And_DL_SA()) {
        report("DL Emerg Switching ......");
        if (!Settle_Ms(4000)) {
            return fail();
        }
        if (!Reopen_Com_Port("DL Re-Start", 4000)) {
            m_csError_Info += " [DL Re-Start]";
            return fail();
        }
    } else {
        // Reached when the direct Sahara attempt did not succeed, so the module is asked what it
        // is running. State 1 needs a mode switch and a reopened port first, 3 and 4 go straight
        // to the Sahara step, and other values, 0 and 2 included, end the job.
        int state = 0;
        if (!Ping_DLoad_Port_V2(&state)) {
            return fail();
        }
        if (state == 1) {
            if (!Switch_To_DL_Mode()) {
                return fail();
            }
            if (!Reopen_Com_Port("DM Switching", 10000)) {
                m_csError_Info += " [Diag Open]";
                return fail();
            }
        } else if (state != 3 && state != 4) {
            m_csError_Info = plat::Format("ERROR, Status(%d) no defined!", state);
            return fail();
        }
        if (!DL_FW_SAHARA_ALL()) {
            return fail();
        }
        report("DL Norm Switching ......");
        if (!Settle_Ms(4000)) {
            return fail();
        }
        if (!Reopen_Com_Port("DL Re-Start", 4000)) {
            m_csError_Info += " [DL Re-Start]";
            return fail();
        }
    }

    uint32_t block = 0;
    if (!Send_Stream_Cmd_Hello(10, 2, &block)) {
        return fail();
    }
    // Caps the block size that the hello step filled in: 4096 would become 1024, while 512 stays
    // as it is.
    if (block > 1024) {
        block = 1024;
    }
    // The result is ignored, and clearing the text keeps a failed close from showing up in a later
    // message.
    Send_Stream_Cmd_Close(-1);
    m_csError_Info.clear();
    if (!Send_Stream_Cmd_Security_Mode(1)) {
        return fail();
    }
    const FW_FILE_ITEM partition = Partition;
    if (!DL_Partition_Table_File(partition) || !DL_Mbn_All_File(block)) {
        return fail();
    }
    if (OP_FLAG_CEFS && Cefs.Enabled && !DL_Cefs_File(block)) {
        return fail();
    }
    if (!Send_Stream_Cmd_Reset()) {
        Send_Log_File_Line(m_csError_Info);
    }
    // A stop only shortens the module's restart.
    Settle_Ms(10000);
    Close_Flow(*this);
    if (DL_Emerg_Norm_TYPE == 1) {
        report("FW download success.");
        return true;
    }
    if (DL_Emerg_Norm_TYPE == 2) {
        report("FW upgrade success.");
        return true;
    }
    m_csError_Info = "ERROR, DL type is wrong!";
    report(m_csError_Info);
    return false;
}
