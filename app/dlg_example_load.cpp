// Firmware loading on the single-port page: the file dialog, the checks of the chosen path,
// the platform recognition, the preparation of the platform's engine, the file list, the
// options and the state of the controls.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <vector>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/package_utils.h"
#include "common/serial_port_list.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

namespace {

// The check box a row shows, kept so that a user's click can be put back.
constexpr int kTick_Role = Qt::UserRole + 1;

QFont Arial(int pixel_size, QFont::Weight weight) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    return font;
}

void Set_Visible(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

void Set_Enabled(std::initializer_list<QWidget*> widgets, bool enabled) {
    for (QWidget* widget : widgets) {
        widget->setEnabled(enabled);
    }
}

bool Has_Blank(const std::filesystem::path& path) {
    return path.string().find(' ') != std::string::npos;
}

}  // namespace

void CDlg_Example::Init_Controls() {
    // The page's engine reports to the page, as channel 1.
    m_DL_QCMM.m_hWnd_Owner = &Msg_Target();
    m_DL_QCMM.m_iClass_Idx = 1;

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
    Set_Enabled({m_Ui->btn_Start, m_Ui->btn_Stop}, false);

    connect(m_Ui->btn_Load_FW, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedLoadFwFiles);
    connect(m_Ui->btn_Start, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedStart);
    connect(m_Ui->btn_Stop, &QPushButton::clicked, this, &CDlg_Example::OnBnClickedStop);
    connect(m_Ui->combo_Com, &QComboBox::activated, this, &CDlg_Example::OnCbnSelchangeComBaud);
    connect(m_Ui->combo_Baud, &QComboBox::activated, this, &CDlg_Example::OnCbnSelchangeComBaud);
    connect(m_Ui->combo_Module_Type, &QComboBox::activated, this,
            &CDlg_Example::OnCbnSelchangeModuleType);
    m_Ui->combo_Com->installEventFilter(this);

    connect(&m_Elapsed_Timer, &QTimer::timeout, this, &CDlg_Example::Show_Elapsed_Time);
    m_Console_Exit = [](int status) { QCoreApplication::exit(status); };
}

bool CDlg_Example::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_Ui->combo_Com && m_Ui->combo_Com->isEnabled()) {
        bool opens = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            opens = key->key() == Qt::Key_F4 ||
                    (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
        }
        if (opens) {
            OnCbnDropdownCom();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QTableWidget* CDlg_Example::File_List() const {
    return m_Ui->table_Files;
}

QLineEdit* CDlg_Example::Elapsed_Box() const {
    return m_Ui->edit_Elapsed;
}

bool CDlg_Example::Refuse_While_Running() {
    if (!Is_Running()) {
        return false;
    }
    // The running worker uses the package and the engine: nothing may load another one under
    // it, and a second worker must never start.
    plat::Message_Box("A download is running, the firmware can not be loaded now!", g_App_Title,
                      plat::MB_Buttons::OK, plat::MB_Icon::Warning);
    return true;
}

bool CDlg_Example::Platform_Built(int platform_code) {
    return platform_code == 2;
}

std::string CDlg_Example::Platform_Name(int platform_code) {
    switch (platform_code) {
        case 1:
            return "MTK";
        case 2:
            return "QUALCOMM";
        case 3:
            return "RDA";
        case 5:
            return "INTEL";
        case 6:
            return "HUAWEI";
        case 7:
            return "ASR";
        case 10:
            return "FlashToolCLI";
        default:
            return plat::Format("%d", platform_code);
    }
}

void CDlg_Example::OnBnClickedLoadFwFiles() {
    if (Refuse_While_Running()) {
        return;
    }
    const bool qcn_file = Platform_Code == 2 && (m_iOption_Idx == 1 || m_iOption_Idx == 2);
    const QString filter = qcn_file
                               ? QStringLiteral("QCN Files (*.qcn *.ykd);;All Files (*)")
                               : QStringLiteral(
                                     "FW Files (*.txt *.cfg *firehose*.mbn *firehose*.elf *.lod "
                                     "*.fls *.fwpkg *.zip *.bin *.bat);;All Files (*)");
    const QString initial =
        QString::fromStdString((qcn_file ? m_csQCN_Path : m_csFW_Path).string());
    QString chosen;
    if (Platform_Code == 2 && m_iOption_Idx == 1) {
        chosen = QFileDialog::getSaveFileName(this, QString(), initial, filter);
    } else {
        chosen = QFileDialog::getOpenFileName(this, QString(), initial, filter);
    }
    if (chosen.isEmpty()) {
        return;
    }
    Load_FW_Path(std::filesystem::path(chosen.toStdString()));
}

void CDlg_Example::Load_FW_Path(const std::filesystem::path& chosen) {
    if (Refuse_While_Running()) {
        return;
    }
    if (Platform_Code == 2 && m_iOption_Idx == 1) {
        // The engine adds the extension of the kind it writes; only the chosen file's own
        // extension goes, never the same letters elsewhere in the path.
        std::filesystem::path qcn = chosen;
        qcn.replace_extension();
        m_csQCN_Path = qcn;
    } else if (Platform_Code == 2 && m_iOption_Idx == 2) {
        m_csQCN_Path = chosen;
    } else {
        m_csFW_Path = chosen;
    }
    Save_Main_Ini();
    Init_FW_File();
}

void CDlg_Example::Init_FW_File() {
    if (Refuse_While_Running()) {
        return;
    }
    Set_Enabled({m_Ui->combo_Com, m_Ui->combo_Baud, m_Ui->btn_Load_FW, m_Ui->btn_Start,
                 m_Ui->btn_Stop, m_Ui->combo_Emerg_DLoad, m_Ui->combo_Option,
                 m_Ui->check_Get_Debug_Log, m_Ui->combo_Port_DLoad, m_Ui->combo_Module_Type},
                false);
    m_iPrepared_Platform = -1;
    Load_Main_Ini();

    // Without a package the lists still show the saved choices: a list left at its first item
    // would be saved as the user's choice on the next change.
    auto show_settings = [this]() {
        Fill_Com_Combo();
        Members_To_Controls();
    };
    auto no_package = [this, &show_settings](const std::string& text) {
        Show_Status_Text(text);
        Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
        Enable_Ctrls(2);
        show_settings();
    };
    int64_t size = 0;
    if (m_csFW_Path.empty()) {
        no_package("Please choose download firmware.");
        return;
    }
    if (!Get_File_Size(m_csFW_Path, &size)) {
        no_package("Old path not exist,please choose download firmware.");
        return;
    }
    if (Has_Blank(m_csFW_Path) || Has_Blank(m_csTool_Dir)) {
        plat::Message_Box("Fail,Tool And Firmware Path Have Space!", g_App_Title);
        Show_Status_Text("Fail,Tool And Firmware Path Have Space!");
        Enable_Ctrls(2);
        show_settings();
        return;
    }

    if (Judge_Platform_Code(m_csFW_Path, *this, &Platform_Code)) {
        if (Platform_Code == 2) {
            m_DL_QCMM.Firehose_In_Path =
                plat::To_Upper(m_csFW_Path.string()).find("FIREHOSE") != std::string::npos ? 1 : 0;
        } else if (Platform_Code == 7) {
            // The package is unpacked afresh.
            m_csTemp_Package = m_csTool_Dir / "TempPackage";
            std::vector<std::filesystem::path> files;
            if (BrowseDirectory(m_csTemp_Package, files)) {
                Del_Dir_If_Exist(m_csTemp_Package);
            }
        }
        if (m_iConsole_Flag == 1) {
            switch (Platform_Code) {
                case 1:
                    Write_Console(Platform_Sub_Type == 24 ? "Platform->MTK NB\r\n"
                                                          : "Platform->MTK\r\n");
                    break;
                case 2:
                    Write_Console("Platform->MTK QUALCOMM\r\n");
                    break;
                case 3:
                    Write_Console("Platform->RDA\r\n");
                    break;
                case 5:
                    Write_Console("Platform->INTEL\r\n");
                    break;
                case 6:
                    Write_Console("Platform->HUAWEI\r\n");
                    break;
                case 7:
                    Write_Console("Platform->ASR\r\n");
                    break;
                default:
                    Write_Console("Platform->NULL\r\n");
                    break;
            }
        }
    } else if (m_iConsole_Flag == 1) {
        Write_Console("Find Platform Fail\r\n");
    }

    if (Prepare_Platform()) {
        m_iPrepared_Platform = Platform_Code;
        Enable_Ctrls(1);
    } else {
        Enable_Ctrls(2);
    }
    Fill_Com_Combo();
    Members_To_Controls();
    Set_Com_Params();
}

bool CDlg_Example::Prepare_Platform() {
    auto fail = [this](const std::string& text) {
        if (!text.empty()) {
            Show_Status_Text(text);
        }
        Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, 0);
        return false;
    };
    Clear_Texts();
    m_bFile_List_Filling = true;
    File_List()->setRowCount(0);
    m_bFile_List_Filling = false;
    Set_Visible({m_Ui->label_AT_Port, m_Ui->edit_AT_Port, m_Ui->btn_Set_DL_Mode}, false);

    bool load_package = true;
    if (Platform_Code == 2 && m_iOption_Idx == 1) {
        m_Ui->btn_Load_FW->setText(QStringLiteral("Set Backup File"));
        load_package = false;
    } else if (Platform_Code == 2 && m_iOption_Idx == 2) {
        m_Ui->btn_Load_FW->setText(QStringLiteral("Load Restore File"));
        load_package = false;
    } else {
        m_Ui->btn_Load_FW->setText(QStringLiteral("Load FW Files"));
    }

    if (load_package) {
        if (m_csFW_Path.empty()) {
            return fail("Please choose download firmware.");
        }
        if (Platform_Code == PLATFORM_CODE_NONE) {
            return fail("Error, Tool can not detect platform name!");
        }
        Fill_Option_Combo();
        switch (Platform_Code) {
            case 2:
                if (!Load_QC_Package()) {
                    return fail("");
                }
                break;
            case 7:
                // The package is unpacked and its kind told before the engine is needed.
                if (!Prepare_ASR_Package()) {
                    return fail("");
                }
                [[fallthrough]];
            case 1:
            case 3:
            case 5:
            case 6:
            case 10:
                return fail(plat::Format("ERROR, Platform %s is not supported by this build!",
                                         Platform_Name(Platform_Code).c_str()));
            default:
                return fail("");
        }
    }

    if (Platform_Code != 2) {
        return fail("");
    }
    if (!Set_QCN_Option()) {
        return fail("");
    }
    m_Ui->btn_Stop->hide();
    Set_Progress_Range(0, 1000);
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}

bool CDlg_Example::Prepare_ASR_Package() {
    std::vector<std::filesystem::path> files;
    std::filesystem::path temp;
    if (ExactZipPackage(m_csFW_Path, files, temp, m_csTool_Dir) != 1) {
        Show_Status_Text("ExactZipPackage Fail!");
        return false;
    }
    m_csTemp_Package = temp;
    BrowseDirectory(temp, files);
    m_iASR_Package_Kind = 0;
    for (const std::filesystem::path& file : files) {
        const std::string ext = plat::To_Lower(file.extension().string());
        if (ext == ".json") {
            m_iASR_Package_Kind = 1;
            break;
        }
        if (ext == ".blf") {
            m_iASR_Package_Kind = 2;
            break;
        }
    }
    // Without the engine the unpacked package would only lie about in the tool folder.
    Del_Dir_If_Exist(temp);
    if (m_iASR_Package_Kind == 0) {
        Show_Status_Text("Find Key Fail!");
        return false;
    }
    return true;
}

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
        option->setCurrentIndex(m_iOption_Idx);
    }
}

void CDlg_Example::Get_Option_Index(int type, const std::string& section) {
    if (m_ucPanel_M == 1) {
        m_iOption_Idx = m_Ui->combo_Option->currentIndex();
    } else if (type == 1) {
        m_iOption_Idx = plat::Get_Profile_Int(m_csParams_Main_Ini, section, "OP_TYPE", 2);
    } else {
        m_iOption_Idx = 0;
    }
    m_iEmerg_DLoad_Idx = m_ucPanel_E == 1 ? m_Ui->combo_Emerg_DLoad->currentIndex() : 0;
    m_iGet_Debug_Log = m_ucPanel_D == 1 && m_Ui->check_Get_Debug_Log->isChecked() ? 1 : 0;
    m_iPort_DLoad_Idx = m_ucPanel_P == 1 ? m_Ui->combo_Port_DLoad->currentIndex() : 0;
}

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
    name_item->setData(kTick_Role, tick);
    list->setItem(row, 0, name_item);
    auto* location_item = new QTableWidgetItem(QString::fromStdString(location));
    location_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    list->setItem(row, 1, location_item);
    list->scrollToItem(name_item);
    m_bFile_List_Filling = false;
}

void CDlg_Example::OnLvnItemchangedFileList(QTableWidgetItem* item) {
    if (m_bFile_List_Filling || item == nullptr || item->column() != 0) {
        return;
    }
    // The check boxes show what the engine will use; a click does not change that.
    const Qt::CheckState kept = item->data(kTick_Role).toBool() ? Qt::Checked : Qt::Unchecked;
    if (item->checkState() != kept) {
        m_bFile_List_Filling = true;
        item->setCheckState(kept);
        m_bFile_List_Filling = false;
    }
}

void CDlg_Example::Enable_Ctrls(int state) {
    if (Platform_Code == 1 && Platform_Sub_Type == 24) {
        // the COM Port list stays as it is
    } else if (Platform_Code == 1) {
        m_Ui->combo_Com->setEnabled(m_iCom_Method != 1);
    } else {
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

void CDlg_Example::Fill_Com_Combo() {
    QComboBox* list = m_Ui->combo_Com;
    list->clear();
    if (Platform_Code == 1 && m_iCom_Method == 1 && Platform_Sub_Type == 24) {
        list->setCurrentIndex(m_iCom_Idx);
        return;
    }
    if (Platform_Code == 5 || (Platform_Code == 7 && m_iASR_Package_Kind == 2) ||
        (Platform_Code == 1 && m_iCom_Method == 1)) {
        list->addItem(QStringLiteral("USB"));
        list->setEnabled(false);
        m_iCom_Idx = 0;
        return;
    }
    int ports[COM_PORT_LIST_SIZE] = {};
    int count = 0;
    Get_Com_Port_List(ports, &count);
    for (int i = 0; i < count; ++i) {
        list->addItem(QString::number(ports[i]));
    }
    if (m_iCom_Idx >= count) {
        m_iCom_Idx = count - 1;
    }
    list->setEnabled(true);
    list->setCurrentIndex(m_iCom_Idx);
}

void CDlg_Example::Clear_Texts() {
    Status_Box()->clear();
    Elapsed_Box()->clear();
    Clear_Progress();
    OnResultColor(DL_COLOR_IDLE);
}

void CDlg_Example::OnCbnSelchangeComBaud() {
    Controls_To_Members();
    Save_Main_Ini();
    Set_Com_Params();
}

void CDlg_Example::OnCbnDropdownCom() {
    if (Is_Running()) {
        return;
    }
    Controls_To_Members();
    Fill_Com_Combo();
}

void CDlg_Example::OnCbnSelchangeModuleType() {
    Controls_To_Members();
    Save_Main_Ini();
    Init_FW_File();
}

std::string CDlg_Example::Show_Module_Type_Text() {
    m_Ui->combo_Module_Type->show();
    m_Ui->label_Module_Type->show();
    m_Ui->combo_Module_Type->setCurrentIndex(m_iModule_Type_Idx);
    return m_Ui->combo_Module_Type->currentText().toStdString();
}
