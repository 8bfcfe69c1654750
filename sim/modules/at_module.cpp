/*
 * Cuts the bytes arriving on a port into command lines and answers them one at a time. The
 * module's own thread loops in Run, which ends a line at CR or LF and hands it to Answer; Answer
 * picks a reply and sends it before the next byte is looked at. m_Lock guards the script and the
 * list of commands, and m_Stop_Lock belongs to the condition variable that cuts a pause short on
 * destruction.
 */
#include "sim/modules/at_module.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/text.h"

namespace sim {
namespace {

// A line longer than this is noise (binary data sent to an AT port); it is dropped.
constexpr size_t kMax_Line = 4096;

// The key "AT+YDL=*" compares seven characters, so "at+ydl=5" matches; a key of "*" alone has an
// empty prefix and matches every line.
bool Key_Matches(const std::string& key, const std::string& line) {
    if (!key.empty() && key.back() == '*') {
        std::string_view prefix(key.data(), key.size() - 1);
        return line.size() >= prefix.size() &&
               plat::Iequals(std::string_view(line).substr(0, prefix.size()), prefix);
    }
    return plat::Iequals(key, line);
}

}  // namespace

// Neighbouring lines share no line end: "+CSQ: 20,99" and "OK" give "\r\n+CSQ:
// 20,99\r\n\r\nOK\r\n".
std::string At_Lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out += "\r\n";
        out += line;
        out += "\r\n";
    }
    return out;
}

At_Reply At_Answer(std::initializer_list<std::string_view> lines) {
    At_Reply reply;
    reply.text = At_Lines(lines);
    return reply;
}

At_Module::At_Module(Pty_Port& port) : m_Port(port) {
    m_Thread = std::thread([this] { Run(); });
}

At_Module::~At_Module() {
    {
        // Under the lock the flag cannot change between Pause testing it and going to sleep, so
        // the notification is not missed.
        std::lock_guard<std::mutex> guard(m_Stop_Lock);
        m_Stop = true;
    }
    m_Stop_Cv.notify_all();
    m_Port.Wake();
    m_Thread.join();
}

void At_Module::Set_Reply(const std::string& command, At_Reply reply) {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (auto& entry : m_Table) {
        // A replaced entry keeps its place, which matters because the first matching '*' key in
        // table order wins.
        if (plat::Iequals(entry.first, command)) {
            entry.second = std::move(reply);
            return;
        }
    }
    m_Table.emplace_back(command, std::move(reply));
}

void At_Module::Set_Default(At_Reply reply) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Default = std::move(reply);
}

void At_Module::Set_Echo(bool on) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Echo = on;
}

void At_Module::Set_Silent(bool on) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Silent = on;
}

void At_Module::Set_Handler(Handler handler) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Handler = std::move(handler);
}

std::vector<std::string> At_Module::Commands() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Commands;
}

void At_Module::Clear_Commands() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Commands.clear();
}

// With ms at 0 or below it only reports whether the module is still running.
bool At_Module::Pause(int64_t ms) {
    std::unique_lock<std::mutex> lock(m_Stop_Lock);
    if (ms > 0) {
        m_Stop_Cv.wait_for(lock, std::chrono::milliseconds(plat::Real_Ms(ms)),
                           [this] { return m_Stop.load(); });
    }
    return !m_Stop;
}

bool At_Module::Send(const std::string& bytes) {
    if (m_Stop) {
        return false;
    }
    // A short write counts as a failure, which makes Answer drop the rest of the reply.
    return m_Port.Write(bytes, 1000 + static_cast<int64_t>(bytes.size())) ==
           static_cast<int>(bytes.size());
}

void At_Module::Run() {
    std::string line;
    uint8_t buffer[512];
    while (!m_Stop) {
        int n = m_Port.Read(buffer, sizeof buffer, 1000);
        if (n < 0) {
            // Absent or vanishing: whatever was half received belonged to the old port.
            line.clear();
            Pause(10);
            continue;
        }
        for (int i = 0; i < n && !m_Stop; ++i) {
            char c = static_cast<char>(buffer[i]);
            if (c == '\r' || c == '\n') {
                // CR LF ends a line only once, since the LF finds the line already empty.
                if (!line.empty()) {
                    Answer(line);
                    line.clear();
                }
            } else if (line.size() < kMax_Line) {
                line.push_back(c);
            } else {
                line.clear();
            }
        }
    }
}

void At_Module::Answer(const std::string& line) {
    bool echo = false;
    Handler handler;
    std::optional<At_Reply> reply;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Recorded before the silent check, so Commands also shows what a silent module was sent.
        m_Commands.push_back(line);
        if (m_Silent) {
            return;
        }
        echo = m_Echo;
        handler = m_Handler;
    }
    if (echo && !Send(line + "\r")) {
        return;
    }
    // Called on the copy with m_Lock released, so the handler may itself call the setters or
    // Commands.
    if (handler) {
        reply = handler(line);
    }
    if (!reply) {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Whole-line matches go first, so "AT+YDL=1" beats "AT+YDL=*" even when it was added
        // later.
        for (const auto& entry : m_Table) {
            if (plat::Iequals(entry.first, line)) {
                reply = entry.second;
                break;
            }
        }
        if (!reply) {
            for (const auto& entry : m_Table) {
                if (Key_Matches(entry.first, line)) {
                    reply = entry.second;
                    break;
                }
            }
        }
        if (!reply) {
            reply =
                m_Default ? *m_Default : At_Answer({plat::Iequals(line, "AT") ? "OK" : "ERROR"});
        }
    }
    if (reply->silent || !Pause(reply->delay_ms)) {
        return;
    }
    const std::string& text = reply->text;
    // A cut at or past the end leaves no second part, and the text goes out whole.
    if (reply->split_at > 0 && reply->split_at < text.size()) {
        if (Send(text.substr(0, reply->split_at)) && Pause(reply->split_pause_ms)) {
            Send(text.substr(reply->split_at));
        }
    } else {
        Send(text);
    }
}

}  // namespace sim
