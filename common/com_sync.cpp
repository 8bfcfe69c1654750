#include "common/com_sync.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kPkt_Buff_Size = 6144;
// A port whose reads fail (a vanished module) is retried only after this pause, so a wait loop
// does not spin until its limit.
constexpr int64_t kRetry_Sleep_Ms = 10;

// The bytes of the packet buffer up to its first zero byte.
std::string_view Buff_Text(const PKT_BUFF& buff) {
    if (buff.ucp_Buff == nullptr) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(buff.ucp_Buff);
    return std::string_view(text, strnlen(text, buff.Data_Length));
}

}  // namespace

CCom_Sync::CCom_Sync() = default;

CCom_Sync::~CCom_Sync() {
    Close_Com_Port();
    PKT_BUFF_FREE(&m_Pkt_Buff);
}

bool CCom_Sync::Open_Com_Port(int read_timeout_ms) {
    if (m_bOpen) {
        return true;
    }
    if (!m_Port.Open(m_iCom_Port)) {
        m_csError_Info = plat::Format("FAIL, Open com port %d failed!", m_iCom_Port);
        return false;
    }

    // Linux has no DTR/DSR flow control and no RTS toggle: DTR handshake and RTS toggle keep
    // the line raised; RTS handshake becomes RTS/CTS flow control in the driver.
    plat::Serial_Settings settings;
    settings.baud = m_iBaud_Rate;
    settings.data_bits = 8;
    settings.parity = plat::Parity::None;
    settings.stop_bits = plat::Stop_Bits::One;
    settings.dtr = (m_iDtr_Ctrl & 3) != 0;
    settings.rts = (m_iRts_Ctrl & 3) != 0;
    settings.flow = (m_iRts_Ctrl & 3) == 2 ? plat::Flow_Control::Rts_Cts : plat::Flow_Control::None;
    if (!m_Port.Configure(settings)) {
        Close_Com_Port();
        m_csError_Info = "FAIL, Could not set comm state!";
        return false;
    }
    m_iRead_Timeout_Ms = read_timeout_ms;

    m_Port.Purge(plat::PURGE_TXABORT | plat::PURGE_TXCLEAR);
    m_Port.Purge(plat::PURGE_RXABORT | plat::PURGE_RXCLEAR);
    PKT_BUFF_CALLOC(kPkt_Buff_Size, &m_Pkt_Buff);
    m_bOpen = true;
    return true;
}

void CCom_Sync::Close_Com_Port() {
    if (!m_bOpen && !m_Port.Is_Open()) {
        return;
    }
    m_Port.Close();
    PKT_BUFF_FREE(&m_Pkt_Buff);
    m_bOpen = false;
}

bool CCom_Sync::Write_Cmd_Line(const std::string& text) {
    std::string bytes = plat::Utf8_To_Ansi(text + "\r\n");
    int written = m_Port.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               static_cast<int64_t>(bytes.size()) + 500);
    // A line cut short is as lost as one never sent.
    if (written != static_cast<int>(bytes.size())) {
        m_csError_Info = plat::Format("WriteFile Error = %d", m_Port.Last_Error());
        return false;
    }
    return true;
}

bool CCom_Sync::Write_Byte_Sync(const uint8_t* bytes, uint32_t count) {
    int written = m_Port.Write(bytes, count, static_cast<int64_t>(count) + 500);
    if (written < 0 || static_cast<uint32_t>(written) != count) {
        m_csError_Info = plat::Format("FATL, WriteFile Error = %d", m_Port.Last_Error());
        return false;
    }
    return true;
}

bool CCom_Sync::Read_Byte(uint32_t count, uint8_t* destination, uint32_t* read_count) {
    int n = m_Port.Read(destination, count, m_iRead_Timeout_Ms);
    if (n < 0) {
        *read_count = 0;
        m_csError_Info = plat::Format("FAIL, ReadFile Error = %d", m_Port.Last_Error());
        return false;
    }
    *read_count = static_cast<uint32_t>(n);
    return true;
}

bool CCom_Sync::Read_Byte_Sync() {
    // Linux reports no line errors beside the queue count; only the count matters here.
    int queued = m_Port.Bytes_Queued();
    if (queued <= 0) {
        return true;
    }
    std::vector<uint8_t> work(static_cast<size_t>(queued) + 8);
    int n = m_Port.Read(work.data(), static_cast<size_t>(queued), m_iRead_Timeout_Ms);
    if (n < queued) {
        m_csError_Info = plat::Format("ERROR, Read_Byte_Sync, Read byte fail, E = %d, R = %d!",
                                      queued, std::max(n, 0));
        return false;
    }
    if (!PKT_BUFF_ADD_DATA(static_cast<uint32_t>(n), &m_Pkt_Buff, work.data())) {
        m_csError_Info = "FAIL, Read_Byte_Sync, COM buff add byte error!";
        return false;
    }
    return true;
}

bool CCom_Sync::Read_Byte_Sync_V2(uint32_t count, int limit_seconds) {
    int64_t start = plat::Wall_Seconds();
    uint64_t total = 0;
    for (;;) {
        PKT_BUFF& buff = m_Pkt_Buff;
        int n = 0;
        bool added = true;
        if (buff.ucp_Buff != nullptr && buff.Total_Size > buff.Data_Length + 1) {
            // One read straight into the packet buffer's room takes what one byte and then the
            // queued count would take, without two more calls into the driver for every reply.
            n = m_Port.Read(buff.ucp_Buff + buff.Data_Length,
                            buff.Total_Size - buff.Data_Length - 1, m_iRead_Timeout_Ms);
            if (n > 0) {
                buff.Data_Length += static_cast<uint32_t>(n);
            }
        } else {
            // No block or no room: the byte cannot be kept, which the add reports.
            uint8_t byte = 0;
            n = m_Port.Read(&byte, 1, m_iRead_Timeout_Ms);
            added = n <= 0 || PKT_BUFF_ADD_DATA(static_cast<uint32_t>(n), &buff, &byte);
        }
        if (n < 0) {
            m_csError_Info = plat::Format("FAIL, ReadFile Error = %d", m_Port.Last_Error());
            plat::Sleep_Ms(kRetry_Sleep_Ms);
        } else if (n > 0) {
            total += static_cast<uint64_t>(n);
            if (!added) {
                m_csError_Info = "FAIL, Read_Byte_Sync_V2, COM buff add byte error!";
                return false;
            }
        }
        // The limit is looked at before the count: data that completes in the second the limit
        // is reached comes too late, as the callers' limits are counted.
        if (plat::Wall_Seconds() - start >= limit_seconds) {
            m_csError_Info = "FAIL, Read_Byte_Sync_V2 timeout";
            return false;
        }
        if (total >= count) {
            return true;
        }
    }
}

bool CCom_Sync::Read_Str_Sync(std::string* out) {
    int64_t start = plat::Wall_Seconds();
    int last = 0;
    int queued = 0;
    for (;;) {
        if (plat::Wall_Seconds() - start >= 2) {
            return false;
        }
        queued = m_Port.Bytes_Queued();
        if (queued > 0) {
            if (queued == last) {
                break;
            }
            last = queued;
        }
        plat::Sleep_Ms(50);
    }
    uint8_t work[101] = {};
    int n = m_Port.Read(work, static_cast<size_t>(std::min(queued, 100)), m_iRead_Timeout_Ms);
    if (n <= 0) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(work);
    *out = plat::Ansi_To_Utf8(std::string_view(text, strnlen(text, static_cast<size_t>(n))));
    return true;
}

bool CCom_Sync::Query_Tgt_CHAR(const std::string& expected, const std::string& command) {
    m_Port.Purge(plat::PURGE_RXABORT | plat::PURGE_RXCLEAR);
    if (m_Pkt_Buff.ucp_Buff != nullptr) {
        PKT_BUFF_CLEAR(&m_Pkt_Buff);
    }
    std::string wanted = plat::Utf8_To_Ansi(expected);
    int64_t start = plat::Wall_Seconds();
    Write_Cmd_Line(command);
    for (;;) {
        plat::Sleep_Ms(5);
        Read_Byte_Sync();
        if (Buff_Text(m_Pkt_Buff).find(wanted) != std::string_view::npos) {
            return true;
        }
        if (plat::Wall_Seconds() - start >= 3) {
            m_csError_Info = "FAIL, Query_Tgt_CHAR, Time out!";
            return false;
        }
    }
}

bool CCom_Sync::Get_Buff_Str(std::string* out) const {
    out->clear();
    if (m_Pkt_Buff.ucp_Buff == nullptr) {
        return false;
    }
    *out = plat::Ansi_To_Utf8(Buff_Text(m_Pkt_Buff));
    return true;
}

bool CCom_Sync::Clear_Rx_Buff() {
    m_Port.Purge(plat::PURGE_RXABORT | plat::PURGE_RXCLEAR);
    if (m_Pkt_Buff.ucp_Buff == nullptr) {
        return false;
    }
    PKT_BUFF_CLEAR(&m_Pkt_Buff);
    return true;
}
