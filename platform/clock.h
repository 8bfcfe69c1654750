// The one clock of the program. Every sleep and every wall-clock wait goes through it so that
// NALVIO_TIME_SCALE (e.g. 0.02) speeds up sleeps and limits together in the tool, the
// simulators and the stand-ins. Log time stamps use real local time and do not come from here.
#pragma once

#include <cstdint>

namespace plat {

// The factor by which real time runs for the program's notion of time: 1.0 by default,
// read once from NALVIO_TIME_SCALE; 0.02 makes a 25 s limit last half a second.
double Time_Scale();
// Tests change the scale in-process; it takes effect for waits that start afterwards.
void Set_Time_Scale(double scale);

// Sleep for ms of program time (ms * scale of real time).
void Sleep_Ms(int64_t ms);

// Milliseconds of program time since an arbitrary start (as GetTickCount).
uint64_t Tick_Ms();

// Whole seconds of program time (one-second resolution, as the wall clock the waits read).
int64_t Wall_Seconds();

// Real milliseconds that a program-time interval takes (for poll() and friends).
int Real_Ms(int64_t program_ms);

}  // namespace plat
