// The two NV entries of the download flows: the file's extension chooses the QMSL form (.qcn)
// or the AT form (.ykd); a path with neither is probed for an AT answer first.
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_nv_kind.h"
#include "platform/text.h"

// Checks the path, then hands the job to the QMSL or the AT routine. When the extension does not
// decide, the port is opened at 115200 only for the probe and closed again, because the AT
// routines open it themselves. Errors found here put a text in m_csError_Info and a number in
// QC_ERROR_CODE; the backup sends its own texts at once, while the restore sends the text of any
// failure through one lambda.
bool CDL_QCMM::BACKUP_QCN(FW_FILE_ITEM target) {
    const std::string path = target.Path.string();
    if (path.size() < 4) {
        m_csError_Info = "ERROR, BACKUP_QCN, QCN file path is wrong!";
        QC_ERROR_CODE = 1032;
        Send_Status_Text(m_csError_Info);
        return false;
    }
    if (Nv_Path_Ends_With(target.Path, ".qcn")) {
        return BACKUP_QCN_QLIB(target);
    }
    if (Nv_Path_Ends_With(target.Path, ".ykd")) {
        return BACKUP_QCN_IN_AT(target);
    }
    Set_Com_Baud(115200);
    if (!COM_PORT_OPEN()) {
        m_csError_Info =
            plat::Format("%s, BACKUP_QCN, Detect port open!", Get_Com_Err_Text().c_str());
        QC_ERROR_CODE = 1033;
        Send_Status_Text(m_csError_Info);
        return false;
    }
    const bool at_answer = Send_AT_In_AT(2);
    COM_PORT_CLOSE();
    FW_FILE_ITEM chosen = target;
    if (at_answer) {
        // Changes the copy, so "/tmp/nv" is saved as "/tmp/nv.ykd" and the extension agrees with
        // the form written.
        chosen.Path = path + ".ykd";
        return BACKUP_QCN_IN_AT(chosen);
    }
    chosen.Path = path + ".qcn";
    return BACKUP_QCN_QLIB(chosen);
}

bool CDL_QCMM::RESTORE_QCN(FW_FILE_ITEM qcn_b, FW_FILE_ITEM qcn_a) {
    auto done = [this](bool ok) {
        if (!ok) {
            Send_Status_Text(m_csError_Info);
        }
        return ok;
    };
    // The B file is the default and the restore-A flag replaces it. The choice decides the form,
    // but the QMSL routine is still given both entries.
    FW_FILE_ITEM chosen = qcn_b;
    if (OP_FLAG_RESTORE_QCN_A) {
        chosen = qcn_a;
    }
    const std::string path = chosen.Path.string();
    if (path.size() < 4) {
        m_csError_Info = "ERROR, RESTORE_QCN, QCN file path is wrong!";
        QC_ERROR_CODE = 1059;
        return done(false);
    }
    if (Nv_Path_Ends_With(chosen.Path, ".qcn")) {
        return done(RESTORE_QCN_QLIB(qcn_b, qcn_a));
    }
    if (Nv_Path_Ends_With(chosen.Path, ".ykd")) {
        return done(RESTORE_QCN_IN_AT(chosen));
    }
    Set_Com_Baud(115200);
    if (!COM_PORT_OPEN()) {
        m_csError_Info =
            plat::Format("%s, RESTORE_QCN, Detect port open", Get_Com_Err_Text().c_str());
        QC_ERROR_CODE = 1060;
        return done(false);
    }
    const bool at_answer = Send_AT_In_AT(4);
    COM_PORT_CLOSE();
    if (at_answer) {
        chosen.Path = path + ".ykd";
        return done(RESTORE_QCN_IN_AT(chosen));
    }
    return done(RESTORE_QCN_QLIB(qcn_b, qcn_a));
}
