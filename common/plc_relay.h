// The fixture's PLC relay board on the shared port g_PLC_Com(): 4-byte commands that switch one
// channel's fixture supply off or on, the engine-side exchange that reports through the engine's
// owner window, and the simple exchange that reports only by its result.
//
// Every exchange runs under g_CS_PLC_Port. The port is opened on first use from the station's
// setting [Main] PLC_PORT of Multi_Config.ini in the tool folder (see docs/fixture.md).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/cmd_pkt.h"
#include "platform/messages.h"

// Relay frames: 0xFF, channel (low byte of the 1-based channel number), command, 0x00.
constexpr uint8_t PLC_CMD_POWER_ON = 0x1A;
constexpr uint8_t PLC_RSP_POWER_ON = 0x1B;
constexpr uint8_t PLC_CMD_POWER_OFF = 0x1C;
constexpr uint8_t PLC_RSP_POWER_OFF = 0x1D;

CMD_PKT PLC_Cmd_Frame(int channel, uint8_t command);
RSP_PKT PLC_Rsp_Frame(int channel, uint8_t reply);

// Line settings of the relay port (the board's own; the station keeps only the port number).
constexpr int PLC_BAUD_RATE = 9600;
constexpr int PLC_READ_TIMEOUT_MS = 100;

// What the engine-side operations use of an engine: its owner window, its stop request (at 1 or
// above the exchange stops), its error text, its channel and its test-station number.
struct PLC_Engine {
    plat::Msg_Target* owner = nullptr;
    std::function<int()> stop_flag;  // empty: never stopped
    std::string* error_info = nullptr;
    int channel = 0;     // 1-based
    int station_no = 0;  // test station of the LAN power path
};

// The view of an engine object that carries m_hWnd_Owner, m_iStop_Flag, m_csError_Info,
// m_iClass_Idx and m_iStation_No. The engine must outlive every use of the view.
template <class Engine>
PLC_Engine PLC_Engine_Of(Engine& engine) {
    PLC_Engine view;
    view.owner = engine.m_hWnd_Owner;
    view.stop_flag = [&engine] { return static_cast<int>(engine.m_iStop_Flag); };
    view.error_info = &engine.m_csError_Info;
    view.channel = engine.m_iClass_Idx;
    view.station_no = engine.m_iStation_No;
    return view;
}

// Opens g_PLC_Com() on the PLC_PORT setting when it is not open yet; true when it is open.
// The caller holds g_CS_PLC_Port. A PLC_PORT of 0 or a port that does not open leaves the port
// closed (its error text tells why) and is tried again on the next exchange.
bool Open_PLC_Port_If_Needed();

// The PLC port number: the open port's, else the setting (also while another thread holds
// g_CS_PLC_Port, so that asking never waits).
int PLC_Port_Number();

// Relay power-on / power-off of the engine's channel; true on the expected reply. On failure
// " [Send Open PLC Port]" / " [Send Close PLC Port]" is appended to the engine's error text and
// "Send Open PLC Port Fail" / "Send Close PLC Port Fail" goes to the engine's log.
bool Send_Open_PLC_Port(const PLC_Engine& engine);
bool Send_Close_PLC_Port(const PLC_Engine& engine);

// The engine-side exchange: sends the command until the reply has come the required number of
// times, for a little over 3 s. The caller holds g_CS_PLC_Port.
bool Send_PLC_Cmd_Wait_Rsp(const PLC_Engine& engine, CMD_PKT cmd, RSP_PKT rsp);
// Waits up to 3 s for the reply to have arrived the required number of times in the port's
// packet buffer, collecting bytes across reads. The caller holds g_CS_PLC_Port.
bool READ_PKT_RSP_SYNC_V2(const PLC_Engine& engine, RSP_PKT rsp);

// The simple exchange behind PLC_Power_On / PLC_Power_Off and the station's power-off path: the
// command is written, settle_ms later the port is read, and every byte read is kept until the
// reply lies among them or 3 whole seconds have passed. The caller holds g_CS_PLC_Port.
enum class PLC_Exchange_Result { Port_Not_Open, Replied, Timed_Out };
PLC_Exchange_Result PLC_Simple_Exchange(const CMD_PKT& cmd, const RSP_PKT& rsp, int settle_ms);

// Take g_CS_PLC_Port themselves; true on the expected reply.
bool PLC_Power_On(int channel);
bool PLC_Power_Off(int channel);
