#include "station/station_engine_target.h"

#include "common/channel_messages.h"

plat::LRESULT Station_Engine_Target::Send_Message(uint32_t msg, plat::WPARAM wParam,
                                                  plat::LPARAM lParam) {
    if (msg == WM_DL_PROGRESS_POS && lParam >= 0 && lParam < static_cast<plat::LPARAM>(11) &&
        std::this_thread::get_id() != m_Gui_Thread) {
        const int percent = static_cast<int>(wParam / 10);
        if (m_Last_Percent[static_cast<size_t>(lParam)].exchange(percent) == percent) {
            return 0;
        }
        m_Window.Post_Message(msg, wParam, lParam);
        return 0;
    }
    return m_Window.Send_Message(msg, wParam, lParam);
}

void Station_Engine_Target::Reset(int channel) {
    if (channel >= 0 && channel < 11) {
        m_Last_Percent[static_cast<size_t>(channel)] = -1;
    }
}
