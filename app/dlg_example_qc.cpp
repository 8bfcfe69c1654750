// Preparation of a Qualcomm package on the single-port page: the engine detects the chip family
// and loads the package, the chosen operation becomes the engine's operation switches and its
// QCN file entry, and the file list shows what the run will use.
#include "app/dlg_example.h"
#include "platform/file_names.h"
#include "platform/text.h"

namespace {

// These families get rows for the Enprg and Nprg entries. Show_QC_File_List asks only after
// Is_Hex_Chip has said no, so a hex chip shows Hex_E and Hex_N instead.
bool Has_Stream_Programmers(int chip) {
    return chip == CHIP_9X07 || chip == CHIP_9X45 || chip == CHIP_9X06;
}

}  // namespace

bool CDlg_Example::Load_QC_Package() {
    CDL_QCMM& qc = m_DL_QCMM;
    qc.Sahara_Only = m_iSahara_Only;
    // The load is tried only after the chip family was detected. Either failure shows the engine's
    // error text and leaves the paths and Comm_Type below unset.
    if (!qc.Detect_BB_Chip_Info(m_csFW_Path) || !qc.LOAD_FW_FILE(m_csFW_Path)) {
        Show_Status_Text(qc.m_csError_Info);
        return false;
    }
    qc.Nv_Definition_Path = plat::Resolve_Name_Ignore_Case(m_csTool_Dir, "NvDefinition.xml");
    qc.Set_Tool_Path(m_csTool_Dir);
    qc.Params_Ini_Path = m_csParams_Main_Ini;
    qc.Comm_Type = 0;
    return true;
}

bool CDlg_Example::Set_QCN_Option() {
    CDL_QCMM& qc = m_DL_QCMM;
    Get_Option_Index(2, "");
    qc.CTRL_DL_TYPE = m_iEmerg_DLoad_Idx;
    qc.CTRL_DLOAD_PORT = m_iPort_DLoad_Idx;

    const std::filesystem::path qcn_backup = m_csTool_Dir / "qcn_backup";

    switch (m_iOption_Idx) {
        case 0:
            qc.Set_Download_Options();
            break;
        // Indexes 1 and 2 touch only the QCN file the user named: 1 sets the backup switch and
        // clears the restore switch, 2 does the reverse. With OP_FLAG_DOWNLOAD at 0 the package
        // rows stay out of the list and Check_FW_File_Load is skipped.
        case 1:
        case 2:
            qc.OP_FLAG_CEFS = 0;
            qc.OP_FLAG_RESTORE_QCN_A = 0;
            qc.OP_FLAG_DOWNLOAD = 0;
            qc.OP_FLAG_BACKUP_QCN_B = m_iOption_Idx == 1 ? 1 : 0;
            qc.OP_FLAG_RESTORE_QCN_B = m_iOption_Idx == 2 ? 1 : 0;
            qc.Qcn_B.Name = m_iOption_Idx == 1 ? "QCN-BACKUP" : "QCN-RESTORE";
            qc.Qcn_B.Path = m_csQCN_Path;
            qc.Qcn_B.Enabled = true;
            qc.Run_Post_FB = 0;
            break;
        // Both indexes download the package and set backup and restore for Qcn_B, kept under
        // qcn_backup in the tool folder instead of the user's path. They differ only in
        // OP_FLAG_RESTORE_QCN_A, which is 1 for index 4.
        case 3:
        case 4:
            qc.OP_FLAG_CEFS = 1;
            qc.OP_FLAG_RESTORE_QCN_A = m_iOption_Idx == 4 ? 1 : 0;
            qc.OP_FLAG_DOWNLOAD = 1;
            qc.OP_FLAG_BACKUP_QCN_B = 1;
            qc.OP_FLAG_RESTORE_QCN_B = 1;
            qc.Qcn_B.Name = "QCN-B";
            qc.Qcn_B.Path = qcn_backup;
            qc.Qcn_B.Enabled = true;
            qc.Run_Post_FB = qc.Has_Fastboot_Images() ? 1 : 0;
            break;
        default:
            Show_Status_Text(plat::Format("ERROR, Option(%d) is wrong!", m_iOption_Idx));
            return false;
    }

    // The list is filled before the checks, so it shows the chosen files even when a check then
    // refuses the run.
    Show_QC_File_List();
    if (!qc.Check_FW_File_Option()) {
        return false;
    }
    if (qc.OP_FLAG_DOWNLOAD != 0 && !qc.Check_FW_File_Load()) {
        Show_Status_Text(qc.m_csError_Info);
        return false;
    }
    return true;
}

// Reads the operation switches that Set_QCN_Option stores in the engine, so it must run after they
// are set.
void CDlg_Example::Show_QC_File_List() {
    const CDL_QCMM& qc = m_DL_QCMM;
    auto row = [this](const std::string& name, const std::filesystem::path& path, bool tick) {
        Show_Bin_Path(name, path.string(), tick);
    };
    auto row_if_enabled = [&](const FW_FILE_ITEM& item) {
        if (item.Enabled) {
            row(item.Name, item.Path, true);
        }
    };

    if (qc.OP_FLAG_DOWNLOAD != 0) {
        if (Is_Hex_Chip(qc.QC_CHIP_TYPE)) {
            row(qc.Hex_E.Name, qc.Hex_E.Path, true);
            row(qc.Hex_N.Name, qc.Hex_N.Path, true);
        } else if (Has_Stream_Programmers(qc.QC_CHIP_TYPE)) {
            row_if_enabled(qc.Enprg);
            row_if_enabled(qc.Nprg);
        }
        row_if_enabled(qc.Partition);
        row_if_enabled(qc.Partition_2);
        for (const FW_FILE_ITEM& item : qc.Image_Slot) {
            row_if_enabled(item);
        }
        // An entry that the package has but the operation does not use is still listed, without
        // its tick. Qcn_A below works the same way: unticked for option 3, ticked for option 4.
        if (qc.Cefs.Enabled) {
            row(qc.Cefs.Name, qc.Cefs.Path, qc.OP_FLAG_CEFS != 0);
        }
        if (qc.Qcn_A.Enabled) {
            row(qc.Qcn_A.Name, qc.Qcn_A.Path, qc.OP_FLAG_RESTORE_QCN_A != 0);
        }
        row_if_enabled(qc.Partition_Complete);
        row_if_enabled(qc.Sbl2_Tmp);
        row_if_enabled(qc.Appsbl_Tmp);
    }
    if (qc.Run_Post_FB != 0) {
        for (const FW_FILE_ITEM& item : qc.Yaffs2_Item) {
            row_if_enabled(item);
        }
        for (const FW_FILE_ITEM& item : qc.Img_Item) {
            row_if_enabled(item);
        }
        row_if_enabled(qc.Yaffs_Head_AA);
        row_if_enabled(qc.Yaffs_Head_AB);
    }
    // Options 3 and 4 set both switches, yet the entry gets a single row.
    if (qc.OP_FLAG_BACKUP_QCN_B != 0 || qc.OP_FLAG_RESTORE_QCN_B != 0) {
        row(qc.Qcn_B.Name, qc.Qcn_B.Path, true);
    }
}
