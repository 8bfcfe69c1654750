// The settings dialog's controls and their exchange with the members.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/message_box.h"
#include "station/dlg_config_multi.h"
#include "station/dlg_config_multi_controls.h"

namespace {

// Made without a parent; the layout it is added to gives it one. The order of the items matters,
// as the settings store the position of the chosen item.
QComboBox* Combo(const QStringList& items) {
    auto* combo = new QComboBox;
    combo->addItems(items);
    return combo;
}

// The validator is a child of the edit and goes with it. It has no narrower range than int, so
// negative numbers can be typed; limits are checked in UpdateData.
QLineEdit* Int_Edit() {
    auto* edit = new QLineEdit;
    edit->setValidator(new QIntValidator(edit));
    edit->setMaximumWidth(70);
    return edit;
}

// The object name is what Check_Box searches for. A box made with enabled = false is shown grey
// and ignores clicks, but still shows its setting.
QCheckBox* Check(const char* text, const char* name, bool enabled = true) {
    auto* box = new QCheckBox(QString::fromUtf8(text));
    box->setObjectName(QString::fromUtf8(name));
    box->setEnabled(enabled);
    return box;
}

// Takes two grid columns, label and field, so the two halves of a row start at columns 0 and 2.
void Row(QGridLayout* grid, int row, int col, const QString& label, QWidget* field) {
    grid->addWidget(new QLabel(label), row, col);
    grid->addWidget(field, row, col + 1);
}

// An empty edit or a lone minus sign gives 0, since toInt returns 0 for text that is no number.
int Int_Of(const QLineEdit* edit) {
    return edit->text().trimmed().toInt();
}

void Set_Int(QLineEdit* edit, int value) {
    edit->setText(QString::number(value));
}

void Set_Text(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}

// Text is passed on as UTF-8 and, unlike the numbers, keeps leading and trailing blanks.
std::string Text_Of(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The screen the dialog must fit at the least, less room for a window frame and a task bar.
constexpr int kRoom_Width = 1366 - 40;
// Gives 688, with a width of 1326, as the largest size Fit_To_Screen allows on any screen.
constexpr int kRoom_Height = 768 - 80;

}  // namespace

// Sizes the window to its content but not beyond the room. It needs the dialog's layout, page and
// buttons in place, because it adds up their size hints.
void CDlg_Config_Multi::Fit_To_Screen(QWidget* page, QScrollArea* scroll, QWidget* buttons) {
    QSize room(kRoom_Width, kRoom_Height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Only makes the room smaller: an available area of 1280 x 720 gives 1240 x 640, while
        // 1920 x 1040 leaves 1326 x 688.
        room = room.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    }
    const QMargins m = layout()->contentsMargins();
    const QSize page_size = page->sizeHint();
    // The vertical scroll bar's width is counted in, so that when it appears it does not cover
    // part of the page and force sideways scrolling as well.
    const int width =
        page_size.width() + scroll->verticalScrollBar()->sizeHint().width() + m.left() + m.right();
    const int height = page_size.height() + buttons->sizeHint().height() + layout()->spacing() +
                       m.top() + m.bottom();
    resize(std::min(width, room.width()), std::min(height, room.height()));
}

// Called once, by the constructor. It creates the controls, lays out four groups on a scrolling
// page with the buttons below, sizes the window and connects the signals last. The other methods
// use the pointers without a null test, so a control must be made here before it is used in
// UpdateData.
void CDlg_Config_Multi::Build_Controls() {
    Controls& c = *m_Ctl;
    setWindowTitle(QStringLiteral("Multiple Ports DL Tool Settings"));
    // Installs the box as the dialog's layout, which is what layout() returns in Fit_To_Screen.
    auto* outer = new QVBoxLayout(this);
    // The groups are taller than a small screen: they scroll, OK and Cancel stay in view.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("Settings_Scroll"));
    // Lets the page follow the width of the scroll area; otherwise it would keep its own size when
    // the window is made wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* top = new QVBoxLayout(page);
    top->setContentsMargins(0, 0, 0, 0);

    auto* general = new QGroupBox;
    auto* g = new QGridLayout(general);
    // The position is stored as OP_Robot_Multi, 0 for "Manual DL" up to 8 for "Auto Robot
    // DL(SPC)". A new mode belongs at the end, or files already saved would select another mode.
    c.op_mode = Combo({"Manual DL", "Scan Barcode DL", "Auto Robot DL", "4Ports DL(no Vison)",
                       "4Ports DL(Vison)", "4Ports DL(Auto)", "Burn In", "Manual Burn In",
                       "Auto Robot DL(SPC)"});
    c.robot_com = new QComboBox;
    c.robot_br =
        Combo({"4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"});
    // Starts one rate later than the list above, so the same position means different rates: 4 is
    // 115200 here and 57600 there.
    c.br_multi = Combo({"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"});
    // Stored by position too, in Module_Tpye: 0 is "No Use" and 1 is "NV70-GM".
    c.module_type = Combo({"No Use", "NV70-GM", "NV70N3-GM", "NV70N0-GM", "NV97-DM", "NV97N3-DM",
                           "NV70-GN", "NV70N3-GN", "NV70N0-GN", "NV97-DN", "NV97N3-DN"});
    c.mo_name = new QLineEdit;
    c.db_ip = new QLineEdit;
    c.fx_link_ip = new QLineEdit;
    c.server_ip = new QLineEdit;
    c.fx_link_port = Int_Edit();
    c.gpib_num = Int_Edit();
    c.gpib_address = Int_Edit();
    c.robot_com_edit = Int_Edit();
    c.time_interval = Int_Edit();
    c.plc_port = Int_Edit();
    c.mo_name->setObjectName(QStringLiteral("MO_Name"));
    c.db_ip->setObjectName(QStringLiteral("DB_IP"));
    c.gpib_num->setObjectName(QStringLiteral("GPIB_Card_Num"));
    c.plc_port->setObjectName(QStringLiteral("PLC_PORT"));
    Row(g, 0, 0, "Operation Mode:", c.op_mode);
    Row(g, 0, 2, "Auto Control BaudRate:", c.robot_br);
    Row(g, 1, 0, "Auto Control COM Port:", c.robot_com_edit);
    Row(g, 1, 2, "Baudrate:", c.br_multi);
    Row(g, 2, 0, "MO:", c.mo_name);
    Row(g, 2, 2, "DB IP:", c.db_ip);
    Row(g, 3, 0, "Local TS IP:", c.fx_link_ip);
    Row(g, 3, 2, "Local TS Port:", c.fx_link_port);
    Row(g, 4, 0, "Server IP:", c.server_ip);
    Row(g, 4, 2, "Module Type:", c.module_type);
    Row(g, 5, 0, "GPIB Card Num:", c.gpib_num);
    Row(g, 5, 2, "GPIB Address:", c.gpib_address);
    Row(g, 6, 0, "Reset_Time_Interval:", c.time_interval);
    Row(g, 6, 2, "Power COM Port:", c.plc_port);
    // Hidden, yet still filled with the ports found and exchanged with m_iRobot_Com_Idx. Adding it
    // to the grid gives it a parent that deletes it.
    c.robot_com->hide();
    g->addWidget(c.robot_com, 7, 0);
    top->addWidget(general);

    auto* checks = new QGroupBox;
    auto* k = new QGridLayout(checks);
    c.show_auto_log = Check("Displays Test Log Information", "Show_Auto_Log");
    c.conn_sql = Check("Connect to the DataBase", "Conn_Sql_Server", false);
    c.firehose_reset = Check("Reset After DL For Firehose Mode", "Firehose_Reset_after_DL");
    c.dl_provision = Check("DL UFS Provision", "DL_Provision");
    c.pow_flag = Check("PLC Power Control", "Pow_Flag");
    // Of the six boxes with at-once handlers, only rep_mo_no_ssb is enabled here. The other five
    // ignore clicks while disabled, but UpdateData still copies them in both directions.
    c.download_ssb = Check("Download SSB bin", "Bcg_ssb_com", false);
    c.rep_mo_no_ssb = Check("REP_MO_ NO_SSB", "REP_MO_NO_SSB");
    c.auto_load_fw = Check("Auto Load Firmware From FTP", "Auto_DL_Flag", false);
    c.no_baud_switch = Check("noBaudSwitch", "NV40_Baud_Switch", false);
    c.check_ssb = Check("Check_SSB", "NV40_Check_SSB", false);
    c.erase_switch = Check("Erase_Switch", "NV40_Erase_Switch", false);
    c.sahara_mode = Check("Sahara Mode", "Sahara_Mode", false);
    c.sahara_mode->hide();
    // A box must be in this array to get a place in the grid.
    QCheckBox* all[] = {c.show_auto_log,  c.conn_sql,     c.firehose_reset, c.dl_provision,
                        c.pow_flag,       c.download_ssb, c.rep_mo_no_ssb,  c.auto_load_fw,
                        c.no_baud_switch, c.check_ssb,    c.erase_switch};
    // Three boxes to a row: i = 4, the PLC power box, lands in row 1, column 1.
    for (int i = 0; i < static_cast<int>(std::size(all)); ++i) {
        k->addWidget(all[i], i / 3, i % 3);
    }
    top->addWidget(checks);

    auto* paths = new QGroupBox(QStringLiteral("Fixture Number Settings"));
    auto* p = new QGridLayout(paths);
    // With "No Use" at position 0, the position equals the station number: position 7 is station
    // 7, up to 32. UpdateData relies on this and stores the position without converting it.
    QStringList stations{"No Use"};
    for (int n = 1; n <= 32; ++n) {
        stations << QString::number(n);
    }
    p->addWidget(new QLabel(QStringLiteral("Test Station")), 0, 1);
    p->addWidget(new QLabel(QStringLiteral("First Port Settings")), 0, 2);
    p->addWidget(new QLabel(QStringLiteral("Fixture Number")), 0, 3);
    // Row 0 holds the headings, so path n + 1 sits in grid row n + 1.
    for (int n = 0; n < 10; ++n) {
        c.ts_fix[n] = Combo(stations);
        c.fix_name[n] = new QLineEdit;
        c.port[n] = Int_Edit();
        p->addWidget(new QLabel(QStringLiteral("Path%1:").arg(n + 1)), n + 1, 0);
        p->addWidget(c.ts_fix[n], n + 1, 1);
        p->addWidget(c.port[n], n + 1, 2);
        p->addWidget(c.fix_name[n], n + 1, 3);
    }
    top->addWidget(paths);

    auto* ports =
        new QGroupBox(QStringLiteral("Second Port Settings / QDLoader(9008) Port "
                                     "Settings / GPIB Path1 .. GPIB Path4"));
    auto* q = new QGridLayout(ports);
    // Column 0 is left for the port labels. The four headings must keep the order of the edits
    // added in columns 1 to 4 below.
    int column = 1;
    for (const char* head : {"Second Port", "QDLoader Port", "GPIB Card", "GPIB Address"}) {
        q->addWidget(new QLabel(QString::fromUtf8(head)), 0, column++);
    }
    for (int n = 0; n < 4; ++n) {
        c.second_port[n] = Int_Edit();
        c.qdload_port[n] = Int_Edit();
        c.gpib_num_n[n] = Int_Edit();
        c.gpib_address_n[n] = Int_Edit();
        m_Asr_Port_Edit[n] = new QLineEdit;
        // Not for typing: the address is filled in by a detection report or from ASR_PORT.
        m_Asr_Port_Edit[n]->setEnabled(false);
        m_Detect_Status[n] = new QLineEdit;
        m_Detect_Status[n]->setEnabled(false);
        c.detect[n] = new QPushButton(QStringLiteral("Detect Port%1").arg(n + 1));
        q->addWidget(new QLabel(QStringLiteral("Port%1").arg(n + 1)), n + 1, 0);
        q->addWidget(c.second_port[n], n + 1, 1);
        q->addWidget(c.qdload_port[n], n + 1, 2);
        q->addWidget(c.gpib_num_n[n], n + 1, 3);
        q->addWidget(c.gpib_address_n[n], n + 1, 4);
        q->addWidget(c.detect[n], n + 1, 5);
        q->addWidget(m_Asr_Port_Edit[n], n + 1, 6);
        q->addWidget(m_Detect_Status[n], n + 1, 7);
        // The handler counts ports from 1. The lambda copies the number, because the loop variable
        // is gone by the time the button is clicked.
        const int path = n + 1;
        connect(c.detect[n], &QPushButton::clicked, this,
                [this, path] { OnBnClickedDetectPort(path); });
    }
    // Sits in row 5, under the four port rows, and spans all eight columns, 0 to 7.
    q->addWidget(new QLabel(QStringLiteral(
                     "Note: the detection port can only be connected to one port at a time, one "
                     "by one (it is recommended to use modules that have not been downloaded).")),
                 5, 0, 1, 8);
    top->addWidget(ports);
    // The scroll area takes ownership of the page. This comes after the page has its layout and
    // groups, as Qt asks for widgets given to a scroll area.
    scroll->setWidget(page);
    // The stretch of 1 gives spare height to the page, so the button row keeps its natural height.
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    outer->addWidget(buttons);
    // Must follow both addWidget calls, so that the hints and spacing it adds up belong to the
    // finished layout.
    Fit_To_Screen(page, scroll, buttons);
    // OK goes through OnBnClickedOk, not straight to accept, so that a refused value can keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlg_Config_Multi::OnBnClickedOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The clicked signal comes from the user's action and not from setChecked, so filling the
    // controls does not start a write. m_bLoading guards the handlers a second time.
    connect(c.check_ssb, &QCheckBox::clicked, this, &CDlg_Config_Multi::OnBnClickedCheckSsb);
    connect(c.no_baud_switch, &QCheckBox::clicked, this,
            &CDlg_Config_Multi::OnBnClickedNoBaudSwitch);
    connect(c.download_ssb, &QCheckBox::clicked, this,
            &CDlg_Config_Multi::OnBnClickedDownloadSsbBin);
    connect(c.erase_switch, &QCheckBox::clicked, this, &CDlg_Config_Multi::OnBnClickedEraseSwitch);
    connect(c.auto_load_fw, &QCheckBox::clicked, this,
            &CDlg_Config_Multi::OnBnClickedAutoLoadFirmware);
    connect(c.rep_mo_no_ssb, &QCheckBox::clicked, this, &CDlg_Config_Multi::OnBnClickedRepMoNoSsb);
    // For the same reason textEdited is used and not textChanged, which setText would also raise.
    connect(c.plc_port, &QLineEdit::textEdited, this, &CDlg_Config_Multi::OnEnChangePlcPort);
}

// Searches all levels below the dialog and returns null when no check box has that name.
QCheckBox* CDlg_Config_Multi::Check_Box(const char* name) const {
    return findChild<QCheckBox*>(QString::fromUtf8(name));
}

// A new setting with a control needs a line in both halves, or it is either not shown or not taken
// over.
bool CDlg_Config_Multi::UpdateData(bool save_and_validate) {
    Controls& c = *m_Ctl;
    if (save_and_validate) {
        // Checked before any member is assigned, so a return of false leaves the settings as they
        // were. 0 and 100 pass, -1 and 101 do not, and an empty edit counts as 0. The card numbers
        // per path are not checked here.
        const int gpib = Int_Of(c.gpib_num);
        if (gpib < 0 || gpib > 100) {
            plat::Message_Box("Please enter an integer between 0 and 100.", "",
                              plat::MB_Buttons::OK, plat::MB_Icon::Warning);
            return false;
        }
        OP_Robot_Multi = c.op_mode->currentIndex();
        // currentIndex is -1 when no serial port was found and the list is empty.
        m_iRobot_Com_Idx = c.robot_com->currentIndex();
        Robot_BR = c.robot_br->currentIndex();
        Show_Auto_Log = c.show_auto_log->isChecked();
        MO_Name = Text_Of(c.mo_name);
        Conn_Sql_Server = c.conn_sql->isChecked();
        DB_IP = Text_Of(c.db_ip);
        for (int n = 0; n < 10; ++n) {
            m_iTS_FIX_Option_Idx[n] = c.ts_fix[n]->currentIndex();
            TS_FIX_NAME[n] = Text_Of(c.fix_name[n]);
            PORT[n] = Int_Of(c.port[n]);
        }
        FX_LINK_IP = Text_Of(c.fx_link_ip);
        Main_Ctrl_PC_LAN_IP = Text_Of(c.server_ip);
        FX_LINK_PORT = Int_Of(c.fx_link_port);
        Firehose_Reset_after_DL = c.firehose_reset->isChecked();
        DL_Provision = c.dl_provision->isChecked();
        Pow_Flag = c.pow_flag->isChecked();
        Bcg_ssb_com = c.download_ssb->isChecked();
        REP_MO_NO_SSB = c.rep_mo_no_ssb->isChecked();
        Auto_DL_Flag = c.auto_load_fw->isChecked();
        GPIB_Card_Num = gpib;
        GPIB_Card_Address = Int_Of(c.gpib_address);
        Robot_COM = Int_Of(c.robot_com_edit);
        NV40_Baud_Switch = c.no_baud_switch->isChecked();
        NV40_Check_SSB = c.check_ssb->isChecked();
        NV40_Erase_Switch = c.erase_switch->isChecked();
        Time_Interval = Int_Of(c.time_interval);
        PLC_PORT = Int_Of(c.plc_port);
        Module_Tpye = c.module_type->currentIndex();
        for (int n = 0; n < 4; ++n) {
            Second_Port[n] = Int_Of(c.second_port[n]);
            QDload_Port[n] = Int_Of(c.qdload_port[n]);
            GPIB_Card_Num_n[n] = Int_Of(c.gpib_num_n[n]);
            GPIB_Card_Address_n[n] = Int_Of(c.gpib_address_n[n]);
            // Read back from the disabled edit, which On_Message fills together with the member.
            // ASR_PORT_PATH has no control, so it takes no part in this exchange.
            ASR_PORT[n] = Text_Of(m_Asr_Port_Edit[n]);
        }
        BR_Multi = c.br_multi->currentIndex();
        return true;
    }
    // Stays set until all controls are filled, so that a handler run meanwhile cannot take
    // half-filled controls back into the members.
    m_bLoading = true;
    c.op_mode->setCurrentIndex(OP_Robot_Multi);
    // Needs the list from Fill_Com_Combo; a position that is not in a combo leaves it with nothing
    // selected.
    c.robot_com->setCurrentIndex(m_iRobot_Com_Idx);
    c.robot_br->setCurrentIndex(Robot_BR);
    c.show_auto_log->setChecked(Show_Auto_Log);
    Set_Text(c.mo_name, MO_Name);
    c.conn_sql->setChecked(Conn_Sql_Server);
    Set_Text(c.db_ip, DB_IP);
    for (int n = 0; n < 10; ++n) {
        c.ts_fix[n]->setCurrentIndex(m_iTS_FIX_Option_Idx[n]);
        Set_Text(c.fix_name[n], TS_FIX_NAME[n]);
        Set_Int(c.port[n], PORT[n]);
    }
    Set_Text(c.fx_link_ip, FX_LINK_IP);
    Set_Text(c.server_ip, Main_Ctrl_PC_LAN_IP);
    Set_Int(c.fx_link_port, FX_LINK_PORT);
    c.firehose_reset->setChecked(Firehose_Reset_after_DL);
    c.dl_provision->setChecked(DL_Provision);
    c.pow_flag->setChecked(Pow_Flag);
    c.download_ssb->setChecked(Bcg_ssb_com);
    c.rep_mo_no_ssb->setChecked(REP_MO_NO_SSB);
    c.auto_load_fw->setChecked(Auto_DL_Flag);
    Set_Int(c.gpib_num, GPIB_Card_Num);
    Set_Int(c.gpib_address, GPIB_Card_Address);
    Set_Int(c.robot_com_edit, Robot_COM);
    c.no_baud_switch->setChecked(NV40_Baud_Switch);
    c.check_ssb->setChecked(NV40_Check_SSB);
    c.erase_switch->setChecked(NV40_Erase_Switch);
    Set_Int(c.time_interval, Time_Interval);
    Set_Int(c.plc_port, PLC_PORT);
    c.module_type->setCurrentIndex(Module_Tpye);
    for (int n = 0; n < 4; ++n) {
        Set_Int(c.second_port[n], Second_Port[n]);
        Set_Int(c.qdload_port[n], QDload_Port[n]);
        Set_Int(c.gpib_num_n[n], GPIB_Card_Num_n[n]);
        Set_Int(c.gpib_address_n[n], GPIB_Card_Address_n[n]);
        Set_Text(m_Asr_Port_Edit[n], ASR_PORT[n]);
    }
    c.br_multi->setCurrentIndex(BR_Multi);
    // Nothing returns between setting and clearing the flag. A return added in between would leave
    // the at-once handlers switched off.
    m_bLoading = false;
    return true;
}
