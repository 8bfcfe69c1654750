// The error codes of the NB-IoT and burner engine (m_iError_Code; 0 when a run starts).
#pragma once

constexpr int HISI_ERR_PORT_NOT_FOUND = 0x3002028;  // the COM port is not listed
constexpr int HISI_ERR_PORT_IN_USE = 0x3002029;     // port not opened or in use, updater missing
constexpr int HISI_ERR_PKG_BLANK = 0x3002030;       // blank in the package path; updater read
constexpr int HISI_ERR_SSB_READ = 0x3002031;        // the SSB loader's output failed
constexpr int HISI_ERR_HIBURN_TIMEOUT = 0x3002032;  // burner time-out
constexpr int HISI_ERR_PIPE = 0x3002033;            // the tool's output pipe
constexpr int HISI_ERR_PROCESS = 0x3002034;         // the tool could not be started
constexpr int HISI_ERR_SSB_FAIL = 0x3002035;        // the SSB loader reported failure
constexpr int HISI_ERR_FW_TIMEOUT = 0x3002036;      // updater time-out
constexpr int HISI_ERR_FW_FAIL = 0x3002037;         // the updater reported failure
constexpr int HISI_ERR_HIBURN_PIPE = 0x3002040;     // the burner's output pipe
constexpr int HISI_ERR_HIBURN_START = 0x3002041;    // burner not started, or chip unknown
constexpr int HISI_ERR_HIBURN_FAIL = 0x3002042;     // the burner reported an error
constexpr int HISI_ERR_SSB_TIMEOUT = 0x3003002;     // the SSB loader timed out
