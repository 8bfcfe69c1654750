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
    try {
        Update_Check_Result result =
            Check_For_Tool_Update(m_Ftp, m_Dlg_FW_Multi, g_App_Title, &m_csLocal_Version);
        if (result.state != Update_Check::Found) {
            return false;
        }
        Start_Tool_Update();
        return true;
    } catch (...) {
        m_Ftp.Disconnect();
        return false;
    }
}

void CMTView::Start_Tool_Update() {
    Handover handover = Hand_Over_To_Updater(m_Tool_Update_Info, m_Dlg_FW_Multi.m_csPDB_1,
                                             m_Dlg_FW_Multi.m_csUpdate_File_Name, g_App_Title);
    if (handover == Handover::Started) {
        // Queued: the command handler returns first, then the main window closes as on any close.
        QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
    }
}
