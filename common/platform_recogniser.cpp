/*
 * Maps the text behind the last dot of a firmware path to a platform code, and for .cfg, .bat and
 * .fwpkg also hands the host a sub-type. Judge_Platform_Code drives the helpers, which look at
 * words in the path first and turn to the disk or the dialog only when those settle nothing. The
 * sub-type reaches the host before the code is stored, and the chosen file's own content is never
 * read.
 */
#include "common/platform_recogniser.h"

#include <fstream>
#include <vector>

#include "common/dir_listing.h"
#include "common/package_utils.h"
#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The folder part of a path: up to and including the last separator.
std::string Folder_Part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The order matters: a model word anywhere in the path, folders included, wins over a bootloader
// file on disk. The host is asked last because its call changes what the dialog shows.
int Cfg_Sub_Type(const std::string& path, const std::string& upper, Platform_Recogniser_Host& dlg) {
    for (const char* model : {"NV75", "NV72", "NV22", "NV405X", "NV595"}) {
        if (Contains(upper, model)) {
            return PLATFORM_SUB_TYPE_MTK_NB;
        }
    }
    if (Find_Bootloader_File(path)) {
        return PLATFORM_SUB_TYPE_MTK_CFG;
    }
    // The list's text keeps its letter case: only "MTK_NB" itself names an NB-IoT module.
    return Contains(dlg.Show_Module_Type_Text(), "MTK_NB") ? PLATFORM_SUB_TYPE_MTK_NB
                                                           : PLATFORM_SUB_TYPE_MTK_CFG;
}

int Bat_Sub_Type(const std::string& path, const std::string& upper) {
    // Found in a folder name too, and decided without touching the disk.
    if (Contains(upper, "DH35")) {
        return PLATFORM_SUB_TYPE_HISI_BAT_2;
    }
    // Named as Windows finds it: a package made there may hold PTABLE.BIN.
    const std::string folder = Folder_Part(path);
    // A bare file name has no folder part, so "." is searched and filename() keeps just the name
    // found, which still opens relative to the current folder.
    const fs::path ptable = folder.empty()
                                ? plat::Resolve_Name_Ignore_Case(".", "ptable.bin").filename()
                                : plat::Resolve_Name_Ignore_Case(folder, "ptable.bin");
    int64_t size = 0;
    if (!Get_File_Size(ptable, &size)) {
        return PLATFORM_SUB_TYPE_HISI_BAT;
    }
    std::ifstream file(ptable, std::ios::binary);
    char digits[4] = {};
    // Takes bytes 16 to 19; a file shorter than 20 bytes fails here and counts as the first kind.
    if (!file.seekg(16) || !file.read(digits, sizeof digits)) {
        return PLATFORM_SUB_TYPE_HISI_BAT;
    }
    return (digits[0] == '9' && digits[1] == '5' && digits[2] == '0' && digits[3] == '0')
               ? PLATFORM_SUB_TYPE_HISI_BAT_2
               : PLATFORM_SUB_TYPE_HISI_BAT;
}

}  // namespace

bool Judge_Platform_Code(const fs::path& fw_path, Platform_Recogniser_Host& dlg,
                         int* Platform_Code) {
    const std::string path = fw_path.string();
    const std::string upper = plat::To_Upper(path);
    auto fail = [&]() {
        // A null Platform_Code is allowed; the sub-type is reset all the same.
        if (Platform_Code != nullptr) {
            *Platform_Code = PLATFORM_CODE_NONE;
        }
        dlg.Set_Platform_Sub_Type(PLATFORM_SUB_TYPE_NONE);
        return false;
    };

    // The last dot of the whole path, folders included: "D:/a.b/firmware" has "b/firmware".
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return fail();
    }
    // Lower-casing lets "FW.CFG" match "cfg". A path ending in a dot gives an empty extension,
    // which no branch takes.
    const std::string ext = plat::To_Lower(path.substr(dot + 1));
    int code = PLATFORM_CODE_NONE;
    if (ext == "txt") {
        code = PLATFORM_CODE_MTK;
    } else if (ext == "cfg") {
        code = PLATFORM_CODE_MTK;
        // Both spellings are needed: upper for the word search, the unchanged path for the disk,
        // where letter case may count.
        dlg.Set_Platform_Sub_Type(Cfg_Sub_Type(path, upper, dlg));
    } else if (ext == "mbn" || ext == "elf" || ext == "hex" || ext == "yaffs2" || ext == "img") {
        code = PLATFORM_CODE_QUALCOMM;
    } else if (ext == "lod") {
        code = PLATFORM_CODE_RDA;
    } else if (ext == "fls") {
        code = PLATFORM_CODE_INTEL;
    } else if (ext == "ubi") {
        code = PLATFORM_CODE_QUALCOMM;
    } else if (ext == "fwpkg") {
        code = PLATFORM_CODE_HISI;
        dlg.Set_Platform_Sub_Type(PLATFORM_SUB_TYPE_HISI_FWPKG);
    } else if (ext == "bat") {
        code = PLATFORM_CODE_HISI;
        dlg.Set_Platform_Sub_Type(Bat_Sub_Type(path, upper));
        Add_HIS_Env_Path(dlg);
    } else if (ext == "zip") {
        code = PLATFORM_CODE_ASR;
    } else if (ext == "bin" && Contains(upper, "BOOTLOADER_NV725")) {
        // The marker may stand in a folder name as well: "bootloader_nv725/a.bin" is accepted.
        code = PLATFORM_CODE_EFLASH;
    } else {
        return fail();
    }
    if (Platform_Code != nullptr) {
        *Platform_Code = code;
    }
    return true;
}

bool Find_Bootloader_File(const fs::path& path) {
    const std::string text = path.string();
    std::string folder = Folder_Part(text);
    // For "fw/NV.cfg" this is "NV.cfg", so "nv.cfg_bootloader.bin" qualifies and a plain
    // "bootloader.bin" does not. A path ending in '/' leaves it empty, and then every name passes
    // the prefix test.
    const std::string prefix = text.substr(folder.size());
    if (folder.empty()) {
        folder = ".";
    }
    std::vector<Dir_Entry> entries;
    // A folder that cannot be listed counts as holding no bootloader, so Cfg_Sub_Type goes on to
    // the dialog's text.
    if (!List_Dir_Sorted(folder, entries)) {
        return false;
    }
    for (const Dir_Entry& entry : entries) {
        if (entry.kind == Dir_Entry_Kind::Folder || entry.kind == Dir_Entry_Kind::Link_To_Folder) {
            continue;
        }
        if (entry.name.size() < prefix.size() ||
            !plat::Iequals(std::string_view(entry.name).substr(0, prefix.size()), prefix)) {
            continue;
        }
        // The word may lie inside the prefix itself: an existing "bootloader.cfg" is in its own
        // listing and answers true alone.
        if (Contains(plat::To_Upper(entry.name), "BOOTLOADER")) {
            return true;
        }
    }
    return false;
}

void Add_HIS_Env_Path(const Platform_Recogniser_Host& dlg) {
    // Added once however often a .bat package is loaded.
    plat::Add_Child_Path_Dir(dlg.Recogniser_Tool_Dir() / "HIS" / "1");
}

std::string Platform_Name(int platform_code) {
    switch (platform_code) {
        case PLATFORM_CODE_MTK:
            return "MTK";
        case PLATFORM_CODE_QUALCOMM:
            return "QUALCOMM";
        case PLATFORM_CODE_RDA:
            return "RDA";
        case PLATFORM_CODE_INTEL:
            return "INTEL";
        case PLATFORM_CODE_HISI:
            return "HUAWEI";
        case PLATFORM_CODE_ASR:
            return "ASR";
        case PLATFORM_CODE_EFLASH:
            return "FlashToolCLI";
        default:
            // PLATFORM_CODE_NONE has no case of its own and comes out as "-1".
            return plat::Format("%d", platform_code);
    }
}
