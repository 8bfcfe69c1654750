#include "common/plc_relay.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/channel_messages.h"
#include "common/com_sync.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace {

// How long a read waits for the reply, and how long the engine-side exchange keeps sending.
constexpr int64_t kReadLimitSeconds = 3;
constexpr int64_t kExchangeLimitSeconds = 3;
// The simple exchange gives up when more than this many whole seconds have passed.
constexpr int64_t kSimpleLimitSeconds = 2;

int Plc_Port_Setting() {
    return plat::Get_Profile_Int(plat::Tool_Dir() / "Multi_Config.ini", "Main", "PLC_PORT", 0);
}

void Send_Text(const PLC_Engine& engine, uint32_t msg, const std::string& text) {
    if (engine.owner != nullptr) {
        engine.owner->Send_Message(msg, plat::Text_Param(text),
                                   static_cast<plat::LPARAM>(engine.channel));
    }
}

bool Stop_Requested(const PLC_Engine& engine) {
    return engine.stop_flag && engine.stop_flag() >= 1;
}

void Set_Error(const PLC_Engine& engine, const std::string& text) {
    if (engine.error_info != nullptr) {
        *engine.error_info = text;
    }
}

void Append_Error(const PLC_Engine& engine, const std::string& text) {
    if (engine.error_info != nullptr) {
        *engine.error_info += text;
    }
}

// Counts complete replies from *scan_pos on, moving *scan_pos behind each one.
int Count_Replies(const PKT_BUFF& buff, const RSP_PKT& rsp, uint32_t* scan_pos) {
    const uint32_t len = static_cast<uint32_t>(rsp.Rsp_Data_Length);
    int found = 0;
    uint32_t i = *scan_pos;
    while (i + len <= buff.Data_Length) {
        if (buff.ucp_Buff[i] == rsp.Rsp_Data[0] &&
            std::equal(rsp.Rsp_Data, rsp.Rsp_Data + len, buff.ucp_Buff + i)) {
            ++found;
            i += len;
            *scan_pos = i;
        } else {
            ++i;
        }
    }
    return found;
}

bool Relay_Exchange(const PLC_Engine& engine, uint8_t command, uint8_t reply, const char* step_name,
                    bool announce) {
    if (announce) {
        Send_Text(engine, WM_DL_STATUS_TEXT,
                  plat::Format("Send Open PLC Port cmd(Port%d) .....", PLC_Port_Number()));
    }
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
        ok = Send_PLC_Cmd_Wait_Rsp(engine, PLC_Cmd_Frame(engine.channel, command),
                                   PLC_Rsp_Frame(engine.channel, reply));
        if (announce) {
            // Spacing before the relay takes its next command.
            plat::Sleep_Ms(300);
        }
    }
    // Reported after the port lock is released: the owner's thread takes that lock for its own
    // relay commands, and a report sent under it could wait for that thread for ever.
    if (!ok) {
        Append_Error(engine, plat::Format(" [%s]", step_name));
        Send_Text(engine, WM_DL_LOG_LINE, plat::Format("%s Fail", step_name));
    }
    return ok;
}

}  // namespace

CMD_PKT PLC_Cmd_Frame(int channel, uint8_t command) {
    return Make_Cmd_Pkt({0xFF, static_cast<uint8_t>(channel & 0xFF), command, 0x00});
}

RSP_PKT PLC_Rsp_Frame(int channel, uint8_t reply) {
    return Make_Rsp_Pkt({0xFF, static_cast<uint8_t>(channel & 0xFF), reply, 0x00}, 1);
}

bool Open_PLC_Port_If_Needed() {
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    CCom_Sync& port = g_PLC_Com();
    if (port.m_bOpen) {
        return true;
    }
    int number = Plc_Port_Setting();
    if (number <= 0) {
        port.m_csError_Info = "FAIL, PLC port is not set (PLC_PORT = 0)!";
        return false;
    }
    port.m_iCom_Port = number;
    port.m_iBaud_Rate = PLC_BAUD_RATE;
    return port.Open_Com_Port(PLC_READ_TIMEOUT_MS);
}

int PLC_Port_Number() {
    // Never waits for another channel's exchange: while one runs, the setting it opened from.
    std::unique_lock<std::recursive_mutex> guard(g_CS_PLC_Port, std::try_to_lock);
    if (guard.owns_lock() && g_PLC_Com().m_bOpen) {
        return g_PLC_Com().m_iCom_Port;
    }
    return Plc_Port_Setting();
}

bool Send_Open_PLC_Port(const PLC_Engine& engine) {
    return Relay_Exchange(engine, PLC_CMD_POWER_ON, PLC_RSP_POWER_ON, "Send Open PLC Port", true);
}

bool Send_Close_PLC_Port(const PLC_Engine& engine) {
    return Relay_Exchange(engine, PLC_CMD_POWER_OFF, PLC_RSP_POWER_OFF, "Send Close PLC Port",
                          false);
}

bool Send_PLC_Cmd_Wait_Rsp(const PLC_Engine& engine, CMD_PKT cmd, RSP_PKT rsp) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    CCom_Sync& port = g_PLC_Com();
    if (!Open_PLC_Port_If_Needed()) {
        // Without a port every command is lost: say so at once rather than after the time limit.
        Set_Error(engine, port.m_csError_Info);
        return false;
    }
    port.Clear_Rx_Buff();

    const int64_t start = plat::Wall_Seconds();
    while (!Stop_Requested(engine)) {
        // A failed write leaves its text in the port; the reply wait decides.
        port.Write_Byte_Sync(cmd.Cmd_Data, static_cast<uint32_t>(cmd.Cmd_Data_Length));
        if (READ_PKT_RSP_SYNC_V2(engine, rsp)) {
            return true;
        }
        if (plat::Wall_Seconds() - start > kExchangeLimitSeconds) {
            return false;
        }
    }
    Set_Error(engine, "Operation has been stopped!");
    return false;
}

bool READ_PKT_RSP_SYNC_V2(const PLC_Engine& engine, RSP_PKT rsp) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    CCom_Sync& port = g_PLC_Com();
    const uint32_t len = static_cast<uint32_t>(std::clamp(rsp.Rsp_Data_Length, 1, 32));
    rsp.Rsp_Data_Length = static_cast<int32_t>(len);
    int count = 0;
    uint32_t scan_pos = 0;
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        if (Stop_Requested(engine)) {
            Set_Error(engine, "Operation has been stopped!");
            return false;
        }
        if (plat::Wall_Seconds() - start >= kReadLimitSeconds) {
            Set_Error(engine, port.m_Pkt_Buff.Data_Length > 0
                                  ? "FAIL, Rsp does not reply right data!"
                                  : "FAIL, Rsp reply nothing!");
            return false;
        }
        port.Read_Byte_Sync();
        const PKT_BUFF& buff = port.m_Pkt_Buff;
        if (buff.ucp_Buff == nullptr || buff.Data_Length == 0) {
            plat::Sleep_Ms(1);
            continue;
        }
        if (buff.Data_Length < len) {
            plat::Sleep_Ms(20);
            continue;
        }
        count += Count_Replies(buff, rsp, &scan_pos);
        // A reply that came more often than asked (a late answer to an earlier command) is
        // still the answer.
        if (count >= rsp.Rsp_Match_Quan) {
            return true;
        }
        plat::Sleep_Ms(1);
    }
}

PLC_Exchange_Result PLC_Simple_Exchange(const CMD_PKT& cmd, const RSP_PKT& rsp, int settle_ms) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    CCom_Sync& port = g_PLC_Com();
    Open_PLC_Port_If_Needed();
    port.Clear_Rx_Buff();
    if (port.m_Pkt_Buff.ucp_Buff == nullptr) {
        return PLC_Exchange_Result::Port_Not_Open;
    }
    const uint8_t* want = rsp.Rsp_Data;
    const size_t want_len = static_cast<size_t>(std::clamp(rsp.Rsp_Data_Length, 1, 32));
    // Everything read since the command went out: a reply split over two reads, or one that comes
    // after the next command was sent, is still found.
    std::vector<uint8_t> seen;
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        port.Write_Byte_Sync(cmd.Cmd_Data, static_cast<uint32_t>(cmd.Cmd_Data_Length));
        plat::Sleep_Ms(settle_ms);
        uint8_t chunk[5] = {};
        uint32_t got = 0;
        if (port.Read_Byte(sizeof(chunk), chunk, &got) && got > 0) {
            seen.insert(seen.end(), chunk, chunk + got);
            if (std::search(seen.begin(), seen.end(), want, want + want_len) != seen.end()) {
                return PLC_Exchange_Result::Replied;
            }
            // Only the tail can still begin a reply.
            if (seen.size() > 256) {
                seen.erase(seen.begin(), seen.end() - static_cast<long>(want_len));
            }
        }
        if (plat::Wall_Seconds() - start > kSimpleLimitSeconds) {
            return PLC_Exchange_Result::Timed_Out;
        }
    }
}

bool PLC_Power_On(int channel) {
    return PLC_Simple_Exchange(PLC_Cmd_Frame(channel, PLC_CMD_POWER_ON),
                               PLC_Rsp_Frame(channel, PLC_RSP_POWER_ON),
                               20) == PLC_Exchange_Result::Replied;
}

bool PLC_Power_Off(int channel) {
    return PLC_Simple_Exchange(PLC_Cmd_Frame(channel, PLC_CMD_POWER_OFF),
                               PLC_Rsp_Frame(channel, PLC_RSP_POWER_OFF),
                               20) == PLC_Exchange_Result::Replied;
}
