// The blocking serial port that every engine uses when it talks to a module's port itself, and
// the fixture code for the PLC relay port. One object serves one port, driven by one thread at a
// time; it has no thread and no lock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "common/pkt_buff.h"
#include "platform/serial_port.h"

class CCom_Sync {
  public:
    CCom_Sync();
    ~CCom_Sync();  // closes the port (owners still close it first, as they always did)
    CCom_Sync(const CCom_Sync&) = delete;
    CCom_Sync& operator=(const CCom_Sync&) = delete;

    bool Open_Com_Port(int read_timeout_ms);
    void Close_Com_Port();
    bool Write_Cmd_Line(const std::string& text);
    bool Write_Byte_Sync(const uint8_t* bytes, uint32_t count);
    bool Read_Byte(uint32_t count, uint8_t* destination, uint32_t* read_count);
    bool Read_Byte_Sync();
    bool Read_Byte_Sync_V2(uint32_t count, int limit_seconds);
    bool Read_Str_Sync(std::string* out);
    bool Query_Tgt_CHAR(const std::string& expected, const std::string& command);
    bool Get_Buff_Str(std::string* out) const;
    bool Clear_Rx_Buff();

    // Owners use the port directly too: raw writes, purges and reads of their own.
    plat::Serial_Port& Port() { return m_Port; }
    int Read_Timeout_Ms() const { return m_iRead_Timeout_Ms; }

    bool m_bOpen = false;
    int m_iCom_Port = 0;
    int m_iBaud_Rate = 0;
    std::string m_csError_Info;
    PKT_BUFF m_Pkt_Buff;
    int m_iDtr_Ctrl = 1;  // 0 disabled, 1 enabled, 2 handshake
    int m_iRts_Ctrl = 1;  // 0 disabled, 1 enabled, 2 handshake, 3 toggle

  private:
    plat::Serial_Port m_Port;
    int m_iRead_Timeout_Ms = 0;
};
