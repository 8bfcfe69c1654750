// The controls of the single-port page: their set-up, the lists filled per platform, the file
// list, the states of the controls and the handlers of the lists.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/dlg_example.h"
#include "gui/status_line.h"
#include "app/widget_groups.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/serial_port_list.h"
#include "platform/message_box.h"
#include "ui_dlg_example.h"

namespace {

// The check box a row shows, kept so that a user's click can be put back.
constexpr int kTick_Role = Qt::UserRole + 1;

// The size is in pixels, not points, so the same number gives the same text height whatever the
// screen's point scaling. Init_Controls builds its two fonts here, 20 for the buttons and 16 for
// the text boxes.
QFont Arial(int pixel_size, QFont::Weight weight) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    return font;
}

}  // namespace

// Sets up the page once its widgets exist: the engines learn where to report, the lists and
// buttons get their handlers, and the hidden panels go out of sight. Init_Panels comes last, after
// the widgets it may touch have their starting state.
void CDlg_Example::Init_Controls() {
    // The page's engine reports to the page, as channel 1.
    m_DL_QCMM.m_hWnd_Owner = &Msg_Target();
    m_DL_QCMM.m_iClass_Idx = 1;
    m_DL_RDA.m_hWnd_Owner = &Msg_Target();
    m_DL_RDA.m_iClass_Idx = 1;
    Init_MTK_Engines();

    // The handler is connected before any row exists, so the fillers must raise
    // m_bFile_List_Filling while they change the table. Otherwise their own changes would be
    // handled as clicks.
    QTableWidget* list = File_List();
    list->setColumnWidth(0, 147);
    list->setColumnWidth(1, 540);
    connect(list, &QTableWidget::itemChanged, this, &CDlg_Example::OnLvnItemchangedFileList);

    const QFont large = Arial(20, QFont::DemiBold);
    const QFont medium = Arial(16, QFont::Medium);
    m_Ui->btn_Start->setFont(large);
    m_Ui->btn_Stop->setFont(large);
    for (QWidget* box :
         {static_cast<QWidget*>(Status_Box()), static_cast<QWidget*>(Device_Box()),
          static_cast<QWidget*>(Elapsed_Box()), static_cast<QWidget*>(m_Ui->edit_IMEI)}) {
        box->setFont(medium);
    }

    // Everything of the Config group but the port and the baud rate belongs to the hidden
    // panels, which their hot keys show.
    Set_Visible({m_Ui->label_Emerg_DLoad,
                 m_Ui->combo_Emerg_DLoad,
                 m_Ui->label_Option,
                 m_Ui->combo_Option,
                 m_Ui->label_Port_DLoad,
                 m_Ui->combo_Port_DLoad,
                 m_Ui->label_Module_Type,
                 m_Ui->combo_Module_Type,
                 m_Ui->label_DL_Type,
                 m_Ui->combo_DL_Type,
                 m_Ui->check_Get_Debug_Log,
                 m_Ui->check_Reset_After_Download,
                 m_Ui->check_Clear_User_Setting,
                 m_Ui->check_Sahara_Download,
                 m_Ui->check_No_Baud_Switch,
                 m_Ui->check_SSB_Update,
                 m_Ui->check_Write_Configure,
                 m_Ui->check_Write_Kv,
                 m_Ui->check_Write_Fec,
                 m_Ui->edit_IMEI,
                 m_Ui->btn_Read_Version,
                 m_Ui->btn_Read_IMEI,
                 m_Ui->btn_Write_IMEI,
                 m_Ui->btn_Erase,
                 m_Ui->label_AT_Port,
                 m_Ui->edit_AT_Port,
                 m_Ui->btn_Set_DL_Mode},
                false);
    // Both buttons wait for a package: Start becomes usable only when Enable_Ctrls gets state 1.
    Set_Enabled({m_Ui->btn_Start, m_Ui->btn_Stop}, false);

    connect(m_Ui->btn_Load_FW, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedLoadFwFiles);
    connect(m_Ui->btn_Start, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedStart);
    connect(m_Ui->btn_Stop, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedStop);
    // The activated signal comes only from a choice made by the user. Refilling the lists or
    // setting an index in code does not raise it, so a refill never saves settings by itself.
    connect(m_Ui->combo_Com, &QComboBox::activated, this, &CDlg_Example::OnCbnSelchangeComBaud);
    connect(m_Ui->combo_Baud, &QComboBox::activated, this, &CDlg_Example::OnCbnSelchangeComBaud);
    connect(m_Ui->combo_Module_Type, &QComboBox::activated, this,
            &CDlg_Example::OnCbnSelchangeModuleType);
    // The filter sees the events of the port list before the list itself does, which lets
    // eventFilter refresh the ports before they drop down.
    m_Ui->combo_Com->installEventFilter(this);

    connect(&m_Elapsed_Timer, &QTimer::timeout, this, &CDlg_Example::Show_Elapsed_Time);
    // The exit is held in a callable member, so the code that ends a console run does not name the
    // application object. The status becomes the result of the event loop.
    m_Console_Exit = [](int status) { QCoreApplication::exit(status); };
    Init_Panels();
}

// Refreshes the port list just before it opens, by mouse or by keyboard. A disabled list, such as
// one showing the fixed "USB" entry, is left alone.
bool CDlg_Example::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_Ui->combo_Com && m_Ui->combo_Com->isEnabled()) {
        bool opens = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // F4 and Alt+Down are the keys that open a combo box. A plain Down only moves the
            // choice, and refilling then would disturb it.
            opens = key->key() == Qt::Key_F4 ||
                    (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
        }
        if (opens) {
            OnCbnDropdownCom();
        }
    }
    // The event is passed on, not swallowed, so the box still opens, now with the fresh ports.
    return QWidget::eventFilter(watched, event);
}

QTableWidget* CDlg_Example::File_List() const {
    return m_Ui->table_Files;
}

QLineEdit* CDlg_Example::Elapsed_Box() const {
    return m_Ui->edit_Elapsed;
}

// Rebuilds the operation list for Platform_Code and brings m_iOption_Idx into its range.
// Prepare_Platform calls it before the engine's preparation, because Get_Option_Index may read the
// index back from this list. It only hides controls; showing them is left to others.
void CDlg_Example::Fill_Option_Combo() {
    QComboBox* option = m_Ui->combo_Option;
    option->clear();
    Set_Visible({m_Ui->combo_DL_Type, m_Ui->label_DL_Type}, false);
    const std::initializer_list<QWidget*> mtk_hidden = {
        m_Ui->combo_Emerg_DLoad, m_Ui->combo_Port_DLoad, m_Ui->label_Emerg_DLoad,
        m_Ui->label_Port_DLoad};
    switch (Platform_Code) {
        case 1:
            if (Platform_Sub_Type != 24) {
                option->addItems({QStringLiteral("Download FW and Format"),
                                  QStringLiteral("Upgrade FW Only"),
                                  QStringLiteral("Upgrade FW and Clear User Data")});
                // An index past the end goes to the last entry here: a 4 kept from another
                // platform becomes 2, "Upgrade FW and Clear User Data". The other two lists fall
                // back to 0 instead.
                m_iOption_Idx = std::min(m_iOption_Idx, 2);
                Set_Visible(mtk_hidden, false);
            }
            break;
        case 2:
            option->addItems({QStringLiteral("Download MBN & QCN"), QStringLiteral("Backup QCN"),
                              QStringLiteral("Restore QCN"),
                              QStringLiteral("Backup & Restore QCN + Download MBN"),
                              QStringLiteral("Backup & Restore QCN + Download MBN & QCN")});
            if (m_iOption_Idx > 4) {
                m_iOption_Idx = 0;
            }
            Set_Visible(
                {m_Ui->check_Get_Debug_Log, m_Ui->combo_Module_Type, m_Ui->label_Module_Type},
                false);
            break;
        case 5:
            option->addItems(
                {QStringLiteral("Download FW"), QStringLiteral("Download FW and Format")});
            if (m_iOption_Idx >= 2) {
                m_iOption_Idx = 0;
            }
            Set_Visible(mtk_hidden, false);
            Set_Visible({m_Ui->combo_Module_Type, m_Ui->label_Module_Type}, false);
            break;
        case 3:
        case 6:
        case 7:
            Set_Visible(mtk_hidden, false);
            Set_Visible(
                {m_Ui->check_Get_Debug_Log, m_Ui->combo_Module_Type, m_Ui->label_Module_Type},
                false);
            break;
        default:
            break;
    }
    // The kept operation stays chosen in the refilled list.
    if (option->count() > 0) {
        // Platforms without entries, such as 3, 6 and 7, skip this and keep m_iOption_Idx
        // untouched.
        option->setCurrentIndex(m_iOption_Idx);
    }
}

// Appends one row with the name and its check box in column 0 and the location in column 1. The
// filling flag is raised throughout and must be lowered on each way out, or
// OnLvnItemchangedFileList would ignore later clicks.
void CDlg_Example::Show_Bin_Path(const std::string& name, const std::string& location, bool tick) {
    QTableWidget* list = File_List();
    m_bFile_List_Filling = true;
    const int row = list->rowCount();
    list->insertRow(row);
    if (list->rowCount() != row + 1) {
        m_bFile_List_Filling = false;
        plat::Message_Box("FAIL, Show Bin Path!", g_App_Title);
        return;
    }
    auto* name_item = new QTableWidgetItem(QString::fromStdString(name));
    name_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    name_item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    // The tick is stored a second time under its own role. The visible check state can be changed
    // by a click, while this copy stays as the value to go back to.
    name_item->setData(kTick_Role, tick);
    // The table takes ownership of the item here, so nothing deletes it in this method.
    list->setItem(row, 0, name_item);
    auto* location_item = new QTableWidgetItem(QString::fromStdString(location));
    location_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    list->setItem(row, 1, location_item);
    list->scrollToItem(name_item);
    m_bFile_List_Filling = false;
}

// Undoes a user's click on a check box. Changes made by the page's own code and changes in the
// location column are passed over.
void CDlg_Example::OnLvnItemchangedFileList(QTableWidgetItem* item) {
    if (m_bFile_List_Filling || item == nullptr || item->column() != 0) {
        return;
    }
    // The check boxes show what the engine will use; a click does not change that.
    const Qt::CheckState kept = item->data(kTick_Role).toBool() ? Qt::Checked : Qt::Unchecked;
    // With a stored tick of true, a click leaves the box unchecked, the two differ, and the box is
    // checked again.
    if (item->checkState() != kept) {
        // Setting the state raises itemChanged once more from inside this handler; the flag makes
        // that nested call return at once.
        m_bFile_List_Filling = true;
        item->setCheckState(kept);
        m_bFile_List_Filling = false;
    }
}

// State 1 means a package is ready to run; another value, such as the 2 used after a failed load,
// keeps Start off. Loading stays possible in both cases, so the user can pick another package.
void CDlg_Example::Enable_Ctrls(int state) {
    if (Platform_Code == 1 && Platform_Sub_Type == 24) {
        // the COM Port list stays as it is
    } else if (Platform_Code == 1) {
        m_Ui->combo_Com->setEnabled(m_iCom_Method != 1);
    } else {
        // This is not the last word on the port list: Init_FW_File calls Fill_Com_Combo
        // afterwards, which may lock it. With platform 7 and package kind 2 it is enabled here and
        // disabled there.
        m_Ui->combo_Com->setEnabled(Platform_Code != 5);
    }
    m_Ui->combo_Baud->setEnabled(Platform_Code != 5);
    m_Ui->btn_Load_FW->setEnabled(true);
    m_Ui->btn_Start->setEnabled(state == 1);
    m_Ui->btn_Stop->setEnabled(false);
    Set_Enabled({m_Ui->combo_Emerg_DLoad, m_Ui->check_Get_Debug_Log, m_Ui->combo_Port_DLoad},
                state == 1);
    Set_Enabled({m_Ui->combo_Option, m_Ui->combo_Module_Type}, true);
}

// Refills the port list and keeps m_iCom_Idx within it. The choice is carried by its place in the
// list, not by its port number.
void CDlg_Example::Fill_Com_Combo() {
    QComboBox* list = m_Ui->combo_Com;
    list->clear();
    // This case must be tested first, since the next condition also covers platform 1 with method
    // 1 and would add "USB" and reset the index. Here the list stays empty and m_iCom_Idx is kept.
    if (Platform_Code == 1 && m_iCom_Method == 1 && Platform_Sub_Type == 24) {
        list->setCurrentIndex(m_iCom_Idx);
        return;
    }
    if (Platform_Code == 5 || (Platform_Code == 7 && m_iASR_Package_Kind == 2) ||
        (Platform_Code == 1 && m_iCom_Method == 1)) {
        list->addItem(QStringLiteral("USB"));
        list->setEnabled(false);
        // The only entry is "USB", so an index kept from a longer port list must go back to 0.
        m_iCom_Idx = 0;
        return;
    }
    int ports[COM_PORT_LIST_SIZE] = {};
    int count = 0;
    Get_Com_Port_List(ports, &count);
    for (int i = 0; i < count; ++i) {
        list->addItem(QString::number(ports[i]));
    }
    // With three ports and a kept index of 5, the index becomes 2. With no ports it becomes -1,
    // which the combo box takes as no selection.
    if (m_iCom_Idx >= count) {
        m_iCom_Idx = count - 1;
    }
    list->setEnabled(true);
    list->setCurrentIndex(m_iCom_Idx);
}

// Wipes what the last run or load left on the page. Prepare_Platform calls it before anything
// else, so that texts shown during the preparation are not lost.
void CDlg_Example::Clear_Texts() {
    Show_Status_Line(Status_Box(), QString());
    Elapsed_Box()->clear();
    Clear_Progress();
    OnResultColor(DL_COLOR_IDLE);
}

// The order matters: the members take the new choice first, because the save and the port settings
// work from them.
void CDlg_Example::OnCbnSelchangeComBaud() {
    Controls_To_Members();
    Save_Main_Ini();
    Set_Com_Params();
}

// Called by eventFilter before the list opens. During a run the list is left as it is, since the
// worker's port must not change under it.
void CDlg_Example::OnCbnDropdownCom() {
    if (Is_Running()) {
        return;
    }
    // The current choice is read first, because the refill clears the list and sets the index
    // again from the member.
    Controls_To_Members();
    Fill_Com_Combo();
}

// A new module type needs the package prepared again. The choice is saved first because
// Init_FW_File reads the settings back through Load_Main_Ini.
void CDlg_Example::OnCbnSelchangeModuleType() {
    Controls_To_Members();
    Save_Main_Ini();
    Init_FW_File();
}

// Shows the list with the kept type chosen and returns that entry's text, so the caller gets
// exactly what the user sees. An index outside the list gives an empty string.
std::string CDlg_Example::Show_Module_Type_Text() {
    m_Ui->combo_Module_Type->show();
    m_Ui->label_Module_Type->show();
    m_Ui->combo_Module_Type->setCurrentIndex(m_iModule_Type_Idx);
    return m_Ui->combo_Module_Type->currentText().toStdString();
}
