// Fixture power cycles: the relay cycle of an engine's channel, the test station's DC cycle over
// the LAN library, and the relay cycles of paths 1 to 4 started by the station's settings dialog.
// Each is the body of a short thread; its starter keeps the std::thread and joins it before the
// engine it reports to goes away.
#pragma once

#include "common/plc_relay.h"

// Under g_CS_PLC_Cycle: relay off, 500 ms, relay on. Results are not used.
void PLC_DC_Cycle_Thread(PLC_Engine engine);

// The test station's DC supply off, 2,000 ms, on, each logged as "2-TS%d-CH%d DC OFF" /
// "2-TS%d-CH%d DC ON" with " Fail" added when the LAN library did not do it.
void Station_DC_Cycle_Thread(PLC_Engine engine);

// PLC_Power_Off of the path, 2,000 ms, PLC_Power_On. Results are not used.
void PLC_Power_Cycle(int channel);
void PLC_Power_Cycle_Ch1();
void PLC_Power_Cycle_Ch2();
void PLC_Power_Cycle_Ch3();
void PLC_Power_Cycle_Ch4();
