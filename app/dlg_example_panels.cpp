// The hidden panels of the single-port page and its service commands. Alt+Shift and a letter
// shows or hides a panel of advanced settings for the platform that is loaded; closing a panel
// prepares the package again, so that its settings fall back to their defaults. The service
// commands of the NB-IoT module run on a worker of their own and report through the page's
// messages; they are refused while a download runs, and a download while one of them runs.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <vector>

#include "app/dlg_example.h"
#include "app/widget_groups.h"
#include "common/channel_messages.h"
#include "common/com_sync.h"
#include "common/globals.h"
#include "common/ini_helpers.h"
#include "common/serial_port_list.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

namespace {

constexpr const char* kMain = "Main";

// Posted by a service worker as its last act, so that the GUI thread collects it.
constexpr uint32_t WM_DL_SERVICE_DONE = 0xC13;

struct Panel_Def {
    char letter;
    uint8_t CDlg_Example::*flag;
    std::vector<int> platforms;
    bool advanced;  // counts for "Config Advanced"
};

const Panel_Def kPanels[8] = {
    {'E', &CDlg_Example::m_ucPanel_E, {2}, true},
    {'M', &CDlg_Example::m_ucPanel_M, {1, 2, 5}, true},
    {'D', &CDlg_Example::m_ucPanel_D, {1, 2, 5}, true},
    {'P', &CDlg_Example::m_ucPanel_P, {2}, true},
    {'H', &CDlg_Example::m_ucPanel_H, {2}, false},
    {'N', &CDlg_Example::m_ucPanel_N, {6}, false},
    {'A', &CDlg_Example::m_ucPanel_A, {1, 2, 5, 7}, false},
    {'T', &CDlg_Example::m_ucPanel_T, {1}, false},
};

const char* Switch_Text(bool on) {
    return on ? "1" : "0";
}

}  // namespace

void CDlg_Example::Init_Panels() {
    m_DL_HiSi.m_hWnd_Owner = &Msg_Target();
    m_DL_HiSi.m_iClass_Idx = 1;

    for (int i = 0; i < 8; ++i) {
        const QKeySequence keys(static_cast<int>(Qt::ALT) | static_cast<int>(Qt::SHIFT) |
                                (Qt::Key_A + (kPanels[i].letter - 'A')));
        auto* shortcut = new QShortcut(keys, this);
        // The hot keys work wherever the tool's window has the focus.
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, i]() { OnHotKey(DL_PANEL_HOT_KEY_FIRST + i); });
        m_Panel_Keys[i] = shortcut;
    }

    auto reload_if = [this](bool when) {
        if (when) {
            Controls_To_Members();
            Init_FW_File();
        }
    };
    connect(m_Ui->combo_Emerg_DLoad, &QComboBox::activated, this,
            [this, reload_if]() { reload_if(m_ucPanel_E == 1 && Platform_Code == 2); });
    connect(m_Ui->combo_Option, &QComboBox::activated, this,
            [reload_if, this]() { reload_if(m_ucPanel_M == 1); });
    connect(m_Ui->check_Get_Debug_Log, &QCheckBox::clicked, this, [reload_if, this]() {
        reload_if(m_ucPanel_D == 1 && (Platform_Code == 1 || Platform_Code == 5));
    });
    connect(m_Ui->combo_Port_DLoad, &QComboBox::activated, this,
            [reload_if, this]() { reload_if(m_ucPanel_P == 1 && Platform_Code == 2); });
    connect(m_Ui->combo_DL_Type, &QComboBox::activated, this, [this]() {
        Controls_To_Members();
        if (!Is_Running()) {
            m_DL_MTK.m_iCom_Method = m_iCom_Method;
            m_DL_KVR.m_iDL_Option = m_iCom_Method;
        }
        Write_Ini_Int(m_csMain_Config_Ini, kMain, "Com_Method", m_iCom_Method);
        m_Ui->combo_Com->setEnabled(m_iCom_Method != 1);
    });
    connect(m_Ui->check_Reset_After_Download, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        m_DL_QCMM.Reset_After_DL = m_iFirehose_Reset_After_DL;
        plat::Write_Profile_String(m_csMain_Config_Ini, kMain, "Firehose_Reset_after_DL",
                                   Switch_Text(m_iFirehose_Reset_After_DL == 1));
    });
    connect(m_Ui->check_No_Baud_Switch, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        if (!Is_Running() && !Service_Running()) {
            m_DL_HiSi.m_bNo_Baud_Switch = m_iNV40_Baud_Switch;
        }
        plat::Write_Profile_String(m_csMain_Config_Ini, kMain, "NV40_Baud_Switch",
                                   Switch_Text(m_iNV40_Baud_Switch == 1));
    });
    connect(m_Ui->check_SSB_Update, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        m_iSSB_Update = m_Ui->check_SSB_Update->isChecked() ? 1 : 0;
        plat::Write_Profile_String(m_csMain_Config_Ini, kMain, "SSB_Update",
                                   Switch_Text(m_iSSB_Update == 1));
    });
    connect(m_Ui->check_Write_Configure, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        if (!Is_Running() && !Service_Running()) {
            m_DL_HiSi.m_bWrite_Config = m_iWirte_RF_Configure;
        }
        plat::Write_Profile_String(m_csMain_Config_Ini, kMain, "Wirte_RF_Configure",
                                   Switch_Text(m_iWirte_RF_Configure == 1));
    });
    connect(m_Ui->check_Write_Kv, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        m_iWrite_KV = m_Ui->check_Write_Kv->isChecked() ? 1 : 0;
        if (!Is_Running() && !Service_Running()) {
            m_DL_HiSi.m_bWrite_KV = m_iWrite_KV;
        }
    });
    connect(m_Ui->check_Write_Fec, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        m_iWrite_FEC = m_Ui->check_Write_Fec->isChecked() ? 1 : 0;
        if (!Is_Running() && !Service_Running()) {
            m_DL_HiSi.m_bWrite_FEC = m_iWrite_FEC;
        }
    });
    connect(m_Ui->check_Clear_User_Setting, &QCheckBox::clicked, this, [this]() {
        Controls_To_Members();
        if (!Is_Running()) {
            m_DL_KVR.m_iClear_User_Data = m_iClear_User_Data;
        }
        Write_Ini_Int(m_csMain_Config_Ini, kMain, "Clear_User_Data", m_iClear_User_Data);
    });
    connect(m_Ui->btn_Read_Version, &QPushButton::clicked, this,
            &CDlg_Example::OnBnClickedReadVersion);
    connect(m_Ui->btn_Read_IMEI, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedReadImei);
    connect(m_Ui->btn_Write_IMEI, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedWriteImei);
    connect(m_Ui->btn_Erase, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedErase);
    connect(m_Ui->btn_Set_DL_Mode, &QPushButton::clicked, this,
            &CDlg_Example::OnBnClickedSetDlMode);
}

void CDlg_Example::OnHotKey(int id) {
    if (id < DL_PANEL_HOT_KEY_FIRST || id > DL_PANEL_HOT_KEY_LAST) {
        return;
    }
    Msg_Target().Send_Message(WM_DL_PANEL_E + static_cast<uint32_t>(id - DL_PANEL_HOT_KEY_FIRST), 0,
                              0);
    Msg_Target().Send_Message(WM_DL_CONFIG_CAPTION, 0, 0);
}

plat::LRESULT CDlg_Example::On_Panel_Message(uint32_t msg, plat::WPARAM, plat::LPARAM) {
    if (msg >= WM_DL_PANEL_E && msg <= WM_DL_PANEL_T) {
        Toggle_Panel(static_cast<int>(msg - WM_DL_PANEL_E));
    } else if (msg == WM_DL_CONFIG_CAPTION) {
        OnConfigCaption();
    } else if (msg == WM_DL_SERVICE_DONE) {
        if (m_Service_Worker.joinable() && !Service_Running()) {
            m_Service_Worker.join();
        }
    }
    return 0;
}

void CDlg_Example::Toggle_Panel(int index) {
    if (index < 0 || index >= 8) {
        return;
    }
    const Panel_Def& panel = kPanels[index];
    if (std::find(panel.platforms.begin(), panel.platforms.end(), Platform_Code) ==
        panel.platforms.end()) {
        return;
    }
    uint8_t& flag = this->*panel.flag;
    std::vector<QWidget*> widgets;
    QComboBox* list = nullptr;
    int value = 0;
    switch (panel.letter) {
        case 'E':
            widgets = {m_Ui->label_Emerg_DLoad, m_Ui->combo_Emerg_DLoad};
            list = m_Ui->combo_Emerg_DLoad;
            value = m_iEmerg_DLoad_Idx;
            break;
        case 'M':
            widgets = {m_Ui->label_Option, m_Ui->combo_Option};
            list = m_Ui->combo_Option;
            value = m_iOption_Idx;
            break;
        case 'D':
            widgets = {m_Ui->check_Get_Debug_Log};
            break;
        case 'P':
            widgets = {m_Ui->combo_Port_DLoad};
            list = m_Ui->combo_Port_DLoad;
            value = m_iPort_DLoad_Idx;
            break;
        case 'H':
            widgets = {m_Ui->check_Reset_After_Download};
            break;
        case 'N':
            widgets = {m_Ui->check_No_Baud_Switch, m_Ui->check_Write_Kv, m_Ui->check_Write_Fec,
                       m_Ui->btn_Read_Version,     m_Ui->btn_Read_IMEI,  m_Ui->edit_IMEI};
            break;
        case 'A':
            widgets = {m_Ui->combo_Module_Type};
            list = m_Ui->combo_Module_Type;
            value = m_iModule_Type_Idx;
            break;
        case 'T':
            widgets = {m_Ui->combo_DL_Type, m_Ui->label_DL_Type, m_Ui->check_Clear_User_Setting};
            list = m_Ui->combo_DL_Type;
            value = m_iCom_Method;
            break;
        default:
            return;
    }
    if (flag == 1) {
        // Closing prepares the package again: not under a running download.
        if (Refuse_While_Running()) {
            return;
        }
        flag = 0;
        for (QWidget* widget : widgets) {
            widget->hide();
        }
        if (panel.letter == 'N') {
            Set_Visible({m_Ui->check_SSB_Update, m_Ui->check_Write_Configure, m_Ui->btn_Erase,
                         m_Ui->btn_Write_IMEI},
                        false);
        }
        Init_FW_File();
        return;
    }
    flag = 1;
    for (QWidget* widget : widgets) {
        widget->show();
    }
    if (panel.letter == 'N') {
        Set_Visible({m_Ui->check_Write_Configure, m_Ui->btn_Erase, m_Ui->btn_Write_IMEI}, false);
    }
    if (list != nullptr && value < list->count()) {
        list->setCurrentIndex(value);
    }
}

void CDlg_Example::OnConfigCaption() {
    bool advanced = false;
    for (const Panel_Def& panel : kPanels) {
        advanced = advanced || (panel.advanced && this->*panel.flag == 1);
    }
    m_Ui->group_Config->setTitle(advanced ? QStringLiteral("Config Advanced")
                                          : QStringLiteral("Config"));
}

// ---- Service commands ----

bool CDlg_Example::Start_Service(std::function<void()> work) {
    if (Is_Running()) {
        Show_Status_Text("A download is running, the service command can not run now!");
        return false;
    }
    if (Service_Running()) {
        Show_Status_Text("A service command is running, please wait!");
        return false;
    }
    if (m_Service_Worker.joinable()) {
        m_Service_Worker.join();
    }
    Controls_To_Members();
    Set_Com_Params();
    m_bService_Running = true;
    m_Service_Worker = std::thread([this, work = std::move(work)]() {
        work();
        m_bService_Running = false;
        Msg_Target().Post_Message(WM_DL_SERVICE_DONE, 0, 0);
    });
    return true;
}

void CDlg_Example::Join_Service_Worker() {
    if (!m_Service_Worker.joinable()) {
        return;
    }
    // The erase gives up on a stop request; the AT reads end by their own limits.
    m_DL_HiSi.m_iStop_Flag = DL_STOP_REQUEST;
    m_Service_Worker.join();
    m_DL_HiSi.m_iStop_Flag = -1;
}

bool CDlg_Example::Wait_Service_End(int64_t real_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
    while (Service_Running()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    QCoreApplication::processEvents();
    if (m_Service_Worker.joinable()) {
        m_Service_Worker.join();
    }
    return true;
}

void CDlg_Example::OnBnClickedReadVersion() {
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    Start_Service([this]() {
        if (!m_DL_HiSi.Open_Com_Port_Retry(9600)) {
            plat::Message_Box("Port Open Fail", g_App_Title);
            return;
        }
        m_DL_HiSi.Read_Revision();
        m_DL_HiSi.m_comSync.Close_Com_Port();
        Send_Head_Msg(m_DL_HiSi, WM_DL_DEVICE_TEXT, plat::Text_Param(m_DL_HiSi.m_csRevision));
    });
}

void CDlg_Example::OnBnClickedReadImei() {
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    Start_Service([this]() {
        if (!m_DL_HiSi.Open_Com_Port_Retry(9600)) {
            plat::Message_Box("Port Open Fail", g_App_Title);
            return;
        }
        m_DL_HiSi.Read_IMEI();
        m_DL_HiSi.m_comSync.Close_Com_Port();
        Send_Head_Msg(m_DL_HiSi, WM_DL_DEVICE_TEXT, plat::Text_Param(m_DL_HiSi.m_csIMEI));
    });
}

void CDlg_Example::OnBnClickedWriteImei() {
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    Controls_To_Members();
    const std::string imei = m_Ui->edit_IMEI->text().toStdString();
    // Only the 15 digits of an IMEI go into the module's command line.
    if (!Is_Valid_IMEI(imei)) {
        Show_Status_Text("IMEI Length Error");
        return;
    }
    Start_Service([this, imei]() {
        m_DL_HiSi.m_csIMEI = imei;
        m_DL_HiSi.Write_IMEI();
    });
}

void CDlg_Example::OnBnClickedErase() {
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    plat::Message_Box("Erase Version?", g_App_Title, plat::MB_Buttons::OK_Cancel);
    Start_Service([this]() { Erase_Thread_Proc(); });
}

void CDlg_Example::Erase_Thread_Proc() {
    m_DL_HiSi.Erase_FW();
}

bool CDlg_Example::Wait_DL_Port(int port) {
    const int64_t start = plat::Wall_Seconds();
    std::string text = plat::Format("Wait port(%d) is normal...", port);
    Show_Status_Text(text);
    for (int pass = 0;; ++pass) {
        if (Is_Com_Port_Exist(port)) {
            plat::Sleep_Ms(5000);
            if (Is_Com_Port_Exist(port)) {
                Show_Status_Text("Get Port Pass");
                return true;
            }
        }
        if (plat::Wall_Seconds() - start > 29) {
            return false;
        }
        if (pass % 10 == 0) {
            text = plat::Format("Detect dynamic com port %d", port);
        }
        text += " .";
        Show_Status_Text(text);
        plat::Sleep_Ms(800);
    }
}

void CDlg_Example::OnBnClickedSetDlMode() {
    Controls_To_Members();
    const int at_port = std::atoi(m_Ui->edit_AT_Port->text().toStdString().c_str());
    Start_Service([this, at_port]() {
        if (!Wait_DL_Port(at_port)) {
            Show_Status_Text("Check AT Port Fail");
            return;
        }
        CCom_Sync com;
        com.m_iCom_Port = at_port;
        com.m_iBaud_Rate = 115200;
        Show_Status_Text("Open AT Port...");
        const int64_t open_start = plat::Wall_Seconds();
        while (!com.Open_Com_Port(300)) {
            if (plat::Wall_Seconds() - open_start > 5) {
                Show_Status_Text("Open AT Port Fail");
                return;
            }
            plat::Sleep_Ms(200);
        }
        com.Clear_Rx_Buff();
        com.Write_Cmd_Line("AT+YDOWNLOAD=1");
        com.Close_Com_Port();
        Show_Status_Text("Please Wait DL Mode...");
    });
}
