/*
 * Splits the engines' messages by kind, channel and calling thread. From a thread other than the
 * window's, progress positions pass through m_Last_Percent and status lines through m_Status; the
 * rest is forwarded with a waiting send. The window fetches a stored line with Take_Status, and
 * Reset clears a channel's remembered percent before a new run.
 */
#include "station/station_engine_target.h"

#include "common/channel_messages.h"
#include "platform/text.h"
#include "station/station_run_messages.h"

plat::LRESULT Station_Engine_Target::Send_Message(uint32_t msg, plat::WPARAM wParam,
                                                  plat::LPARAM lParam) {
    if (msg == WM_DL_PROGRESS_POS && lParam >= 0 && lParam < static_cast<plat::LPARAM>(11) &&
        std::this_thread::get_id() != m_Gui_Thread) {
        // Positions 452 and 457 both give 45, so the second is dropped; exchange compares and
        // stores in one atomic step.
        const int percent = static_cast<int>(wParam / 10);
        if (m_Last_Percent[static_cast<size_t>(lParam)].exchange(percent) == percent) {
            return 0;
        }
        m_Window.Post_Message(msg, wParam, lParam);
        return 0;
    }
    if (msg == WM_DL_STATUS_TEXT && wParam != 0 && lParam >= 1 && lParam <= 10 &&
        std::this_thread::get_id() != m_Gui_Thread) {
        Status_Slot& slot = m_Status[static_cast<size_t>(lParam)];
        bool post = false;
        {
            std::lock_guard<std::mutex> guard(slot.lock);
            slot.text = plat::Param_Text(wParam);
            // A line that finds one already waiting replaces its text and relies on the message
            // posted for the first.
            post = !slot.pending;
            slot.pending = true;
        }
        if (post && !m_Window.Post_Message(WM_ST_STATUS_LATEST, 0, lParam)) {
            // Without this a failed post would leave pending set, and later lines of the channel
            // would not be posted.
            std::lock_guard<std::mutex> guard(slot.lock);
            slot.pending = false;
        }
        return 0;
    }
    return m_Window.Send_Message(msg, wParam, lParam);
}

bool Station_Engine_Target::Take_Status(int channel, std::string* text) {
    if (channel < 1 || channel > 10) {
        return false;
    }
    Status_Slot& slot = m_Status[static_cast<size_t>(channel)];
    std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.pending) {
        return false;
    }
    *text = std::move(slot.text);
    slot.text.clear();
    slot.pending = false;
    return true;
}

void Station_Engine_Target::Reset(int channel) {
    if (channel >= 0 && channel < 11) {
        m_Last_Percent[static_cast<size_t>(channel)] = -1;
    }
}
