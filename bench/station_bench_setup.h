// What the station benchmarks set up alike: the station's settings file with one port per
// channel, and a station that keeps all its files in the benchmark's folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "station/dlg_fw_multi.h"

namespace bench {

// Multi_Config.ini in dir: [Main] with main_keys (whole lines), [Multi] with channel n on COM
// first_com + n - 1 for n = 1..channels.
inline void Write_Station_Ini(const std::filesystem::path& dir, const std::string& main_keys,
                              int first_com, int channels) {
    std::ofstream ini(dir / "Multi_Config.ini");
    ini << "[Main]\n" << main_keys << "[Multi]\n";
    for (int n = 1; n <= channels; ++n) {
        ini << "PORT_" << n << "=" << first_com + n - 1 << "\n";
    }
}

// The station's settings, statistics and tool folder, all in dir.
inline void Keep_Station_In(CDlg_FW_Multi& station, const std::filesystem::path& dir) {
    station.m_csMulti_Config_Ini = dir / "Multi_Config.ini";
    station.m_csSettings_Multi_Config_Ini = dir / "Multi_Config.ini";
    station.m_csParams_Main_Ini = dir / "Params_Main.ini";
    station.m_csTool_Dir = dir;
    station.m_csTongji_Ini = dir / "Tongji.ini";
}

}  // namespace bench
