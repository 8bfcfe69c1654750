// The "Update Tool" command: look for a newer archive of the tool on the FTP server and, when the
// user agrees, hand over to the updater and close the main window.
#include <QMetaObject>

#include "app/mt_view.h"
#include "app/tool_update.h"
#include "common/globals.h"

void CMTView::OnUpdateTool() {
    Check_Tool_Update();
}

bool CMTView::Check_Tool_Update() {
    if (m_Update_Check.Running()) {
        // The running search reads the client's settings: they are not written under it.
        return false;
    }
    std::string remote_dir;
    try {
        remote_dir =
            Prepare_Tool_Update_Check(m_Ftp, m_Dlg_FW_Multi, g_App_Title, &m_csLocal_Version);
    } catch (...) {
        return false;
    }
    // The requests may take up to their limit each: the window keeps answering meanwhile.
    return m_Update_Check.Start(
        this, remote_dir, m_csLocal_Version,
        [this](const Update_Check_Result& result) { Tool_Update_Search_Done(result); });
}

void CMTView::Tool_Update_Search_Done(const Update_Check_Result& result) {
    bool handed_over = false;
    try {
        Tell_Update_Check_Result(result, g_App_Title);
        if (result.state == Update_Check::Found) {
            handed_over = Start_Tool_Update();
        }
    } catch (...) {
        m_Ftp.Disconnect();
    }
    emit Tool_Update_Checked(handed_over);
}

bool CMTView::Start_Tool_Update() {
    Handover handover = Hand_Over_To_Updater(m_Tool_Update_Info, m_Dlg_FW_Multi.m_csPDB_1,
                                             m_Dlg_FW_Multi.m_csUpdate_File_Name, g_App_Title);
    if (handover == Handover::Started) {
        // Queued: the command handler returns first, then the main window closes as on any close.
        QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
        return true;
    }
    return false;
}
