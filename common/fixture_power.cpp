/*
 * Switches power off, waits, and switches it on again, either through the channel's relay or
 * through the station's LAN command. The functions block for the whole wait. Only the LAN cycle
 * logs its steps here, with the outcome of each command in the line.
 */
#include "common/fixture_power.h"

#include <mutex>
#include <string>

#include "common/channel_messages.h"
#include "common/fx_link.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

void Log_Line(const PLC_Engine& engine, const std::string& text) {
    if (engine.owner != nullptr) {
        engine.owner->Send_Message(WM_DL_LOG_LINE, plat::Text_Param(text),
                                   static_cast<plat::LPARAM>(engine.channel));
    }
}

// A refused OFF for station 3, channel 1 logs "2-TS3-CH1 DC OFF Fail, " and the reason.
void Station_DC(const PLC_Engine& engine, const char* command) {
    std::string error;
    bool ok = g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(engine.station_no, command, &error);
    // The line shows what the test station really did, so that a missing library or a refused
    // command is not read as a power cycle that happened.
    std::string line =
        plat::Format("2-TS%d-CH%d DC %s", engine.station_no, engine.channel, command);
    if (!ok) {
        line += error.empty() ? " Fail" : " Fail, " + error;
    }
    Log_Line(engine, line);
}

}  // namespace

void PLC_DC_Cycle_Thread(PLC_Engine engine) {
    // Held through the wait, so another thread that takes this mutex cannot switch between off and
    // on.
    std::lock_guard<std::recursive_mutex> cycle(g_CS_PLC_Cycle);
    Send_Close_PLC_Port(engine);
    plat::Sleep_Ms(500);
    Send_Open_PLC_Port(engine);
}

void Station_DC_Cycle_Thread(PLC_Engine engine) {
    Station_DC(engine, "OFF");
    plat::Sleep_Ms(2000);
    // Sent even when OFF failed, so a failed first step does not skip the power-on command.
    Station_DC(engine, "ON");
}

void PLC_Power_Cycle(int channel) {
    PLC_Power_Off(channel);
    plat::Sleep_Ms(2000);
    PLC_Power_On(channel);
}

void PLC_Power_Cycle_Ch1() {
    PLC_Power_Cycle(1);
}
void PLC_Power_Cycle_Ch2() {
    PLC_Power_Cycle(2);
}
void PLC_Power_Cycle_Ch3() {
    PLC_Power_Cycle(3);
}
void PLC_Power_Cycle_Ch4() {
    PLC_Power_Cycle(4);
}
