// The platform recogniser: which download engine writes a firmware file, decided from the file's
// path (its extension and words in it), for two kinds of package from a neighbouring file or the
// dialog's Module Type list. The dialog keeps the platform code and sub-type between loads.
#pragma once

#include <filesystem>
#include <string>

// Platform_Code: selects the engine. 4, 8 and 9 are never produced.
constexpr int PLATFORM_CODE_NONE = -1;  // nothing recognised (yet)
constexpr int PLATFORM_CODE_MTK = 1;    // CDL_KVR for sub-type 24, else CDL_MTK
constexpr int PLATFORM_CODE_QUALCOMM = 2;
constexpr int PLATFORM_CODE_RDA = 3;
constexpr int PLATFORM_CODE_INTEL = 5;
constexpr int PLATFORM_CODE_HISI = 6;
constexpr int PLATFORM_CODE_ASR = 7;
constexpr int PLATFORM_CODE_EFLASH = 10;

// The name of a platform code shown in messages ("QUALCOMM"); the number itself for a code that
// names no platform.
std::string Platform_Name(int platform_code);

// Platform_Sub_Type: the engine's variant, written for the codes 1 and 6 only.
constexpr int PLATFORM_SUB_TYPE_NONE = -1;
constexpr int PLATFORM_SUB_TYPE_MTK_NB = 24;      // NB-IoT package (kvrdl_lib)
constexpr int PLATFORM_SUB_TYPE_MTK_CFG = 25;     // other .cfg package (brom and META)
constexpr int PLATFORM_SUB_TYPE_HISI_FWPKG = 16;  // .fwpkg package
constexpr int PLATFORM_SUB_TYPE_HISI_BAT = 46;    // .bat package
constexpr int PLATFORM_SUB_TYPE_HISI_BAT_2 = 51;  // .bat package of the second kind

// What the recogniser uses of the dialog that owns Platform_Code and Platform_Sub_Type.
class Platform_Recogniser_Host {
  public:
    virtual ~Platform_Recogniser_Host() = default;
    // The tool folder (the folder of the program).
    virtual std::filesystem::path Recogniser_Tool_Dir() const = 0;
    // Shows the Module Type list and its label "Module Type:", selects the item of the module
    // type the dialog keeps, and returns the list's text as shown (letter case kept).
    virtual std::string Show_Module_Type_Text() = 0;
    virtual void Set_Platform_Sub_Type(int sub_type) = 0;
};

// True when a code was written to *Platform_Code (and, for the codes 1 and 6, a sub-type to the
// host). False when the path has no extension, the extension is unknown, or a .bin path lacks
// its marker; the code and the sub-type are then reset to -1, so that nothing of an earlier
// package can be started.
bool Judge_Platform_Code(const std::filesystem::path& fw_path, Platform_Recogniser_Host& dlg,
                         int* Platform_Code);

// True when an entry that the pattern "<path>*.*" lists (the file itself and the other entries of
// its folder whose names begin with its whole name, letter case ignored; every entry of the
// folder when the path ends with a separator) is no folder and holds "BOOTLOADER" in its
// upper-cased name.
bool Find_Bootloader_File(const std::filesystem::path& path);

// Puts the HiSilicon tool folder (<tool folder>/HIS/1) on the PATH of every tool this program
// starts afterwards, once; the user's own environment is not changed.
void Add_HIS_Env_Path(const Platform_Recogniser_Host& dlg);
