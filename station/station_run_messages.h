// The station's own messages between its channel threads and its window (lParam = channel).
// They never leave the process; the numbers lie below every number the engines and the line use.
#pragma once

#include <cstdint>

constexpr uint32_t WM_ST_CH_BEGIN = 0x7E0;       // a channel's run begins: its clock starts
constexpr uint32_t WM_ST_CH_END = 0x7E1;         // wParam 0 pass, 1 fail: counted and shown
constexpr uint32_t WM_ST_CH_JOIN = 0x7E2;        // posted: the channel's thread has ended
constexpr uint32_t WM_ST_CH_STATE = 0x7E3;       // returns the channel's state
constexpr uint32_t WM_ST_LOG_VIEW = 0x7E4;       // wParam text: a line of the station's log view
constexpr uint32_t WM_ST_STATUS_LATEST = 0x7E6;  // posted: a channel's status line waits
constexpr uint32_t WM_ST_FIXTURE_END = 0x7E5;    // posted: the fixture cycle has ended
