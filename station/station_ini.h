// The one table of the program's INI files, sections and keys: type, default, index range. The
// station and its settings dialog read and write their settings only through these entries, so
// that a key's spelling and default live in one place (the misspelt keys "Wirte_RF_Configure" and
// "Module_Tpye" are the stored names and stay as they are).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// Describes the program's settings as constants, so that code names an entry and a path instead of
// spelling out section and key. The entry goes to a reader or writer, which builds the names from
// it and the index. The caller picks the path: these functions do not derive it from the entry's
// file field, so the two must be kept in step. The constants are listed a second time in the array
// behind Ini_Table, which a new key has to join to be seen by code that walks the table.
enum class Ini_File {
    Main_Config,    // MainConfig.ini
    Params_Main,    // Params_Main.ini
    Multi_Config,   // Multi_Config.ini
    Tongji,         // Tongji.ini
    Eco,            // Params/eco.ini
    Tool_Update,    // Update/Tool_Update.ini
    EFlash_Config,  // EFlashTool/<channel>/config.ini
    Asr_Blf,        // the .blf file of an ASR package, in INI form
};

// A description for the caller: the readers and writers do not compare it with the entry they get,
// so the function has to be chosen to fit. Reading a Switch with Ini_Read_Int returns the raw
// number, where Ini_Read_Switch reduces it to on or off.
enum class Ini_Type {
    Int,     // read as GetPrivateProfileInt, written as "%d"
    Switch,  // written "1" / "0"; on when the value read is above 0
    Text,    // at most 4,096 characters; refused when it holds CR or LF
};

// A key, or a family of keys: a "%d" in the section or the key name is filled with an index from
// first to last ("PORT_%d" 1..10). A key without a default is written and never read back.
struct Ini_Key {
    // Says where the key belongs but does not open anything; the path handed to a reader or writer
    // decides which file is used.
    Ini_File file;
    const char* section;  // nullptr: the section is named at run time (a module type's section)
    // Holds at most one "%d", in either the section or the key, because both names are filled with
    // the same index and just the first "%d" of a name is replaced.
    const char* key;
    Ini_Type type;
    // Stays 0 for Text entries, whose reader does not use it.
    int def;  // Int and Switch
    // False marks a key that the program stores for others or for the record. The readers do not
    // test it, so code that walks the table has to.
    bool has_default;
    // Both ends belong to the range, and a single key leaves both at 0. The range is information
    // for callers: an index outside it is not refused and simply produces another key name.
    int first = 0;
    int last = 0;
};

// Returns a string literal, so the pointer stays valid and must not be freed.
const char* Ini_File_Name(Ini_File file);
// Every key of the program, file by file.
std::span<const Ini_Key> Ini_Table();

// The section and key names for an index of the family (the index is ignored for a single key).
std::string Ini_Section_Name(const Ini_Key& key, int index = 0);
// The default index 0 suits single keys. For a family that starts at 1 it would name a key outside
// the range, such as "PORT_0", so pass the index there.
std::string Ini_Key_Name(const Ini_Key& key, int index = 0);

// Readers with the table's default; index for the "%d" families.
int Ini_Read_Int(const std::filesystem::path& ini, const Ini_Key& key, int index = 0);
// On for a value above 0; a missing key follows def, so an entry with def 1 reads as on until a
// "0" is stored.
bool Ini_Read_Switch(const std::filesystem::path& ini, const Ini_Key& key, int index = 0);
// The table holds no text defaults, so a caller that needs one supplies it after the read.
std::string Ini_Read_Text(const std::filesystem::path& ini, const Ini_Key& key, int index = 0);

// Writers; false when the value cannot be stored (a text with CR or LF, a file that cannot be
// written). A refused text leaves the file as it was.
bool Ini_Write_Int(const std::filesystem::path& ini, const Ini_Key& key, int value, int index = 0);
// Writes the text "1" or "0", whatever number stood there before.
bool Ini_Write_Switch(const std::filesystem::path& ini, const Ini_Key& key, bool on, int index = 0);
// The check for CR and LF covers the value, not the section or key name.
bool Ini_Write_Text(const std::filesystem::path& ini, const Ini_Key& key, std::string_view value,
                    int index = 0);

// The keys by name. Multi_Config.ini [Main] unless the name says otherwise.
namespace ini {
// MainConfig.ini [Main]
inline constexpr Ini_Key Com_Main{Ini_File::Main_Config, "Main", "Com_Main",
                                  Ini_Type::Int,         0,      true};
// A missing key reads as 6, the same fallback as BR_Multi in the other file; change the two
// separately, since neither refers to the other.
inline constexpr Ini_Key BR_Main{Ini_File::Main_Config, "Main", "BR_Main", Ini_Type::Int, 6, true};
// The Main_ prefix keeps this constant apart from Scat_Cfg_File_Path, which stores the same key
// name in Multi_Config.ini [Multi]. The prefix is part of the C++ name and is not written to the
// file.
inline constexpr Ini_Key Main_Scat_Cfg_File_Path{
    Ini_File::Main_Config, "Main", "Scat_Cfg_File_Path", Ini_Type::Text, 0, true};
inline constexpr Ini_Key QCN_Temp_File_Path{Ini_File::Main_Config, "Main", "QCN_Temp_File_Path",
                                            Ini_Type::Text,        0,      true};
// Has a default and may be read back, unlike OCPU_Name of Multi_Config.ini, which is marked as
// written only.
inline constexpr Ini_Key Main_OCPU_Name{Ini_File::Main_Config, "Main", "OCPU_Name",
                                        Ini_Type::Int,         0,      true};
inline constexpr Ini_Key Com_Method{Ini_File::Main_Config, "Main", "Com_Method",
                                    Ini_Type::Int,         0,      true};
inline constexpr Ini_Key Reset_after_DL{Ini_File::Main_Config, "Main", "Reset_after_DL",
                                        Ini_Type::Int,         0,      true};
inline constexpr Ini_Key Clear_User_Data{Ini_File::Main_Config, "Main", "Clear_User_Data",
                                         Ini_Type::Int,         0,      true};
// Same stored key, type and default as NV40_Baud_Switch, but in another file: writing one leaves
// the other unchanged.
inline constexpr Ini_Key Main_NV40_Baud_Switch{Ini_File::Main_Config, "Main", "NV40_Baud_Switch",
                                               Ini_Type::Switch,      0,      true};
inline constexpr Ini_Key Bcg_ssb_com_update_B200{
    Ini_File::Main_Config, "Main", "Bcg_ssb_com_update_B200", Ini_Type::Int, 0, true};
inline constexpr Ini_Key Bcg_ssb_com_update_B200_B180{
    Ini_File::Main_Config, "Main", "Bcg_ssb_com_update_B200_B180", Ini_Type::Int, 0, true};
// An Int with default 0, whereas Bcg_ssb_com in Multi_Config.ini is a Switch with default 1. With
// both keys missing, this one reads 0 and the other reads on.
inline constexpr Ini_Key Main_Bcg_ssb_com{Ini_File::Main_Config, "Main", "Bcg_ssb_com",
                                          Ini_Type::Int,         0,      true};
inline constexpr Ini_Key NV40_Save_Log{Ini_File::Main_Config, "Main", "NV40_Save_Log",
                                       Ini_Type::Int,         0,      true};
// Typed Int here and Switch in Multi_Config.ini, so a value above 1 keeps its number here when
// read with Ini_Read_Int.
inline constexpr Ini_Key Main_NV40_Erase_Switch{Ini_File::Main_Config, "Main", "NV40_Erase_Switch",
                                                Ini_Type::Int,         0,      true};
inline constexpr Ini_Key Main_Firehose_Reset_after_DL{
    Ini_File::Main_Config, "Main", "Firehose_Reset_after_DL", Ini_Type::Switch, 0, true};
// Also an Int where its Multi_Config.ini namesake is a Switch; do not share one reader between the
// two by name alone.
inline constexpr Ini_Key Main_DL_Provision{Ini_File::Main_Config, "Main", "DL_Provision",
                                           Ini_Type::Int,         0,      true};
// Off when missing, while Wirte_RF_Configure in Multi_Config.ini is on when missing.
inline constexpr Ini_Key Main_Wirte_RF_Configure{
    Ini_File::Main_Config, "Main", "Wirte_RF_Configure", Ini_Type::Switch, 0, true};
inline constexpr Ini_Key HS_DL_MODE{Ini_File::Main_Config, "Main", "HS_DL_MODE",
                                    Ini_Type::Int,         0,      true};
inline constexpr Ini_Key MBN_USER_NAME{Ini_File::Main_Config, "Main", "MBN_USER_NAME",
                                       Ini_Type::Text,        0,      true};
// Marked as written only, so its 0 is a filler and not a setting to rely on.
inline constexpr Ini_Key SSB_Update{Ini_File::Main_Config, "Main", "SSB_Update",
                                    Ini_Type::Switch,      0,      false};
inline constexpr Ini_Key NALVIO_CMD{Ini_File::Main_Config, "Main", "NALVIO_CMD",
                                    Ini_Type::Int,         0,      true};

// Params_Main.ini
inline constexpr Ini_Key QD_n{
    Ini_File::Params_Main, "FIREHOSE", "QD_%d", Ini_Type::Int, 0, true, 1, 4};
// The section is fixed here, unlike that of the entries with nullptr below.
inline constexpr Ini_Key OCPU_MODEL{Ini_File::Params_Main, "OCPU", "MODEL",
                                    Ini_Type::Text,        0,      true};
// The section is null because it depends on the module type. Ini_Section_Name turns that into an
// empty name, so the caller has to supply the real section, for instance in a copy of the entry
// whose section pointer stays valid during the call. A missing key reads as 2.
inline constexpr Ini_Key OP_TYPE{Ini_File::Params_Main, nullptr, "OP_TYPE", Ini_Type::Int, 2, true};
// Falls back to 1, not 0, so a stored 0 and a missing key give different results.
inline constexpr Ini_Key NV_TYPE{Ini_File::Params_Main, nullptr, "NV_TYPE", Ini_Type::Int, 1, true};
inline constexpr Ini_Key INSIDE_FLASH{Ini_File::Params_Main, nullptr, "INSIDE_FLASH",
                                      Ini_Type::Int,         0,       true};
// The fallback 254 differs from a stored 0, so the two cases stay apart for the caller; EXT_CLOCK
// works the same way.
inline constexpr Ini_Key BB_CHIP{Ini_File::Params_Main, nullptr, "BB_CHIP",
                                 Ini_Type::Int,         254,     true};
inline constexpr Ini_Key EXT_CLOCK{Ini_File::Params_Main, nullptr, "EXT_CLOCK",
                                   Ini_Type::Int,         254,     true};
// Stored as plain "DL_TYPE" under [INTEL]; the longer constant name carries the section.
inline constexpr Ini_Key INTEL_DL_TYPE{Ini_File::Params_Main, "INTEL", "DL_TYPE",
                                       Ini_Type::Int,         0,       true};
// Text among numeric neighbours, and also without a fixed section; its def of 0 plays no part in
// Ini_Read_Text.
inline constexpr Ini_Key ramrun{Ini_File::Params_Main, nullptr, "ramrun", Ini_Type::Text, 0, true};
// Shares the section and the start of its name with the FLASH_n family, but holds no "%d", so an
// index does not change it.
inline constexpr Ini_Key FLASH_NUM{Ini_File::Params_Main, "FLASH", "FLASH_NUM",
                                   Ini_Type::Int,         0,       false};
// No underscore before the number: index 12 gives "FLASH12". The upper end is 1 << 20, or
// 1,048,576, so code that tries the whole range for each family would do far more work here than
// for the others.
inline constexpr Ini_Key FLASH_n{
    Ini_File::Params_Main, "FLASH", "FLASH%d", Ini_Type::Text, 0, false, 1, 1 << 20};

// Multi_Config.ini [Main]
inline constexpr Ini_Key OP_Robot_Multi{Ini_File::Multi_Config, "Main", "OP_Robot_Multi",
                                        Ini_Type::Int,          0,      true};
inline constexpr Ini_Key Robot_COM{Ini_File::Multi_Config, "Main", "Robot_COM",
                                   Ini_Type::Int,          0,      true};
// The fallback is 1, not the 6 of BR_Main and BR_Multi.
inline constexpr Ini_Key Robot_BR{Ini_File::Multi_Config, "Main", "Robot_BR",
                                  Ini_Type::Int,          1,      true};
inline constexpr Ini_Key Show_Auto_Log{Ini_File::Multi_Config, "Main", "Show_Auto_Log",
                                       Ini_Type::Switch,       0,      true};
// Marked as written only: a change made by hand in the file is not meant to be read back.
inline constexpr Ini_Key Conn_Sql_Server{Ini_File::Multi_Config, "Main", "Conn_Sql_Server",
                                         Ini_Type::Switch,       0,      false};
inline constexpr Ini_Key Firehose_Reset_after_DL{
    Ini_File::Multi_Config, "Main", "Firehose_Reset_after_DL", Ini_Type::Switch, 0, true};
inline constexpr Ini_Key DL_Provision{Ini_File::Multi_Config, "Main", "DL_Provision",
                                      Ini_Type::Switch,       0,      true};
// Missing means on, so switching it off needs a stored "0"; deleting the key turns it on again.
inline constexpr Ini_Key Bcg_ssb_com{Ini_File::Multi_Config, "Main", "Bcg_ssb_com",
                                     Ini_Type::Switch,       1,      true};
// Written only by its has_default, although def is 1. A reader given this entry would still fall
// back to 1, because it does not look at has_default.
inline constexpr Ini_Key Auto_DL_Flag{Ini_File::Multi_Config, "Main", "Auto_DL_Flag",
                                      Ini_Type::Switch,       1,      false};
inline constexpr Ini_Key Pow_Flag{Ini_File::Multi_Config, "Main", "Pow_Flag",
                                  Ini_Type::Switch,       1,      true};
inline constexpr Ini_Key REP_MO_NO_SSB{Ini_File::Multi_Config, "Main", "REP_MO_NO_SSB",
                                       Ini_Type::Switch,       0,      true};
inline constexpr Ini_Key PLC_PORT{Ini_File::Multi_Config, "Main", "PLC_PORT",
                                  Ini_Type::Int,          0,      true};
inline constexpr Ini_Key NV40_Baud_Switch{Ini_File::Multi_Config, "Main", "NV40_Baud_Switch",
                                          Ini_Type::Switch,       0,      true};
// On when missing, unlike NV40_Baud_Switch and NV40_Erase_Switch beside it, which are off.
inline constexpr Ini_Key NV40_Check_SSB{Ini_File::Multi_Config, "Main", "NV40_Check_SSB",
                                        Ini_Type::Switch,       1,      true};
inline constexpr Ini_Key NV40_Erase_Switch{Ini_File::Multi_Config, "Main", "NV40_Erase_Switch",
                                           Ini_Type::Switch,       0,      true};
inline constexpr Ini_Key Time_Interval{Ini_File::Multi_Config, "Main", "Time_Interval",
                                       Ini_Type::Int,          0,      true};
inline constexpr Ini_Key Wirte_RF_Configure{Ini_File::Multi_Config, "Main", "Wirte_RF_Configure",
                                            Ini_Type::Switch,       1,      true};
inline constexpr Ini_Key MO_Name{Ini_File::Multi_Config, "Main", "MO_Name",
                                 Ini_Type::Text,         0,      true};
inline constexpr Ini_Key FX_LINK_IP{Ini_File::Multi_Config, "Main", "FX_LINK_IP",
                                    Ini_Type::Text,         0,      true};
// A missing key gives 5000. Ini_Read_Int does not limit a stored number to the range of a network
// port.
inline constexpr Ini_Key FX_LINK_PORT{Ini_File::Multi_Config, "Main", "FX_LINK_PORT",
                                      Ini_Type::Int,          5000,   true};
inline constexpr Ini_Key Main_Ctrl_PC_LAN_IP{Ini_File::Multi_Config, "Main", "Main_Ctrl_PC_LAN_IP",
                                             Ini_Type::Text,         0,      true};
// A separate key from the numbered family GPIB_Card_Num_n: "GPIB_Card_Num" and "GPIB_Card_Num_1"
// can hold different values side by side, and neither falls back to the other.
inline constexpr Ini_Key GPIB_Card_Num{Ini_File::Multi_Config, "Main", "GPIB_Card_Num",
                                       Ini_Type::Int,          1,      true};
inline constexpr Ini_Key GPIB_Card_Address{Ini_File::Multi_Config, "Main", "GPIB_Card_Address",
                                           Ini_Type::Int,          5,      true};
inline constexpr Ini_Key GPIB_Card_Num_n{
    Ini_File::Multi_Config, "Main", "GPIB_Card_Num_%d", Ini_Type::Int, 1, true, 1, 4};
// Covers indexes 1 to 4, each with the fallback 5 that the unnumbered key has too.
inline constexpr Ini_Key GPIB_Card_Address_n{
    Ini_File::Multi_Config, "Main", "GPIB_Card_Address_%d", Ini_Type::Int, 5, true, 1, 4};
inline constexpr Ini_Key TS_FIX_Idx_n{
    Ini_File::Multi_Config, "Main", "TS_FIX_Idx_%d", Ini_Type::Int, 0, true, 1, 10};
// Runs over the same 1 to 10 as TS_FIX_Idx_n, so one index picks the matching pair of keys.
inline constexpr Ini_Key TS_FIX_NAME_n{
    Ini_File::Multi_Config, "Main", "TS_FIX_NAME_%d", Ini_Type::Text, 0, true, 1, 10};
// The number follows the name directly: index 2 gives "Second_Port2", not "Second_Port_2".
// QDload_Port_n is spelled the same way.
inline constexpr Ini_Key Second_Port_n{
    Ini_File::Multi_Config, "Main", "Second_Port%d", Ini_Type::Int, 0, true, 1, 4};
inline constexpr Ini_Key QDload_Port_n{
    Ini_File::Multi_Config, "Main", "QDload_Port%d", Ini_Type::Int, 0, true, 1, 4};
inline constexpr Ini_Key Module_Tpye{Ini_File::Multi_Config, "Main", "Module_Tpye",
                                     Ini_Type::Int,          0,      true};
inline constexpr Ini_Key Auto_Reset_After_DL{Ini_File::Multi_Config, "Main", "Auto_Reset_After_DL",
                                             Ini_Type::Int,          0,      true};
inline constexpr Ini_Key WorkNum{Ini_File::Multi_Config, "Main", "WorkNum",
                                 Ini_Type::Text,         0,      true};
inline constexpr Ini_Key LineNum{Ini_File::Multi_Config, "Main", "LineNum",
                                 Ini_Type::Text,         0,      true};

// Multi_Config.ini [Multi]
inline constexpr Ini_Key PORT_n{
    Ini_File::Multi_Config, "Multi", "PORT_%d", Ini_Type::Int, 0, true, 1, 10};
// Kept in [Multi], one value beside the ten PORT_n keys instead of one per index.
inline constexpr Ini_Key BR_Multi{Ini_File::Multi_Config, "Multi", "BR_Multi",
                                  Ini_Type::Int,          6,       true};
// Text for indexes 1 to 4, while PORT_n holds an Int for 1 to 10; an index above 4 is valid for
// PORT_n alone.
inline constexpr Ini_Key ASR_PORT_n{
    Ini_File::Multi_Config, "Multi", "ASR_PORT_%d", Ini_Type::Text, 0, true, 1, 4};
// The number has no underscore before it here: index 2 gives "ASR_PORT_PATH2" next to
// "ASR_PORT_2".
inline constexpr Ini_Key ASR_PORT_PATH_n{
    Ini_File::Multi_Config, "Multi", "ASR_PORT_PATH%d", Ini_Type::Text, 0, true, 1, 4};
inline constexpr Ini_Key Version{Ini_File::Multi_Config, "Multi", "Version",
                                 Ini_Type::Text,         0,       false};
// The written-only copy in [Multi]; the entry meant for reading is Main_Scat_Cfg_File_Path.
inline constexpr Ini_Key Scat_Cfg_File_Path{Ini_File::Multi_Config, "Multi", "Scat_Cfg_File_Path",
                                            Ini_Type::Text,         0,       false};
inline constexpr Ini_Key Ctrl_Dl_Type{Ini_File::Multi_Config, "Multi", "Ctrl_Dl_Type",
                                      Ini_Type::Int,          0,       false};
inline constexpr Ini_Key OCPU_Name{Ini_File::Multi_Config, "Multi", "OCPU_Name",
                                   Ini_Type::Int,          0,       false};
// The index stands in the middle of the name: 3 gives "Com_3_Idx".
inline constexpr Ini_Key Com_n_Idx{
    Ini_File::Multi_Config, "Multi", "Com_%d_Idx", Ini_Type::Int, 0, false, 1, 10};
// Numbered 1 to 10 like FAIL_n and PHY_n, and written only, so a count kept in memory is not
// restored through these entries.
inline constexpr Ini_Key PASS_n{
    Ini_File::Multi_Config, "Multi", "PASS_%d", Ini_Type::Int, 0, false, 1, 10};
inline constexpr Ini_Key FAIL_n{
    Ini_File::Multi_Config, "Multi", "FAIL_%d", Ini_Type::Int, 0, false, 1, 10};
inline constexpr Ini_Key PHY_n{
    Ini_File::Multi_Config, "Multi", "PHY_%d", Ini_Type::Int, 0, false, 1, 10};

// Multi_Config.ini [SQL_DB]
inline constexpr Ini_Key PDB_1{Ini_File::Multi_Config, "SQL_DB", "PDB_1", Ini_Type::Text, 0, false};

// Tongji.ini
inline constexpr Ini_Key Tongji_pass{
    Ini_File::Tongji, "Statistics_%d", "pass", Ini_Type::Int, 0, false, 1, 32};
// The index selects the section and the key name stays the same: index 5 writes "fail" in
// [Statistics_5], beside the "pass" of the same index. The range goes to 32, beyond the 10 of the
// numbered keys in [Multi].
inline constexpr Ini_Key Tongji_fail{
    Ini_File::Tongji, "Statistics_%d", "fail", Ini_Type::Int, 0, false, 1, 32};

// Params/eco.ini
inline constexpr Ini_Key Eco_NAME{Ini_File::Eco, "MAIN_WINDOWS", "NAME", Ini_Type::Text, 0, true};

// Update/Tool_Update.ini
inline constexpr Ini_Key Update_IP_Addr{Ini_File::Tool_Update, "SQL", "IP_Addr",
                                        Ini_Type::Text,        0,     false};
inline constexpr Ini_Key Update_F_NAME{Ini_File::Tool_Update, "SQL", "F_NAME",
                                       Ini_Type::Text,        0,     false};
// The entries of this file are all marked as written only and spread over the sections [SQL],
// [PATH] and [EXE].
inline constexpr Ini_Key Update_EXE_Path{Ini_File::Tool_Update, "PATH", "EXE_Path",
                                         Ini_Type::Text,        0,      false};
inline constexpr Ini_Key Update_EXE_Name{Ini_File::Tool_Update, "PATH", "EXE_Name",
                                         Ini_Type::Text,        0,      false};
inline constexpr Ini_Key Update_Setting{Ini_File::Tool_Update, "PATH", "Setting",
                                        Ini_Type::Text,        0,      false};
inline constexpr Ini_Key Update_Folder{Ini_File::Tool_Update, "EXE", "Folder",
                                       Ini_Type::Text,        0,     false};

// EFlashTool/<channel>/config.ini ("line_%d_com" takes the channel minus 1)
inline constexpr Ini_Key EFlash_line_com{
    Ini_File::EFlash_Config, "config", "line_%d_com", Ini_Type::Text, 0, false, 0, 9};
inline constexpr Ini_Key EFlash_agbaud{Ini_File::EFlash_Config, "config", "agbaud",
                                       Ini_Type::Int,           0,        false};
// Each path of this file has a section of its own, so the section is as much a part of the
// identity as the key.
inline constexpr Ini_Key EFlash_blpath{
    Ini_File::EFlash_Config, "bootloader", "blpath", Ini_Type::Text, 0, false};
inline constexpr Ini_Key EFlash_syspath{Ini_File::EFlash_Config, "system", "syspath",
                                        Ini_Type::Text,          0,        false};
// Counts from 0: the sections are [flexfile0] and [flexfile1], both with the key "filepath".
// Leaving the index out therefore means the first of them.
inline constexpr Ini_Key EFlash_flexfile_path{
    Ini_File::EFlash_Config, "flexfile%d", "filepath", Ini_Type::Text, 0, false, 0, 1};

// The .blf file of an ASR package
inline constexpr Ini_Key Blf_Version_Number{
    Ini_File::Asr_Blf, "BLF_Version", "Blf_Version_Number", Ini_Type::Text, 0, true};
inline constexpr Ini_Key Processor_Type{
    Ini_File::Asr_Blf, "TIM_Configuration", "Processor_Type", Ini_Type::Text, 0, true};
// Returned as stored and not capped at the 64 of the image families below, so a loop driven by it
// needs its own limit.
inline constexpr Ini_Key Number_of_Images{
    Ini_File::Asr_Blf, "TIM_Configuration", "Number_of_Images", Ini_Type::Int, 0, true};
inline constexpr Ini_Key UE_Boot_Option{
    Ini_File::Asr_Blf, "UE_Options", "UE_Boot_Option", Ini_Type::Text, 0, true};
// The index leads the name: 1 gives "1_Image_ID_Name". It counts from 1, so an image list held in
// a zero-based container needs index + 1.
inline constexpr Ini_Key Image_ID_Name_n{
    Ini_File::Asr_Blf, "Image_List", "%d_Image_ID_Name", Ini_Type::Text, 0, true, 1, 64};
// Falls back to 1, so an image whose entry lacks this key reads as 1; a "0" has to be stored to
// get 0.
inline constexpr Ini_Key Image_Enable_n{
    Ini_File::Asr_Blf, "Image_List", "%d_Image_Enable", Ini_Type::Int, 1, true, 1, 64};
}  // namespace ini
