// The page's glue around the BLF download library: the unpacked package checked and its BLF file
// read into the instance record, the download started, each status record carried from the
// library's thread to the GUI thread and turned into status, progress, the device text and the
// end of the download in the ASR engine's head.
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "app/dlg_example.h"
#include "app/widget_groups.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/package_utils.h"
#include "engines/asr/blf_start.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

bool CDlg_Example::PrepareDownloadFile() {
    return Prepare_Blf_Download(m_csTemp_Package, m_iErase_Option, m_hIFL_SWD, m_pInstance_Params,
                                &m_FW_File_List, &m_szBLF_Path);
}

// Returns 0 once the library has started and 1 on failure, with m_iWtptp_State at 5 or 7 to match.
// The steps build on each other: end the last session, load the libraries, unpack the package,
// fill the instance record from it, register the callback, start.
int CDlg_Example::Init_Wtptp_DL() {
    auto fail = [this](const std::string& text) {
        if (!text.empty()) {
            Show_Status_Text(text);
        }
        m_iWtptp_State = 7;
        return 1;
    };
    // The last session is ended before its unpacked files are deleted and the shared instance
    // record is filled again.
    if (m_bBL_Started) {
        Terminate_BL();
        m_bBL_Started = false;
    }
    if (!m_hWtptp_Dll.Load(m_csTool_Dir)) {
        return fail("LoadLibrary for WtptpDownLoad.dll failed");
    }
    // The helper library and its instance record live as long as the page.
    if (!m_hIFL_SWD.Loaded() && m_hIFL_SWD.Load(m_csTool_Dir)) {
        // Allocated only on the call that loads the helper library; later downloads reuse the same
        // record. The null test below covers both a failed load and a failed allocation.
        m_pInstance_Params = m_hIFL_SWD.Malloc_Instance_Params();
    }
    if (m_pInstance_Params == nullptr) {
        return fail("LoadLibrary for IFL_SWD.dll failed");
    }
    m_csTemp_Package = m_csTool_Dir / "TempPackage";
    Del_Dir_If_Exist(m_csTemp_Package);
    std::vector<std::filesystem::path> files;
    std::filesystem::path temp;
    if (ExactZipPackage(m_csFW_Path, files, temp, m_csTool_Dir) != 1) {
        return fail("ExactZipPackage failed");
    }
    // PrepareDownloadFile reads this member, so the folder reported by the unpacking must be
    // stored first.
    m_csTemp_Package = temp;
    if (!PrepareDownloadFile()) {
        return fail("PrepareDownloadFile failed");
    }
    // An empty text means success. The page is passed as the user pointer that On_Wtptp_Status
    // casts back, so it must outlive the library's session.
    const std::string refused =
        Arm_Blf_Download(m_hIFL_SWD, m_hWtptp_Dll, m_pInstance_Params, m_iErase_Option,
                         &CDlg_Example::On_Wtptp_Status, this);
    if (!refused.empty()) {
        return fail(refused);
    }
    if (!m_hWtptp_Dll.Initialize_BL(m_pInstance_Params)) {
        return fail("InitializeBL failed");
    }
    // Set only after a successful start, so the next call does not try to end a session that never
    // began.
    m_bBL_Started = true;
    m_iWtptp_State = 5;
    return 0;
}

// Runs on the library's thread, so it only queues the record for the message target and touches no
// widget.
void CDlg_Example::On_Wtptp_Status(void* user, int id, const ASR_STATUS_REC* record) {
    auto* page = static_cast<CDlg_Example*>(user);
    if (page == nullptr || record == nullptr) {
        return;
    }
    page->m_Pending_Status.Post(page->Msg_Target(), id, *record);
}

void CDlg_Example::OnWtptpStatus(int /*id*/, ASR_STATUS_REC* record) {
    // Ownership comes back here and lasts until the function returns; the reads through record
    // below depend on that.
    const std::unique_ptr<ASR_STATUS_REC> owned = m_Pending_Status.Take(record);
    if (!owned) {
        return;  // not one of ours
    }
    const int state = record->iState;
    const std::string device = Wtptp_Record_Text(record->wszDevice);
    const std::string message = Wtptp_Record_Text(record->wszMessage);
    switch (state) {
        case 4:
            if (record->iSub_Kind == 2) {
                Show_Status_Text("DL...");
                Msg_Target().Send_Message(WM_DL_DEVICE_TEXT, plat::Text_Param(device), 0);
                Set_Enabled({m_Ui->combo_Com, m_Ui->combo_Baud, m_Ui->btn_Load_FW, m_Ui->btn_Start,
                             m_Ui->combo_Option, m_Ui->combo_Module_Type},
                            false);
            }
            break;
        case 5:
        case 6:
        case 8:
        case 11:
        case 14:
            Show_Status_Text(
                plat::Format("Progress: %d%% State:%s\r\n", record->iValue, ASR_State_Name(state)));
            Msg_Target().Send_Message(WM_DL_PROGRESS_STEP,
                                      static_cast<plat::WPARAM>(record->iValue), 0);
            // State 8 ends the download with success. The result fields are written before the
            // event is set, so a thread woken by it finds them complete.
            if (state == 8) {
                m_DL_ASR.m_bDL_Busy = false;
                m_DL_ASR.m_csError_Info.clear();
                m_DL_ASR.m_iError_Code = ASR_RESULT_PASS;
                m_hASR_Event.Set();
            }
            break;
        // These states end the download as failed. iValue is now the error code and no longer a
        // percentage, shown in hexadecimal: 31 appears as 0x1f. As with state 8, the event comes
        // last.
        case 9:
        case 15:
        case 17:
            Show_Status_Text(plat::Format("Device %d:%s burning flash error: %s Error Code is:0x%x",
                                          0, device.c_str(), message.c_str(),
                                          static_cast<unsigned>(record->iValue)));
            m_DL_ASR.m_csError_Info = message;
            m_DL_ASR.m_iError_Code = record->iValue;
            m_DL_ASR.m_bDL_Busy = false;
            m_hASR_Event.Set();
            break;
        default:
            break;
    }
}

// A library that was never loaded counts as stopped: the first test skips the call and the result
// is true. The state becomes 7 even when the library refuses, and only that refusal returns false.
bool CDlg_Example::Terminate_BL() {
    if (m_hWtptp_Dll.Loaded() && !m_hWtptp_Dll.Terminate_BL()) {
        plat::Message_Box("TerminateBL failed", g_App_Title);
        m_iWtptp_State = 7;
        return false;
    }
    m_iWtptp_State = 7;
    return true;
}
