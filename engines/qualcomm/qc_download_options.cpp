/*
 * Turns the enabled images of a package into the operation flags of a run: the NV image comes from
 * different items by chip family, and the fastboot stage runs when any Yaffs2 or Img entry is
 * enabled.
 */
#include "engines/qualcomm/dl_qcmm.h"

bool CDL_QCMM::Has_Fastboot_Images() const {
    for (const FW_FILE_ITEM& item : Yaffs2_Item) {
        if (item.Enabled) {
            return true;
        }
    }
    for (const FW_FILE_ITEM& item : Img_Item) {
        if (item.Enabled) {
            return true;
        }
    }
    return false;
}

void CDL_QCMM::Set_Download_Options() {
    // Each of the package's NV images is written when the package holds it.
    const bool nv_image = Is_Emmc_Ufs_Chip(QC_CHIP_TYPE)
                              ? Image_Slot[3].Enabled || Image_Slot[4].Enabled
                              : Cefs.Enabled;
    OP_FLAG_CEFS = nv_image ? 1 : 0;
    OP_FLAG_RESTORE_QCN_A = Qcn_A.Enabled ? 1 : 0;
    OP_FLAG_DOWNLOAD = 1;
    OP_FLAG_BACKUP_QCN_B = 0;
    OP_FLAG_RESTORE_QCN_B = 0;
    // The backup item is emptied along with its flags, so no path stays from before.
    Qcn_B.Name = "QCN-B";
    Qcn_B.Path.clear();
    Qcn_B.Enabled = false;
    Run_Post_FB = Has_Fastboot_Images() ? 1 : 0;
}
