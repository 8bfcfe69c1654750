// The EDL flows of the NAND families: the QDLoader check of the 9x05 and 9x06 families, the
// firehose road of the 9x55 family and the ZURa road of the 9x07, 9x45, 9x65 and SDX55
// families. Each ends by giving up its channel's claim on the QDLoader port (its FIREHOSE key),
// whatever the result.
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_edl_flow_util.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Brings a module into emergency download and flashes it, with 0 for success and 1 for failure as
// the result. Two roads share Run_Nand_Road, which waits for the port, switches the module unless
// it already answers as QDLoader, and hands the port to a step sequence. DL_FW_ZURA follows the
// same path but first detects its port itself, opening the port flip if needed. On these roads
// m_iCom_Port keeps the DM number while a local port carries the EDL number, and Caption_Port
// remembers whether a switch took place.
enum class Nand_Road { Check_QDLoader, Firehose_9X55 };

int Run_Nand_Road(CDL_QCMM& qc, Nand_Road road) {
    // Gives up the claim but shows no text and sets no code, so an exit that wants either must do
    // it before returning through here.
    auto fail = [&qc] {
        Edl_Clear_Key(qc);
        return 1;
    };
    const bool check = road == Nand_Road::Check_QDLoader;
    qc.Send_Progress(0);
    qc.Load_Com_Params();
    if (!Edl_Wait_DM_Port(qc, 70)) {
        qc.Send_Status_Text(qc.m_csError_Info);
        return fail();
    }
    if (!check) {
        plat::Sleep_Ms(3000);
    }
    // Loaded a second time because the wait lies in between; the QDLoader check and the switch
    // below work on the values as they stand now.
    qc.Load_Com_Params();
    if (check) {
        qc.Send_Edl_Text("Check QDLoader Port...");
    }
    const bool in_edl = Edl_Is_QDLoader(qc);
    // Zero means that no switch was made. The end of the road puts a caption back only when this
    // has become nonzero.
    qc.Caption_Port = 0;
    int port = qc.m_iCom_Port;
    if (in_edl) {
        const std::string text = plat::Format("QDLoader %d", qc.m_iCom_Port);
        qc.Send_Log_File_Line(text);
        if (check) {
            qc.Send_Status_Text(text);
            qc.Send_Log_Line(text);
        }
        Edl_Set_Table(qc, qc.m_iCom_Port);
    } else {
        const std::string dm = plat::Format("DM %d", qc.m_iCom_Port);
        Edl_Caption(qc, dm);
        qc.Send_Log_File_Line(dm);
        if (check) {
            qc.Send_Status_Text(dm);
            qc.Send_Log_Line(dm);
        }
        // Switch_EDL_Mode writes port only when it succeeds and m_iCom_Port is left alone, so from
        // here on the two can differ.
        if (!qc.Switch_EDL_Mode(&port)) {
            qc.Send_Status_Text(qc.m_csError_Info);
            qc.QC_ERROR_CODE = QC_ERR_EDL_PORT;
            return fail();
        }
        plat::Sleep_Ms(3000);
        const std::string text = plat::Format("QDLoader %d", port);
        Edl_Caption(qc, text);
        qc.Send_Log_File_Line(text);
        // Keeps the DM number for the end: a module switched from port 5 to port 8 is captioned
        // "QDLoader 8" while it is flashed and "5" afterwards.
        qc.Caption_Port = qc.m_iCom_Port;
    }
    qc.Send_Progress(0.1);
    const std::string edl = plat::Format("EDL port %d", port);
    qc.Send_Status_Text(edl);
    qc.Send_Log_File_Line(edl);
    // The check road goes straight to the raw program; the 9x55 road must load its firehose
    // programmer first.
    if (!(check ? qc.FH_Steps_No_Prog(port) : qc.FH_Steps_9X55(port))) {
        return fail();
    }
    // The step sequence has already sent the reset under this same flag. This only gives the
    // module 30 seconds to restart.
    if (qc.Reset_After_DL == 1) {
        qc.Send_Status_Text("Reset...");
        plat::Sleep_Ms(30000);
    }
    qc.Send_Progress(1);
    Edl_Set_Table(qc, port);
    const std::string done = Edl_Success_Text(qc);
    qc.Send_Status_Text(done);
    qc.Send_Log_File_Line(done);
    if (qc.Caption_Port != 0) {
        Edl_Caption(qc, plat::Format("%d", qc.Caption_Port));
    }
    Edl_Clear_Key(qc);
    return 0;
}

}  // namespace

int CDL_QCMM::DL_FW_Check_QDLoader() {
    return Run_Nand_Road(*this, Nand_Road::Check_QDLoader);
}

int CDL_QCMM::DL_FW_Firehose_9X55() {
    return Run_Nand_Road(*this, Nand_Road::Firehose_9X55);
}

int CDL_QCMM::DL_FW_9X05() {
    Send_Progress(0);
    Load_Com_Params();
    return DL_FW_Check_QDLoader();
}

// Firehose_Mode 1 takes the shared road above. Any other value takes the streaming road, which
// needs the port confirmed and then 9 seconds of settling.
int CDL_QCMM::DL_FW_9X55() {
    Send_Progress(0);
    Load_Com_Params();
    if (Firehose_Mode == 1) {
        return DL_FW_Firehose_9X55();
    }
    Send_Log_Line(plat::Format("Find Port(%d)...", m_iCom_Port));
    if (!Confirm_Dynamic_Com_Port(m_iCom_Port, 25)) {
        Send_Log_Line(m_csError_Info);
        Send_Status_Text(m_csError_Info);
        return 1;
    }
    plat::Sleep_Ms(9000);
    Send_Log_Line(plat::Format("Find Port(%d) Pass", m_iCom_Port));
    // The streaming routine reports success as true, so its result is turned into the 0 and 1 of
    // the other flows.
    return DL_FW_SA_Stream_9X55() ? 0 : 1;
}

int CDL_QCMM::DL_FW_ZURA() {
    auto fail = [this] {
        Edl_Clear_Key(*this);
        return 1;
    };
    auto status_log = [this](const std::string& text) {
        Send_Status_Text(text);
        Send_Log_Line(text);
    };
    Send_Progress(0);
    Send_Status_Text("[INFO] Detect Port......(1)");
    // A failed push is only logged, because the port detection that follows decides whether the
    // flow can go on.
    if (Find_ZURA_Device() == 1 && !DL_Imgpush()) {
        Send_Log_Line("[FAIL] Imgpush Fail");
    }
    // A port that is already visible skips the port flip. Otherwise the flip is opened and a
    // second detection has the last word.
    if (!Detect_DM_EDL_Port()) {
        Send_Status_Text("[INFO] Open Port......");
        Portflip_Open();
        Send_Status_Text("[INFO] Detect Port......(2)");
        if (!Detect_DM_EDL_Port()) {
            status_log("[FAIL] Detect Port Fail");
            return fail();
        }
    }
    m_iCom_Port = ZURA_Port;
    // Kept apart so that the fixture reload gets the number that detection found, whatever
    // m_iCom_Port holds after the wait.
    const int first_port = m_iCom_Port;
    if (Edl_Wait_DM_Port(*this, 70)) {
        plat::Sleep_Ms(3000);
        Load_Com_Params();
    } else if (Link_Mode == 2) {
        // With Link_Mode 2 a missed port is not final: the fixture is reloaded once, and only its
        // failure ends the flow.
        if (!Edl_Reload_Fixture(*this, first_port)) {
            return fail();
        }
        // The reloaded module's port has come: it settles as after a first wait that found it.
        plat::Sleep_Ms(3000);
        Load_Com_Params();
    } else {
        status_log(m_csError_Info);
        return fail();
    }
    const bool in_edl = Edl_Is_QDLoader(*this);
    Caption_Port = 0;
    int port = m_iCom_Port;
    if (in_edl) {
        const std::string text = plat::Format("QDLoader %d", m_iCom_Port);
        Send_Log_File_Line(text);
        Send_Log_Line(text);
        Edl_Set_Table(*this, m_iCom_Port);
    } else {
        const std::string dm = plat::Format("DM %d", m_iCom_Port);
        Edl_Caption(*this, dm);
        Send_Log_File_Line(dm);
        Send_Log_Line(dm);
        if (!Switch_EDL_Mode(&port)) {
            // A failed switch is forgiven when m_iQDLoader_Port holds a port; the flow then goes
            // on with that one.
            if (m_iQDLoader_Port <= 0) {
                status_log(m_csError_Info);
                QC_ERROR_CODE = QC_ERR_EDL_PORT;
                return fail();
            }
            port = m_iQDLoader_Port;
        } else {
            plat::Sleep_Ms(3000);
            // The same member also wins after a successful switch: if the switch returned 12 and
            // the member holds 14, port 14 is flashed.
            if (m_iQDLoader_Port > 0) {
                port = m_iQDLoader_Port;
            }
        }
        const std::string text = plat::Format("QDLoader %d", port);
        Edl_Caption(*this, text);
        Send_Log_File_Line(text);
        Send_Log_Line(text);
        Caption_Port = m_iCom_Port;
    }
    Send_Progress(0.1);
    const std::string edl = plat::Format("EDL port %d", port);
    Send_Status_Text(edl);
    Send_Log_File_Line(edl);
    Send_Log_Line(edl);
    if (!FH_Steps_No_Prog(port)) {
        return fail();
    }
    if (Reset_After_DL == 1) {
        status_log("Reset...");
        // Sixty steps of 500 ms make the 30 second restart wait visible: step 1 shows 0.8525, step
        // 30 shows 0.925 and step 60 shows 1.0.
        for (int i = 1; i <= 60; ++i) {
            plat::Sleep_Ms(500);
            Send_Progress((850.0 + 150.0 * i / 60.0) / 1000.0);
        }
    }
    plat::Sleep_Ms(3000);
    Send_Status_Text("[INFO1] Detect Port......(end)");
    // The result is ignored on purpose of order: the images are already written, so a missed port
    // here does not turn the job into a failure.
    Detect_DM_EDL_Port();
    Portflip_Close();
    Send_Progress(1);
    Edl_Set_Table(*this, port);
    const std::string done = Edl_Success_Text(*this);
    Send_Status_Text(done);
    Send_Log_File_Line(done);
    if (OP_FLAG_CEFS == 1) {
        Send_Log_Line(done);
    }
    if (Caption_Port != 0) {
        Edl_Caption(*this, plat::Format("%d", Caption_Port));
    }
    Edl_Clear_Key(*this);
    return 0;
}
