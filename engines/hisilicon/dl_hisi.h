// The per-channel engine of the NB-IoT and burner modules (platform code 6). It speaks no
// protocol of its own: it runs the vendor's updater, SSB loader and burner tools from the tool
// folder, reads their output, turns their phrases into status and progress, and judges the run.
// Around the download it offers a few AT operations on the module's port (IMEI, revision, a full
// erase) for the single-port page's service panel.
//
// Tool folder layout (one copy of each tool per channel n):
//   NB-IoT/<n>/UEUpdaterCLI/UEUpdater<n>.exe      updater (UEUpdater.exe for n outside 1..4)
//   NB-IoT/<n>/NV40_H/SsbUpdater/SsbLoader<n>.exe SSB loader, with ssb-NV40-H.bin / -R.bin
//   NB-IoT/<n>/log.txt                            raw tool output when saving logs
//   HIS/<n>/hiburn<n>.exe                          burner
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/com_sync.h"
#include "common/dl_obj_head.h"
#include "platform/tool_runner.h"

// One image of a burner folder.
struct HISI_IMAGE_ITEM {
    std::string Name;
    std::filesystem::path Path;
    int64_t Size = 0;  // not used by the burner flow
    bool Enabled = false;
};

constexpr int HISI_IMAGE_SLOTS = 64;

// True for exactly 15 decimal digits.
bool Is_Valid_IMEI(std::string_view imei);

class CDL_HiSi : public DL_OBJ_HEAD {
  public:
    CDL_HiSi();
    ~CDL_HiSi() override;  // joins the power-cycle threads; the port is closed by its users

    // ---- Settings and state ----
    int m_iStation_No = 0;
    std::filesystem::path m_csTool_Dir;
    std::string m_csPkg_Name;            // the package's name, upper-cased, without ".FWPKG"
    std::filesystem::path m_csPkg_Path;  // folder + the file name as listed
    bool m_bPkg_Found = false;
    int m_iCom_Port = 0;
    int m_bSave_Log = 0;
    int m_iPhase_Count[5] = {};  // SecurityA, ProtocolA, SecurityB, ApplicationA, general config
    int m_bNo_Baud_Switch = 0;
    bool m_bCheck_SSB = false;
    int m_bErase_Switch = 0;
    int m_iPower_Mode = 0;  // 2 test-station DC switch, 8 SPC station, else PLC relay or by hand
    int m_iTS_Reset_Mode = 0;
    int m_bTS_Reset_Done = 0;
    int m_bSSB_Download = 0;
    CCom_Sync m_comSync;
    std::string m_csIMEI;
    // IMEI and SN that the station's test-station road gives paths 1 to 4; no flow reads them.
    std::string m_csStation_IMEI;
    std::string m_csStation_SN;
    std::string m_csRevision;
    int m_bWrite_Config = 0;
    int m_bWrite_KV = 0;
    int m_bWrite_FEC = 0;
    int m_iPort_Kind = 0;  // burner port: 0 and 1 burn, 2 update
    int m_bModel_D = 0;
    int m_bErased = 0;
    int m_iSSB_Wait_Count = 0, m_iSSB_Reboot_Count = 0, m_iFW_Wait_Count = 0, m_iFW_Reset_Count = 0;
    bool m_bPLC_Power = false;
    int m_iLegacy_Stage =
        0;  // 0 none, 1 firmware after SSB, 2 SSB failed, 3 firmware failed, 4 done
    int m_iSub_Type = 0;
    std::array<HISI_IMAGE_ITEM, HISI_IMAGE_SLOTS> m_Image;
    std::filesystem::path m_csImage_Dir;
    // Kept for the page; no flow reads them.
    int m_iSSB_Update_B200 = 0, m_iSSB_Update_B200_B180 = 0, m_iSSB_Update = 0;

    // ---- Loading and dispatch ----
    bool Load_FW_By_Platform(const std::filesystem::path& chosen);
    bool LOAD_FW_FILE(const std::filesystem::path& chosen);
    bool Load_Image_Folder(const std::filesystem::path& chosen);
    int DO_FW_DOWNLOAD();
    int DL_NB_IoT();

    // ---- The updater's single pass and the full erase ----
    int DL_UEUpdater_All();
    bool ERASE_FLS_FILE_IN_EXE(int channel);

    // ---- The legacy SSB loader and updater attempt ----
    int DL_SSB_FW_Legacy();
    bool Check_SSB();
    int Run_SsbLoader_Cmd(const std::string& command);
    int Run_UEUpdater_Cmd(const std::string& command);

    // ---- The burner ----
    int DL_Usbloader();
    bool DL_HiBurn();
    void Show_HiBurn_Output(const std::string& text);
    bool Confirm_Dynamic_Com_Port(int port);

    // ---- AT operations on the module's port ----
    bool Open_Com_Port_Retry(int baud);
    bool Read_IMEI();
    void Write_IMEI();
    bool Read_Revision();
    bool Erase_FW();

    // ---- Tool paths (also what the tests and the page use) ----
    // The updater of channel n: NB-IoT/<n>/UEUpdaterCLI/UEUpdater<n>.exe.
    std::filesystem::path Updater_Path(int channel) const;
    std::filesystem::path Tool_Log_Path(int channel) const;  // NB-IoT/<n>/log.txt
    static std::string Updater_Name(int channel);
    static std::string Loader_Name(int channel);
    // The legacy command lines as the log shows them, and as argument lists.
    std::string Legacy_Ssb_Line() const;
    // The SSB loader's tool and arguments; the logged line is built from them.
    plat::Tool_Step Legacy_Ssb_Step() const;
    std::string Legacy_Updater_Line() const;
    std::vector<std::string> Legacy_Updater_Args() const;
    // The burner's command line as the log shows it; empty for a port kind it does not know.
    std::string HiBurn_Line() const;

  private:
    // The power-on step of the single pass: log a (modes 2 and PLC) or b (mode 8).
    void Power_On_Step(const std::string& a, const std::string& b);
    // Fails the single pass: error and code, status; false for the caller to return.
    void Set_Error(const std::string& text, int code);
    // An updater or loader run whose tool did not start: the message box, text and code of a
    // pipe that could not be made, or of a tool that could not be started.
    void Start_Failure(const plat::Tool_Runner& runner);
    void Join_Cycle_Threads();

    std::thread m_PLC_Cycle_Thread;
    std::thread m_DC_Cycle_Thread;
    std::thread m_SPC_Cycle_Thread;
};
