// The station object: construction, its window and message target, and teardown.
#include "station/dlg_fw_multi.h"

#include "common/globals.h"
#include "gui/qt_msg_target.h"
#include "platform/line_messages.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/station_engine_target.h"
#include "station/station_window.h"
#include "station/vision_link.h"

namespace {

const char* const kFw_Revisions[9] = {
    "WV78WTMD57M53Z6H", "WV78WTMD57M54Z6H",    "WV78WTND52M58Z6H",
    "WV78MITMD57M59",   "WV78MIOTMD57M56",     "WV78MICTMD57M53",
    "WV78MICTMD57M54",  "WV75VWPTRSD50M58Z7C", "WV75VWCTRSD50M57Z7H"};

}  // namespace

CDlg_FW_Multi::CDlg_FW_Multi() {
    for (bool& ok : m_bFix_Name_OK) {
        ok = true;
    }
    for (int i = 0; i < 9; ++i) {
        g_FW_Revision_List[i] = kFw_Revisions[i];
    }
    m_csModule_List = {"NO_USE",  "NV70-GM",   "NV70-N3GM", "NV70-N0GM", "NV97-DM",  "NV97-N3DM",
                       "NV70-GN", "NV70-N3GN", "NV70-N0GN", "NV97-DN",   "NV97-N3DN"};
    for (Channel_Engines& engines : m_Engines) {
        engines.m_Port_Info.m_iStop_Flag = -1;
    }
}

CDlg_FW_Multi::~CDlg_FW_Multi() {
    Stop_And_Join_Channels();
    if (m_bInit_Done && !m_bDestroyed) {
        OnDestroy();
    }
    // The library's threads end before the record they use goes away; records still queued
    // for the window are given back.
    if (m_bBL_Started) {
        Terminate_BL();
        m_bBL_Started = false;
    }
    m_Pending_Status.Free_All();
    // The link's socket events go to the message target: the link goes first.
    Stop_Line_Link();
    m_Vision.reset();
    m_Line.reset();
    if (m_Target) {
        m_Target->Close();
    }
    Release_Vendor_Libraries();
    m_Port_Data_Map.clear();
    // Widgets before the engines that report to them; the dialog first, as it is a child.
    m_Cfg_Dlg.reset();
    m_pWnd.reset();
    m_Engine_Target.reset();
    m_Target.reset();
}

void CDlg_FW_Multi::Set_Engine_Paths(const std::filesystem::path& tool_dir,
                                     const std::filesystem::path& edl_ini) {
    m_csEngine_Tool_Dir = tool_dir;
    m_csEngine_Edl_Ini = edl_ini;
    for (Channel_Engines& engines : m_Engines) {
        engines.m_QCMM.Set_Tool_Path(tool_dir);
        engines.m_MTK.m_csBase_Dir = tool_dir;  // holds the dl_src tree
    }
}

Station_Window& CDlg_FW_Multi::Wnd() {
    if (!m_pWnd) {
        m_pWnd = std::make_unique<Station_Window>();
        m_pWnd->on_close = [this] { OnDestroy(); };
        m_Target = std::make_unique<Qt_Msg_Target>(
            m_pWnd.get(),
            [this](uint32_t msg, plat::WPARAM w, plat::LPARAM l) { return On_Message(msg, w, l); });
        m_Cfg_Dlg = std::make_unique<CDlg_Config_Multi>(m_pWnd.get());
        m_Cfg_Dlg->m_csIni_Path = m_csSettings_Multi_Config_Ini.empty()
                                      ? m_csMulti_Config_Ini
                                      : m_csSettings_Multi_Config_Ini;
        // What a detection found belongs to the station too, whatever the dialog's end.
        m_Cfg_Dlg->on_detected = [this](int k) {
            m_csASR_Port[k - 1] = m_Cfg_Dlg->ASR_PORT[k - 1];
            m_csASR_Port_Path[k - 1] = m_Cfg_Dlg->ASR_PORT_PATH[k - 1];
        };
        Connect_Window();
    }
    return *m_pWnd;
}

CDlg_Config_Multi& CDlg_FW_Multi::Cfg_Dlg() {
    Wnd();
    return *m_Cfg_Dlg;
}

plat::Msg_Target& CDlg_FW_Multi::Msg_Target() {
    Wnd();
    return Engine_Target();
}

plat::LRESULT CDlg_FW_Multi::Send_Self(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    return Msg_Target().Send_Message(msg, wParam, lParam);
}

plat::LRESULT CDlg_FW_Multi::Send_Self_Text(uint32_t msg, const std::string& text,
                                            plat::LPARAM lParam) {
    return Send_Self(msg, plat::Text_Param(text), lParam);
}

void CDlg_FW_Multi::Open_Window(QWidget* parent) {
    Station_Window& wnd = Wnd();
    if (parent != nullptr && wnd.parentWidget() != parent) {
        wnd.setParent(parent, Qt::Window);
    }
    // Placed before the start-up's prompts, which open over it.
    if (!wnd.isVisible()) {
        wnd.Centre_On_Screen();
    }
    if (!m_bInit_Done) {
        m_bInit_Done = true;
        m_bDestroyed = false;
        OnInitDialog();
    } else if (m_bDestroyed) {
        // Shown again after a close: the next close shuts down again.
        m_bDestroyed = false;
        m_Buf_Scratch.assign(8, 0);
        Start_Line_Link();
    }
    wnd.show();
    wnd.raise();
}

bool CDlg_FW_Multi::Check_Channel(int channel, const char* setter) {
    if (channel >= 1 && channel <= CHANNEL_COUNT) {
        return true;
    }
    plat::Message_Box(plat::Format("Error, %s, Com_class_index wrong!", setter), g_App_Title);
    return false;
}

bool CDlg_FW_Multi::Get_TS_Fix_Option_Idx(int path, int& ts_number) const {
    if (path < 1 || path > CHANNEL_COUNT) {
        return false;
    }
    ts_number = m_Cfg_Dlg ? m_Cfg_Dlg->m_iTS_FIX_Option_Idx[path - 1] : 0;
    return true;
}
