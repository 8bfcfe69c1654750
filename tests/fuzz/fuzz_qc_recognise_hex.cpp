// The Qualcomm package model over generated package folders: chip-family detection from the file
// names, the load of the chosen file by its family's recogniser, and the HEX-programmer
// recogniser run for each of its three families. The folder is made of empty files named from the
// input.
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Everything a load filled lies in the package folder and names a file that is there. The NAND
// families also take files from a firehose sub-folder and from the folder above a firehose one.
bool g_Nand_Layout = false;

void Check_Inside(const fs::path& folder, const fs::path& path, const char* what) {
    if (path.empty()) {
        return;
    }
    const fs::path parent = path.parent_path();
    fuzz::Check(parent == folder || (g_Nand_Layout && (parent == folder.parent_path() ||
                                                       parent.parent_path() == folder)),
                what);
    std::error_code ec;
    fuzz::Check(fs::is_regular_file(path, ec), what);
}

size_t Chars(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

void Check_Filled(const CDL_QCMM& qc, const fs::path& folder) {
    for (const FW_FILE_ITEM& item : qc.Image_Slot) {
        if (item.Enabled) {
            Check_Inside(folder, item.Path, "an image slot outside the package");
        }
    }
    for (const FW_FILE_ITEM* item : {&qc.Partition, &qc.Partition_2, &qc.Cefs, &qc.Qcn_A,
                                     &qc.Yaffs_Head_AA, &qc.Yaffs_Head_AB}) {
        if (item->Enabled) {
            Check_Inside(folder, item->Path, "a fixed entry outside the package");
        }
    }
    for (const FW_FILE_ITEM& item : qc.Yaffs2_Item) {
        if (item.Enabled) {
            Check_Inside(folder, item.Path, "a yaffs2 entry outside the package");
        }
    }
    for (const FW_FILE_ITEM& item : qc.Img_Item) {
        if (item.Enabled) {
            Check_Inside(folder, item.Path, "an img entry outside the package");
        }
    }
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    const std::string chosen = fuzz::Entry_Name(in.Short_Text(80));
    std::vector<std::string> names;
    std::vector<bool> folders;
    if ((flags & 1) != 0) {
        names.push_back(chosen);
        folders.push_back(false);
    }
    while (!in.Empty() && names.size() < 40) {
        const uint8_t kind = in.Byte();
        names.push_back(fuzz::Entry_Name(in.Short_Text(80)));
        folders.push_back((kind & 0x80) != 0);
    }
    const fs::path folder = fuzz::Scratch_Dir() / "qcpkg";
    fuzz::Reset_Dir(folder);
    fuzz::Make_Entries(folder, names, folders);
    const fs::path chosen_path = folder / chosen;

    {
        CDL_QCMM qc;
        if (qc.Detect_BB_Chip_Info(chosen_path)) {
            fuzz::Check(qc.QC_CHIP_TYPE >= CHIP_6695 && qc.QC_CHIP_TYPE <= CHIP_SDM845,
                        "a chip type outside the table");
        }
        if (qc.LOAD_FW_FILE(chosen_path)) {
            g_Nand_Layout = Is_Nand_Chip(qc.QC_CHIP_TYPE);
            Check_Filled(qc, folder);
            g_Nand_Layout = false;
            (void)qc.Check_FW_File_Load();
            (void)qc.Check_FW_File_Option();
        }
        qc.Set_Tool_Path(fuzz::Scratch_Dir() / "tool");
    }
    for (int chip : {CHIP_6695, CHIP_6270, CHIP_9X15}) {
        CDL_QCMM qc;
        qc.QC_CHIP_TYPE = chip;
        qc.OP_FLAG_CEFS = flags & 2;
        qc.OP_FLAG_RESTORE_QCN_A = flags & 4;
        if (qc.LOAD_FW_FILE_HEX(chosen_path)) {
            Check_Filled(qc, folder);
            fuzz::Check(Chars(qc.Hex_E.Name) > Chars(qc.Hex_N.Name),
                        "the emergency programmer's name is not the longer one");
            Check_Inside(folder, qc.Hex_E.Path, "the emergency programmer is not in the package");
            Check_Inside(folder, qc.Hex_N.Path, "the normal programmer is not in the package");
            (void)qc.Check_FW_File_Load();
            (void)qc.Check_FW_File_Option();
        } else {
            fuzz::Check(!qc.m_csError_Info.empty(), "a failed load without its text");
        }
    }
    // A path without a folder part.
    CDL_QCMM bare;
    bare.QC_CHIP_TYPE = CHIP_6695;
    fuzz::Check(!bare.LOAD_FW_FILE_HEX(fs::path(chosen)), "a load without a folder");
    return 0;
}
