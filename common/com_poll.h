// The LOD engine's plain serial port: reads never wait, they return at once with what the driver
// has queued, and the engine polls. It has no packet buffer; the engine writes its frames on the
// port directly (Port().Write with a limit of 1 ms per byte plus 1,000 ms) and reads with
// Read_Byte. One worker thread drives it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/serial_port.h"

class CCom_Poll {
  public:
    CCom_Poll() = default;
    ~CCom_Poll();  // closes the port (the engine still closes it first)
    CCom_Poll(const CCom_Poll&) = delete;
    CCom_Poll& operator=(const CCom_Poll&) = delete;

    bool Open_Com_Port();
    void Close_Com_Port();
    // Up to count queued bytes at once (possibly none); false on a read failure.
    bool Read_Byte(uint32_t count, uint8_t* destination, uint32_t* read_count);

    plat::Serial_Port& Port() { return m_hCom; }

    int m_iCom_Port = 0;
    int m_iBaud_Rate = 0;
    int m_iFlow_Mode = 0;  // 0 none, 1 CTS output flow with RTS enabled, 2 XON/XOFF
    bool m_bOpen = false;
    std::string m_csError_Info;
    uint8_t m_ucXon_Char = 0;  // used with flow mode 2
    uint8_t m_ucXoff_Char = 0;

  private:
    plat::Serial_Port m_hCom;
};
