// Firmware loading on the single-port page: the file dialog, the checks of the chosen path, the
// platform recognition and the preparation of the platform's engine.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <vector>

#include "app/dlg_example.h"
#include "app/widget_groups.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/package_utils.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

namespace {

// Only the space character counts, but anywhere in the path, folders included: "C:/FW Files/a.zip"
// is true. Init_FW_File applies it to the package and to the tool's own folder.
bool Has_Blank(const std::filesystem::path& path) {
    return path.string().find(' ') != std::string::npos;
}

}  // namespace

// Returns true when the caller must give up, after telling the user why. Each step of a load asks
// it again, because each can be entered on its own: the module type handler, for one, goes
// straight to Init_FW_File.
bool CDlg_Example::Refuse_While_Running() {
    if (!Is_Running()) {
        if (!Service_Running()) {
            return false;
        }
        // A service command works with the engine that a load would fill.
        plat::Message_Box("A service command is running, the firmware can not be loaded now!",
                          g_App_Title, plat::MB_Buttons::OK, plat::MB_Icon::Warning);
        return true;
    }
    // The running worker uses the package and the engine: nothing may load another one under
    // it, and a second worker must never start.
    plat::Message_Box("A download is running, the firmware can not be loaded now!", g_App_Title,
                      plat::MB_Buttons::OK, plat::MB_Icon::Warning);
    return true;
}

// The codes are the same ones that Prepare_Platform has a case for, so 4 gives false. A platform
// added in one place must be added in the other.
bool CDlg_Example::Platform_Built(int platform_code) {
    switch (platform_code) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 10:
            return true;
        default:
            return false;
    }
}

// Lets the user pick a path, and hands it to Load_FW_Path. On platform 2, operation 1 (backup) and
// operation 2 (restore) ask for a QCN file instead of firmware.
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
        // A backup writes its file, so a name that does not exist yet must be accepted; the open
        // dialog would insist on an existing one.
        chosen = QFileDialog::getSaveFileName(this, QString(), initial, filter);
    } else {
        chosen = QFileDialog::getOpenFileName(this, QString(), initial, filter);
    }
    // An empty answer means the dialog was cancelled: the kept paths and the prepared package stay
    // as they were.
    if (chosen.isEmpty()) {
        return;
    }
    Load_FW_Path(std::filesystem::path(chosen.toStdString()));
}

// Stores the path in the member the current operation uses, then saves it and starts the
// preparation. The running check is repeated because time passes while the dialog is open, and a
// caller may bring a path without the dialog.
void CDlg_Example::Load_FW_Path(const std::filesystem::path& chosen) {
    if (Refuse_While_Running()) {
        return;
    }
    if (Platform_Code == 2 && m_iOption_Idx == 1) {
        // The engine adds the extension of the kind it writes; only the chosen file's own
        // extension goes, never the same letters elsewhere in the path.
        std::filesystem::path qcn = chosen;
        // Without an argument this drops just the last extension: "D:/set.v1/unit.qcn" becomes
        // "D:/set.v1/unit", with the folder's dot untouched.
        qcn.replace_extension();
        m_csQCN_Path = qcn;
    } else if (Platform_Code == 2 && m_iOption_Idx == 2) {
        m_csQCN_Path = chosen;
    } else {
        m_csFW_Path = chosen;
    }
    // The save must come before Init_FW_File, which calls Load_Main_Ini and would otherwise work
    // with the earlier settings.
    Save_Main_Ini();
    Init_FW_File();
}

// The whole way from a stored path to a page ready to start: lock the controls, read the settings,
// check the path, recognise the platform, prepare its engine, then refill the lists. Once the
// controls are locked, each way out must go through Enable_Ctrls, or the page would stay locked.
void CDlg_Example::Init_FW_File() {
    if (Refuse_While_Running()) {
        return;
    }
    Set_Enabled({m_Ui->combo_Com, m_Ui->combo_Baud, m_Ui->btn_Load_FW, m_Ui->btn_Start,
                 m_Ui->btn_Stop, m_Ui->combo_Emerg_DLoad, m_Ui->combo_Option,
                 m_Ui->check_Get_Debug_Log, m_Ui->combo_Port_DLoad, m_Ui->combo_Module_Type},
                false);
    // No platform counts as prepared until Prepare_Platform succeeds, so a failed load does not
    // leave the earlier package marked as ready.
    m_iPrepared_Platform = -1;
    Load_Main_Ini();

    // Without a package the lists still show the saved choices: a list left at its first item
    // would be saved as the user's choice on the next change.
    auto show_settings = [this]() {
        Fill_Com_Combo();
        Members_To_Controls();
    };
    // A missing package is a normal state, not a failure, so the result colour goes to idle here
    // and not to the fail colour that Prepare_Platform uses.
    auto no_package = [this, &show_settings](const std::string& text) {
        Show_Status_Text(text);
        Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
        Enable_Ctrls(2);
        show_settings();
    };
    int64_t size = 0;
    // The checks look at the firmware path even for a QCN backup or restore, because the platform
    // is recognised from it.
    if (m_csFW_Path.empty()) {
        no_package("Please choose download firmware.");
        return;
    }
    // The size itself is not used; the call only tells whether the saved path can still be
    // reached.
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

    // Platform_Code is filled in by this call. A failed recognition does not end the load:
    // Prepare_Platform still runs, and reports PLATFORM_CODE_NONE to the user.
    if (Judge_Platform_Code(m_csFW_Path, *this, &Platform_Code)) {
        if (Platform_Code == 2) {
            // The path is compared in upper case, so "prog_firehose.mbn" gives 1. The whole path
            // is searched, so a folder of that name counts too.
            m_DL_QCMM.Firehose_In_Path =
                plat::To_Upper(m_csFW_Path.string()).find("FIREHOSE") != std::string::npos ? 1 : 0;
        } else if (Platform_Code == 7) {
            // The package is unpacked afresh.
            m_csTemp_Package = m_csTool_Dir / "TempPackage";
            std::vector<std::filesystem::path> files;
            // The listing serves only to see whether a folder from an earlier load can be read;
            // the files found are not used.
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

    // The platform is recorded before Start is enabled, so the button is never usable without a
    // prepared platform on record.
    if (Prepare_Platform()) {
        m_iPrepared_Platform = Platform_Code;
        Enable_Ctrls(1);
    } else {
        Enable_Ctrls(2);
    }
    // The lists are filled after the preparation because it may change what they depend on:
    // Prepare_ASR and Prepare_HiSi_Package set the port and baud indexes to 0, and the ASR package
    // kind decides between "USB" and real ports. The port settings follow once m_iCom_Idx is
    // final.
    Fill_Com_Combo();
    Members_To_Controls();
    Set_Com_Params();
}

// Clears the page, then hands the package to the engine of Platform_Code. True means the run may
// start; each failure goes through the local helper, which sets the fail colour.
bool CDlg_Example::Prepare_Platform() {
    auto fail = [this](const std::string& text) {
        // An empty text keeps the status line as it is, so the more exact message shown by the
        // engine's own preparation is not overwritten.
        if (!text.empty()) {
            Show_Status_Text(text);
        }
        Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, 0);
        return false;
    };
    Clear_Texts();
    // The flag keeps the item handler quiet while the rows of the last package are removed.
    m_bFile_List_Filling = true;
    File_List()->setRowCount(0);
    m_bFile_List_Filling = false;
    Set_Visible({m_Ui->label_AT_Port, m_Ui->edit_AT_Port, m_Ui->btn_Set_DL_Mode}, false);

    // A QCN backup or restore needs no firmware package, so those two operations skip the loading
    // and go on to Set_QCN_Option below.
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
        // The operation list must be filled before the engines are prepared: Prepare_Intel, for
        // example, takes its erase mode from the index that Get_Option_Index may read from it.
        Fill_Option_Combo();
        switch (Platform_Code) {
            // Platform 2 alone goes on after its package is loaded, to the common end with the QCN
            // option. The other platforms return here, each with its own progress range and status
            // text.
            case 2:
                if (!Load_QC_Package()) {
                    return fail("");
                }
                break;
            case 6:
                // The right side runs only when the preparation returned false, and it returns
                // false itself, so the result is unchanged and the fail colour is set.
                return Prepare_HiSi_Package() || fail("");
            case 3:
                return Prepare_LOD() || fail("");
            case 1:
                return Prepare_MTK_Platform() ? true : fail("");
            case 10:
                return Prepare_EFlash() || fail("");
            case 5:
                return Prepare_Intel() || fail("");
            case 7:
                return Prepare_ASR() || fail("");
            default:
                return fail("");
        }
    }

    if (Platform_Code != 2) {
        return fail("");
    }
    // Both roads of platform 2 meet here, with a loaded package or with a QCN file alone.
    if (!Set_QCN_Option()) {
        return fail("");
    }
    m_Ui->btn_Stop->hide();
    Set_Progress_Range(0, 1000);
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}

// Settles the operation and the debug choices before an engine reads them. A control counts only
// while its panel flag is 1; otherwise a default is taken, so a choice from a hidden panel has no
// effect.
void CDlg_Example::Get_Option_Index(int type, const std::string& section) {
    if (m_ucPanel_M == 1) {
        m_iOption_Idx = m_Ui->combo_Option->currentIndex();
    } else if (type == 1) {
        // The section matters only for type 1. If it has no OP_TYPE the index is 2, which in
        // platform 1's list is "Upgrade FW and Clear User Data"; the other types start from 0.
        m_iOption_Idx = plat::Get_Profile_Int(m_csParams_Main_Ini, section, "OP_TYPE", 2);
    } else {
        m_iOption_Idx = 0;
    }
    m_iEmerg_DLoad_Idx = m_ucPanel_E == 1 ? m_Ui->combo_Emerg_DLoad->currentIndex() : 0;
    // Both conditions must hold for 1: a box left checked on a hidden panel still gives 0.
    m_iGet_Debug_Log = m_ucPanel_D == 1 && m_Ui->check_Get_Debug_Log->isChecked() ? 1 : 0;
    m_iPort_DLoad_Idx = m_ucPanel_P == 1 ? m_Ui->combo_Port_DLoad->currentIndex() : 0;
}
