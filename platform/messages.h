// Window messages between engines and their owner windows.
//
// A text travels in wParam as a pointer to a std::string (UTF-8) that lives for the duration of
// a Send_Message call; a posted message that carries a payload passes ownership of a heap object
// to the receiver. Message numbers are the system's own (see common/channel_messages.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

class Msg_Target {
  public:
    virtual ~Msg_Target() = default;
    // Runs the handler on the target's thread and returns its result; blocks until handled.
    virtual LRESULT Send_Message(uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
    // Queues the message for the target's thread; false when it cannot be queued.
    virtual bool Post_Message(uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Text helpers for the wParam convention above.
inline WPARAM Text_Param(const std::string& text) {
    return reinterpret_cast<WPARAM>(&text);
}
inline const std::string& Param_Text(WPARAM wParam) {
    return *reinterpret_cast<const std::string*>(wParam);
}

// A target for tests: records every message (with a copy of the text when the message is one of
// the text messages it was told about) and answers through an optional handler.
class Recording_Target : public Msg_Target {
  public:
    struct Record {
        uint32_t msg;
        WPARAM wParam;
        LPARAM lParam;
        std::string text;  // copy of the wParam text for text messages, else empty
        bool posted;
    };

    // Messages whose wParam is a std::string* (copied into Record::text).
    void Set_Text_Messages(std::vector<uint32_t> msgs);
    void Set_Handler(std::function<LRESULT(uint32_t, WPARAM, LPARAM)> handler);

    LRESULT Send_Message(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    bool Post_Message(uint32_t msg, WPARAM wParam, LPARAM lParam) override;

    std::vector<Record> Records() const;
    std::vector<Record> Records_Of(uint32_t msg) const;
    void Clear();

  private:
    mutable std::mutex m_Lock;
    std::vector<uint32_t> m_Text_Msgs;
    std::function<LRESULT(uint32_t, WPARAM, LPARAM)> m_Handler;
    std::vector<Record> m_Records;
};

}  // namespace plat
