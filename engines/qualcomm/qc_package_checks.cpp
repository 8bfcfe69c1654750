// The two checks a chosen package passes before a run: every entry that will be written can be
// opened (its size measured again), and the package holds what the chosen operations need.
#include <string>

#include "common/package_utils.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/text.h"

namespace {

// Two independent gates over the package's records, each ending at its first failure with a text
// in m_csError_Info that also goes out as status. The load check opens files and overwrites each
// Size with a fresh measurement, while the option check reads just the enabled flags, the
// operation flags and the chip type. Neither sets QC_ERROR_CODE. The helpers in front decide which
// chip families a rule applies to.
bool Measure(FW_FILE_ITEM& item) {
    return Get_File_Size(item.Path, &item.Size);
}

bool Measure(HEX_FILE_ITEM& item) {
    return Get_File_Size(item.Path, &item.Size);
}

// Chip types whose serial roads write a partition image (a firehose NAND package has none).
bool Needs_Partition(const CDL_QCMM& qc) {
    // A 9X07 package needs the partition with Firehose_Mode 0 and not with 1; the eMMC and UFS
    // families never do.
    return Is_Hex_Chip(qc.QC_CHIP_TYPE) || (Is_Nand_Chip(qc.QC_CHIP_TYPE) && qc.Firehose_Mode != 1);
}

// Lists the same six families as Is_Emmc_Ufs_Chip in the items header, so a new family has to be
// added in both places.
bool Is_Firehose_Emmc_Ufs_Chip(int chip) {
    return chip == CHIP_8909 || chip == CHIP_8937 || chip == CHIP_8953 || chip == CHIP_8917 ||
           chip == CHIP_SDM660 || chip == CHIP_SDM845;
}

}  // namespace

bool CDL_QCMM::Check_FW_File_Load() {
    // The status text always goes out; the flag adds the same text as a log line.
    auto fail = [this](const std::string& text, bool log_line) {
        m_csError_Info = text;
        if (log_line) {
            Send_Log_Line(m_csError_Info);
        }
        Send_Status_Text(m_csError_Info);
        return false;
    };

    for (FW_FILE_ITEM& slot : Image_Slot) {
        // The enabled flag is tested first, so a disabled slot is never opened and keeps its old
        // Size.
        if (slot.Enabled && !Measure(slot)) {
            return fail(plat::Format("FAIL, Load mbn file %s failed!", slot.Name.c_str()), true);
        }
    }
    if (Needs_Partition(*this)) {
        // Measured whatever its enabled flag says, so a missing partition file fails here even
        // when no download is chosen. The second partition counts only when enabled.
        if (!Measure(Partition)) {
            return fail(
                plat::Format("FAIL, Load partition file %s failed!", Partition.Name.c_str()), true);
        }
        if (Partition_2.Enabled && !Measure(Partition_2)) {
            return fail(
                plat::Format("FAIL, Load partition-2 file %s failed!", Partition_2.Name.c_str()),
                true);
        }
    }
    if (Is_Hex_Chip(QC_CHIP_TYPE)) {
        for (HEX_FILE_ITEM* hex : {&Hex_E, &Hex_N}) {
            if (!Measure(*hex)) {
                return fail(plat::Format("FAIL, Load %s file failed!", hex->Name.c_str()), false);
            }
        }
    }
    // These three families need both programmers, so the enabled flags are not consulted.
    if (QC_CHIP_TYPE == CHIP_9X07 || QC_CHIP_TYPE == CHIP_9X45 || QC_CHIP_TYPE == CHIP_9X06) {
        for (FW_FILE_ITEM* prg : {&Enprg, &Nprg}) {
            if (!Measure(*prg)) {
                return fail(plat::Format("FAIL, Load %s file failed!", prg->Name.c_str()), true);
            }
        }
    }
    // Looked at only when the operation is chosen and the package has the file; the option check
    // deals with one that is absent.
    if (OP_FLAG_CEFS != 0 && Cefs.Enabled && !Measure(Cefs)) {
        return fail(plat::Format("FAIL, Load cefs file %s failed!", Cefs.Name.c_str()), true);
    }
    for (FW_FILE_ITEM* tmp : {&Sbl2_Tmp, &Appsbl_Tmp}) {
        if (tmp->Enabled && !Measure(*tmp)) {
            return fail(plat::Format("FAIL, Load %s_V2 file failed!", tmp->Name.c_str()), false);
        }
    }
    for (FW_FILE_ITEM& yaffs2 : Yaffs2_Item) {
        if (yaffs2.Enabled && !Measure(yaffs2)) {
            return fail(plat::Format("FAIL, Load %s file failed!", yaffs2.Name.c_str()), false);
        }
    }
    for (FW_FILE_ITEM& img : Img_Item) {
        if (img.Enabled && !Measure(img)) {
            return fail(plat::Format("FAIL, Load %s file failed!", img.Name.c_str()), true);
        }
    }
    for (FW_FILE_ITEM* head : {&Yaffs_Head_AA, &Yaffs_Head_AB}) {
        if (head->Enabled && !Measure(*head)) {
            return fail(plat::Format("FAIL, Load %s file failed!", head->Name.c_str()), false);
        }
    }
    return true;
}

bool CDL_QCMM::Check_FW_File_Option() {
    auto fail = [this](const char* text, bool log_line) {
        m_csError_Info = text;
        if (log_line) {
            Send_Log_Line(m_csError_Info);
        }
        Send_Status_Text(m_csError_Info);
        return false;
    };

    if (OP_FLAG_DOWNLOAD != 0 && Needs_Partition(*this) && !Partition.Enabled) {
        return fail("ERROR, FW does not contain partition file!", true);
    }
    // Without the cefs operation, a package for these families that has slot 3 or slot 4 enabled
    // is turned away.
    if (OP_FLAG_CEFS == 0 && Is_Firehose_Emmc_Ufs_Chip(QC_CHIP_TYPE)) {
        if (Image_Slot[3].Enabled) {
            return fail("ERROR, FW contain fs_image format file!", false);
        }
        if (Image_Slot[4].Enabled) {
            return fail("ERROR, FW contain zero format file!", false);
        }
    }
    if (OP_FLAG_CEFS != 0) {
        // 8953 is left out here so that it reaches the next branch, where slot 4 alone is
        // required.
        if (Is_Firehose_Emmc_Ufs_Chip(QC_CHIP_TYPE) && QC_CHIP_TYPE != CHIP_8953) {
            if (!Image_Slot[3].Enabled) {
                return fail("ERROR, FW does not contain fs_image file!", false);
            }
            if (!Image_Slot[4].Enabled) {
                return fail("ERROR, FW does not contain zero file!", false);
            }
        } else if (QC_CHIP_TYPE == CHIP_8953) {
            if (!Image_Slot[4].Enabled) {
                return fail("ERROR, FW does not contain zero file!", false);
            }
        } else if (QC_CHIP_TYPE >= CHIP_6695 && QC_CHIP_TYPE <= CHIP_SDM845 && !Cefs.Enabled) {
            // The eMMC and UFS families were taken by the branches above, so of the range 0 to 15
            // this leaves the HEX and NAND families, which need the cefs file.
            return fail("ERROR, FW does not contain efs file!", true);
        }
    }
    if (OP_FLAG_RESTORE_QCN_A != 0 && !Qcn_A.Enabled) {
        return fail("ERROR, FW does not contain qcn-a file!", true);
    }
    // One entry serves both directions, so it is required for a backup as well as a restore.
    if ((OP_FLAG_BACKUP_QCN_B != 0 || OP_FLAG_RESTORE_QCN_B != 0) && !Qcn_B.Enabled) {
        return fail("ERROR, FW does not contain qcn-b file!", true);
    }
    return true;
}
