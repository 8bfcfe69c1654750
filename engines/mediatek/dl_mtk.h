// The MediaTek download engine of one channel: it loads the download agent and the image set into
// the boot-ROM library, runs the download over UART or USB with the library's progress
// callbacks, checks the module's flash id in the agent's report and, for "Upgrade FW and Clear
// User Data", boots the module into META mode and cleans its file system. It reports only
// through the channel messages to its owner.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dl_obj_head.h"
#include "engines/mediatek/mtk_brom_api.h"
#include "engines/mediatek/mtk_meta_api.h"

namespace mtk {
class Libraries;
}

class CDL_MTK : public DL_OBJ_HEAD {
  public:
    static constexpr int kNV_Name_Slots = 50;
    static constexpr int kNV_Name_Max_Chars = 31;
    static constexpr int kMax_Listed_Files = 500;
    static constexpr int kAllowed_Flash_Slots = 8;
    static constexpr int kUsb_Port_Search_Error = 1011;
    static constexpr int kFirst_Unknown_Result = 7114;

    CDL_MTK();
    ~CDL_MTK() override;

    // ---- the head of its own: the members the dialogs write ----
    int m_iCom_Port = 0;
    int m_iBaud_Code = 0;  // 921600 -> 1 ... 9600 -> 8
    int m_iBB_Chip = 254;
    int m_iExt_Clock = 254;

    // ---- what the library reported ----
    mtk::Rom_Setting romSetting;
    uint16_t m_usRom_Count = 0;
    std::array<mtk::Rom_Entry, mtk::kMax_Rom_Entries> m_RomList{};
    std::array<mtk::Rom_Info_Ex, mtk::kMax_Rom_Entries> m_RomInfoEx{};
    mtk::Boot_Loader_Info m_BL_Info;
    mtk::DL_Info m_DL_Info;

    std::string m_csModule_Name;
    int m_iFlash_Vendor = 0;
    int m_iCom_Method = 0;  // 0 UART, 1 USB (2 also USB for the META connect)
    int m_iOperation = 0;   // 0 download and format, 1 upgrade only, 2 upgrade and clear user data
    int m_iNV_Name_Count = 0;
    std::array<std::string, kNV_Name_Slots> m_szNV_Names{};  // ANSI code page
    int m_iMeta_Handle = 0;
    std::string m_szScat_Path_A;         // the scatter or image path in the ANSI code page
    int m_iScat_Kind = 0;                // 1 file list, 0 scatter file
    std::filesystem::path m_csBase_Dir;  // holds the dl_src tree: the tool folder
    std::filesystem::path m_csScat_File;
    std::string m_csIllegal_Flash_Id;
    std::array<std::string, kAllowed_Flash_Slots> m_csAllowed_Flash_Id{};
    int m_iAllowed_Flash_Count = 0;
    std::string m_csFlash_Id;
    int m_hDL_Handle = 0;
    int m_hDA_Handle = 0;
    int m_bModel_Flag = 0;
    int m_bConsole = 0;

    // ---- download ----
    int DO_FW_DOWNLOAD();
    int DL_By_Uart();
    int DL_By_Usb();
    void Send_Status_Msg(const std::string& text);
    void Send_Tool_Log_Msg(const std::string& text);
    void Send_Console_Msg(const std::string& text);
    // Status and, in console mode, the console echo.
    void Send_Status_Echo(const std::string& text);
    void Send_Progress_Step(int value);
    bool Set_Debug_Log(bool on);

    // ---- DA, scatter and ROM loading ----
    bool Load_DA(const std::filesystem::path& path);
    bool Load_Scat(const std::filesystem::path& path);
    bool LOAD_BIN_FILE();
    bool Release_DA_Handle();
    bool Release_DL_Handle();
    void Fill_Flashtool_Arg(mtk::Flashtool_Arg* arg, mtk::Flashtool_Result* result, int usb);
    void Fill_Download_Arg(mtk::Download_Arg* arg, mtk::Download_Result* result);
    static bool Get_Result_Text(CDL_MTK* engine, int result);
    int On_DA_Report(const mtk::DA_Report* report);
    // The flash id of a report as "0x%08X" and whether it is accepted by the id tables.
    static uint32_t Flash_Id_Value(const mtk::DA_Report& report);
    bool Flash_Id_Accepted(uint32_t value) const;
    // The ids the station's Write Flash added to [FLASH] of the parameters file ("FLASH1" ...,
    // FLASH_NUM of them), the first eight of them, as further accepted ids.
    void Load_Allowed_Flash_Ids(const std::filesystem::path& params_ini);
    // 0, or the reject code of the vendor check of the report (-2, -4).
    int Flash_Vendor_Check(const mtk::DA_Report& report) const;

    // Callbacks handed to the library (the context is the engine).
    static int On_DA_Download_Init(void* engine);
    static int On_DA_Download_Progress(uint8_t percent, uint32_t, uint32_t, void* engine);
    static int On_Image_Download_Init(void* engine);
    static int On_Image_Download_Progress(uint8_t percent, uint32_t, uint32_t, void* engine);
    static int On_Format_Init(int storage_type, uint64_t address, uint64_t length, void* engine);
    static int On_Format_Progress(uint8_t percent, void* engine);
    static int On_Boot_Loader_Init(void* engine);
    static int On_Boot_Loader_Progress(uint8_t percent, uint32_t, uint32_t, void* engine);
    static int On_Pre_Format_Init(void* engine);
    static int On_Pre_Format_Progress(uint8_t percent, void* engine);
    static int On_Update_Params_Init(void* engine);
    static int On_Update_Params_Progress(uint8_t percent, void* engine);
    static int On_Post_Process_Init(void* engine);
    static int On_Post_Process_Progress(uint8_t percent, void* engine);
    static int On_Conn_Image_Init(void* engine);
    static int On_Conn_Image_Progress(uint8_t percent, uint32_t, uint32_t, void* engine);
    static int On_Conn_DA_Init(void* engine);
    static int On_Conn_DA_Progress(uint8_t percent, uint32_t, uint32_t, void* engine);
    static int On_Boot_Meta(uint32_t, uint32_t, void* engine);
    static int On_DA_Report_Callback(const mtk::DA_Report* report, void* engine);

    // ---- META NV clean-up ----
    bool Load_NV_Type_File(int nv_type, const std::filesystem::path& folder);
    bool Init_Meta_Handle();
    bool Meta_Connect(int bb_chip, int ext_clock);
    bool Meta_Connect_Uart(int bb_chip, int ext_clock);
    bool Meta_Connect_Usb();
    bool Clear_NV_Files();
    bool Meta_Disconnect();
    int Meta_FAT_List(const std::string& folder, std::vector<std::string>* names, int* count);
    bool Check_Meta_Result(int result, const std::string& name);

    // ---- scatter building and image names ----
    bool JUDGE_SCAT_FILE(const std::filesystem::path& path, int* kind);
    bool Prepare_App_Scat(const std::filesystem::path& list_path, const std::string& application,
                          std::filesystem::path* scatter_path);
    bool Copy_Dir_Files(const std::filesystem::path& source, const std::filesystem::path& target);
    bool COPY_APP_FILE(const std::filesystem::path& list_path, const std::filesystem::path& target);
    bool SETUP_APP_SCAT_FILE(const std::filesystem::path& list_path,
                             const std::filesystem::path& source, const std::filesystem::path& work,
                             std::filesystem::path* scatter_path);
    bool Check_Bin_Name();
    static bool Get_Module_Flash_Name(const std::string& title, std::string* module, int* code);
    static bool Split_Module_Flash_Name(const std::string& title, std::string* module,
                                        std::string* token);
    static bool Get_Flash_Vendor_Code(const std::string& text, int* code);

  private:
    // The libraries, or nullptr with m_csError_Info set to what is missing.
    mtk::Libraries* Libs();
    // The file list's lines, or false with the text of the first line that is not a plain name.
    bool Read_App_File_Lines(const std::filesystem::path& list_path, const char* step,
                             std::vector<std::string>* lines);
    bool After_Download_Meta(bool usb);
};

// The text after the last separator up to the first '.'.
bool Get_File_Title(const std::string& path, std::string* title);

// Waits until a COM port comes up that the list did not hold when the search began; at most
// 25 s, under the process-wide port-search lock.
bool Search_Dynamic_Com_Port(CDL_MTK* engine, int* port);

// The file list's one-byte test: a letter or digit first makes it a file list.
int Scat_Kind_Of_First_Byte(unsigned char byte);
