// The production station: ten download channels side by side, each with its port, status line,
// progress bar, elapsed time, barcode, log pane and result colour. The object lives as long as
// the main view; its window is made on first use and initialised when it is first opened. The
// engines, and every worker thread, reach the window only through channel messages sent to the
// station's message target, so no widget is touched off the GUI thread. Run control, barcodes,
// the line link and the test-station messages are built on this class.
#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/globals.h"
#include "common/log_file.h"
#include "engines/asr/aboot_library.h"
#include "engines/asr/wtptp_library.h"
#include "engines/asr/wtptp_status_queue.h"
#include "gui/manual_event.h"
#include "platform/messages.h"
#include "platform/vendor_library.h"
#include "station/barcode_decode.h"
#include "station/dlg_config_multi.h"
#include "station/station_engines.h"
#include "station/station_prompts.h"
#include "station/str_pair_table.h"

// The nine firmware revision names the station fills when it is made: the process-wide list
// of common/globals.h under the station's name.
inline std::string (&g_FW_Revision_List)[9] = g_FW_Rev_List;

class Station_Window;
class Qt_Msg_Target;
class QWidget;
class QSocketNotifier;
class QTimer;
class Vision_Link;
class Station_Engine_Target;
class Vision_Link_Host;
namespace plat {
class Line_Receiver;
struct Line_Message;
}  // namespace plat

// An entry of the port-key map: the channel that a port key stands for.
struct PORT_DATA {
    int m_iChannel = 0;
    int m_iSpare = 0;
};

// The per-channel test record, filled at start-up.
struct CH_TEST_INFO {
    int m_iField_1 = 0;
    std::string m_cs2, m_cs3, m_csTest_Item, m_cs5;
    int m_iField_6 = 0;
    std::string m_csApp_Title;
    int m_iField_8 = 0;
    std::string m_cs9, m_cs10, m_csHost_Name, m_csAddress, m_cs13, m_csLine_Num, m_csWork_Num;
    int m_iField_16 = 0;
};

class CDlg_FW_Multi {
  public:
    static constexpr int CHANNEL_COUNT = 10;

    CDlg_FW_Multi();
    ~CDlg_FW_Multi();
    CDlg_FW_Multi(const CDlg_FW_Multi&) = delete;
    CDlg_FW_Multi& operator=(const CDlg_FW_Multi&) = delete;

    // ---- Engines: element k serves channel k + 1 (declared first: destroyed last) ----
    std::array<Channel_Engines, CHANNEL_COUNT> m_Engines;

    // ---- Paths set by the view when it is first shown ----
    std::filesystem::path m_csMulti_Config_Ini;
    std::filesystem::path m_csSettings_Multi_Config_Ini;  // the settings dialog's copy
    std::filesystem::path m_csParams_Main_Ini;
    std::filesystem::path m_csTool_Dir;
    std::filesystem::path m_csTongji_Ini;
    std::filesystem::path m_csCh_Log_Path[CHANNEL_COUNT];
    std::filesystem::path m_csOrg_Log_Path;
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

    // ---- Run state ----
    int m_irDL_OBJ_State[CHANNEL_COUNT] = {};  // 1 no port, 2 ready, 5 started
    int Station_Platform_Code = -1;
    int Station_Platform_Sub_Type = -1;
    bool m_bINIT_FW = false;
    bool m_bChannel_Log = false;
    bool m_bIn_Start_All = false;
    bool m_bFour_Ch_Layout = false;
    bool m_bDL_Unlock = false;
    int m_iProgress_Last[CHANNEL_COUNT] = {};
    int64_t m_tCh_Start[CHANNEL_COUNT] = {};  // program wall seconds
    bool m_bFix_Name_OK[CHANNEL_COUNT];

    // ---- Display state ----
    uint32_t m_clrStatus_Text[CHANNEL_COUNT] = {};
    uint32_t m_clrStatus_Block[CHANNEL_COUNT] = {};
    uint32_t m_clrFW_Caption = 0;
    std::string m_csStatus_Text[CHANNEL_COUNT];

    // ---- Counters and selections ----
    int m_iPASS_Num[CHANNEL_COUNT] = {};
    int m_iFAIL_Num[CHANNEL_COUNT] = {};
    int m_iFPY_Num[CHANNEL_COUNT] = {};
    int m_iCom_Idx[CHANNEL_COUNT] = {};
    int m_iCtrl_Dl_Type = 0;
    int m_iModule_Type_Idx = 0;
    int m_iPower_Supply_Idx = 0;
    int m_iQC_Delay_Time = 0;
    std::string m_csBarcode[CHANNEL_COUNT];
    std::string m_csASR_Port[4];
    std::string m_csASR_Port_Path[4];

    // ---- Texts ----
    std::filesystem::path m_csScat_Cfg_File_Path;
    std::string m_csDB_FW_Ver;
    std::string m_csHost_Name;
    std::string m_csWork_Num;
    std::string m_csLine_Num;
    std::vector<std::string> m_csModule_List;
    CH_TEST_INFO m_Test_Info[CHANNEL_COUNT];
    std::map<int, PORT_DATA> m_Port_Data_Map;

    // ---- Embedded objects ----
    CDlg_Config_Multi& Cfg_Dlg();  // made with the window
    Station_Prompts m_Prompts = Default_Station_Prompts();
    std::vector<uint8_t> m_Buf_Scratch;
    // The robot controller's line settings (nothing opens the port).
    struct Robot_Com_Params {
        int port = 0, baud = 0, flow = 0, byte_size = 8, stop_bits = 0, parity = 0, dtr = 1,
            rts = 1;
    };
    Robot_Com_Params m_Robot_Com, m_Robot_Com_2;
    void* m_pInstance_Params = nullptr;
    // An object of the flash tool library (UFlashTool.dll); nothing in this program makes one,
    // the station's end gives one back.
    void* m_pFlash_Tool = nullptr;
    plat::Vendor_Library m_hIFL_SWD;
    // The ASR road's libraries and events, driven by the run control; the station's end gives
    // back what they hold (Release_Vendor_Libraries).
    Aboot_Library m_Aboot;       // the JSON download engine, loaded by the road that uses it
    Wtptp_Library m_hWtptp_Dll;  // the BLF download library
    std::atomic<bool> m_bBL_Started{false};
    Manual_Event m_hASR_Event[4];  // completion of channels 1-4
    std::atomic<bool> m_bASR_Waiting[4] = {};
    std::filesystem::path m_csASR_Package_File;  // a file the ASR road unpacked; empty when none

    // ---- Window ----
    // The window, made (hidden, not initialised) on first use.
    Station_Window& Wnd();
    bool Has_Window() const { return m_pWnd != nullptr; }
    // Makes the window when needed, initialises it once and shows it.
    void Open_Window(QWidget* parent = nullptr);
    bool Initialised() const { return m_bInit_Done; }
    // The owner window of every engine: the station's message target. Made with the window, on
    // the GUI thread; workers only use the pointer their engines were given.
    plat::Msg_Target& Msg_Target();
    plat::LRESULT Send_Self(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    plat::LRESULT Send_Self_Text(uint32_t msg, const std::string& text, plat::LPARAM lParam);

    // ---- Start-up ----
    bool OnInitDialog();
    void Init_Fonts();
    void Set_Small_Font_All();
    void Save_Multi_Ini();
    void Load_Multi_Ini();
    // Controls -> members (true) or members -> controls (false).
    void UpdateData(bool save);
    // A fixture-number edit changed: the members follow the controls.
    void OnEnChangeFixtureNumber();
    QFont m_Font_Large;  // made with the other fonts; no control shows it

    // ---- Display handlers (channel messages) ----
    plat::LRESULT On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    void OnStatusText(const std::string& text, plat::LPARAM channel);
    void OnStatusTextMapped(const std::string& text, plat::LPARAM key);
    void OnBarcodeText(const std::string& text, plat::LPARAM channel);
    void OnPortCaption(const std::string& text, plat::LPARAM channel);
    void OnResultColor(plat::WPARAM result, plat::LPARAM channel);
    void Reset_Channel(int channel);
    void Set_Ch_Time_Text(int channel, const std::string& text);
    void Reset_Ch_Progress(int channel);
    void Clear_Ch_Edit(int channel);
    void Refresh_FW_Caption();
    void Enable_Ctrls_By_Phase(int phase, int channel);
    void Set_Four_Ch_Layout(bool four);
    // ---- Progress, timer and mode ----
    void OnProgressStep(plat::WPARAM percent, plat::LPARAM channel);
    void Step_Channel_Progress(int channel, int percent);
    void OnProgressPos(plat::WPARAM position, plat::LPARAM channel);
    void OnDlModeText(plat::WPARAM mode, plat::LPARAM channel);
    void OnBarPos(plat::WPARAM position);
    void OnText1(const std::string& text);
    void OnText2(const std::string& text);
    void OnTimer(int id);
    // The channel's elapsed-time clock (one-second timer); started and stopped by the run.
    void Start_Ch_Timer(int channel);
    void Kill_Ch_Timer(int channel);

    // ---- Engine settings and port resolution ----
    void Get_Channel_Port_Text(std::string& text, int channel);
    void Get_Channel_Port(int& port, int channel);
    void Set_Channel_Port(int channel, int port);
    void Apply_Channel_Port(int channel);
    void Set_Baud_Rate_Cla_Numb(int baud_index, int channel);
    void Set_Ctrl_DL_Type(int type, int delay, int channel);
    void Set_Ctrl_DLoad_Port(int channel);
    void Set_Debug_Log_Cla_Enable(int channel);
    void Load_Com_Cla_Params_QCMM(int channel);
    void Apply_Channel_Settings(int channel);
    void Fill_Port_Combo(int combo_channel, int& kept_index);  // 0: the power-supply combo
    void OnCbnDropdownCom(int channel);
    void OnCbnSelchangeCom(int channel);
    void OnCbnSelchangeDlType();

    // ---- Commands, channel log files, shut-down ----
    void OnBnClickedLoadFwFiles();
    void OnBnClickedSettings();
    void Set_Robot_Com_Params();
    void OnCbnSelchangeConfig();
    void OnEditCopy();
    void OnBnClickedWriteFlash();
    void OnBnClickedStartAll();
    void OnBnClickedStopAll();
    void OnBnClickedStart(int channel);
    void OnLogFileText(const std::string& text, plat::LPARAM channel);
    void Write_Channel_Log_File(const std::string& text, int channel);
    void Close_Channel_Log_File(int channel);
    void Close_Channel_Log_Files();
    int Channel_Log_State(int channel) const;
    void Log_View_Line(const std::string& text);
    plat::Msg_Target* m_hWnd_LogView = nullptr;  // nothing sets it yet
    void OnDestroy();
    // The end of the station object: the libraries' records given back and the libraries
    // stopped, the ASR road's unpacked files removed, waiting channels let go.
    void Release_Vendor_Libraries();
    std::filesystem::path m_csRtf_Saved;  // the last RTF save, for the notes

    // ---- Log lines, saved logs, PLC path ----
    void OnLogLine(const std::string& text, plat::LPARAM channel);
    // Saves channel n's (1..4) log pane under log/; the file written, empty when it failed.
    std::filesystem::path Save_Channel_Log(int channel);
    bool ClosePLC_Power_Path(int path);
    void OnFixturePowerOn(plat::LPARAM path);
    void OnFixturePowerOff(plat::LPARAM path);
    void Close_PLC_Port();
    void Show_Start_Caption(int channel);
    void Reset_Channel_Color(int channel);

    // ---- Run control (dlg_fw_multi_run.cpp) ----
    bool m_bFixture_Loop = false;
    int m_iFixture_Loop_Count = 0;
    // Recognises the firmware path and prepares every channel's engine of its platform; false
    // with the reason on the status lines (nothing of an earlier package stays startable).
    bool Prepare_Station_Package(const std::filesystem::path& fw_path);
    void DL_Thread_Proc(int channel);
    // Before an NB-IoT channel starts: its own loader and updater left from an earlier run
    // (channels 5 to 10 share one name: only while no channel runs).
    void End_Leftover_HiSi_Tools(int channel);
    // The channel's download: the platform's engine, run on the channel's thread.
    int DL_Channel_Work(int channel);
    void Fixture_Cycle();
    bool Channel_Running(int channel) const;
    // Stop request into every running engine, then waits (handling the window's messages) until
    // every channel thread has ended and joins them.
    void Stop_And_Join_Channels();
    plat::LRESULT On_Run_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    // The owner of every engine of the station (made with the window's target).
    Station_Engine_Target& Engine_Target();

    // ---- ASR BLF download of channels 1-4 (dlg_fw_multi_asr.cpp) ----
    std::filesystem::path m_csTemp_Package;
    std::vector<std::filesystem::path> m_FW_File_List;
    std::filesystem::path m_szBLF_Path;
    int m_iErase_Option = 2;
    std::map<std::string, int> m_ASR_Path_Map;  // USB location -> channel 1..4
    int Init_Wtptp_DL();
    bool Terminate_BL();
    int Unzip_FW_Package();
    bool PrepareDownloadFile();
    void Fill_ASR_Path_Map();
    void OnWtptpStatus(int id, ASR_STATUS_REC* record);
    int On_ASR_Progress(const ASR_STATUS_REC& record);
    void On_ASR_Error(const ASR_STATUS_REC& record);
    // The library's callback (its threads): the record copied and posted to the window.
    static void On_Wtptp_Status(void* user, int id, const ASR_STATUS_REC* record);
    // Made ready on the GUI thread before the channel's thread starts.
    void Arm_ASR_Channel(int channel);
    int ASR_Channel_Work(int channel);
    bool Wtptp_Loaded() const { return m_hWtptp_Dll.Loaded(); }

    // ---- Engines with their own tool per channel (dlg_fw_multi_engines_run.cpp) ----
    static bool Is_Tool_Engine_Platform(int code);
    // Every channel's engine loads the package; false with the engine's text in *error.
    bool Prepare_Tool_Engines(int code, const std::filesystem::path& fw_path,
                              const std::filesystem::path& tool_dir, std::string* error);
    int Tool_Engine_Channel_Work(int channel);

    // ---- MediaTek and its NB-IoT engine (dlg_fw_multi_mtk.cpp) ----
    // Every channel's engine prepared with its run settings; false with the engine's text.
    bool Prepare_MTK_Engines(const std::filesystem::path& fw_path,
                             const std::filesystem::path& tool_dir, std::string* error);
    int MTK_Channel_Work(int channel);
    // The module type the single-port page has chosen: the application of a file list.
    std::string MTK_Application_Name() const;

    // ---- Barcodes (dlg_fw_multi_barcode.cpp) ----
    MO_Label_Profile m_MO_Profile;
    std::string m_csModel_Code;
    std::string m_csOC;
    std::string m_csCh_Label[11];
    std::string m_csCh_IMEI[11];
    std::string m_csCh_SN[11];
    std::string m_csCh_BT_Addr[11];
    // Nothing fills it; its sixth pair selects the test-station road's Bluetooth-address rule.
    STR_PAIR_TABLE m_Str_Pair_Table;
    void Load_MO_Profile();
    bool Barcode_Decode(int channel, const std::string& text, BARCODE_FIELDS& out);
    // EN_CHANGE of channel n's barcode edit; the scanner's Enter stands for its closing CR LF.
    void OnEnChangeBarcode(int channel);
    void OnBarcodeReturn(int channel);
    // True when a running channel other than channel holds imei (an empty IMEI never matches).
    bool IMEI_Running_Elsewhere(int channel, const std::string& imei) const;

    // ---- Line link and test-station messages (dlg_fw_multi_line.cpp) ----
    int m_iFour_Port_Slot[4] = {};
    int m_iTS_Pass[CHANNEL_COUNT] = {};
    int m_iTS_Fail[CHANNEL_COUNT] = {};
    std::string m_csTS_Fix_Code[CHANNEL_COUNT];
    static constexpr int kStation_LAN_Port_Default = 5001;
    void Start_Line_Link();
    void Stop_Line_Link();
    Vision_Link* Vision() { return m_Vision.get(); }
    int Station_LAN_Port() const { return m_iStation_LAN_Port; }
    plat::LRESULT On_Line_Message(uint32_t msg, const std::string& text, plat::WPARAM wParam,
                                  plat::LPARAM lParam);
    void Dispatch_Line_Message(const plat::Line_Message& message);
    // The test-station numbers come as the line sends them (64 bits): one outside 1 to 32 is
    // refused, however large, so none is ever taken for another station.
    bool TS_To_Path(int64_t ts, int* path);
    void OnTsVisionInit(int path);
    void OnTsBarcode(const std::string& label, int64_t ts);
    void OnTsInit(const std::string& mo);
    void OnTsClearStatistics(int64_t ts);
    void OnTsFixtureCode(const std::string& code, int64_t ts);
    void OnTsMoInfo(int64_t ts);
    void Dump_TS_Settings();
    void Check_Fixture_Names();
    void Update_MO_Info();
    // A finished run counted into the path's figures (the window's thread); the channel's
    // thread then writes them into the statistics files (Store_Result), so that the window
    // never waits for the disk while channels report to it.
    void Count_Result(int channel, bool pass);
    void Store_Result(int channel);
    void Show_Statistics(int channel);

    // ---- Export, import, code-gated actions, menu commands ----
    bool Get_TS_Fix_Option_Idx(int path, int& ts_number) const;
    void Reset_Statistics_Data(int path, int ts_number);
    void Export_Config_Ini();
    void Import_Config_Ini();
    void OnBnClickedDlUnlock();
    void Manual_Load_Firmware();

  private:
    bool Check_Channel(int channel, const char* setter);
    std::filesystem::path Unique_Log_Name(const char* suffix);
    void Connect_Window();

    std::filesystem::path m_csEngine_Tool_Dir;
    std::filesystem::path m_csEngine_Edl_Ini;
    std::unique_ptr<CDlg_Config_Multi> m_Cfg_Dlg;
    std::unique_ptr<Station_Window> m_pWnd;
    std::unique_ptr<Qt_Msg_Target> m_Target;
    Log_File m_fileCh_Log[CHANNEL_COUNT];
    // Channel threads: element k runs channel k + 1; m_bCh_Running is set by Start n and
    // cleared by the thread when its work is done.
    std::thread m_hCh_Thread[CHANNEL_COUNT];
    std::atomic<bool> m_bCh_Running[CHANNEL_COUNT] = {};
    // What Count_Result has counted and the channel's thread still has to write; a reset of the
    // path's statistics in between wins (its generation moves on).
    struct Stats_Record {
        bool pending = false;
        bool pass = false;
        int pass_num = 0, fail_num = 0, fpy = 0, ts = 0;
        unsigned generation = 0;
    };
    Stats_Record m_Stats_Record[CHANNEL_COUNT];
    unsigned m_uStats_Generation[CHANNEL_COUNT] = {};  // moved on under m_Stats_File_Lock
    std::mutex m_Stats_File_Lock;  // the statistics keys of Multi_Config.ini and Tongji.ini
    std::thread m_hFixture_Thread;
    std::atomic<bool> m_bFixture_Stop{false};
    std::atomic<bool> m_bFixture_Running{false};
    int m_iStart_All_Pending = 0;  // staggered starts of Start All still to come
    QTimer* m_pStart_All_Timer = nullptr;
    void Start_All_Next();
    void Unlock_Panel_When_Idle();
    void Join_Finished_Thread(int channel);
    Ifl_Swd_Library m_Ifl_Swd;  // the BLF calls on the instance record of start-up
    Wtptp_Status_Queue m_Pending_Status;
    std::unique_ptr<Station_Engine_Target> m_Engine_Target;
    std::unique_ptr<Vision_Link_Host> m_Vision_Host;
    std::unique_ptr<Vision_Link> m_Vision;
    std::unique_ptr<plat::Line_Receiver> m_Line;
    QSocketNotifier* m_pLine_Notifier = nullptr;
    QTimer* m_pVision_Tick = nullptr;
    int m_iStation_LAN_Port = kStation_LAN_Port_Default;
    bool m_bBarcode_Reply_Seen = false;
    bool m_bInit_Done = false;
    bool m_bDestroyed = false;
};
