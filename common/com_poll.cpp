/*
 * Opens a serial port with 8 data bits, no parity and one stop bit, and hands out received bytes
 * without waiting. The port number, baud rate and flow mode are read when Open_Com_Port runs, so
 * they must be set before it. Failures leave their text in m_csError_Info.
 */
#include "common/com_poll.h"

#include <termios.h>

#include "platform/text.h"

CCom_Poll::~CCom_Poll() {
    Close_Com_Port();
}

bool CCom_Poll::Open_Com_Port() {
    if (m_bOpen) {
        return true;
    }
    m_csError_Info.clear();
    if (!m_hCom.Open(m_iCom_Port)) {
        m_csError_Info = plat::Format("FAIL, Open com port %d failed!", m_iCom_Port);
        Close_Com_Port();
        return false;
    }
    plat::Serial_Settings s;
    s.baud = m_iBaud_Rate;
    s.data_bits = 8;
    s.parity = plat::Parity::None;
    s.stop_bits = plat::Stop_Bits::One;
    s.dtr = false;
    s.rts = false;
    s.flow = plat::Flow_Control::None;
    if (m_iFlow_Mode == 1) {
        s.flow = plat::Flow_Control::Rts_Cts;
        s.rts = true;
    } else if (m_iFlow_Mode == 2) {
        s.flow = plat::Flow_Control::Xon_Xoff;
    }
    bool applied = m_hCom.Configure(s);
    // Configure must come first: the current settings are read back and only the two flow
    // characters are replaced, so speed and framing stay as set.
    if (applied && s.flow == plat::Flow_Control::Xon_Xoff) {
        termios tio{};
        applied = tcgetattr(m_hCom.Fd(), &tio) == 0;
        if (applied) {
            tio.c_cc[VSTART] = m_ucXon_Char;
            tio.c_cc[VSTOP] = m_ucXoff_Char;
            applied = tcsetattr(m_hCom.Fd(), TCSANOW, &tio) == 0;
        }
    }
    if (!applied) {
        m_csError_Info = "FAIL, Set comm state fail!";
        Close_Com_Port();
        return false;
    }
    // Queue sizes, time-outs and the event mask have no counterpart here: reads return at once
    // by themselves (Read_Byte asks for no wait) and writes are limited by their callers.
    m_hCom.Purge(15);
    m_bOpen = true;
    return true;
}

void CCom_Poll::Close_Com_Port() {
    // Both states are checked because a failed set-up leaves the port open while m_bOpen is still
    // false.
    if (m_bOpen || m_hCom.Is_Open()) {
        m_hCom.Close();
        m_bOpen = false;
    }
}

bool CCom_Poll::Read_Byte(uint32_t count, uint8_t* destination, uint32_t* read_count) {
    int n = m_hCom.Read(destination, count, 0);
    if (n < 0) {
        *read_count = 0;
        m_csError_Info = plat::Format("FAIL, ReadFile Error = %d", m_hCom.Last_Error());
        return false;
    }
    *read_count = static_cast<uint32_t>(n);
    return true;
}
