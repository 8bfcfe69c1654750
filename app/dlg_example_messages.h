// Private messages of the single-port page: what its download worker asks the page to show at
// the start and the end of a run. They go through the page's message target like the channel
// messages, so the worker never touches a widget itself.
#pragma once

#include <cstdint>

// Sent: disable the controls, clear the texts, the medium status font, start the elapsed time.
constexpr uint32_t WM_DL_RUN_BEGIN = 0xC10;
// Sent, wParam the run's result: "PASS" in blue or the error in red, timer stopped, log file
// closed, controls back.
constexpr uint32_t WM_DL_RUN_END = 0xC11;
// Posted as the worker's last act: wParam 1 when a console run ends the tool, lParam the exit
// status.
constexpr uint32_t WM_DL_WORKER_DONE = 0xC12;
