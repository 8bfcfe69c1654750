// The station's link to the production line: the TCP link with the master-control PC (its
// listening side, its socket events and its tick), the line's messages arriving on the local
// socket, and their handlers: vision init, label text, new order, statistics reset, fixture code
// and order information; with the pass/fail figures a finished run adds to.
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "common/channel_messages.h"
#include "common/fx_link.h"
#include "common/globals.h"
#include "common/platform_recogniser.h"
#include "platform/clock.h"
#include "platform/line_messages.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_ini.h"
#include "station/station_run_messages.h"
#include "station/station_window.h"
#include "station/vision_link.h"

namespace {

constexpr const char* kStation_LAN_Port_Key = "Station_LAN_Port";

// Lets the Vision_Link reach the station without knowing its class. Status and log texts for a
// channel go out through Send_Self_Text as messages, while Link_View writes to the main log
// directly. It keeps a plain reference, so the station has to outlive it.
class Station_Link_Host final : public Vision_Link_Host {
  public:
    explicit Station_Link_Host(CDlg_FW_Multi& station) : m_S(station) {}
    void Link_View(const std::string& text) override { m_S.Log_View_Line(text); }
    void Link_Status(int channel, const std::string& text) override {
        m_S.Send_Self_Text(WM_DL_STATUS_TEXT, text, channel);
    }
    void Link_Log(int channel, const std::string& text) override {
        m_S.Send_Self_Text(WM_DL_LOG_LINE, text, channel);
    }
    // A channel outside the range gives 0, which is neither ready (2) nor waiting for a label (3).
    int Link_Channel_State(int channel) override {
        return channel >= 1 && channel <= CDlg_FW_Multi::CHANNEL_COUNT
                   ? m_S.m_irDL_OBJ_State[channel - 1]
                   : 0;
    }
    void Link_Store_IMEI(int channel, const std::string& imei) override {
        // A channel number outside 1 to 10 is dropped without a message, so a wrong number cannot
        // write past the slots.
        if (channel >= 1 && channel <= 10) {
            m_S.m_csCh_IMEI[channel - 1] = imei;
        }
    }
    void Link_Store_SN(int channel, const std::string& sn) override {
        if (channel >= 1 && channel <= 10) {
            m_S.m_csCh_SN[channel - 1] = sn;
        }
    }
    // Read from the settings at each call, so a changed address, order or server option counts
    // without building the link anew.
    std::string Link_Master_PC_Addr() override { return m_S.Cfg_Dlg().Main_Ctrl_PC_LAN_IP; }
    bool Link_Conn_Sql_Server() override { return m_S.Cfg_Dlg().Conn_Sql_Server; }
    std::string Link_MO_Name() override { return m_S.Cfg_Dlg().MO_Name; }
    std::string Link_OC() override { return m_S.m_csOC; }

  private:
    CDlg_FW_Multi& m_S;
};

}  // namespace

// Can be called again, for instance after Stop_Line_Link: the objects and their connections are
// made once, while the port number, the server, the timer and the local socket are looked at each
// time. A failure to open the local socket is logged and ends the method, with the vision link
// already running.
void CDlg_FW_Multi::Start_Line_Link() {
    Load_MO_Profile();
    // The package of the last session is ready again without another Load FW Files.
    std::error_code ec;
    // The order of the tests matters: the package is prepared only if none is loaded and the path
    // names an existing file. The error code keeps is_regular_file from throwing on a path that
    // cannot be read. Channel settings are applied only after the preparation succeeded.
    if (!m_bINIT_FW && !m_csScat_Cfg_File_Path.empty() &&
        std::filesystem::is_regular_file(m_csScat_Cfg_File_Path, ec) &&
        Prepare_Station_Package(m_csScat_Cfg_File_Path)) {
        for (int n = 1; n <= CHANNEL_COUNT; ++n) {
            Apply_Channel_Settings(n);
        }
    }
    Station_Window& w = Wnd();
    // The host is made before the link, which is given a reference to it. The barcode fields are
    // connected inside this block too, as a second connection would handle each scan twice.
    if (!m_Vision) {
        m_Vision_Host = std::make_unique<Station_Link_Host>(*this);
        m_Vision = std::make_unique<Vision_Link>(*m_Vision_Host, Msg_Target());
        m_pVision_Tick = new QTimer(&w);
        QObject::connect(m_pVision_Tick, &QTimer::timeout, [this] {
            if (m_Vision) {
                m_Vision->Tick();
            }
        });
        for (int n = 1; n <= CHANNEL_COUNT; ++n) {
            QLineEdit* edit = w.ch[n - 1].barcode;
            QObject::connect(edit, &QLineEdit::textChanged, [this, n](const QString& now) {
                // The member is brought up to date before the handler runs, so OnEnChangeBarcode
                // finds the new text in m_csBarcode.
                m_csBarcode[n - 1] = now.toStdString();
                OnEnChangeBarcode(n);
            });
            QObject::connect(edit, &QLineEdit::returnPressed, [this, n] { OnBarcodeReturn(n); });
        }
    }
    m_iStation_LAN_Port = plat::Get_Profile_Int(m_csMulti_Config_Ini, "Main", kStation_LAN_Port_Key,
                                                kStation_LAN_Port_Default);
    // A server that already listens keeps its port; a changed Station_LAN_Port takes effect only
    // when the server is started again.
    if (m_Vision->Server().Socket() < 0) {
        m_Vision->Start_Server(m_iStation_LAN_Port);
    }
    // The lower bound of 1 matters because a Qt timer with interval 0 fires on each pass of the
    // event loop and would keep the processor busy.
    m_pVision_Tick->start(std::max(1, plat::Real_Ms(250)));

    if (!m_Line) {
        m_Line = std::make_unique<plat::Line_Receiver>();
    }
    if (m_Line->Fd() < 0) {
        const std::filesystem::path path = plat::Line_Socket_Path();
        if (path.empty() || !m_Line->Open(path)) {
            Log_View_Line("FAIL, Line socket, " + (path.empty()
                                                       ? std::string("no private runtime folder")
                                                       : m_Line->Error()));
            return;
        }
        // The old notifier watches the old descriptor, so it goes before one for the new
        // descriptor is made. Deleting a null pointer does nothing.
        delete m_pLine_Notifier;
        m_pLine_Notifier = new QSocketNotifier(m_Line->Fd(), QSocketNotifier::Read, &w);
        QObject::connect(m_pLine_Notifier, &QSocketNotifier::activated, [this] {
            // At most 64 messages are taken per activation, so a flood cannot hold up the window.
            // What remains is not lost: the notifier fires again as long as the socket has data.
            // Refused messages count towards the 64 as well, and m_Line is tested on each round
            // because a handler ran in between.
            for (int i = 0; i < 64 && m_Line; ++i) {
                plat::Line_Message message;
                std::string why;
                const plat::Line_Receiver::Result result = m_Line->Receive(&message, &why);
                if (result == plat::Line_Receiver::Result::Nothing) {
                    break;
                }
                if (result == plat::Line_Receiver::Result::Refused) {
                    Log_View_Line("Line message refused: " + why);
                    continue;
                }
                Dispatch_Line_Message(message);
            }
        });
    }
}

// Closes the link but keeps the objects, so that Start_Line_Link can open it again. It can be
// called when nothing was started, since each part is tested first.
void CDlg_FW_Multi::Stop_Line_Link() {
    if (m_pVision_Tick != nullptr) {
        m_pVision_Tick->stop();
    }
    if (m_Vision) {
        m_Vision->Close();
    }
    // Goes before the socket is closed, so that the notifier never watches a closed descriptor.
    // The pointer is set to null because Start_Line_Link deletes it again.
    delete m_pLine_Notifier;
    m_pLine_Notifier = nullptr;
    if (m_Line) {
        m_Line->Close();
    }
}

// Takes the messages of the local socket, whose text travels inside the message. Six kinds are
// accepted and the rest is logged and dropped. WM_WTPTP_STATUS must stay out of this switch:
// On_Line_Message uses its lParam as an address, and a number read from a socket must not become
// one.
void CDlg_FW_Multi::Dispatch_Line_Message(const plat::Line_Message& message) {
    const int64_t l = message.lParam;
    switch (message.msg) {
        case WM_TS_VISION_INIT:
            // With a 32-bit int, 4294967297 would be cut to 1 and start the vision init of path 1.
            if (l < INT_MIN || l > INT_MAX) {
                // Cut to an int it would name another path.
                Log_View_Line(plat::Format("Line message refused: path %lld is out of range",
                                           static_cast<long long>(l)));
                break;
            }
            OnTsVisionInit(static_cast<int>(l));
            break;
        case WM_TS_BARCODE:
            OnTsBarcode(message.text, l);
            break;
        case WM_TS_INIT:
            OnTsInit(message.text);
            break;
        case WM_TS_CLEAR_STATS:
            OnTsClearStatistics(l);
            break;
        case WM_TS_FIXTURE_CODE:
            OnTsFixtureCode(message.text, l);
            break;
        case WM_TS_MO_INFO:
            OnTsMoInfo(l);
            break;
        default:
            Log_View_Line(plat::Format("Line message 0x%X ignored", message.msg));
            break;
    }
}

// Serves the messages sent within the program; what it does not know goes on to On_Run_Message.
// The line's own messages end in the same handlers as in Dispatch_Line_Message, so a new kind may
// need a case in both.
plat::LRESULT CDlg_FW_Multi::On_Line_Message(uint32_t msg, const std::string& text,
                                             plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (msg) {
        case WM_SOCK_SERVER_EVENT:
            if (m_Vision) {
                m_Vision->On_Server_Socket(static_cast<int>(wParam), lParam);
                // Server events can go on after the reply has arrived; the flag lets the waiting
                // channels start once per request. OnTsVisionInit clears it for the next one.
                if (m_Vision->Barcode_Reply() && !m_bBarcode_Reply_Seen) {
                    m_bBarcode_Reply_Seen = true;
                    // The channels that waited for their labels start with what arrived.
                    for (int n = 1; n <= 4; ++n) {
                        if (m_irDL_OBJ_State[n - 1] != 3) {
                            continue;
                        }
                        // The channel is ready again whether or not a label came for it. One
                        // without an IMEI is simply not started and can take part in the next
                        // request.
                        m_irDL_OBJ_State[n - 1] = 2;
                        const std::string& imei = m_csCh_IMEI[n - 1];
                        if (imei.empty()) {
                            continue;
                        }
                        // Asked for each channel just before its start, so it comes after the
                        // starts of the lower channels in this loop. On a duplicate both labels
                        // are cleared, and the channel stays ready for a new scan.
                        if (IMEI_Running_Elsewhere(n, imei)) {
                            const std::string dup =
                                plat::Format("[通道%d] IMEI有重复,重新扫码!", n);
                            Send_Self_Text(WM_DL_LOG_LINE, dup, n);
                            Send_Self_Text(WM_DL_STATUS_TEXT, dup, n);
                            m_csCh_IMEI[n - 1].clear();
                            m_csCh_SN[n - 1].clear();
                            continue;
                        }
                        OnBnClickedStart(n);
                    }
                }
            }
            return 0;
        case WM_SOCK_CLIENT_EVENT:
            if (m_Vision) {
                m_Vision->On_Client_Socket(static_cast<int>(wParam), lParam);
            }
            return 0;
        case WM_TS_VISION_INIT:
            if (lParam < INT_MIN || lParam > INT_MAX) {
                Log_View_Line(plat::Format("Line message refused: path %lld is out of range",
                                           static_cast<long long>(lParam)));
                return 0;
            }
            OnTsVisionInit(static_cast<int>(lParam));
            return 0;
        case WM_WTPTP_STATUS:
            // Here lParam is the address of a record, so the sender must pass a valid one that
            // lasts until the handler is done.
            OnWtptpStatus(static_cast<int>(wParam), reinterpret_cast<ASR_STATUS_REC*>(lParam));
            return 0;
        case WM_TS_BARCODE:
            // The text comes either through wParam or in the text argument; a wParam that is not 0
            // wins. The cases below do the same.
            OnTsBarcode(wParam != 0 ? plat::Param_Text(wParam) : text, lParam);
            return 0;
        case WM_TS_INIT:
            OnTsInit(wParam != 0 ? plat::Param_Text(wParam) : text);
            return 0;
        case WM_TS_CLEAR_STATS:
            OnTsClearStatistics(lParam);
            return 0;
        case WM_TS_FIXTURE_CODE:
            OnTsFixtureCode(wParam != 0 ? plat::Param_Text(wParam) : text, lParam);
            return 0;
        case WM_TS_MO_INFO:
            OnTsMoInfo(lParam);
            return 0;
        default:
            return On_Run_Message(msg, wParam, lParam);
    }
}

// Finds the channel whose settings name test station ts: if channel 2 has option 5, ts 5 gives
// path 2. If two channels name the same station, the lower one wins. A channel with option 0 is
// never found, as 0 fails the range test. On false *path is left alone; a number in range that no
// channel uses gives false without a message.
bool CDlg_FW_Multi::TS_To_Path(int64_t ts, int* path) {
    if (ts < 1 || ts > 32) {
        // Line input: reported where the operator looks, not in a box that stops the station.
        const std::string text =
            plat::Format("ERROR, 测试台号(%lld)异常!", static_cast<long long>(ts));
        Log_View_Line(text);
        Send_Self_Text(WM_DL_STATUS_TEXT, text, 1);
        return false;
    }
    const CDlg_Config_Multi& cfg = Cfg_Dlg();
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        if (cfg.m_iTS_FIX_Option_Idx[n - 1] == ts) {
            *path = n;
            return true;
        }
    }
    return false;
}

void CDlg_FW_Multi::OnTsVisionInit(int path) {
    if (!m_Vision) {
        return;
    }
    // The ready channels 1 to 4 now wait for the labels that the vision system reads.
    for (int n = 1; n <= 4; ++n) {
        // A running channel keeps its state and its labels. For the others the old labels are
        // cleared, so that a label of the previous module cannot start the next one.
        if (m_irDL_OBJ_State[n - 1] == 2 && !Channel_Running(n)) {
            m_irDL_OBJ_State[n - 1] = 3;
            m_csCh_IMEI[n - 1].clear();
            m_csCh_SN[n - 1].clear();
        }
    }
    // The request is marked and the flag cleared before On_Vision_Init is called, so a reply that
    // follows it counts as new.
    m_Vision->Set_Vision_Request(path, VISION_REQ_PENDING);
    m_bBarcode_Reply_Seen = false;
    m_Vision->On_Vision_Init(path);
}

// Takes a label from the line through decoding and the duplicate check to the start of its
// channel. The channel's members are set only after these checks. In modes 5 and 6 the start waits
// until the four slots of the fixture are filled; in other modes it follows at once.
void CDlg_FW_Multi::OnTsBarcode(const std::string& label, int64_t ts_number) {
    int p = 0;
    if (!TS_To_Path(ts_number, &p)) {
        return;
    }
    const int ts = static_cast<int>(ts_number);  // 1 to 32
    const int mode = Cfg_Dlg().OP_Robot_Multi;
    const std::string text = plat::To_Upper(label);
    Send_Self_Text(WM_DL_LOG_LINE, plat::Format("[*****TS%d][%s]", ts, text.c_str()), p);
    const bool four_port = mode == 5 || mode == 6;
    BARCODE_FIELDS fields;
    if (four_port && (p < 1 || p > 4)) {
        const std::string error = plat::Format("[通道%d] Multi_Test_Index Error!", p);
        Send_Self_Text(WM_DL_LOG_LINE, error, p);
        Send_Self_Text(WM_DL_STATUS_TEXT, error, p);
        plat::Message_Box(error, g_App_Title);
        return;
    }
    // A slot is 0 while open, 1 with an accepted label and 2 without a module. The label is in
    // capitals by now, so "nodut" counts too. The fields stay empty in this case, which clears the
    // channel's stored IMEI and SN below.
    if (four_port && text == "NODUT") {
        m_iFour_Port_Slot[p - 1] = 2;
    } else {
        if (!Barcode_Decode(p, text, fields)) {
            const std::string error = plat::Format("[通道%d] ERROR, 二维码解析失败!", p);
            Send_Self_Text(WM_DL_STATUS_TEXT, error, p);
            Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, p);
            plat::Message_Box(error, g_App_Title);
            return;
        }
        // For orders or models that carry no IMEI the SN takes its place, so the duplicate check
        // and the stored data still have a value that tells the modules apart.
        if (fields.IMEI_1.empty() &&
            (m_MO_Profile.m_bMO_SN_Only || Is_No_IMEI_Model(m_csModel_Code))) {
            fields.IMEI_1 = fields.SN;
        }
        // Stands before the slot is set to 1: a refused label in the four-port modes does not fill
        // its slot, and the cycle waits for a new scan.
        if (IMEI_Running_Elsewhere(p, fields.IMEI_1)) {
            const std::string dup = plat::Format("[通道%d] IMEI有重复,重新扫码!", p);
            Send_Self_Text(WM_DL_LOG_LINE, dup, p);
            Send_Self_Text(WM_DL_STATUS_TEXT, dup, p);
            m_csCh_IMEI[p - 1].clear();
            m_csCh_SN[p - 1].clear();
            m_csCh_Label[p - 1].clear();
            return;
        }
        if (four_port) {
            m_iFour_Port_Slot[p - 1] = 1;
        }
    }
    Send_Self_Text(WM_DL_LOG_LINE, plat::Format("DL测试台TS%d输入条码: \"%s\"", ts, text.c_str()),
                   p);
    Send_Self_Text(WM_DL_LOG_LINE,
                   plat::Format("DL测试CH%d输入IMEI_SN: \"%s\", \"%s\"", p, fields.IMEI_1.c_str(),
                                fields.SN.c_str()),
                   p);
    m_csCh_Label[p - 1] = text;
    m_csCh_IMEI[p - 1] = fields.IMEI_1;
    m_csCh_SN[p - 1] = fields.SN;
    if (!four_port && p <= 4 &&
        m_Str_Pair_Table.m_Pair[5].m_csSecond == kStr_Pair_BT_Addr_Product) {
        m_csCh_BT_Addr[p - 1] = fields.BT_Addr;
    }
    CDL_HiSi& hisi = m_Engines[p - 1].m_HiSi;
    // Channels 1 to 4 hand both numbers to the station members of the engine, higher channels only
    // the IMEI, to a different member.
    if (p <= 4) {
        hisi.m_csStation_IMEI = fields.IMEI_1;
        hisi.m_csStation_SN = fields.SN;
    } else {
        hisi.m_csIMEI = fields.IMEI_1;
    }

    if (p > 4 || !four_port) {
        OnBnClickedStart(p);
    }
    if (four_port) {
        // The slots may fill in any order. With 1, 2, 1, 0 nothing happens yet; the fourth label
        // makes it 1, 2, 1, 1 and the cycle starts.
        if (std::all_of(std::begin(m_iFour_Port_Slot), std::end(m_iFour_Port_Slot),
                        [](int slot) { return slot > 0; })) {
            Log_View_Line("一拖四夹具开始自动下载");
            // The cycle is over once its four starts are made: the next fixture begins afresh.
            std::fill(std::begin(m_iFour_Port_Slot), std::end(m_iFour_Port_Slot), 0);
            for (int n = 1; n <= 4; ++n) {
                // The starts are 500 ms apart, with none before the first, so the waits add up to
                // 1500 ms.
                if (n > 1) {
                    plat::Sleep_Ms(500);
                }
                OnBnClickedStart(n);
            }
        }
    } else if (mode != 8) {
        Send_Self_Text(WM_DL_LOG_LINE, plat::Format("DL测试台TS%d开始下载", ts), p);
    }
}

// Takes over a new production order. A name holding a separator is refused before anything
// changes. If the same order is sent again the counters stay, but the settings are saved, the
// profile is read and the caption is refreshed all the same.
void CDlg_FW_Multi::OnTsInit(const std::string& mo_text) {
    CDlg_Config_Multi& cfg = Cfg_Dlg();
    const std::string mo = plat::To_Upper(mo_text);
    // The order goes into Multi_Config.ini and into the master PC's "INIT:MO:%s,OC:%s": a
    // separator or a line break of the line's text would add fields or lines of its own.
    if (mo.find_first_of(",:;\r\n") != std::string::npos) {
        Log_View_Line(plat::Format("ERROR, New Mo:%s refused, it holds a separator!", mo.c_str()));
        return;
    }
    // Has to be compared before cfg.MO_Name is overwritten below, or no order would ever look new.
    if (mo != cfg.MO_Name) {
        Log_View_Line(plat::Format("New Mo:%s", mo.c_str()));
        for (int n = 1; n <= CHANNEL_COUNT; ++n) {
            const int ts = cfg.m_iTS_FIX_Option_Idx[n - 1];
            Log_View_Line(plat::Format("Path%d-TS:%d-Reset_Statistics_Data", n, ts));
            Reset_Statistics_Data(n, ts);
        }
    }
    cfg.MO_Name = mo;
    cfg.Save_Config_Ini();
    // A new order may carry other labels: its profile is read again.
    Load_MO_Profile();
    Log_View_Line("INIT start");
    Refresh_FW_Caption();
    Log_View_Line("Send_Back_Init_Result");
    Dump_TS_Settings();
    if (cfg.OP_Robot_Multi == 2 && Station_Platform_Code != PLATFORM_CODE_RDA) {
        for (int n = 1; n <= 4; ++n) {
            // Channels without a test station have 0 here and get no command, since the command is
            // addressed by station number.
            const int ts = cfg.m_iTS_FIX_Option_Idx[n - 1];
            if (ts > 0) {
                g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(ts, "OFF");
                Log_View_Line(plat::Format("INIT:TS:%d DC OFF", ts));
            }
        }
    }
}

// Sets a path's counters to zero in both ini files, in the members and on screen. ts chooses the
// section: station 5 clears Statistics_5, and a path with ts 0 clears Statistics_0, which it
// shares with the other paths that have no station.
void CDlg_FW_Multi::Reset_Statistics_Data(int path, int ts) {
    if (path < 1 || path > CHANNEL_COUNT) {
        return;
    }
    // A channel thread writing a run counted before the reset neither interleaves with it nor
    // writes that run afterwards.
    std::lock_guard<std::mutex> guard(m_Stats_File_Lock);
    // Marks results counted earlier as outdated. If a run was counted at generation 4 and this
    // makes it 5, Store_Result sees 4 against 5 and writes nothing.
    ++m_uStats_Generation[path - 1];
    const std::string section = plat::Format("Statistics_%d", ts);
    plat::Write_Profile_String(m_csTongji_Ini, section, "pass", "0");
    plat::Write_Profile_String(m_csTongji_Ini, section, "fail", "0");
    m_iTS_Pass[path - 1] = 0;
    m_iTS_Fail[path - 1] = 0;
    if (Has_Window()) {
        Station_Channel_Row& row = Wnd().ch[path - 1];
        row.pass->clear();
        row.fail->clear();
        row.fpy->clear();
    }
    Ini_Write_Int(m_csMulti_Config_Ini, ini::PASS_n, 0, path);
    Ini_Write_Int(m_csMulti_Config_Ini, ini::FAIL_n, 0, path);
    Ini_Write_Int(m_csMulti_Config_Ini, ini::PHY_n, 0, path);
    m_iPASS_Num[path - 1] = 0;
    m_iFAIL_Num[path - 1] = 0;
    m_iFPY_Num[path - 1] = 0;
}

// Counts a finished run in the members and leaves a copy of the figures for Store_Result, which
// writes them to the files. It sets window texts, so it belongs on the window's thread, and
// channel must be from 1 to CHANNEL_COUNT, as it is not tested here. There is one record per
// channel: each count needs its Store_Result before the next count, or the first run would be
// missing from the totals.
void CDlg_FW_Multi::Count_Result(int channel, bool pass) {
    const int i = channel - 1;
    (pass ? m_iPASS_Num : m_iFAIL_Num)[i]++;
    const int total = m_iPASS_Num[i] + m_iFAIL_Num[i];
    // Whole percent, rounded down: 2 passes and 1 failure give 200 / 3 = 66.
    m_iFPY_Num[i] = total > 0 ? m_iPASS_Num[i] * 100 / total : 0;
    (pass ? m_iTS_Pass : m_iTS_Fail)[i]++;
    Stats_Record& record = m_Stats_Record[i];
    record.pass = pass;
    record.pass_num = m_iPASS_Num[i];
    record.fail_num = m_iFAIL_Num[i];
    record.fpy = m_iFPY_Num[i];
    // Preset to 0, so a channel for which no station is found counts under station 0.
    record.ts = 0;
    Get_TS_Fix_Option_Idx(channel, record.ts);
    // Only this thread moves the generation on, so it reads it without waiting for a channel
    // thread that holds the lock while it writes.
    record.generation = m_uStats_Generation[i];
    record.pending = true;
    Show_Statistics(channel);
}

// Writes the result that Count_Result left behind. Without a pending record it does nothing, so a
// repeated call does not count a run twice.
void CDlg_FW_Multi::Store_Result(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Stats_Record& record = m_Stats_Record[channel - 1];
    if (!record.pending) {
        return;
    }
    record.pending = false;
    // The lock is held from the generation test to the last write, so a reset cannot slip in
    // between and have old figures written over its zeros.
    std::lock_guard<std::mutex> guard(m_Stats_File_Lock);
    if (record.generation != m_uStats_Generation[channel - 1]) {
        return;  // the path's statistics were reset since this run was counted
    }
    Ini_Write_Int(m_csMulti_Config_Ini, ini::PASS_n, record.pass_num, channel);
    Ini_Write_Int(m_csMulti_Config_Ini, ini::FAIL_n, record.fail_num, channel);
    Ini_Write_Int(m_csMulti_Config_Ini, ini::PHY_n, record.fpy, channel);
    const std::string section = plat::Format("Statistics_%d", record.ts);
    // Paths without a test station share the section of station 0, as their reset does.
    const char* key = record.pass ? "pass" : "fail";
    // The total is read, raised by one and written back, 41 becoming 42. Paths can share a
    // section, so without the lock two channels could read the same value and one run would be
    // lost.
    const int stored = plat::Get_Profile_Int(m_csTongji_Ini, section, key, 0);
    plat::Write_Profile_String(m_csTongji_Ini, section, key, std::to_string(stored + 1));
}

void CDlg_FW_Multi::Show_Statistics(int channel) {
    Station_Channel_Row& row = Wnd().ch[channel - 1];
    row.pass->setText(QString::number(m_iPASS_Num[channel - 1]));
    row.fail->setText(QString::number(m_iFAIL_Num[channel - 1]));
    row.fpy->setText(QString::fromStdString(plat::Format("%d%%", m_iFPY_Num[channel - 1])));
}

void CDlg_FW_Multi::OnTsClearStatistics(int64_t ts) {
    Log_View_Line("收到总控清零消息--开始");
    int p = 0;
    if (TS_To_Path(ts, &p)) {
        // ts can be cut to an int here because TS_To_Path has confirmed that it lies between 1 and
        // 32.
        Log_View_Line(plat::Format("收到总控清零消息--TS%d,CH%d", static_cast<int>(ts), p));
        Reset_Statistics_Data(p, static_cast<int>(ts));
    }
}

// Accepts a fixture code for a test station and frees the channel's barcode field. Backslashes,
// slashes and blanks become dashes first, so "AB/12 34567" is kept as "AB-12-34567", with 11
// characters inside the limits of 10 and 30. A code that is empty or of the wrong length is
// reported on channel 1 and changes nothing.
void CDlg_FW_Multi::OnTsFixtureCode(const std::string& code_text, int64_t ts) {
    std::string code = code_text;
    std::replace_if(
        code.begin(), code.end(), [](char c) { return c == '\\' || c == '/' || c == ' '; }, '-');
    if (code.empty()) {
        Send_Self_Text(WM_DL_LOG_LINE, "Auto Fixture_Code is NULL", 1);
        return;
    }
    const size_t length = Text_Chars(code);
    if (length < 10 || length > 30) {
        Send_Self_Text(WM_DL_LOG_LINE, "Auto Fixture_Code Len is not use", 1);
        return;
    }
    int p = 0;
    if (!TS_To_Path(ts, &p)) {
        return;
    }
    Send_Self_Text(WM_DL_LOG_LINE, code, 1);
    // For a channel above 4 the code is logged but not stored, and its barcode field stays as it
    // is.
    if (p > 4) {
        return;
    }
    // The settings member is the one Check_Fixture_Names tests, with the same limits of 10 and 30.
    // The limits have to change together, or a code accepted here would be turned down there.
    Cfg_Dlg().TS_FIX_NAME[p - 1] = code;
    m_csTS_Fix_Code[p - 1] = code;
    Ini_Write_Text(m_csMulti_Config_Ini, ini::TS_FIX_NAME_n, code, p);
    Wnd().ch[p - 1].barcode->setEnabled(true);
    m_bFix_Name_OK[p - 1] = true;
}

void CDlg_FW_Multi::OnTsMoInfo(int64_t ts) {
    int p = 0;
    if (TS_To_Path(ts, &p) && p <= 4) {
        Update_MO_Info();
    }
}

// Fetches the line and operator from the link and shows them. If the query fails, the error is
// logged and the old values stay. If either value is empty nothing is taken over, so the two
// always change as a pair, in the members, the ini file and the window.
void CDlg_FW_Multi::Update_MO_Info() {
    std::string mo;
    std::string line;
    std::string op;
    std::string error;
    if (!g_Fx_Link().Get_MO_And_Test_Info(&mo, &line, &op, &error)) {
        Log_View_Line(error);
        return;
    }
    if (line.empty() || op.empty()) {
        return;
    }
    m_csLine_Num = line;
    m_csWork_Num = op;
    Ini_Write_Text(m_csMulti_Config_Ini, ini::LineNum, line);
    Ini_Write_Text(m_csMulti_Config_Ini, ini::WorkNum, op);
    Log_View_Line(plat::Format("更新总控信息:Line:%s,Operator:%s", line.c_str(), op.c_str()));
    Station_Window& w = Wnd();
    w.work_num->setText(QString::fromStdString(op));
    w.line_num->setText(QString::fromStdString(line));
}

void CDlg_FW_Multi::Dump_TS_Settings() {
    const CDlg_Config_Multi& cfg = Cfg_Dlg();
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Log_View_Line(
            plat::Format("m_iTS_FIX_Option_Idx_%d=%d", n, cfg.m_iTS_FIX_Option_Idx[n - 1]));
    }
    // The state of channel 1 and the package flag are logged only when channel 1 has a test
    // station.
    if (cfg.m_iTS_FIX_Option_Idx[0] > 0) {
        Log_View_Line(plat::Format("m_irDL_OBJ_State1=%d", m_irDL_OBJ_State[0]));
        Log_View_Line(plat::Format("m_bINIT_FW=%d", m_bINIT_FW ? 1 : 0));
    }
}

// Opens or locks each channel's barcode field by the length of its fixture code. As OnInitDialog
// empties the codes, a channel checked before a new code is entered fails with length 0 and shows
// the error. Channels above 4 are passed over in the four-channel layout and keep their earlier
// state.
void CDlg_FW_Multi::Check_Fixture_Names() {
    const CDlg_Config_Multi& cfg = Cfg_Dlg();
    Station_Window& w = Wnd();
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        if (n > 4 && m_bFour_Ch_Layout) {
            continue;
        }
        const size_t length = Text_Chars(cfg.TS_FIX_NAME[n - 1]);
        const bool ok = length >= 10 && length <= 30;
        w.ch[n - 1].barcode->setEnabled(ok);
        m_bFix_Name_OK[n - 1] = ok;
        if (!ok) {
            Send_Self_Text(WM_DL_LOG_LINE, "Fixture Number Length Error", n);
            Send_Self_Text(WM_DL_STATUS_TEXT, "Fixture Number Length Error", n);
            Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
        }
    }
}
