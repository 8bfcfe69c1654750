// The records of a Qualcomm firmware package and the codes that classify one: chip family and
// flash kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// One image or file of a package. Copied by value when a step takes one.
struct FW_FILE_ITEM {
    std::string Name;            // image or partition name, or the entry's fixed word
    std::filesystem::path Path;  // full path of the file
    int64_t Size = 0;            // bytes, measured by the recogniser and again by the open check
    bool Enabled = false;        // takes part in the download
};

// A DMSS programmer: always required, so it has no enabled flag.
struct HEX_FILE_ITEM {
    std::string Name;
    std::filesystem::path Path;
    int64_t Size = 0;
};

// QC_CHIP_TYPE: the chip family, told from the file names of the package.
enum QC_Chip_Type : int {
    CHIP_6695 = 0,
    CHIP_6270 = 1,
    CHIP_9X15 = 2,
    CHIP_9X07 = 3,
    CHIP_8909 = 4,
    CHIP_8937 = 5,
    CHIP_8953 = 6,
    CHIP_9X45 = 7,
    CHIP_9X06 = 8,
    CHIP_8917 = 9,
    CHIP_9X65 = 10,
    CHIP_SDM660 = 11,
    CHIP_9X55 = 12,
    CHIP_9X05 = 13,
    CHIP_SDX55 = 14,
    CHIP_SDM845 = 15,
};

// QC_MEM_TYPE: the flash kind. The HEX families leave it as it was.
enum QC_Mem_Type : int {
    MEM_EMMC = 0,
    MEM_NAND = 1,
    MEM_UFS = 2,
};

// Family groups that several steps branch on.
inline bool Is_Hex_Chip(int chip) {
    return chip >= CHIP_6695 && chip <= CHIP_9X15;
}
// The NAND families whose images go by the fixed streaming slot names.
inline bool Is_Streaming_Nand_Chip(int chip) {
    return chip == CHIP_9X07 || chip == CHIP_9X45 || chip == CHIP_9X06 || chip == CHIP_9X65 ||
           chip == CHIP_9X55 || chip == CHIP_SDX55;
}
// The NAND families that carry a partition image unless written through firehose.
inline bool Is_Nand_Chip(int chip) {
    return Is_Streaming_Nand_Chip(chip) || chip == CHIP_9X05;
}

// The families written through firehose, whose NV images are the fs_image and zero images.
inline bool Is_Emmc_Ufs_Chip(int chip) {
    return chip == CHIP_8909 || chip == CHIP_8937 || chip == CHIP_8953 || chip == CHIP_8917 ||
           chip == CHIP_SDM660 || chip == CHIP_SDM845;
}

constexpr int QC_IMAGE_SLOT_CNT = 49;
constexpr int QC_YAFFS2_ITEM_CNT = 3;
constexpr int QC_IMG_ITEM_CNT = 2;
constexpr int QC_MBN_FILE_CNT = 49;
constexpr int QC_MBN_CFG_CNT = 16;
constexpr int QC_PORT_LIST_CNT = 64;

// The chip family's name as the messages spell it ("9X07", "SDM660"); "?" outside 0 to 15.
const char* QC_Chip_Name(int chip);
