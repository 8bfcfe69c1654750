// Run control of the station: the firmware package prepared in every channel's engine, Start n
// with its checks, the channel threads running the platform's engine, Start All, Stop All and
// the fixture cycle. Every widget is touched on the GUI thread: the channel and fixture threads
// reach the window only through messages, and the window never waits for a thread except at
// shut-down, where it keeps handling their messages while it waits.
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <system_error>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/platform_recogniser.h"
#include "common/process_helpers.h"
#include "platform/clock.h"
#include "platform/long_run_heap.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_engine_target.h"
#include "station/station_run_messages.h"
#include "station/station_window.h"

namespace {

// The narrow font of a run in progress: 15 pixels high and stretched to 66 percent of the normal
// width. OnBnClickedStart sets it on the status line, and the WM_ST_CH_END handler puts
// Status_Font() back.
QFont Small_Status_Font() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    font.setStretch(66);
    return font;
}

// True for the states in which the fixture cycle need not wait for a channel. Start writes 5,
// which gives false here, until the WM_ST_CH_END handler writes 7.
bool Is_Finished_Or_Idle(int state) {
    return state == 1 || state == 6 || state == 7;
}

// What the recogniser needs of the station: its tool folder, its module type list and its
// platform sub-type.
class Station_Recogniser final : public Platform_Recogniser_Host {
  public:
    // Keeps a reference only, so the station must outlive this object. Prepare_Station_Package
    // uses it as a local for one call of Judge_Platform_Code.
    explicit Station_Recogniser(CDlg_FW_Multi& station) : m_Station(station) {}
    std::filesystem::path Recogniser_Tool_Dir() const override {
        return m_Station.m_csTool_Dir.empty() ? std::filesystem::current_path()
                                              : m_Station.m_csTool_Dir;
    }
    // The station's own list has no items: the page's choice names the module, as for the
    // file lists.
    std::string Show_Module_Type_Text() override { return m_Station.MTK_Application_Name(); }
    // Writes straight into the station while the package is being judged, so a refused package has
    // to clear the sub-type again in Prepare_Station_Package.
    void Set_Platform_Sub_Type(int sub_type) override {
        m_Station.Station_Platform_Sub_Type = sub_type;
    }

  private:
    CDlg_FW_Multi& m_Station;
};

}  // namespace

// Built on first use and then kept. Start calls this before it creates the channel thread, so the
// object exists before that thread runs. Wnd() comes before m_Target is dereferenced; keep that
// order.
Station_Engine_Target& CDlg_FW_Multi::Engine_Target() {
    Wnd();
    if (!m_Engine_Target) {
        m_Engine_Target = std::make_unique<Station_Engine_Target>(*m_Target);
    }
    return *m_Engine_Target;
}

// A channel outside 1 to CHANNEL_COUNT counts as not running, so callers need no range check. The
// flag is atomic because the channel thread clears it while the GUI thread reads it.
bool CDlg_FW_Multi::Channel_Running(int channel) const {
    return channel >= 1 && channel <= CHANNEL_COUNT && m_bCh_Running[channel - 1].load();
}

// Loads one package into the engines of the judged platform. m_bINIT_FW turns true only after the
// last engine accepted it, and Start refuses to run without it. Engines loaded before a failing
// one keep what they loaded, but the flag keeps them from starting.
bool CDlg_FW_Multi::Prepare_Station_Package(const std::filesystem::path& fw_path) {
    auto refuse = [this](const std::string& text) {
        m_bINIT_FW = false;
        Send_Self_Text(WM_DL_STATUS_TEXT, text, 0);
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, 0);
        Send_Self_Text(WM_DL_LOG_LINE, text, 1);
        return false;
    };
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        if (Channel_Running(n)) {
            // Its engine holds the package it is writing.
            return refuse(
                "ERROR, A channel is still downloading, stop it before loading firmware!");
        }
    }
    // Cleared before the first engine is touched: from here the engines may hold a mixture of the
    // old and the new package.
    m_bINIT_FW = false;
    Station_Recogniser host(*this);
    int code = PLATFORM_CODE_NONE;
    if (!Judge_Platform_Code(fw_path, host, &code)) {
        Station_Platform_Code = PLATFORM_CODE_NONE;
        // The recogniser may already have stored a sub-type through the host before it failed, so
        // both values go back to none together.
        Station_Platform_Sub_Type = PLATFORM_SUB_TYPE_NONE;
        return refuse("Error, Tool can not detect platform name!");
    }
    Station_Platform_Code = code;
    const std::filesystem::path tool_dir =
        m_csTool_Dir.empty() ? std::filesystem::current_path() : m_csTool_Dir;
    if (code == PLATFORM_CODE_ASR) {
        // One library start of Start All serves channels 1 to 4; each engine keeps its result.
        for (int n = 1; n <= 4; ++n) {
            // Only engines 1 to 4 are loaded, which matches OnBnClickedStart: with this platform
            // it returns for every channel above 4 before a thread is made.
            CDL_ASR& asr = m_Engines[n - 1].m_ASR;
            asr.m_csTool_Dir = tool_dir;
            if (!asr.LOAD_FW_FILE(fw_path)) {
                return refuse(asr.m_csError_Info);
            }
        }
        m_bINIT_FW = true;
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
        return true;
    }
    if (Is_Tool_Engine_Platform(code)) {
        std::string error;
        if (!Prepare_Tool_Engines(code, fw_path, tool_dir, &error)) {
            return refuse(error);
        }
        m_bINIT_FW = true;
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
        return true;
    }
    if (code == PLATFORM_CODE_MTK) {
        std::string error;
        if (!Prepare_MTK_Engines(fw_path, tool_dir, &error)) {
            return refuse(error);
        }
        m_bINIT_FW = true;
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
        return true;
    }
    if (code != PLATFORM_CODE_QUALCOMM) {
        return refuse(plat::Format("ERROR, Platform %s is not supported by the station yet!",
                                   Platform_Name(code).c_str()));
    }
    // The whole path is searched in upper case, so a folder counts as well as a file name:
    // "fw/Firehose_v2" becomes "FW/FIREHOSE_V2" and sets the flag to 1.
    const bool firehose = plat::To_Upper(fw_path.string()).find("FIREHOSE") != std::string::npos;
    for (Channel_Engines& engines : m_Engines) {
        CDL_QCMM& qc = engines.m_QCMM;
        qc.Firehose_In_Path = firehose ? 1 : 0;
        qc.Sahara_Only = 0;
        // The chip is detected before the files are loaded, and a failed detection skips the load.
        // Either way m_csError_Info of this engine becomes the station's error text.
        if (!qc.Detect_BB_Chip_Info(fw_path) || !qc.LOAD_FW_FILE(fw_path)) {
            return refuse(qc.m_csError_Info);
        }
        qc.Nv_Definition_Path = tool_dir / "NvDefinition.xml";
        // The engine tool folder is optional; when it is empty the tools are taken from the
        // station's own tool folder.
        qc.Set_Tool_Path(m_csEngine_Tool_Dir.empty() ? tool_dir : m_csEngine_Tool_Dir);
        qc.Params_Ini_Path = m_csParams_Main_Ini;
        qc.Comm_Type = 0;
        // The station writes the package: its NV image when it holds one, no QCN backup.
        qc.Set_Download_Options();
        if (!qc.Check_FW_File_Option() || !qc.Check_FW_File_Load()) {
            return refuse(qc.m_csError_Info);
        }
    }
    m_bINIT_FW = true;
    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}

// Starts one channel, from its button or from Start All. The display is reset first, then the
// checks run in order: fixture name, platform port, channel state, prepared package. Each failing
// check leaves a text and returns before the state becomes 5, so a refused Start leaves the
// channel's state as it was.
void CDlg_FW_Multi::OnBnClickedStart(int n) {
    if (n < 1 || n > CHANNEL_COUNT) {
        return;
    }
    const int i = n - 1;
    if (Channel_Running(n)) {
        // A second Start on a running channel starts nothing and leaves its display alone.
        Send_Self_Text(WM_DL_LOG_LINE, plat::Format("DL_State:%d", m_irDL_OBJ_State[i]), n);
        return;
    }
    // A std::thread that is still joinable must not be assigned over, as that ends the program.
    // The last run's thread is therefore joined here in case its WM_ST_CH_JOIN has not been
    // handled yet.
    Join_Finished_Thread(n);
    Station_Window& w = Wnd();
    CDlg_Config_Multi& cfg = Cfg_Dlg();

    // Start All has already read the widgets once for all its channels.
    if (!m_bIn_Start_All) {
        UpdateData(true);
    }
    Send_Self_Text(WM_DL_STATUS_TEXT, "", n);
    if (n <= 4 || !m_bFour_Ch_Layout) {
        Set_Ch_Time_Text(n, "");
    }
    Reset_Ch_Progress(n);
    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, n);
    Send_Self_Text(WM_DL_BARCODE_TEXT, "", n);
    Clear_Ch_Edit(n);
    Reset_Channel_Color(n);

    Show_Start_Caption(n);
    Apply_Channel_Port(n);
    w.ch[i].status->setFont(Small_Status_Font());

    if (cfg.Conn_Sql_Server && !m_bFix_Name_OK[i]) {
        Send_Self_Text(WM_DL_STATUS_TEXT, plat::Format("Fixture number input error%d", n), n);
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
        return;
    }
    std::string start_text = "DL Start...";
    // Channels 1 to 4 need a configured port here. Every path for a higher channel returns inside
    // this branch, so the code below never sees one with this platform.
    if (Station_Platform_Code == PLATFORM_CODE_ASR) {
        if (n <= 4) {
            if (m_csASR_Port[i].empty()) {
                Send_Self_Text(WM_DL_STATUS_TEXT, "没有配置USB地址,无法下载", n);
                Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
                return;
            }
            start_text = "暂不要压模块";
        } else {
            if (cfg.OP_Robot_Multi == 1) {
                Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, n);
                Send_Self_Text(WM_DL_STATUS_TEXT, "请手动下压夹具", n);
            } else {
                Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
                Send_Self_Text(WM_DL_STATUS_TEXT, "暂不支持该下载方式", n);
            }
            return;
        }
    }

    // Read before the run overwrites it with 5. States below 2 are refused further down; 7 from a
    // finished run and 2 from a failed thread creation both pass, so such a channel can be started
    // again.
    const int state = m_irDL_OBJ_State[i];
    if (n <= 4) {
        Send_Self_Text(WM_DL_STATUS_TEXT, start_text, n);
        Send_Self_Text(WM_DL_LOG_LINE, plat::Format("DL_State:%d", state), n);
        if (n >= 2) {
            Send_Self_Text(WM_DL_LOG_LINE, "DL Start...", n);
        }
        if (Station_Platform_Code == PLATFORM_CODE_HISI) {
            End_Leftover_HiSi_Tools(n);
        }
        if (state < 2) {
            Send_Self_Text(WM_DL_STATUS_TEXT, "Status Fail -Unable Dl", n);
            return;
        }
    } else {
        Send_Self_Text(WM_DL_LOG_LINE, plat::Format("DL_State:%d", state), n);
        if (state < 2) {
            Send_Self_Text(WM_DL_STATUS_TEXT, "Status Fail -Unable Dl", n);
            return;
        }
        Send_Self_Text(WM_DL_STATUS_TEXT, "DL Start...", n);
        Send_Self_Text(WM_DL_LOG_LINE, n == 6 ? "DL Start.." : "DL Start...", n);
        if (Station_Platform_Code == PLATFORM_CODE_HISI) {
            End_Leftover_HiSi_Tools(n);
        }
    }
    if (!m_bINIT_FW) {
        // Nothing of a package that failed to load (or none at all) may run.
        Send_Self_Text(WM_DL_STATUS_TEXT,
                       "ERROR, The firmware package is not prepared, please load it again!", n);
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
        return;
    }

    // Set after End_Leftover_HiSi_Tools, not before: that method gives up for channels above 4
    // when any channel is in state 5, and this channel would then block its own clean-up.
    m_irDL_OBJ_State[i] = 5;
    if (!m_bFixture_Loop) {
        UpdateData(true);
    }
    if (m_bChannel_Log) {
        std::error_code ec;
        // A new run of the channel tries its log file again, even after a failed open.
        m_fileCh_Log[i].Reset();
        std::filesystem::remove(m_csCh_Log_Path[i], ec);
    }
    // Stop All leaves its request in these flags, and without the reset the new run would begin
    // with the old request still standing.
    m_Engines[i].m_QCMM.m_iStop_Flag = -1;
    m_Engines[i].m_HiSi.m_iStop_Flag = -1;
    if (Station_Platform_Code == PLATFORM_CODE_ASR) {
        Arm_ASR_Channel(n);
    }
    Engine_Target().Reset(n);
    // Must be set before the thread exists. A very short run could otherwise clear the flag first,
    // and setting it afterwards would leave the channel running for ever and hang the wait at
    // shut-down.
    m_bCh_Running[i] = true;
    try {
        // The constructor throws when the system cannot give a thread. The flag is then taken
        // back, and state 2 lets the operator press Start again.
        m_hCh_Thread[i] = std::thread(&CDlg_FW_Multi::DL_Thread_Proc, this, n);
    } catch (const std::system_error& e) {
        m_bCh_Running[i] = false;
        m_irDL_OBJ_State[i] = 2;
        const std::string text = plat::Format("FAIL, Create DL thread of CH%d, %s", n, e.what());
        Send_Self_Text(WM_DL_STATUS_TEXT, text, n);
        Send_Self_Text(WM_DL_LOG_LINE, text, n);
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
    }
}

// Ends the loader and updater of an earlier run before a new one starts. For channels 1 to 4 this
// happens at once; above 4 it is skipped while any channel is busy.
void CDlg_FW_Multi::End_Leftover_HiSi_Tools(int channel) {
    if (channel > 4) {
        // Channels 5 to 10 run tools of one name: none may end while any channel runs.
        for (int k = 1; k <= CHANNEL_COUNT; ++k) {
            if (m_irDL_OBJ_State[k - 1] == 5 || Channel_Running(k)) {
                return;
            }
        }
    }
    // A tool left from an earlier run would hold the module's port. Only tools this program
    // started are ended; no shell runs them, so there is none to end.
    Kill_Process_By_Name(CDL_HiSi::Loader_Name(channel));
    Kill_Process_By_Name(CDL_HiSi::Updater_Name(channel));
}

// Body of a channel thread. The order at the end matters: the log is closed while the channel
// still counts as running, then the flag is cleared, and only then is the join asked for, since
// Join_Finished_Thread skips a channel whose flag is still set. The message is posted, not sent,
// so the thread does not wait for the window that is about to join it.
void CDlg_FW_Multi::DL_Thread_Proc(int channel) {
    DL_Channel_Work(channel);
    if (Channel_Log_State(channel) == 1) {
        Close_Channel_Log_File(channel);
    }
    m_bCh_Running[channel - 1] = false;
    Msg_Target().Post_Message(WM_ST_CH_JOIN, 0, channel);
}

// Runs the platform's engine between the BEGIN and END messages and returns 0 for a pass, 1 for a
// failure. Prepare_Station_Package refuses while a channel runs, so it cannot change the platform
// code or the engine's package under this method.
int CDlg_FW_Multi::DL_Channel_Work(int channel) {
    Send_Self(WM_ST_CH_BEGIN, 0, channel);
    Channel_Engines& engines = m_Engines[channel - 1];
    int result = 1;
    switch (Station_Platform_Code) {
        case PLATFORM_CODE_QUALCOMM:
            // Any engine code other than 0 is reduced to 1, because the END handler takes only 0
            // as a pass.
            result = engines.m_QCMM.DO_FW_DOWNLOAD() == 0 ? 0 : 1;
            break;
        case PLATFORM_CODE_MTK:
            result = MTK_Channel_Work(channel);
            break;
        case PLATFORM_CODE_ASR:
            result = ASR_Channel_Work(channel);
            break;
        case PLATFORM_CODE_EFLASH:
        case PLATFORM_CODE_HISI:
        case PLATFORM_CODE_INTEL:
        case PLATFORM_CODE_RDA:
            result = Tool_Engine_Channel_Work(channel);
            break;
        default:
            Send_Self_Text(WM_DL_STATUS_TEXT,
                           plat::Format("ERROR, Platform %s is not supported by the station yet!",
                                        Platform_Name(Station_Platform_Code).c_str()),
                           channel);
            result = 1;
            break;
    }
    Send_Self(WM_ST_CH_END, static_cast<plat::WPARAM>(result), channel);
    // The files are written here, off the window's thread, before the channel counts as ended.
    Store_Result(channel);
    return result;
}

// Joins only after the thread has cleared its flag. By then it has at most one posted message left
// to make, so the GUI thread is held up only briefly; a running channel is left alone.
void CDlg_FW_Multi::Join_Finished_Thread(int channel) {
    const int i = channel - 1;
    if (m_hCh_Thread[i].joinable() && !m_bCh_Running[i].load()) {
        m_hCh_Thread[i].join();
    }
}

// Handles the run messages of the channel and fixture threads on the GUI thread. lParam carries
// the channel number; a message that needs a channel does nothing and returns 0 when the number is
// out of range.
plat::LRESULT CDlg_FW_Multi::On_Run_Message(uint32_t msg, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
    const int n = static_cast<int>(lParam);
    const bool channel = n >= 1 && n <= CHANNEL_COUNT;
    switch (msg) {
        case WM_ST_CH_BEGIN:
            if (channel) {
                Start_Ch_Timer(n);
            }
            return 0;
        case WM_ST_CH_END:
            if (channel) {
                const bool pass = wParam == 0;
                Kill_Ch_Timer(n);
                OnTimer(n);
                Wnd().ch[n - 1].status->setFont(Status_Font());
                if (pass) {
                    Send_Self_Text(WM_DL_STATUS_TEXT, "PASS", n);
                    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_PASS, n);
                } else {
                    // The status line keeps the engine's last text: its error.
                    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
                }
                Count_Result(n, pass);
                // State 7 tells the fixture cycle that the channel is finished, but the thread may
                // still be storing its result. Channel_Running stays true until that is done, and
                // a Start in between is turned away.
                m_irDL_OBJ_State[n - 1] = 7;
            }
            return 0;
        case WM_ST_CH_JOIN:
            if (channel) {
                Join_Finished_Thread(n);
                // What the download freed leaves the station's resident memory with it.
                plat::Release_Free_Heap();
                Unlock_Panel_When_Idle();
            }
            return 0;
        case WM_ST_CH_STATE:
            // The fixture thread's question is answered here, so it gets the state from the thread
            // that writes it.
            return channel ? m_irDL_OBJ_State[n - 1] : 0;
        case WM_ST_LOG_VIEW:
            if (wParam != 0) {
                Log_View_Line(plat::Param_Text(wParam));
            }
            return 0;
        case WM_ST_STATUS_LATEST: {
            std::string text;
            if (channel && m_Engine_Target && m_Engine_Target->Take_Status(n, &text)) {
                OnStatusText(text, n);
            }
            return 0;
        }
        case WM_ST_FIXTURE_END:
            // The joined thread is no longer joinable, and that is what allows Start All to create
            // the next fixture cycle.
            if (m_hFixture_Thread.joinable() && !m_bFixture_Running.load()) {
                m_hFixture_Thread.join();
            }
            return 0;
        default:
            return 0;
    }
}

// Called after every join, so it takes effect with the last running channel. The load button
// stands for the whole panel: when it is enabled nothing was locked and nothing is changed. The
// Start buttons come back only if a package is prepared.
void CDlg_FW_Multi::Unlock_Panel_When_Idle() {
    for (int k = 1; k <= CHANNEL_COUNT; ++k) {
        if (Channel_Running(k)) {
            return;
        }
    }
    // The run that locked the panel is over: the operator gets the panel back.
    Station_Window& w = Wnd();
    if (w.load_fw->isEnabled()) {
        return;
    }
    for (QWidget* c :
         std::initializer_list<QWidget*>{w.start_all, w.stop_all, w.dl_type, w.load_fw,
                                         w.module_type, w.write_flash, w.dl_unlock, w.settings}) {
        c->setEnabled(true);
    }
    for (int k = 1; k <= CHANNEL_COUNT; ++k) {
        w.ch[k - 1].start->setEnabled(m_bINIT_FW);
    }
}

// Resets the idle channels, then takes one of three roads: it starts the fixture thread, starts
// the platform's channels in one go, or starts channel 1 and leaves the others to a timer.
// m_bIn_Start_All must be cleared on every way out, or a later single Start would skip reading the
// widgets.
void CDlg_FW_Multi::OnBnClickedStartAll() {
    if (m_iStart_All_Pending > 0) {
        // The staggered starts of the last Start All are still coming.
        return;
    }
    UpdateData(true);
    m_bIn_Start_All = true;
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        if (!Channel_Running(n)) {
            Reset_Channel(n);
        }
    }
    switch (Cfg_Dlg().OP_Robot_Multi) {
        case 0:
        case 1:
        case 4:
        case 7:
            break;
        default:
            m_bIn_Start_All = false;
            return;
    }
    if (m_bFixture_Loop) {
        // A thread that has ended but is not yet joined still counts, so a second cycle cannot
        // begin over the first.
        if (!m_hFixture_Thread.joinable()) {
            Station_Window& w = Wnd();
            for (int n = 0; n < 4; ++n) {
                w.ch[n].status->setFont(Status_Font());
            }
            // Both flags are set before the thread starts. Stop All leaves m_bFixture_Stop true,
            // and a cycle that found it so would end without a single pass.
            m_bFixture_Stop = false;
            m_bFixture_Running = true;
            try {
                m_hFixture_Thread = std::thread(&CDlg_FW_Multi::Fixture_Cycle, this);
            } catch (const std::system_error& e) {
                m_bFixture_Running = false;
                Log_View_Line(plat::Format("FAIL, Create fixture thread, %s", e.what()));
            }
        }
        m_bIn_Start_All = false;
        return;
    }
    std::vector<int> order;
    bool stagger = false;
    if (Station_Platform_Code == PLATFORM_CODE_ASR) {
        Send_Self_Text(WM_DL_PORT_CAPTION, "Add Devices...", 0);
        if (m_Engines[0].m_ASR.m_iAboot_Mode != 1) {
            Enable_Ctrls_By_Phase(3, 0);
            // An earlier library start is ended before the next one, so that two are never active
            // together.
            if (m_bBL_Started) {
                Terminate_BL();
                m_bBL_Started = false;
            }
            if (Init_Wtptp_DL() != 0) {
                // Without the library no record would ever end the channels' waits.
                m_bIn_Start_All = false;
                return;
            }
        }
        order = {1, 2, 3, 4};
    } else {
        // Together with the platform code this picks the channels. Qualcomm without "IV80" in the
        // scatter path, and RDA, take 1 to 4 one by one; HiSi takes 1 to 4 at once; the rest take
        // all ten. The search is case sensitive.
        const bool iv80 = m_csScat_Cfg_File_Path.string().find("IV80") != std::string::npos;
        if ((Station_Platform_Code == PLATFORM_CODE_QUALCOMM && !iv80) ||
            Station_Platform_Code == PLATFORM_CODE_RDA) {
            order = {1, 2, 3, 4};
            stagger = true;
        } else if (Station_Platform_Code == PLATFORM_CODE_HISI) {
            order = {1, 2, 3, 4};
        } else {
            order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        }
    }
    if (!stagger) {
        for (int n : order) {
            OnBnClickedStart(n);
        }
        m_bIn_Start_All = false;
        return;
    }
    // One channel a second, without freezing the window in between.
    OnBnClickedStart(order.front());
    // Four channels less the one just started leaves 3. A value above 0 also blocks a second Start
    // All.
    m_iStart_All_Pending = static_cast<int>(order.size()) - 1;
    if (m_pStart_All_Timer == nullptr) {
        // Created once and reused; the window is its parent and deletes it.
        m_pStart_All_Timer = new QTimer(&Wnd());
        m_pStart_All_Timer->setSingleShot(true);
        QObject::connect(m_pStart_All_Timer, &QTimer::timeout, [this] { Start_All_Next(); });
    }
    m_pStart_All_Timer->start(plat::Real_Ms(1000));
}

// Starts the next channel of a staggered Start All and re-arms the single-shot timer. With 3
// pending it starts 5 - 3 = 2 and leaves 2, then channel 3, then channel 4 with 0 left, which ends
// the Start All. A pending count of 0 on entry starts nothing.
void CDlg_FW_Multi::Start_All_Next() {
    if (m_iStart_All_Pending <= 0) {
        m_bIn_Start_All = false;
        return;
    }
    const int next = 5 - m_iStart_All_Pending;  // channels 2, 3, 4
    --m_iStart_All_Pending;
    OnBnClickedStart(next);
    if (m_iStart_All_Pending > 0) {
        m_pStart_All_Timer->start(plat::Real_Ms(1000));
    } else {
        m_bIn_Start_All = false;
    }
}

// Only asks for the stop and waits for no thread. The channels end by themselves and report
// through their usual END and JOIN messages, so they still count as running when this returns.
void CDlg_FW_Multi::OnBnClickedStopAll() {
    // Starts still to come of a Start All are dropped.
    if (m_iStart_All_Pending > 0) {
        m_iStart_All_Pending = 0;
        if (m_pStart_All_Timer != nullptr) {
            m_pStart_All_Timer->stop();
        }
        // The stopped timer will not call Start_All_Next again, so the flag has to be cleared
        // here.
        m_bIn_Start_All = false;
    }
    const bool manual = Cfg_Dlg().OP_Robot_Multi == 0;
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        // In "Manual DL" every MediaTek engine gets the request; a running one does in any mode,
        // as every other engine of a running channel.
        if (manual || Channel_Running(n)) {
            m_Engines[n - 1].m_MTK.m_iStop_Flag = DL_STOP_REQUEST;
        }
        if (Channel_Running(n)) {
            m_Engines[n - 1].m_QCMM.m_iStop_Flag = DL_STOP_REQUEST;
            m_Engines[n - 1].m_ASR.m_iStop_Flag = DL_STOP_REQUEST;
            m_Engines[n - 1].m_EFlash.m_iStop_Flag = DL_STOP_REQUEST;
            m_Engines[n - 1].m_HiSi.m_iStop_Flag = DL_STOP_REQUEST;
            m_Engines[n - 1].m_Intel.m_iStop_Flag = DL_STOP_REQUEST;
            m_Engines[n - 1].m_RDA.m_iStop_Flag = DL_STOP_REQUEST;
        }
    }
    if (Station_Platform_Code == PLATFORM_CODE_ASR && m_Engines[0].m_ASR.m_iAboot_Mode != 1 &&
        Wtptp_Loaded()) {
        Terminate_BL();
        m_bBL_Started = false;
    }
    m_bFixture_Stop = true;
}

// Body of the fixture thread. Each pass waits until channels 1 to 4 are all finished or idle and
// then logs a line. It sends messages that wait for the window's answer, so the GUI thread must
// not join it before m_bFixture_Running is false.
void CDlg_FW_Multi::Fixture_Cycle() {
    auto state = [this](int n) {
        return static_cast<int>(Msg_Target().Send_Message(WM_ST_CH_STATE, 0, n));
    };
    for (int pass = 0; pass < m_iFixture_Loop_Count && !m_bFixture_Stop.load(); ++pass) {
        while (!m_bFixture_Stop.load()) {
            if (Is_Finished_Or_Idle(state(1)) && Is_Finished_Or_Idle(state(2)) &&
                Is_Finished_Or_Idle(state(3)) && Is_Finished_Or_Idle(state(4))) {
                break;
            }
            // Half a second between two polls, cut into ten sleeps of 50 ms so that a stop is
            // noticed within about one slice.
            for (int waited = 0; waited < 500 && !m_bFixture_Stop.load(); waited += 50) {
                plat::Sleep_Ms(50);
            }
        }
        // The wait above also ends on a stop, and a stopped pass must not be logged as a completed
        // one.
        if (!m_bFixture_Stop.load()) {
            Msg_Target().Send_Message(WM_ST_LOG_VIEW, plat::Text_Param("一次测试完成"), 1);
        }
    }
    m_bFixture_Running = false;
    Msg_Target().Post_Message(WM_ST_FIXTURE_END, 0, 0);
}

// Used at shut-down: requests the stop, waits until no thread counts as running, then joins them
// all. With no joinable thread it returns at once and does not even call Stop All.
void CDlg_FW_Multi::Stop_And_Join_Channels() {
    bool any = m_hFixture_Thread.joinable();
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        any = any || m_hCh_Thread[n - 1].joinable();
    }
    if (!any) {
        return;
    }
    OnBnClickedStopAll();
    // The threads send their last messages to this window: keep handling them while waiting.
    auto running = [this] {
        bool busy = m_bFixture_Running.load();
        for (int n = 1; n <= CHANNEL_COUNT; ++n) {
            busy = busy || Channel_Running(n);
        }
        return busy;
    };
    // A plain join here could deadlock: a thread waiting in Send_Message needs this window to
    // answer before it can end.
    while (running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The events handled in the loop may already have joined some threads through WM_ST_CH_JOIN,
    // hence the test before each join.
    for (std::thread& thread : m_hCh_Thread) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    if (m_hFixture_Thread.joinable()) {
        m_hFixture_Thread.join();
    }
}
