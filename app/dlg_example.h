// The single-port page "Upgrade FW": one module, one port, one firmware package. This holds the
// page's display of what its engines report through the channel messages, its log file, and the
// paths and switches the main view gives it at start-up.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log_file.h"
#include "common/platform_recogniser.h"
#include "engines/asr/aboot_library.h"
#include "engines/asr/dl_asr.h"
#include "engines/asr/wtptp_library.h"
#include "engines/asr/wtptp_status_queue.h"
#include "engines/eflash/dl_eflash.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/intel/dl_intel.h"
#include "engines/kvr/dl_kvr.h"
#include "engines/mediatek/dl_mtk.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/rda/dl_rda.h"
#include "gui/manual_event.h"
#include "gui/qt_msg_target.h"
#include "platform/named_lock.h"

namespace Ui {
class CDlg_Example;
}
class QLineEdit;
class QProgressBar;
class QShortcut;
class QTableWidget;
class QTableWidgetItem;

class CDlg_Example : public QWidget, public Platform_Recogniser_Host {
    Q_OBJECT
  public:
    explicit CDlg_Example(QWidget* parent = nullptr);
    ~CDlg_Example() override;

    // The owner window of the page's engines.
    plat::Msg_Target& Msg_Target() { return *m_Target; }

    // Set by the view before the start-up timer runs.
    std::filesystem::path m_csMain_Config_Ini;
    std::filesystem::path m_csParams_Main_Ini;
    std::filesystem::path m_csTool_Dir;
    void Set_Log_File_Path(const std::filesystem::path& path) { m_Log_File.Set_Path(path); }
    std::filesystem::path Log_File_Path() const { return m_Log_File.Path(); }
    int m_iConsole_Flag = 0;
    std::FILE* m_hConsole_Out = nullptr;  // null when no console was allocated
    std::FILE* m_hConsole_In = nullptr;
    std::FILE* m_hConsole_Err = nullptr;  // why a console run failed; stdout keeps its lines
    int m_iSahara_Only = 0;
    int Platform_Code = -1;
    int Platform_Sub_Type = -1;

    // The start-up timer's steps: module list, then firmware path and platform preparation.
    void Start_Up_Steps();
    void Load_Module_Types();
    void Init_FW_File();
    // Console mode: the port, baud rate and firmware path typed on the console.
    void Read_Console_Params();
    void OnBnClickedStart();
    // Writes text as it stands to the console, when there is one.
    void Write_Console(const std::string& text);
    // In console mode: the error the page shows (its status line), as one line on the console's
    // error stream, so that a person at the console sees why the run failed.
    void Write_Console_Error();

    // Handlers of the channel messages.
    void OnStatusText(const std::string& text);
    void OnProgressStep(int percent);
    void OnProgressPos(intptr_t pos);
    void OnResultColor(int colour);
    void OnDlModeText(int mode);
    void OnLogFileText(const std::string& text);
    void OnDeviceText(const std::string& text);
    void OnConsoleText(const std::string& text);

    // WM_DL_STATUS_TEXT to the page itself.
    void Show_Status_Text(const std::string& text);
    // One stamped line in Debug_Log_File.log; safe from any thread.
    void Write_Log_File(const std::string& text);
    void Close_Log_File();
    int Log_File_State() const { return m_Log_File.State(); }

    // A new range: position at its start, step 1, last progress step 0.
    void Set_Progress_Range(int lower, int upper);
    // The bar back to 0 with the last progress step 0.
    void Clear_Progress();
    // The page's current result colour as 0x00BBGGRR.
    uint32_t Result_Color() const { return m_Result_Color; }

    QLineEdit* Status_Box() const;
    QLineEdit* Device_Box() const;
    QProgressBar* Progress_Bar() const;

    // ---- Settings (MainConfig.ini, section Main) ----
    void Load_Main_Ini();
    void Save_Main_Ini();
    // UpdateData: the controls' values into the members, or the members into the controls.
    void Controls_To_Members();
    void Members_To_Controls();

    int m_iCom_Idx = 0;
    int m_iBaud_Idx = 6;
    int m_iEmerg_DLoad_Idx = 0;  // QC_DL_Ctrl_Type
    int m_iOption_Idx = 0;
    int m_iGet_Debug_Log = 0;
    int m_iPort_DLoad_Idx = 0;  // QC_DLoad_Port_Type
    int m_iModule_Type_Idx = 0;
    int m_iCom_Method = 0;  // 0 UART, 1 USB
    int m_iReset_After_DL = 0;
    int m_iClear_User_Data = 0;
    int m_iNV40_Baud_Switch = 0;
    int m_iBcg_ssb_com_update_B200 = 0;
    int m_iBcg_ssb_com_update_B200_B180 = 0;
    int m_iBcg_ssb_com = 0;
    int m_iNV40_Save_Log = 0;
    int m_iNV40_Erase_Switch = 0;
    int m_iFirehose_Reset_After_DL = 0;
    int m_iDL_Provision = 0;
    int m_iWirte_RF_Configure = 0;
    int m_iHS_DL_MODE = 0;
    std::string m_csMBN_USER_NAME;
    std::filesystem::path m_csFW_Path;   // the chosen firmware file
    std::filesystem::path m_csQCN_Path;  // the NV file of Backup QCN and Restore QCN
    // Typed in console mode.
    int m_iConsole_Port = 0;
    int m_iConsole_Baud = 0;
    std::string m_csConsole_FW_Path;

    // ---- Firmware loading and preparation ----
    // Load FW Files: the file dialog, then Load_FW_Path with the chosen file.
    void OnBnClickedLoadFwFiles();
    // What follows the file dialog: the path kept (the QCN path for the two QCN operations),
    // the settings saved and the package prepared.
    void Load_FW_Path(const std::filesystem::path& chosen);
    bool Prepare_Platform();
    void Fill_Option_Combo();
    void Get_Option_Index(int type, const std::string& section);
    bool Load_QC_Package();
    bool Set_QCN_Option();
    void Show_QC_File_List();
    bool Prepare_ASR_Package();
    void Show_Bin_Path(const std::string& name, const std::string& location, bool tick);
    void OnLvnItemchangedFileList(QTableWidgetItem* item);
    void Enable_Ctrls(int state);  // 1 package ready, 2 no package
    void Fill_Com_Combo();
    void Clear_Texts();
    void OnCbnSelchangeComBaud();
    void OnCbnDropdownCom();
    void OnCbnSelchangeModuleType();
    QTableWidget* File_List() const;

    // Platform_Recogniser_Host
    std::filesystem::path Recogniser_Tool_Dir() const override { return m_csTool_Dir; }
    std::string Show_Module_Type_Text() override;
    void Set_Platform_Sub_Type(int sub_type) override { Platform_Sub_Type = sub_type; }

    // The engines of this build; the other platforms are refused by name.
    CDL_QCMM m_DL_QCMM;
    CDL_RDA m_DL_RDA;
    bool Prepare_LOD();  // dlg_example_lod.cpp
    // MediaTek (app/dlg_example_mtk.cpp).
    CDL_MTK m_DL_MTK;
    CDL_KVR m_DL_KVR;
    CDL_KVR_Spare m_DL_KVR_Spare;
    std::filesystem::path m_csDA_Path;
    int m_iNV_Type = 1;
    void Init_MTK_Engines();
    bool Prepare_MTK_Platform();
    bool Prepare_MTK_Scat_DA();
    bool Prepare_MTK_NB();
    void Show_Scat_DA_Rows();
    void Show_Rom_Bin_Path(const mtk::Rom_Info_Ex& entry);
    bool Find_Firmware_Files(const std::filesystem::path& folder);
    bool Apply_MTK_Run_Settings(const std::string& module);
    bool Apply_KVR_Run_Settings();
    void Set_MTK_Com_Params();
    void Stop_MTK();
    int Run_MTK();
    CDL_EFlash m_DL_EFlash;
    CDL_Intel m_DL_Intel;
    // The engines that share the download-channel head: owner and channel 1
    // (dlg_example_heads.cpp).
    void Init_Head_Engines();
    void Set_Head_Com_Params(int port, int baud);
    void Stop_Head_Engines();  // a closing page ends their waits
    bool Prepare_EFlash();
    bool Prepare_Intel();

    // ---- ASR packages (dlg_example_asr.cpp, dlg_example_aboot.cpp, dlg_example_wtptp.cpp) ----
    CDL_ASR m_DL_ASR;
    bool Find_Key_File();
    bool Prepare_ASR();  // the package prepared and shown
    void Aboot_Download_Init();
    void On_Aboot_Event(const char* text);
    // The worker's road for an ASR package: 0 pass, 1 fail.
    int Run_ASR_Download();
    // The page's end: the libraries stopped and released, a waiting worker let go.
    void Close_ASR();
    int Init_Wtptp_DL();
    bool PrepareDownloadFile();
    static void On_Wtptp_Status(void* user, int id, const ASR_STATUS_REC* record);
    void OnWtptpStatus(int id, ASR_STATUS_REC* record);
    bool Terminate_BL();
    std::string Aboot_Device();
    std::vector<std::filesystem::path> m_FW_File_List;
    std::filesystem::path m_csAboot_Path;
    bool m_bAboot_Inited = false;
    std::string m_csAboot_Device;  // under m_Aboot_Lock: written by the engine's thread
    std::mutex m_Aboot_Lock;
    std::atomic<bool> m_bAboot_All_Finished{false};
    std::atomic<int> m_iWtptp_State{0};
    Manual_Event m_hASR_Event;
    std::atomic<bool> m_bASR_Waiting{false};
    Aboot_Library m_Aboot;
    Wtptp_Library m_hWtptp_Dll;
    Ifl_Swd_Library m_hIFL_SWD;
    std::atomic<bool> m_bBL_Started{false};
    ASR_INSTANCE_PARAMS* m_pInstance_Params = nullptr;
    int m_iErase_Option = 2;  // no control changes it
    std::filesystem::path m_szBLF_Path;
    // Status records posted to the GUI thread and not yet handled (freed with the page).
    Wtptp_Status_Queue m_Pending_Status;
    static bool Platform_Built(int platform_code);
    std::filesystem::path m_csTemp_Package;  // TempPackage of an unpacked package
    int m_iASR_Package_Kind = 0;             // 1 aboot (.json), 2 WTPTP (.blf)
    // Hidden settings panels shown by their hot keys (1 shown); while one is hidden its
    // settings fall back to their defaults when a package is prepared.
    uint8_t m_ucPanel_E = 0, m_ucPanel_M = 0, m_ucPanel_D = 0, m_ucPanel_P = 0;
    uint8_t m_ucPanel_H = 0, m_ucPanel_N = 0, m_ucPanel_A = 0, m_ucPanel_T = 0;

    // ---- The NB-IoT and burner engine (dlg_example_hisi.cpp) ----
    CDL_HiSi m_DL_HiSi;
    int m_iWrite_KV = 0;  // the Write kv and Write fec boxes; not saved
    int m_iWrite_FEC = 0;
    int m_iSSB_Update = 0;
    bool Prepare_HiSi_Package();
    // The settings and the port into the engine (never while a run uses it).
    void Set_HiSi_Params(int port);

    // ---- Hidden panels and service commands (dlg_example_panels.cpp) ----
    // Hot key 3044 + index (E, M, D, P, H, N, A, T) as the panel's message, then the caption.
    void OnHotKey(int id);
    void Toggle_Panel(int index);
    void OnConfigCaption();
    QShortcut* Panel_Shortcut(int index) const { return m_Panel_Keys[index]; }
    void OnBnClickedReadVersion();
    void OnBnClickedReadImei();
    void OnBnClickedWriteImei();
    void OnBnClickedErase();
    void OnBnClickedSetDlMode();
    // A service command runs on a worker of its own; true while one does.
    bool Service_Running() const { return m_bService_Running.load(); }
    // Waits on the GUI thread for a service command to end (tests); false at the limit.
    bool Wait_Service_End(int64_t real_ms);

    // ---- The download run ----
    void OnBnClickedStop();
    void Set_Com_Params();
    int Do_FW_Download();
    bool Is_Running() const { return m_bRunning.load(); }
    // Waits on the GUI thread for a running worker to end (tests, shut-down); false at the limit.
    bool Wait_Run_End(int64_t real_ms);
    int Last_Result() const { return m_iLast_Result.load(); }
    QLineEdit* Elapsed_Box() const;
    // Called on the GUI thread with the exit status when a console run has ended.
    std::function<void(int)> m_Console_Exit;
    static constexpr const char* DL_EVENT_NAME = "Global\\{82F34418-8931-43E4-AF1D-CF59E4EFA80C}";

  protected:
    // Opening the COM Port list refreshes it (CBN_DROPDOWN).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    plat::LRESULT On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    void Apply_Result_Color();

    std::unique_ptr<Ui::CDlg_Example> m_Ui;
    std::unique_ptr<Qt_Msg_Target> m_Target;
    int m_iLast_Progress_Step = 0;
    int m_iProgress_Step_Size = 1;
    uint32_t m_Result_Color = 0;
    Log_File m_Log_File;

    // Firmware loading and the run (dlg_example_load.cpp, dlg_example_run.cpp).
    void Init_Controls();
    plat::LRESULT On_Run_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    bool Refuse_While_Running();
    void DL_Thread_Proc();
    void Join_Worker();
    void Run_Begin_Display();
    void Run_End_Display(int result);
    void Show_Elapsed_Time();
    void Console_Start_Refused();
    void Set_Status_Font(bool bold);
    // Hidden panels and service commands.
    void Init_Panels();
    plat::LRESULT On_Panel_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    bool Start_Service(std::function<void()> work);
    void Join_Service_Worker();
    void Erase_Thread_Proc();
    // Waits up to about 30 s for the port to be listed twice 5 s apart, showing the wait.
    bool Wait_DL_Port(int port);
    QShortcut* m_Panel_Keys[8] = {};
    std::thread m_Service_Worker;
    std::atomic<bool> m_bService_Running{false};
    bool m_bFile_List_Filling = false;
    int m_iPrepared_Platform = -1;  // Platform_Code of the last successful preparation
    plat::Named_Lock m_DL_Event;
    std::thread m_Worker;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bClosing{false};
    std::atomic<int> m_iLast_Result{-2};
    QTimer m_Elapsed_Timer;
    uint64_t m_Run_Start_Ms = 0;
};
