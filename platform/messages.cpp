/*
 * Keeps a list of the messages a test target receives and answers sent ones through an optional
 * handler. One mutex guards the list and the settings, and the queries return copies, so a test
 * can read while other threads send.
 */
#include "platform/messages.h"

#include <algorithm>

namespace plat {

void Recording_Target::Set_Text_Messages(std::vector<uint32_t> msgs) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Text_Msgs = std::move(msgs);
}

void Recording_Target::Set_Handler(std::function<LRESULT(uint32_t, WPARAM, LPARAM)> handler) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Handler = std::move(handler);
}

LRESULT Recording_Target::Send_Message(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    std::function<LRESULT(uint32_t, WPARAM, LPARAM)> handler;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Record record{msg, wParam, lParam, {}, false};
        // Only for the listed numbers is wParam followed as a pointer. The text is copied now
        // because the sender's string need not outlive the call.
        if (wParam != 0 &&
            std::find(m_Text_Msgs.begin(), m_Text_Msgs.end(), msg) != m_Text_Msgs.end()) {
            record.text = Param_Text(wParam);
        }
        // Stored before the handler runs, so messages the handler sends appear after this one.
        m_Records.push_back(std::move(record));
        handler = m_Handler;
    }
    // The handler runs outside the lock so that it may itself send messages.
    return handler ? handler(msg, wParam, lParam) : 0;
}

bool Recording_Target::Post_Message(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // A posted message is only recorded: no handler runs, and text stays empty even for a listed
    // number.
    m_Records.push_back(Record{msg, wParam, lParam, {}, true});
    return true;
}

std::vector<Recording_Target::Record> Recording_Target::Records() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Records;
}

std::vector<Recording_Target::Record> Recording_Target::Records_Of(uint32_t msg) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<Record> out;
    for (const Record& r : m_Records) {
        if (r.msg == msg) {
            out.push_back(r);
        }
    }
    return out;
}

void Recording_Target::Clear() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Records.clear();
}

}  // namespace plat
