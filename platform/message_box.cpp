/*
 * Sends each message box to one process-wide handler, or prints it to stderr and picks an answer
 * from the buttons when none is installed. Recording_Message_Box installs itself as that handler
 * and puts the previous one back when destroyed, so nested recorders must end in reverse order of
 * creation.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace plat {
namespace {

std::mutex g_Handler_Lock;
Message_Box_Handler g_Handler;

int Default_Answer(MB_Buttons buttons) {
    switch (buttons) {
        case MB_Buttons::Yes_No:
        case MB_Buttons::Yes_No_Cancel:
            return ID_YES;
        case MB_Buttons::Retry_Cancel:
            // Cancel rather than Retry, so a caller that repeats on Retry does not loop forever
            // with nobody there to answer.
            return ID_CANCEL;
        default:
            return ID_OK;
    }
}

}  // namespace

int Message_Box(const std::string& text, const std::string& caption, MB_Buttons buttons,
                MB_Icon icon) {
    Message_Box_Handler handler;
    {
        // Held only for the copy: a handler may block for long or call Message_Box itself, which
        // would deadlock on this mutex.
        std::lock_guard<std::mutex> guard(g_Handler_Lock);
        handler = g_Handler;
    }
    if (handler) {
        return handler(text, caption, buttons, icon);
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return Default_Answer(buttons);
}

Message_Box_Handler Set_Message_Box_Handler(Message_Box_Handler handler) {
    std::lock_guard<std::mutex> guard(g_Handler_Lock);
    Message_Box_Handler previous = std::move(g_Handler);
    g_Handler = std::move(handler);
    return previous;
}

Recording_Message_Box::Recording_Message_Box(int answer) : m_Answer(answer) {
    // The handler captures this, so the recorder must stay at its address while installed.
    m_Previous = Set_Message_Box_Handler([this](const std::string& text, const std::string& caption,
                                                MB_Buttons buttons, MB_Icon icon) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Boxes.push_back(Box{text, caption, buttons, icon});
        return m_Answer;
    });
}

Recording_Message_Box::~Recording_Message_Box() {
    Set_Message_Box_Handler(std::move(m_Previous));
}

void Recording_Message_Box::Set_Answer(int answer) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Answer = answer;
}

std::vector<Recording_Message_Box::Box> Recording_Message_Box::Boxes() const {
    // The copy is made under the lock, so a caller can walk it while other threads add boxes.
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Boxes;
}

std::vector<std::string> Recording_Message_Box::Texts() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<std::string> out;
    for (const Box& b : m_Boxes) {
        out.push_back(b.text);
    }
    return out;
}

void Recording_Message_Box::Clear() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Boxes.clear();
}

}  // namespace plat
