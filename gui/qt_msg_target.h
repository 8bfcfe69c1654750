// The Qt form of a window's message target: a message sent on the GUI thread is handled at once;
// one sent from any other thread is queued to the GUI thread and the sender waits until it has
// been handled. Close() (on the GUI thread, before the window joins its workers) releases waiting
// senders with result 0 and makes later messages no-ops.
#pragma once

#include <functional>

#include "gui/gui_call.h"
#include "platform/messages.h"

class Qt_Msg_Target : public plat::Msg_Target {
  public:
    using Handler = std::function<plat::LRESULT(uint32_t, plat::WPARAM, plat::LPARAM)>;

    Qt_Msg_Target(QObject* context, Handler handler);

    plat::LRESULT Send_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    bool Post_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

    void Close() { m_Call.Close(); }

  private:
    Handler m_Handler;
    Gui_Call m_Call;
};
