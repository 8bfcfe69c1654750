/*
 * Runs the settings dialog from opening to OK or Cancel and moves its values between
 * Multi_Config.ini and the members. On opening, the serial port list is filled, then the file is
 * read into the members, then the members go into the controls, and each step needs the one
 * before. OK takes the controls back into the members and closes; writing the whole set is a
 * separate call of Save_Config_Ini. Some boxes and the PLC port skip that path and write their own
 * key as soon as the user changes them.
 */
#include "station/dlg_config_multi.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>

#include "common/serial_port_list.h"
#include "platform/message_box.h"
#include "station/dlg_config_multi_controls.h"

// Constructor and destructor stand here, where the full Controls struct is included, because the
// unique_ptr to it cannot be destroyed while the type is only declared.
CDlg_Config_Multi::CDlg_Config_Multi(QWidget* parent)
    : QDialog(parent), m_Ctl(std::make_unique<Controls>()) {
    // The controls come before the message target: On_Message writes into the status and address
    // edits that Build_Controls creates.
    Build_Controls();
    m_Target = std::make_unique<Qt_Msg_Target>(
        this,
        [this](uint32_t msg, plat::WPARAM w, plat::LPARAM l) { return On_Message(msg, w, l); });
}

CDlg_Config_Multi::~CDlg_Config_Multi() {
    // Set first, so that a worker still polling leaves its loop at the next 100 ms pause, without
    // writing or reporting, instead of holding the join for the rest of its 15 s.
    m_bClosing = true;
    // Releases a worker waiting for its report before the dialog waits for the worker.
    m_Target->Close();
    // The workers use this object's members, and destroying a std::thread that is still joinable
    // ends the program, so the join must come before the members go.
    Join_Detect_Threads();
}

// Fill_Com_Combo only appends, hence the clear. It also has to run before UpdateData(false), which
// selects an entry of the list by position.
void CDlg_Config_Multi::OnInitDialog() {
    m_Ctl->robot_com->clear();
    Fill_Com_Combo();
    Load_Config_Ini();
    UpdateData(false);
}

// Each run reads the file again, so edits left from an earlier, cancelled run do not reappear
// where the file holds the setting.
int CDlg_Config_Multi::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? plat::ID_OK : plat::ID_CANCEL;
}

// Several numbers are combo positions, not values: BR_Multi 4 means 115200, while Robot_BR 5 means
// the same rate because its list starts at 4800. Robot_COM is a typed port number.
void CDlg_Config_Multi::Load_Config_Ini() {
    const auto& f = m_csIni_Path;
    OP_Robot_Multi = Ini_Read_Int(f, ini::OP_Robot_Multi);
    Robot_COM = Ini_Read_Int(f, ini::Robot_COM);
    Robot_BR = Ini_Read_Int(f, ini::Robot_BR);
    Show_Auto_Log = Ini_Read_Switch(f, ini::Show_Auto_Log);
    Firehose_Reset_after_DL = Ini_Read_Switch(f, ini::Firehose_Reset_after_DL);
    DL_Provision = Ini_Read_Switch(f, ini::DL_Provision);
    Bcg_ssb_com = Ini_Read_Switch(f, ini::Bcg_ssb_com);
    Pow_Flag = Ini_Read_Switch(f, ini::Pow_Flag);
    REP_MO_NO_SSB = Ini_Read_Switch(f, ini::REP_MO_NO_SSB);
    PLC_PORT = Ini_Read_Int(f, ini::PLC_PORT);
    NV40_Baud_Switch = Ini_Read_Switch(f, ini::NV40_Baud_Switch);
    NV40_Check_SSB = Ini_Read_Switch(f, ini::NV40_Check_SSB);
    NV40_Erase_Switch = Ini_Read_Switch(f, ini::NV40_Erase_Switch);
    Time_Interval = Ini_Read_Int(f, ini::Time_Interval);
    Wirte_RF_Configure = Ini_Read_Switch(f, ini::Wirte_RF_Configure);
    Auto_Reset_After_DL = Ini_Read_Int(f, ini::Auto_Reset_After_DL);
    MO_Name = Ini_Read_Text(f, ini::MO_Name);
    FX_LINK_IP = Ini_Read_Text(f, ini::FX_LINK_IP);
    FX_LINK_PORT = Ini_Read_Int(f, ini::FX_LINK_PORT);
    Main_Ctrl_PC_LAN_IP = Ini_Read_Text(f, ini::Main_Ctrl_PC_LAN_IP);
    GPIB_Card_Num = Ini_Read_Int(f, ini::GPIB_Card_Num);
    GPIB_Card_Address = Ini_Read_Int(f, ini::GPIB_Card_Address);
    // Keys are numbered from 1 and arrays from 0: n = 3 reads key number 3 into element 2. The
    // save loops use the same shift.
    for (int n = 1; n <= 4; ++n) {
        GPIB_Card_Num_n[n - 1] = Ini_Read_Int(f, ini::GPIB_Card_Num_n, n);
        GPIB_Card_Address_n[n - 1] = Ini_Read_Int(f, ini::GPIB_Card_Address_n, n);
        Second_Port[n - 1] = Ini_Read_Int(f, ini::Second_Port_n, n);
        QDload_Port[n - 1] = Ini_Read_Int(f, ini::QDload_Port_n, n);
        ASR_PORT[n - 1] = Ini_Read_Text(f, ini::ASR_PORT_n, n);
        ASR_PORT_PATH[n - 1] = Ini_Read_Text(f, ini::ASR_PORT_PATH_n, n);
    }
    for (int n = 1; n <= 10; ++n) {
        m_iTS_FIX_Option_Idx[n - 1] = Ini_Read_Int(f, ini::TS_FIX_Idx_n, n);
        TS_FIX_NAME[n - 1] = Ini_Read_Text(f, ini::TS_FIX_NAME_n, n);
        PORT[n - 1] = Ini_Read_Int(f, ini::PORT_n, n);
    }
    BR_Multi = Ini_Read_Int(f, ini::BR_Multi);
    Module_Tpye = Ini_Read_Int(f, ini::Module_Tpye);
}

// ASR_PORT and ASR_PORT_PATH are left out because the detection worker writes them itself.
// Wirte_RF_Configure and Auto_Reset_After_DL have no control here, so they are read but not
// written back.
void CDlg_Config_Multi::Save_Config_Ini() {
    const auto& f = m_csIni_Path;
    Ini_Write_Int(f, ini::OP_Robot_Multi, OP_Robot_Multi);
    Ini_Write_Int(f, ini::Robot_COM, Robot_COM);
    Ini_Write_Int(f, ini::Robot_BR, Robot_BR);
    Ini_Write_Switch(f, ini::Show_Auto_Log, Show_Auto_Log);
    Ini_Write_Switch(f, ini::Conn_Sql_Server, Conn_Sql_Server);
    Ini_Write_Switch(f, ini::Firehose_Reset_after_DL, Firehose_Reset_after_DL);
    Ini_Write_Switch(f, ini::DL_Provision, DL_Provision);
    Ini_Write_Switch(f, ini::Bcg_ssb_com, Bcg_ssb_com);
    Ini_Write_Switch(f, ini::Auto_DL_Flag, Auto_DL_Flag);
    Ini_Write_Switch(f, ini::Pow_Flag, Pow_Flag);
    Ini_Write_Switch(f, ini::REP_MO_NO_SSB, REP_MO_NO_SSB);
    Ini_Write_Int(f, ini::PLC_PORT, PLC_PORT);
    Ini_Write_Switch(f, ini::NV40_Baud_Switch, NV40_Baud_Switch);
    Ini_Write_Switch(f, ini::NV40_Check_SSB, NV40_Check_SSB);
    Ini_Write_Switch(f, ini::NV40_Erase_Switch, NV40_Erase_Switch);
    Ini_Write_Int(f, ini::Time_Interval, Time_Interval);
    Ini_Write_Text(f, ini::MO_Name, MO_Name);
    Ini_Write_Text(f, ini::FX_LINK_IP, FX_LINK_IP);
    Ini_Write_Int(f, ini::FX_LINK_PORT, FX_LINK_PORT);
    Ini_Write_Text(f, ini::Main_Ctrl_PC_LAN_IP, Main_Ctrl_PC_LAN_IP);
    Ini_Write_Int(f, ini::GPIB_Card_Num, GPIB_Card_Num);
    Ini_Write_Int(f, ini::GPIB_Card_Address, GPIB_Card_Address);
    for (int n = 1; n <= 4; ++n) {
        Ini_Write_Int(f, ini::GPIB_Card_Num_n, GPIB_Card_Num_n[n - 1], n);
        Ini_Write_Int(f, ini::GPIB_Card_Address_n, GPIB_Card_Address_n[n - 1], n);
    }
    for (int n = 1; n <= 10; ++n) {
        Ini_Write_Int(f, ini::TS_FIX_Idx_n, m_iTS_FIX_Option_Idx[n - 1], n);
    }
    for (int n = 1; n <= 10; ++n) {
        Ini_Write_Text(f, ini::TS_FIX_NAME_n, TS_FIX_NAME[n - 1], n);
    }
    for (int n = 1; n <= 10; ++n) {
        Ini_Write_Int(f, ini::PORT_n, PORT[n - 1], n);
    }
    Ini_Write_Int(f, ini::BR_Multi, BR_Multi);
    for (int n = 1; n <= 4; ++n) {
        Ini_Write_Int(f, ini::Second_Port_n, Second_Port[n - 1], n);
    }
    for (int n = 1; n <= 4; ++n) {
        Ini_Write_Int(f, ini::QDload_Port_n, QDload_Port[n - 1], n);
    }
    Ini_Write_Int(f, ini::Module_Tpye, Module_Tpye);
}

void CDlg_Config_Multi::Fill_Com_Combo() {
    m_iCom_Count = 0;
    std::fill(std::begin(m_iCom_List), std::end(m_iCom_List), 0);
    Get_Com_Port_List(m_iCom_List, &m_iCom_Count);
    // The count indexes the 64-element list below, so it is held to that size whatever the port
    // search reports.
    m_iCom_Count = std::clamp(m_iCom_Count, 0, 64);
    for (int i = 0; i < m_iCom_Count; ++i) {
        m_Ctl->robot_com->addItem(QString::number(m_iCom_List[i]));
    }
    // The choice is kept as a position. With position 2 remembered and only two ports found, 2 >=
    // 2 falls back to the first entry.
    if (m_iRobot_Com_Idx >= m_iCom_Count) {
        m_iRobot_Com_Idx = 0;
    }
    m_Ctl->robot_com->setCurrentIndex(m_iRobot_Com_Idx);
}

// When UpdateData refuses a value the dialog stays open, with its message shown and the user's
// input still in the controls.
void CDlg_Config_Multi::OnBnClickedOk() {
    if (UpdateData(true)) {
        accept();
    }
}

void CDlg_Config_Multi::OnCbnDropdownCtrlCom() {
    m_Ctl->robot_com->clear();
    Fill_Com_Combo();
}

// Shared by the at-once check boxes: the caller names the box, its member and its key, and those
// three must belong together. Only this one key goes to the file, although all controls are taken
// into the members.
void CDlg_Config_Multi::Write_Check_At_Once(QCheckBox* box, bool* member, const Ini_Key& key) {
    if (m_bLoading) {
        return;
    }
    // The result is not needed: if the GPIB card number is refused, no member has changed, and the
    // box's own member is then set directly, so its key is written in either case.
    UpdateData(true);
    *member = box->isChecked();
    Ini_Write_Switch(m_csIni_Path, key, *member);
}

void CDlg_Config_Multi::OnBnClickedCheckSsb() {
    Write_Check_At_Once(m_Ctl->check_ssb, &NV40_Check_SSB, ini::NV40_Check_SSB);
}

void CDlg_Config_Multi::OnBnClickedNoBaudSwitch() {
    Write_Check_At_Once(m_Ctl->no_baud_switch, &NV40_Baud_Switch, ini::NV40_Baud_Switch);
}

void CDlg_Config_Multi::OnBnClickedDownloadSsbBin() {
    Write_Check_At_Once(m_Ctl->download_ssb, &Bcg_ssb_com, ini::Bcg_ssb_com);
}

void CDlg_Config_Multi::OnBnClickedEraseSwitch() {
    Write_Check_At_Once(m_Ctl->erase_switch, &NV40_Erase_Switch, ini::NV40_Erase_Switch);
}

void CDlg_Config_Multi::OnBnClickedAutoLoadFirmware() {
    Write_Check_At_Once(m_Ctl->auto_load_fw, &Auto_DL_Flag, ini::Auto_DL_Flag);
}

void CDlg_Config_Multi::OnBnClickedRepMoNoSsb() {
    Write_Check_At_Once(m_Ctl->rep_mo_no_ssb, &REP_MO_NO_SSB, ini::REP_MO_NO_SSB);
}

// Runs at each keystroke: typing 12 writes 1 and then 12, and an emptied edit writes 0.
void CDlg_Config_Multi::OnEnChangePlcPort() {
    if (m_bLoading) {
        return;
    }
    UpdateData(true);
    // Parsed again because UpdateData leaves PLC_PORT as it was when it refuses the GPIB card
    // number.
    PLC_PORT = m_Ctl->plc_port->text().trimmed().toInt();
    Ini_Write_Int(m_csIni_Path, ini::PLC_PORT, PLC_PORT);
}

// QDialog treats closing the window as a reject, so DoModal returns ID_CANCEL and the controls are
// not taken into the members.
void CDlg_Config_Multi::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}
