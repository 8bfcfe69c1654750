// The AT port of a simulated 9x06 module as the carrier configuration upgrade meets it: a list of
// carrier configurations and a small file system, driven by the maker's commands
//
//   AT+YMBNCFG="Deactivate"          OK
//   AT+YMBNCFG="list"                one "+YMBNCFG: <i>,<selected>,<active>,"<id>","<name>""
//                                    line per configuration, then OK
//   AT+YMBNCFG="Delete","<name>"     the configuration goes; OK
//   AT+YMBNCFG="add","<file>"        a configuration named after a stored file; OK, or ERROR
//                                    when no such file is stored
//   AT+YMBNCFG="autosel",<n>         OK
//   AT+YFDEL="<file>"                the file goes; OK
//   AT+YFUPL="<file>",<size>         CONNECT, then exactly <size> raw bytes are the file's
//                                    content, then OK
//
// Commands match without case. Everything else gets ERROR ("AT" gets OK). The module has one
// thread of its own; times are program milliseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/modules/pty_port.h"

namespace sim {

struct Qc_Mbn_Record {
    std::vector<std::string> commands;                  // lines as received
    std::map<std::string, std::vector<uint8_t>> files;  // stored by upload
    std::vector<std::string> configs;                   // names, in list order
    int autosel = -1;
    int uploads = 0;
};

class Qc_Mbn_At_Module {
  public:
    explicit Qc_Mbn_At_Module(Pty_Port& port);  // the port must outlive the module
    ~Qc_Mbn_At_Module();
    Qc_Mbn_At_Module(const Qc_Mbn_At_Module&) = delete;
    Qc_Mbn_At_Module& operator=(const Qc_Mbn_At_Module&) = delete;

    void Add_Config(const std::string& name);
    // A list line sent as it stands before the configurations' own lines (a line the parser
    // must cope with).
    void Add_Raw_List_Line(const std::string& line);
    // Pause between the lines of a list reply (a module that answers slowly).
    void Set_List_Line_Pause(int64_t ms);
    // Commands that begin with this text (ignoring case) get no answer at all.
    void Set_Silent_Prefix(const std::string& prefix);

    Qc_Mbn_Record Record() const;

  private:
    void Run();
    void Answer(const std::string& line);
    void Receive_File(const std::string& name, size_t size);
    bool Send(const std::string& text);

    Pty_Port& m_Port;
    mutable std::mutex m_Lock;
    Qc_Mbn_Record m_Record;
    std::vector<std::string> m_Raw_Lines;
    int64_t m_Line_Pause_Ms = 0;
    std::string m_Silent_Prefix;
    std::vector<uint8_t> m_Pending;  // bytes read past a command line
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

}  // namespace sim
