/*
 * Answers the carrier-configuration AT commands on a Pty_Port from a thread of its own. Run cuts
 * the incoming bytes into lines and gives each to Answer, which changes the lists in m_Record and
 * replies through Send; an upload goes on to Receive_File, which takes raw bytes instead of lines.
 * Bytes read past a command wait in m_Pending, which belongs to the module's thread and needs no
 * lock. What the test also touches is guarded by m_Lock. Changes are recorded before OK goes out,
 * so a tool that has seen OK finds them in the record.
 */
#include "sim/modules/qualcomm/qc_mbn_at.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/text.h"

namespace sim {
namespace {

bool Starts_With(const std::string& line, std::string_view prefix) {
    return line.size() >= prefix.size() &&
           plat::Iequals(std::string_view(line).substr(0, prefix.size()), prefix);
}

// The text between the n-th pair of double quotes (0-based), empty when missing.
std::string Quoted(const std::string& line, int n) {
    // Each round consumes one opening and one closing quote. For AT+YMBNCFG="add","a.mbn" round 0
    // finds add and round 1 finds a.mbn, so n = 1 gives the file name.
    size_t at = 0;
    for (int i = 0;; ++i) {
        const size_t open = line.find('"', at);
        if (open == std::string::npos) {
            return "";
        }
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos) {
            return "";
        }
        if (i == n) {
            return line.substr(open + 1, close - open - 1);
        }
        at = close + 1;
    }
}

}  // namespace

Qc_Mbn_At_Module::Qc_Mbn_At_Module(Pty_Port& port) : m_Port(port) {
    m_Thread = std::thread([this] { Run(); });
}

Qc_Mbn_At_Module::~Qc_Mbn_At_Module() {
    // The flag must be set before Wake: a thread woken first could see m_Stop still false and wait
    // in Read again, holding up the join.
    m_Stop = true;
    m_Port.Wake();
    m_Thread.join();
}

void Qc_Mbn_At_Module::Add_Config(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Record.configs.push_back(name);
}

void Qc_Mbn_At_Module::Add_Raw_List_Line(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Raw_Lines.push_back(line);
}

void Qc_Mbn_At_Module::Set_List_Line_Pause(int64_t ms) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Line_Pause_Ms = ms;
}

void Qc_Mbn_At_Module::Set_Silent_Prefix(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Silent_Prefix = prefix;
}

Qc_Mbn_Record Qc_Mbn_At_Module::Record() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Record;
}

// True when the whole text went out. The limit grows by 1 ms a byte, and once the module is
// stopping nothing more is written.
bool Qc_Mbn_At_Module::Send(const std::string& text) {
    return !m_Stop && m_Port.Write(text, 1000 + static_cast<int64_t>(text.size())) ==
                          static_cast<int>(text.size());
}

void Qc_Mbn_At_Module::Run() {
    std::string line;
    uint8_t buffer[512];
    while (!m_Stop) {
        int n = 0;
        // Left-over bytes come before new ones from the port, which keeps the stream in order.
        // They are taken in pieces of at most 512 bytes.
        if (!m_Pending.empty()) {
            n = static_cast<int>(std::min(m_Pending.size(), sizeof buffer));
            std::copy(m_Pending.begin(), m_Pending.begin() + n, buffer);
            m_Pending.erase(m_Pending.begin(), m_Pending.begin() + n);
        } else {
            n = m_Port.Read(buffer, sizeof buffer, 1000);
        }
        // The port is absent: half a line from before must not be joined to what comes after it
        // returns. The sleep keeps the loop from spinning meanwhile.
        if (n < 0) {
            line.clear();
            plat::Sleep_Ms(10);
            continue;
        }
        for (int i = 0; i < n && !m_Stop; ++i) {
            const char c = static_cast<char>(buffer[i]);
            if (c != '\r' && c != '\n') {
                line.push_back(c);
                continue;
            }
            // Empty lines are skipped, so an LF that arrives in a later read than its CR does no
            // harm between commands.
            if (line.empty()) {
                continue;
            }
            // What followed the command line (its LF aside) may be the start of an upload's
            // data.
            int next = i + 1;
            if (c == '\r' && next < n && buffer[next] == '\n') {
                ++next;
            }
            // Inserted at the front, because m_Pending may still hold later bytes when this piece
            // came from it. This must happen before Answer, since Receive_File looks there first.
            // With "AT\r\nAT\r\n" in one read, the CR is at 2, next becomes 4, and the second
            // command is kept for the next pass.
            m_Pending.insert(m_Pending.begin(), buffer + next, buffer + n);
            const std::string command = line;
            line.clear();
            Answer(command);
            break;
        }
    }
}

// Copies what a reply needs under the lock and then lets go of it, so a slow list with pauses does
// not block the test's calls.
void Qc_Mbn_At_Module::Answer(const std::string& line) {
    std::string silent;
    int64_t pause = 0;
    std::vector<std::string> list_lines;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Record.commands.push_back(line);
        silent = m_Silent_Prefix;
        pause = m_Line_Pause_Ms;
        list_lines = m_Raw_Lines;
        // The first configuration is shown as the selected one. Index 2 gives +YMBNCFG:
        // 2,0,1,"0x0201","<name>".
        for (size_t i = 0; i < m_Record.configs.size(); ++i) {
            list_lines.push_back(plat::Format("+YMBNCFG: %zu,%d,%d,\"0x0%zu01\",\"%s\"", i,
                                              i == 0 ? 1 : 0, 1, i, m_Record.configs[i].c_str()));
        }
    }
    // A silenced command is still in the record, but it has no effect beyond that.
    if (!silent.empty() && Starts_With(line, silent)) {
        return;
    }
    const std::string ok = "\r\nOK\r\n";
    if (plat::Iequals(line, "AT")) {
        Send(ok);
    } else if (plat::Iequals(line, "AT+YMBNCFG=\"Deactivate\"")) {
        Send(ok);
    } else if (plat::Iequals(line, "AT+YMBNCFG=\"list\"")) {
        for (const std::string& l : list_lines) {
            Send("\r\n" + l + "\r\n");
            if (pause > 0) {
                plat::Sleep_Ms(pause);
            }
        }
        Send(ok);
    } else if (Starts_With(line, "AT+YMBNCFG=\"Delete\",")) {
        const std::string name = Quoted(line, 1);
        std::lock_guard<std::mutex> guard(m_Lock);
        auto& c = m_Record.configs;
        // Removes all entries of that name, comparing case exactly; deleting an unknown name also
        // gets OK.
        c.erase(std::remove(c.begin(), c.end(), name), c.end());
        Send(ok);
    } else if (Starts_With(line, "AT+YMBNCFG=\"add\",")) {
        const std::string name = Quoted(line, 1);
        bool known = false;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // The file has to be uploaded first. Adding the same file twice lists it twice.
            known = m_Record.files.count(name) != 0;
            if (known) {
                m_Record.configs.push_back(name);
            }
        }
        Send(known ? ok : "\r\nERROR\r\n");
    } else if (Starts_With(line, "AT+YMBNCFG=\"autosel\",")) {
        std::lock_guard<std::mutex> guard(m_Lock);
        // 21 is the length of AT+YMBNCFG="autosel", with its comma, so the number starts there.
        m_Record.autosel = std::atoi(line.c_str() + 21);
        Send(ok);
    } else if (Starts_With(line, "AT+YFDEL=")) {
        const std::string name = Quoted(line, 0);
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Record.files.erase(name);
        Send(ok);
    } else if (Starts_With(line, "AT+YFUPL=")) {
        const std::string name = Quoted(line, 0);
        // The size follows the last comma, so a comma inside the quoted name does not matter.
        // Without a comma the size is -1 and the command is refused.
        const size_t comma = line.rfind(',');
        const long size = comma == std::string::npos ? -1 : std::atol(line.c_str() + comma + 1);
        if (name.empty() || size < 0) {
            Send("\r\nERROR\r\n");
            return;
        }
        Send("\r\nCONNECT\r\n");
        Receive_File(name, static_cast<size_t>(size));
    } else {
        Send("\r\nERROR\r\n");
    }
}

// Takes the file from m_Pending first and the rest from the port; bytes beyond size stay pending
// as the next command. A size of 0 reads nothing and stores an empty file.
void Qc_Mbn_At_Module::Receive_File(const std::string& name, size_t size) {
    std::vector<uint8_t> data;
    const size_t from_pending = std::min(size, m_Pending.size());
    data.assign(m_Pending.begin(), m_Pending.begin() + from_pending);
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + from_pending);
    if (data.size() < size) {
        // With 7000 bytes outstanding the limit is 16 s, where the paced sender needs about 4 s.
        std::vector<uint8_t> rest(size - data.size());
        // The sender paces 350 bytes per 200 ms: give it room.
        const int got = m_Port.Read_Exact(rest.data(), rest.size(),
                                          2000 + static_cast<int64_t>(rest.size()) * 2);
        if (got > 0) {
            data.insert(data.end(), rest.begin(), rest.begin() + got);
        }
    }
    // A short upload is dropped whole: an earlier file of that name keeps its content.
    if (data.size() != size) {
        Send("\r\nERROR\r\n");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Record.files[name] = std::move(data);
        ++m_Record.uploads;
    }
    Send("\r\nOK\r\n");
}

}  // namespace sim
