// Chip family and flash kind from the file names of a package, the dispatch from a chosen file
// to the family's recogniser, and the image slot of a name.
#include <array>
#include <string_view>
#include <vector>

#include "common/dir_listing.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/text.h"

namespace {

// Works out which chip a package is for from the names of the files beside the chosen one, then
// passes that file to the family's loader. Detection has to come first, because both the loader
// dispatch and the slot lookup branch on the QC_CHIP_TYPE it stores. The tables carry most of the
// knowledge: this one is indexed by chip code and must keep the order of QC_Chip_Type, the rules
// turn words into codes, and the slot tables turn image names into positions.
constexpr std::array<const char*, 16> kChip_Names = {
    "6695", "6270", "9X15", "9X07",   "8909", "8937", "8953",  "9X45",
    "9X06", "8917", "9X65", "SDM660", "9X55", "9X05", "SDX55", "SDM845"};

// Lies outside the QC_MEM_TYPE values, so a rule can name a chip and leave the stored flash kind
// alone.
constexpr int kMem_Unchanged = -1;

// A rule holds when the name contains the extension and at least one of the words.
struct Chip_Rule {
    // Searched for anywhere in the name, not just at its end, so "X_9X07.MBN.BAK" still counts as
    // .MBN.
    const char* extension;
    std::vector<const char*> words;  // any of them
    int chip;
    int mem;
};

// Tested in this order on each upper-cased name; the first rule that holds decides. The PRG
// words come before the plain chip words because a programmer's name may carry both.
const std::vector<Chip_Rule>& Chip_Rules() {
    // Built on the first call and shared afterwards. Order matters within one name:
    // "NPRG9X06_9X07.MBN" meets PRG9X06 before _9X07 and is taken as 9X06. The extension matters
    // as well, since 9X05 leads to CHIP_9X05 in an .ELF name and to CHIP_9X65 in an .MBN name.
    static const std::vector<Chip_Rule> rules = {
        {".HEX", {"PRG6695"}, CHIP_6695, kMem_Unchanged},
        {".HEX", {"PRG6270"}, CHIP_6270, kMem_Unchanged},
        {".HEX", {"PRG9X15"}, CHIP_9X15, kMem_Unchanged},
        {".ELF", {"SDM660"}, CHIP_SDM660, MEM_UFS},
        {".ELF", {"_SDX24"}, CHIP_9X65, MEM_NAND},
        {".ELF", {"_SDX55"}, CHIP_SDX55, MEM_NAND},
        {".ELF", {"9X05"}, CHIP_9X05, MEM_NAND},
        {".ELF", {"_SDM845"}, CHIP_SDM845, MEM_UFS},
        {".MBN", {"PRG9X07"}, CHIP_9X07, MEM_NAND},
        {".MBN", {"PRG9X06"}, CHIP_9X06, MEM_NAND},
        {".MBN", {"PRG9X45"}, CHIP_9X45, MEM_NAND},
        {".MBN", {"_9X07"}, CHIP_9X07, MEM_NAND},
        {".MBN", {"_9X45"}, CHIP_9X45, MEM_NAND},
        {".MBN", {"_8909"}, CHIP_8909, MEM_EMMC},
        {".MBN", {"_8917"}, CHIP_8917, MEM_EMMC},
        {".MBN", {"_8937"}, CHIP_8937, MEM_EMMC},
        {".MBN", {"_8953"}, CHIP_8953, MEM_EMMC},
        {".MBN", {"_9X65", "PRG9X65", "9X05"}, CHIP_9X65, MEM_NAND},
        {".MBN", {"_9X06"}, CHIP_9X06, MEM_NAND},
        {".MBN", {"_9X55", "PRG9X55"}, CHIP_9X55, MEM_NAND},
        {".MBN", {"_SDX24"}, CHIP_9X65, MEM_NAND},
        {".MBN", {"_SDX55"}, CHIP_SDX55, MEM_NAND},
    };
    return rules;
}

// Compares case exactly, so the caller must upper-case the name first, as the words in the rules
// are upper case.
bool Holds(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

struct Hex_Slot_Name {
    const char* name;
    int slot;
};

// Several names lead to one slot: DBL and SBL1 both give 0, and AMSS, APPSBL and APPSBOOT all give
// 3. A package holding two such names would get the same index for both.
constexpr std::array<Hex_Slot_Name, 12> kHex_Slot_Names = {{
    {"DBL", 0},
    {"SBL1", 0},
    {"FSBL", 1},
    {"SBL2", 1},
    {"OSBL", 2},
    {"RPM", 2},
    {"AMSS", 3},
    {"APPSBL", 3},
    {"APPSBOOT", 3},
    {"DSP1", 4},
    {"DSP2", 5},
    {"DSP3", 6},
}};

// The slot order is the order in which a module receives its partitions.
constexpr std::array<const char*, QC_IMAGE_SLOT_CNT> kStream_Slot_Names = {"0:TZ",
                                                                           "0:RPM",
                                                                           "0:ABOOT",
                                                                           "0:BOOT",
                                                                           "0:MODEM",
                                                                           "0:RECOVERY",
                                                                           "0:RECOVERYFS",
                                                                           "0:SYS_BACK",
                                                                           "0:SYSTEM",
                                                                           "0:SBL",
                                                                           "0:TZ_B",
                                                                           "0:RPM_B",
                                                                           "0:ABOOT_B",
                                                                           "0:BOOT_B",
                                                                           "0:MODEM_B",
                                                                           "0:MBA",
                                                                           "0:QDSP",
                                                                           "0:APPS",
                                                                           "0:ACDB",
                                                                           "0:SCRUB",
                                                                           "0:CACHE_MBA",
                                                                           "0:CACHE_TZ",
                                                                           "0:CACHE_RPM",
                                                                           "0:CACHE_APPS",
                                                                           "0:CACHE_ACDB",
                                                                           "0:QDSP_RECOVERY",
                                                                           "0:APPS_RECOVERY",
                                                                           "0:TZ_BAK",
                                                                           "0:RPM_BAK",
                                                                           "0:ABOOT_BAK",
                                                                           "0:BOOT_BAK",
                                                                           "0:SYS_BAK",
                                                                           "0:SEC",
                                                                           "0:EFS2APPS",
                                                                           "0:RECOVERYFS_B",
                                                                           "0:QDSP6SW_B",
                                                                           "0:USR_DATA",
                                                                           "0:MOD_BAK",
                                                                           "0:MIBIB",
                                                                           "0:DEVCFG",
                                                                           "0:EFS2",
                                                                           "0:APDP",
                                                                           "0:RAWDATA",
                                                                           "0:CUST_INFO",
                                                                           "0:FOTA",
                                                                           "",
                                                                           "0:CACHE",
                                                                           "0:USRFS",
                                                                           "0:CACHE_DEVCFG"};

}  // namespace

// Any int may be passed, since codes outside the table give "?". The pointer refers to a string
// literal, so the caller need not copy or free it.
const char* QC_Chip_Name(int chip) {
    if (chip < 0 || chip >= static_cast<int>(kChip_Names.size())) {
        return "?";
    }
    return kChip_Names[chip];
}

// Stores the family, and for most rules the flash kind, from the first file name that satisfies a
// rule. On failure both keep their earlier values, so the caller must go by the return value and
// not by QC_CHIP_TYPE.
bool CDL_QCMM::Detect_BB_Chip_Info(const std::filesystem::path& chosen_file) {
    // A bare file name such as "a.mbn" has no folder part, so there is nothing to list.
    if (!chosen_file.has_parent_path()) {
        m_csError_Info = "Error, Get mbn file directory fail!";
        QC_ERROR_CODE = QC_ERR_FW_DIR;
        Send_Log_Line(m_csError_Info);
        return false;
    }

    // A folder that cannot be listed is an empty folder here: nothing names a chip.
    std::vector<Dir_Entry> entries;
    List_Dir_Sorted(chosen_file.parent_path(), entries);
    // The files form the outer loop, so an earlier file wins over an earlier rule. If "A_9X45.MBN"
    // is listed before "NPRG9X07.MBN", the result is 9X45 although the PRG9X07 rule stands higher.
    for (const Dir_Entry& entry : entries) {
        // Links to files count like files; a folder with a chip's name in it does not decide
        // anything.
        if (entry.kind != Dir_Entry_Kind::File && entry.kind != Dir_Entry_Kind::Link_To_File) {
            continue;
        }
        const std::string name = plat::To_Upper(entry.name);
        for (const Chip_Rule& rule : Chip_Rules()) {
            if (!Holds(name, rule.extension)) {
                continue;
            }
            for (const char* word : rule.words) {
                if (Holds(name, word)) {
                    QC_CHIP_TYPE = rule.chip;
                    // The HEX rules skip this, so QC_MEM_TYPE may still hold the value of a
                    // package detected earlier.
                    if (rule.mem != kMem_Unchanged) {
                        QC_MEM_TYPE = rule.mem;
                    }
                    return true;
                }
            }
        }
    }

    m_csError_Info = "Error, Detect BB chip info fail!";
    QC_ERROR_CODE = QC_ERR_DETECT_BB_CHIP;
    Send_Log_Line(m_csError_Info);
    return false;
}

// Remembers the chosen path even when the chip type is then refused, and returns what the family's
// loader returns. A refusal here sets the error text but not QC_ERROR_CODE.
bool CDL_QCMM::LOAD_FW_FILE(const std::filesystem::path& chosen_file) {
    FW_File_Path = chosen_file;
    // Keeps the switch below complete: with the range fixed at 0 to 15, its default branch can
    // only mean SDM845.
    if (QC_CHIP_TYPE < CHIP_6695 || QC_CHIP_TYPE > CHIP_SDM845) {
        m_csError_Info = plat::Format("ERROR, Unknown chip type %d!", QC_CHIP_TYPE);
        Send_Status_Text(m_csError_Info);
        return false;
    }
    // Cleared before the loader runs so that a firehose result from an earlier package does not
    // carry over; the partition checks depend on this value.
    if (Is_Nand_Chip(QC_CHIP_TYPE)) {
        Firehose_Mode = 0;  // the recogniser sets it when it finds a firehose package
    }
    // The families do not map one to one: 9X07, 9X65 and SDX55 share a loader, and so do 8909,
    // 8937 and 8953, while 8917 has its own.
    switch (QC_CHIP_TYPE) {
        case CHIP_6695:
        case CHIP_6270:
        case CHIP_9X15:
            return LOAD_FW_FILE_HEX(chosen_file);
        case CHIP_9X07:
        case CHIP_9X65:
        case CHIP_SDX55:
            return LOAD_FW_FILE_9X07(chosen_file);
        case CHIP_9X06:
            return LOAD_FW_FILE_9X06(chosen_file);
        case CHIP_9X45:
            return LOAD_FW_FILE_9X45(chosen_file);
        case CHIP_9X55:
            return LOAD_FW_FILE_9X55(chosen_file);
        case CHIP_9X05:
            return LOAD_FW_FILE_9X05(chosen_file);
        case CHIP_8909:
        case CHIP_8937:
        case CHIP_8953:
            return LOAD_FW_FILE_EMMC(chosen_file);
        case CHIP_8917:
            return LOAD_FW_FILE_8917(chosen_file);
        case CHIP_SDM660:
            return LOAD_FW_FILE_SDM660(chosen_file);
        default:  // CHIP_SDM845, the last of the range checked above
            return LOAD_FW_FILE_SDM845(chosen_file);
    }
}

// Translates an image name to its slot for the current chip family, by exact match including case.
// The index is written only on success, so on false the caller's variable keeps its old value and
// the reason is in m_csError_Info.
bool CDL_QCMM::Get_Image_Index(const std::string& name, int* index) {
    if (Is_Hex_Chip(QC_CHIP_TYPE)) {
        for (const Hex_Slot_Name& entry : kHex_Slot_Names) {
            if (name == entry.name) {
                *index = entry.slot;
                return true;
            }
        }
        m_csError_Info = plat::Format("FAIL, Get %s.mbn file index error!", name.c_str());
        return false;
    }
    if (Is_Streaming_Nand_Chip(QC_CHIP_TYPE)) {
        // The slot is the position in the table, so "0:TZ" gives 0 and "0:MODEM" gives 4.
        // Inserting a name in the middle would shift the slot of every name after it.
        for (int slot = 0; slot < QC_IMAGE_SLOT_CNT; ++slot) {
            if (name == kStream_Slot_Names[slot]) {
                *index = slot;
                return true;
            }
        }
        m_csError_Info = plat::Format("FAIL, Get image %s index error!", name.c_str());
        return false;
    }
    // Reached by the eMMC and UFS families and by 9X05, which is a NAND family but not one of the
    // streaming ones.
    m_csError_Info = plat::Format("FAIL, Get image index bb(%d) error!", QC_CHIP_TYPE);
    return false;
}
