/*
 * Turns a table entry and an index into a section and key name, then passes them with the caller's
 * path to the profile helpers. The readers and writers work straight from the entry they are given
 * and do not search kTable; the table serves callers that walk all keys through Ini_Table. The
 * path is the caller's choice, and neither the entry's type nor its index range is checked on the
 * way.
 */
#include "station/station_ini.h"

#include <array>

#include "common/ini_helpers.h"
#include "platform/profile.h"

namespace {

// Fills the first "%d" alone, so a name can hold one index: "PORT_%d" with 3 gives "PORT_3". A
// name without "%d" comes back unchanged, which is why single keys can pass through with any
// index.
std::string Fill_Index(const char* pattern, int index) {
    std::string name = pattern;
    size_t at = name.find("%d");
    if (at != std::string::npos) {
        name.replace(at, 2, std::to_string(index));
    }
    return name;
}

bool Has_Line_Break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The array's size follows from the list, so a new key needs just its line here. A key left out
// can still be read and written by name but is missing from Ini_Table.
constexpr std::array kTable = {
    ini::Com_Main,
    ini::BR_Main,
    ini::Main_Scat_Cfg_File_Path,
    ini::QCN_Temp_File_Path,
    ini::Main_OCPU_Name,
    ini::Com_Method,
    ini::Reset_after_DL,
    ini::Clear_User_Data,
    ini::Main_NV40_Baud_Switch,
    ini::Bcg_ssb_com_update_B200,
    ini::Bcg_ssb_com_update_B200_B180,
    ini::Main_Bcg_ssb_com,
    ini::NV40_Save_Log,
    ini::Main_NV40_Erase_Switch,
    ini::Main_Firehose_Reset_after_DL,
    ini::Main_DL_Provision,
    ini::Main_Wirte_RF_Configure,
    ini::HS_DL_MODE,
    ini::MBN_USER_NAME,
    ini::SSB_Update,
    ini::NALVIO_CMD,

    ini::QD_n,
    ini::OCPU_MODEL,
    ini::OP_TYPE,
    ini::NV_TYPE,
    ini::INSIDE_FLASH,
    ini::BB_CHIP,
    ini::EXT_CLOCK,
    ini::INTEL_DL_TYPE,
    ini::ramrun,
    ini::FLASH_NUM,
    ini::FLASH_n,

    ini::OP_Robot_Multi,
    ini::Robot_COM,
    ini::Robot_BR,
    ini::Show_Auto_Log,
    ini::Conn_Sql_Server,
    ini::Firehose_Reset_after_DL,
    ini::DL_Provision,
    ini::Bcg_ssb_com,
    ini::Auto_DL_Flag,
    ini::Pow_Flag,
    ini::REP_MO_NO_SSB,
    ini::PLC_PORT,
    ini::NV40_Baud_Switch,
    ini::NV40_Check_SSB,
    ini::NV40_Erase_Switch,
    ini::Time_Interval,
    ini::Wirte_RF_Configure,
    ini::MO_Name,
    ini::FX_LINK_IP,
    ini::FX_LINK_PORT,
    ini::Main_Ctrl_PC_LAN_IP,
    ini::GPIB_Card_Num,
    ini::GPIB_Card_Address,
    ini::GPIB_Card_Num_n,
    ini::GPIB_Card_Address_n,
    ini::TS_FIX_Idx_n,
    ini::TS_FIX_NAME_n,
    ini::Second_Port_n,
    ini::QDload_Port_n,
    ini::Module_Tpye,
    ini::Auto_Reset_After_DL,
    ini::WorkNum,
    ini::LineNum,

    ini::PORT_n,
    ini::BR_Multi,
    ini::ASR_PORT_n,
    ini::ASR_PORT_PATH_n,
    ini::Version,
    ini::Scat_Cfg_File_Path,
    ini::Ctrl_Dl_Type,
    ini::OCPU_Name,
    ini::Com_n_Idx,
    ini::PASS_n,
    ini::FAIL_n,
    ini::PHY_n,
    ini::PDB_1,

    ini::Tongji_pass,
    ini::Tongji_fail,
    ini::Eco_NAME,
    ini::Update_IP_Addr,
    ini::Update_F_NAME,
    ini::Update_EXE_Path,
    ini::Update_EXE_Name,
    ini::Update_Setting,
    ini::Update_Folder,
    ini::EFlash_line_com,
    ini::EFlash_agbaud,
    ini::EFlash_blpath,
    ini::EFlash_syspath,
    ini::EFlash_flexfile_path,
    ini::Blf_Version_Number,
    ini::Processor_Type,
    ini::Number_of_Images,
    ini::UE_Boot_Option,
    ini::Image_ID_Name_n,
    ini::Image_Enable_n,
};

}  // namespace

// For most values this is a path below some base folder, but EFlash_Config gives the bare name
// without its channel folder, and Asr_Blf gives an extension, not a file name.
const char* Ini_File_Name(Ini_File file) {
    switch (file) {
        case Ini_File::Main_Config:
            return "MainConfig.ini";
        case Ini_File::Params_Main:
            return "Params_Main.ini";
        case Ini_File::Multi_Config:
            return "Multi_Config.ini";
        case Ini_File::Tongji:
            return "Tongji.ini";
        case Ini_File::Eco:
            return "Params/eco.ini";
        case Ini_File::Tool_Update:
            return "Update/Tool_Update.ini";
        case Ini_File::EFlash_Config:
            return "config.ini";
        case Ini_File::Asr_Blf:
            return ".blf";
    }
    // Reached just by a value outside the enumeration.
    return "";
}

// The span views a constant with static lifetime, so callers may keep it.
std::span<const Ini_Key> Ini_Table() {
    return kTable;
}

std::string Ini_Section_Name(const Ini_Key& key, int index) {
    // A null section must not reach Fill_Index, which would build a std::string from a null
    // pointer.
    return key.section == nullptr ? std::string() : Fill_Index(key.section, index);
}

std::string Ini_Key_Name(const Ini_Key& key, int index) {
    return Fill_Index(key.key, index);
}

// Passes def as the fallback without looking at has_default.
int Ini_Read_Int(const std::filesystem::path& ini, const Ini_Key& key, int index) {
    return plat::Get_Profile_Int(ini, Ini_Section_Name(key, index), Ini_Key_Name(key, index),
                                 key.def);
}

bool Ini_Read_Switch(const std::filesystem::path& ini, const Ini_Key& key, int index) {
    // A stored 2 counts as on, 0 and -1 as off.
    return Ini_Read_Int(ini, key, index) > 0;
}

// Takes no fallback from the entry, since def is a number.
std::string Ini_Read_Text(const std::filesystem::path& ini, const Ini_Key& key, int index) {
    return Read_Ini_String(ini, Ini_Section_Name(key, index), Ini_Key_Name(key, index));
}

bool Ini_Write_Int(const std::filesystem::path& ini, const Ini_Key& key, int value, int index) {
    return Write_Ini_Int(ini, Ini_Section_Name(key, index), Ini_Key_Name(key, index), value);
}

bool Ini_Write_Switch(const std::filesystem::path& ini, const Ini_Key& key, bool on, int index) {
    // Stores exactly "1" or "0", both of which Ini_Read_Switch reads back as written.
    return plat::Write_Profile_String(ini, Ini_Section_Name(key, index), Ini_Key_Name(key, index),
                                      on ? "1" : "0");
}

bool Ini_Write_Text(const std::filesystem::path& ini, const Ini_Key& key, std::string_view value,
                    int index) {
    // A line break would add keys of its own to the file.
    if (Has_Line_Break(value)) {
        // Checked before the write call, so a refused value does not reach the file.
        return false;
    }
    return plat::Write_Profile_String(ini, Ini_Section_Name(key, index), Ini_Key_Name(key, index),
                                      value);
}
