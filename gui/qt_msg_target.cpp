/*
 * Passes messages to the handler on the context's thread: Send_Message waits for the handler's
 * result, or gets 0 if refused, while Post_Message only queues.
 */
#include "gui/qt_msg_target.h"

Qt_Msg_Target::Qt_Msg_Target(QObject* context, Handler handler)
    : m_Handler(std::move(handler)), m_Call(context) {}

plat::LRESULT Qt_Msg_Target::Send_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    return m_Call.Call([&] { return m_Handler(msg, wParam, lParam); });
}

bool Qt_Msg_Target::Post_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    return m_Call.Post([this, msg, wParam, lParam] { m_Handler(msg, wParam, lParam); });
}
