// The window messages between download engines and the windows that own them, and the few private
// messages of the main view, the log view and the single-port page's hidden panels, so that no two
// meanings share a number.
//
// Every channel message is sent synchronously (plat::Msg_Target::Send_Message): a text in wParam
// is a const std::string* (UTF-8) valid only during the call, lParam is the sender's 1-based
// channel number, and every handler returns 0. Only WM_WTPTP_STATUS is posted; its lParam is a
// heap record that the handler frees.
#pragma once

#include <cstdint>

// The main view's log pane; wParam text, lParam 1 appends a line end.
constexpr uint32_t WM_VIEW_LOG_TEXT = 0x7E9;
// Accepted by the view without effect.
constexpr uint32_t WM_VIEW_NOP_1 = 0x7F2;
constexpr uint32_t WM_VIEW_NOP_2 = 0x7F3;
constexpr uint32_t WM_VIEW_NOP_3 = 0x7F4;
constexpr uint32_t WM_VIEW_NOP_4 = 0x7F5;

// Status line of the channel; wParam text.
constexpr uint32_t WM_DL_STATUS_TEXT = 0x7FC;
// Percentage 0 to 100 of the current phase (or an end mark 100, 300, 400).
constexpr uint32_t WM_DL_PROGRESS_STEP = 0x7FD;
// Absolute position of the progress bar.
constexpr uint32_t WM_DL_PROGRESS_POS = 0x7FE;
// Result colour: one of DL_COLOR_*; lParam 0 or less means every channel of the station.
constexpr uint32_t WM_DL_RESULT_COLOR = 0x7FF;
// Download mode: one of DL_MODE_*.
constexpr uint32_t WM_DL_MODE_TEXT = 0x800;
// A line for the channel's log file; wParam text.
constexpr uint32_t WM_DL_LOG_FILE = 0x801;
// A time-stamped line for the log view's main pane; lParam non-zero appends a line end.
constexpr uint32_t WM_LOGVIEW_LINE = 0x802;
// Port text for the station channel's Start caption; lParam 0 means every channel.
constexpr uint32_t WM_DL_PORT_CAPTION = 0x803;
// A detailed log line of the channel; wParam text.
constexpr uint32_t WM_DL_LOG_LINE = 0x804;
// Barcode text of a station channel.
constexpr uint32_t WM_DL_BARCODE_TEXT = 0x805;
// Device text of the single-port page.
constexpr uint32_t WM_DL_DEVICE_TEXT = 0x806;
// A line echoed to the console in console mode.
constexpr uint32_t WM_DL_CONSOLE_TEXT = 0x807;
// Station display messages that nothing sends; the numbers are reserved.
constexpr uint32_t WM_DL_BAR_POS = 0x808;
constexpr uint32_t WM_DL_TEXT_1 = 0x809;
constexpr uint32_t WM_DL_TEXT_2 = 0x80A;
// PLC power of the fixture path in lParam.
constexpr uint32_t WM_FIX_POWER_ON = 0x80B;
constexpr uint32_t WM_FIX_POWER_OFF = 0x80C;
// A time-stamped line for pane 1 to 4 (lParam) of the log view.
constexpr uint32_t WM_LOGVIEW_PANE_LINE = 0x80D;
// Accepted by the station without effect (also 0xBD0, 0xBD1 and 0xFB9).
constexpr uint32_t WM_DL_NOP = 0x80E;
constexpr uint32_t WM_DL_NOP_BD0 = 0xBD0;
constexpr uint32_t WM_DL_NOP_BD1 = 0xBD1;
constexpr uint32_t WM_DL_NOP_FB9 = 0xFB9;

// The single-port page to itself: the caption of its Config group and its hidden panels.
constexpr uint32_t WM_DL_CONFIG_CAPTION = 0xBDA;
constexpr uint32_t WM_DL_PANEL_E = 0xBDB;
constexpr uint32_t WM_DL_PANEL_M = 0xBDC;
constexpr uint32_t WM_DL_PANEL_D = 0xBDD;
constexpr uint32_t WM_DL_PANEL_P = 0xBDE;
constexpr uint32_t WM_DL_PANEL_H = 0xBDF;
constexpr uint32_t WM_DL_PANEL_N = 0xBE0;
constexpr uint32_t WM_DL_PANEL_A = 0xBE1;
constexpr uint32_t WM_DL_PANEL_T = 0xBE2;
// Hot keys 3044 to 3051 map onto WM_DL_PANEL_E to WM_DL_PANEL_T.
constexpr int DL_PANEL_HOT_KEY_FIRST = 3044;
constexpr int DL_PANEL_HOT_KEY_LAST = 3051;

// Messages of the production line's other processes (station only).
constexpr uint32_t WM_TS_MESSAGE_FB8 = 0xFB8;
constexpr uint32_t WM_TS_VISION_INIT = 0xFBA;
constexpr uint32_t WM_TS_BARCODE = 0xFBB;
constexpr uint32_t WM_TS_INIT = 0xFBC;
constexpr uint32_t WM_TS_CLEAR_STATS = 0xFBD;
constexpr uint32_t WM_TS_FIXTURE_CODE = 0xFBE;
constexpr uint32_t WM_TS_MO_INFO = 0xFBF;

// Status text of the station channel found through its port map (lParam the key).
constexpr uint32_t WM_DL_STATUS_TEXT_MAPPED = 0x1789;
// Socket notifications: socket in wParam, event and error in lParam.
constexpr uint32_t WM_SOCK_CLIENT_EVENT = 0x2342;
constexpr uint32_t WM_SOCK_SERVER_EVENT = 0x2343;
// Posted by the BLF download callback; lParam is a heap status record the handler frees.
constexpr uint32_t WM_WTPTP_STATUS = 0x401;

// wParam of WM_DL_RESULT_COLOR.
constexpr int DL_COLOR_IDLE = 0;
constexpr int DL_COLOR_FAIL = 1;
constexpr int DL_COLOR_PASS = 2;
// The colours as 0x00BBGGRR values: black, red and blue.
constexpr uint32_t DL_COLORREF_IDLE = 0x000000;
constexpr uint32_t DL_COLORREF_FAIL = 0x0000FF;
constexpr uint32_t DL_COLORREF_PASS = 0xD90000;

// wParam of WM_DL_MODE_TEXT.
constexpr int DL_MODE_EMERGENCY = 1;
constexpr int DL_MODE_NORMAL = 2;

// The messages whose wParam is a text (const std::string*).
constexpr bool Is_Text_Message(uint32_t msg) {
    switch (msg) {
        case WM_VIEW_LOG_TEXT:
        case WM_DL_STATUS_TEXT:
        case WM_DL_LOG_FILE:
        case WM_LOGVIEW_LINE:
        case WM_DL_PORT_CAPTION:
        case WM_DL_LOG_LINE:
        case WM_DL_BARCODE_TEXT:
        case WM_DL_DEVICE_TEXT:
        case WM_DL_CONSOLE_TEXT:
        case WM_DL_TEXT_1:
        case WM_DL_TEXT_2:
        case WM_LOGVIEW_PANE_LINE:
        case WM_DL_STATUS_TEXT_MAPPED:
            return true;
        default:
            return false;
    }
}
