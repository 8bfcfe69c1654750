// The station's message target, which its engines report to: the window's own target, with the
// progress positions and status lines of the other threads posted instead of sent. Neither needs
// an answer, and ten channels that each waited for the window at every block would wait for one
// another. A position that shows the same percent as the last one of its channel is not sent at
// all; a status line waits in its channel's slot until the window takes it, and a newer line of
// the channel replaces one the window has not shown yet. Every other message goes to the window
// as it came, in order with these.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/messages.h"

class Station_Engine_Target final : public plat::Msg_Target {
  public:
    // Made on the window's thread: a message sent from that thread is handled at once.
    explicit Station_Engine_Target(plat::Msg_Target& window)
        : m_Window(window), m_Gui_Thread(std::this_thread::get_id()) {
        for (auto& last : m_Last_Percent) {
            last = -1;
        }
    }
    plat::LRESULT Send_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    bool Post_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        return m_Window.Post_Message(msg, wParam, lParam);
    }
    // A new run of the channel: its first position is shown whatever it is.
    void Reset(int channel);
    // The status line waiting for channel (WM_ST_STATUS_LATEST); false when none waits.
    bool Take_Status(int channel, std::string* text);

  private:
    plat::Msg_Target& m_Window;
    std::thread::id m_Gui_Thread;
    std::array<std::atomic<int>, 11> m_Last_Percent;
    struct Status_Slot {
        std::mutex lock;
        std::string text;
        bool pending = false;
    };
    std::array<Status_Slot, 11> m_Status;
};
