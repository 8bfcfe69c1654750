// The firehose step sequences of the EDL flows: which tool steps run, in which order, with which
// image slots, and the progress between them.
#include <array>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_fh_slots.h"
#include "platform/clock.h"

namespace {

// Runs the flashing steps in a fixed order and stops at the first one that fails. The usual order
// is programmer, raw program, patch and, on some roads, a reset; the families differ in pauses, in
// the number of image slots and in whether storage is provisioned first. Slots copies the chosen
// images in the order of the given indexes, and that order is what the extended steps receive.
// Callers must pass the EDL port, not the DM port.
std::array<FW_FILE_ITEM, 6> Slots(const CDL_QCMM& qc, std::array<int, 6> slots) {
    std::array<FW_FILE_ITEM, 6> items;
    for (size_t i = 0; i < slots.size(); ++i) {
        items[i] = qc.Image_Slot[slots[i]];
    }
    return items;
}

// The provisioning of a UFS part before its images, when asked for.
bool Provision_Block(CDL_QCMM& qc, int port) {
    // Provisioning that was not asked for counts as passed, so callers can chain this in front of
    // their own steps.
    if (!qc.DL_Provision) {
        return true;
    }
    if (!qc.DL_Firehose(port, qc.Image_Slot[FH_PROGRAMMER])) {
        return false;
    }
    qc.Send_Progress(0.2);
    if (!qc.DL_UFS_Provision(port, qc.Image_Slot[FH_PROVISION])) {
        return false;
    }
    qc.Send_Progress(0.4);
    if (!qc.DL_Reset(port)) {
        return false;
    }
    // The reset ends the session in which the programmer was loaded. The module gets 20 seconds to
    // come back, and the caller then loads the programmer again.
    plat::Sleep_Ms(20000);
    return true;
}

}  // namespace

bool CDL_QCMM::FH_Steps_Std(int port) {
    if (!DL_Firehose(port, Image_Slot[FH_PROGRAMMER])) {
        return false;
    }
    Send_Progress(0.2);
    if (!DL_Rawprogram(port, Image_Slot[FH_RAWPROGRAM])) {
        return false;
    }
    Send_Progress(0.8);
    return DL_Patch(port, Image_Slot[FH_PATCH0]);
}

bool CDL_QCMM::FH_Steps_8917(int port) {
    if (!DL_Firehose(port, Image_Slot[FH_PROGRAMMER])) {
        return false;
    }
    Send_Progress(0.2);
    // This pause between programmer and raw program is the one difference from FH_Steps_Std.
    plat::Sleep_Ms(5000);
    if (!DL_Rawprogram(port, Image_Slot[FH_RAWPROGRAM])) {
        return false;
    }
    Send_Progress(0.8);
    return DL_Patch(port, Image_Slot[FH_PATCH0]);
}

// For modules flashed without sending a programmer from here. A raw program failure sets its own
// code; a patch or reset failure leaves QC_ERROR_CODE to the step.
bool CDL_QCMM::FH_Steps_No_Prog(int port) {
    if (!DL_Rawprogram(port, Image_Slot[FH_RAWPROGRAM])) {
        QC_ERROR_CODE = QC_ERR_RAWPROGRAM;
        return false;
    }
    Send_Progress(0.8);
    // Other chips skip the patch, since the second half of the condition is not evaluated for
    // them.
    if ((QC_CHIP_TYPE == CHIP_9X65 || QC_CHIP_TYPE == CHIP_SDX55) &&
        !DL_Patch(port, Image_Slot[FH_PATCH0])) {
        return false;
    }
    Send_Progress(0.9);
    // No reset wanted is a success; a wanted reset that fails makes the whole sequence fail.
    return Reset_After_DL != 1 || DL_Reset(port);
}

bool CDL_QCMM::FH_Steps_9X55(int port) {
    if (!DL_Firehose(port, Image_Slot[FH_PROGRAMMER])) {
        QC_ERROR_CODE = QC_ERR_FIREHOSE_PROGRAMMER;
        return false;
    }
    Send_Progress(0.2);
    if (!DL_Rawprogram(port, Image_Slot[FH_RAWPROGRAM])) {
        QC_ERROR_CODE = QC_ERR_RAWPROGRAM;
        return false;
    }
    Send_Progress(0.8);
    if (!DL_Patch(port, Image_Slot[FH_PATCH0])) {
        return false;
    }
    Send_Progress(0.9);
    return Reset_After_DL != 1 || DL_Reset(port);
}

bool CDL_QCMM::FH_Steps_SDM845(int port) {
    if (!Provision_Block(*this, port) || !DL_Firehose(port, Image_Slot[FH_PROGRAMMER])) {
        return false;
    }
    Send_Progress(0.2);
    // The slot at offset 3 goes second here, ahead of offsets 0, 1 and 2, unlike the ascending
    // order of FH_Steps_SDM660. Keep the two lists apart.
    if (!DL_Rawprogram_Ext(
            port, Slots(*this, {FH_RAWPROGRAM, FH_RAWPROGRAM_1 + 3, FH_RAWPROGRAM_1,
                                FH_RAWPROGRAM_1 + 1, FH_RAWPROGRAM_1 + 2, FH_RAWPROGRAM_1 + 4}))) {
        return false;
    }
    Send_Progress(0.8);
    // The active partition is set only after the patches have passed.
    return DL_Patch_Ext(port, Slots(*this, {FH_PATCH0, FH_PATCH_1, FH_PATCH_1 + 1, FH_PATCH_1 + 2,
                                            FH_PATCH_1 + 3, FH_PATCH_1 + 4})) &&
           QFIL_DL_SetactivePartition(port);
}

bool CDL_QCMM::FH_Steps_SDM660(int port) {
    // Only Model_Path_Flag 1 uses provisioning and the several raw program and patch slots;
    // otherwise the single-slot sequence does the job.
    if (Model_Path_Flag != 1) {
        return FH_Steps_Std(port);
    }
    if (!Provision_Block(*this, port) || !DL_Firehose(port, Image_Slot[FH_PROGRAMMER])) {
        return false;
    }
    Send_Progress(0.2);
    if (!DL_Rawprogram_Ext(
            port, Slots(*this, {FH_RAWPROGRAM, FH_RAWPROGRAM_1, FH_RAWPROGRAM_1 + 1,
                                FH_RAWPROGRAM_1 + 2, FH_RAWPROGRAM_1 + 3, FH_RAWPROGRAM_1 + 4}))) {
        return false;
    }
    Send_Progress(0.8);
    return DL_Patch_Ext(port, Slots(*this, {FH_PATCH0, FH_PATCH_1, FH_PATCH_1 + 1, FH_PATCH_1 + 2,
                                            FH_PATCH_1 + 3, FH_PATCH_1 + 4}));
}
