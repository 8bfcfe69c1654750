// A small scripted AT module on a Pty_Port: it collects command lines (ended by CR or LF) from
// the tool and answers each one from a table, on a thread of its own that starts with the
// object and is stopped and joined by its destructor.
//
// Answers: a command found in the table gets its At_Reply; any other command gets the default
// reply, "\r\nOK\r\n" for a bare "AT" and "\r\nERROR\r\n" for the rest unless Set_Default
// changes it. Table keys match whole command lines without case; a key ending in '*' matches
// every line that starts with the text before it ("AT+YDL=*"). An optional handler sees each line
// first and may answer it itself (for a module that changes state, e.g. vanishes after a reply).
//
// The port may vanish and appear again under the module (Pty_Port::Vanish/Appear); the module
// waits while it is absent. All times are program milliseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sim/modules/pty_port.h"

namespace sim {

struct At_Reply {
    std::string text;            // sent verbatim ("\r\nOK\r\n"); see At_Lines
    bool silent = false;         // send nothing at all
    int64_t delay_ms = 0;        // pause before the first byte of the reply
    size_t split_at = 0;         // > 0: send text[0, split_at), pause, then the rest
    int64_t split_pause_ms = 0;  // the pause between the two parts

    static At_Reply Silent() {
        At_Reply r;
        r.silent = true;
        return r;
    }
};

// The framing modules use: "\r\n<line>\r\n" for each line ("+CSQ: 20,99", "OK").
std::string At_Lines(std::initializer_list<std::string_view> lines);
// A reply of the given lines, At_Lines-framed.
At_Reply At_Answer(std::initializer_list<std::string_view> lines);

class At_Module {
  public:
    // The port must outlive the module. The module does not make the port appear.
    explicit At_Module(Pty_Port& port);
    ~At_Module();
    At_Module(const At_Module&) = delete;
    At_Module& operator=(const At_Module&) = delete;

    // Changes take effect from the next command line.
    void Set_Reply(const std::string& command, At_Reply reply);
    void Set_Reply(const std::string& command, std::initializer_list<std::string_view> lines) {
        Set_Reply(command, At_Answer(lines));
    }
    void Set_Default(At_Reply reply);  // for every command the table does not hold
    void Set_Echo(bool on);            // echo each command line (with CR) before the reply
    void Set_Silent(bool on);          // answer nothing, echo nothing (a module that is off)
    // Sees each command line first; a reply it returns is sent instead of the table's.
    using Handler = std::function<std::optional<At_Reply>(const std::string& line)>;
    void Set_Handler(Handler handler);

    // The command lines received so far (without CR/LF), oldest first.
    std::vector<std::string> Commands() const;
    void Clear_Commands();

    Pty_Port& Port() { return m_Port; }

  private:
    void Run();
    void Answer(const std::string& line);
    bool Send(const std::string& bytes);  // false when stopped or the port is gone
    bool Pause(int64_t ms);               // false when stopped meanwhile

    Pty_Port& m_Port;
    mutable std::mutex m_Lock;
    std::vector<std::pair<std::string, At_Reply>> m_Table;
    std::optional<At_Reply> m_Default;
    bool m_Echo = false;
    bool m_Silent = false;
    Handler m_Handler;
    std::vector<std::string> m_Commands;

    std::atomic<bool> m_Stop{false};
    std::mutex m_Stop_Lock;
    std::condition_variable m_Stop_Cv;
    std::thread m_Thread;
};

using AtModule = At_Module;

}  // namespace sim
