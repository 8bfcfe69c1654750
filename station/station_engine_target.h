// The station's message target, which its engines report to: the window's own target, with the
// progress positions of the other threads posted instead of sent. A position needs no answer and
// carries no text, and ten channels that each waited for the window at every block would wait for
// one another; a position that shows the same percent as the last one of its channel is not sent at
// all. Every other message goes to the window as it came, in order with the positions.
#pragma once

#include <array>
#include <atomic>
#include <thread>

#include "platform/messages.h"

class Station_Engine_Target final : public plat::Msg_Target {
  public:
    // Made on the window's thread: a message sent there is handled at once, as before.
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

  private:
    plat::Msg_Target& m_Window;
    std::thread::id m_Gui_Thread;
    std::array<std::atomic<int>, 11> m_Last_Percent;
};
