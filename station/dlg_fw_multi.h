// The production station as the application shell sees it: the object the main view holds for the
// whole run, the paths the view gives it at start-up, the settings the self-update reads, and the
// commands of the view's menus. The station's window and run control are built on this class.
#pragma once

#include <filesystem>
#include <string>

class CDlg_FW_Multi {
  public:
    static constexpr int CHANNEL_COUNT = 10;

    CDlg_FW_Multi();
    ~CDlg_FW_Multi();
    CDlg_FW_Multi(const CDlg_FW_Multi&) = delete;
    CDlg_FW_Multi& operator=(const CDlg_FW_Multi&) = delete;

    // Paths set by the view when it is first shown.
    std::filesystem::path m_csMulti_Config_Ini;
    std::filesystem::path m_csSettings_Multi_Config_Ini;  // the settings dialog's copy
    std::filesystem::path m_csParams_Main_Ini;
    std::filesystem::path m_csTool_Dir;
    std::filesystem::path m_csTongji_Ini;
    std::filesystem::path m_csCh_Log_Path[CHANNEL_COUNT];
    std::filesystem::path m_csOrg_Log_Path;
    // What the view gives every channel's engines: the MediaTek engines' tool folder and the
    // Qualcomm engines' emergency-download bookkeeping file (Params_Main.ini).
    void Set_Engine_Paths(const std::filesystem::path& tool_dir,
                          const std::filesystem::path& edl_ini);
    const std::filesystem::path& Engine_Tool_Dir() const { return m_csEngine_Tool_Dir; }
    const std::filesystem::path& Engine_Edl_Ini() const { return m_csEngine_Edl_Ini; }

    // Settings the self-update reads; empty and 0 until something sets them.
    std::string m_csFtp_Server;
    std::string m_csFtp_User_Name;
    std::string m_csFtp_Password;
    int m_iFtp_Port = 0;
    std::string m_csFtp_Root_Dir;
    std::string m_csPDB_1;
    std::string m_csUpdate_File_Name;

    // Commands of the view's menus.
    // The test-station number of path n (1..10); false for n outside 1..10.
    bool Get_TS_Fix_Option_Idx(int path, int& ts_number) const;
    void Reset_Statistics_Data(int path, int ts_number);
    void Export_Config_Ini();
    void Import_Config_Ini();
    void OnBnClickedWriteFlash();
    void OnBnClickedDlUnlock();
    void Manual_Load_Firmware();

  private:
    void Not_Available(const char* command);

    std::filesystem::path m_csEngine_Tool_Dir;
    std::filesystem::path m_csEngine_Edl_Ini;
    int m_iTS_FIX_Option_Idx[CHANNEL_COUNT] = {};
};
