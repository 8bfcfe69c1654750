// Every file path of the program, built from the tool folder (the working directory at start-up).
#pragma once

#include <ctime>
#include <filesystem>

struct Tool_Paths {
    std::filesystem::path tool_dir;
    std::filesystem::path main_config_ini;   // MainConfig.ini: the single-port settings
    std::filesystem::path params_main_ini;   // Params_Main.ini: module and platform parameters
    std::filesystem::path debug_log_file;    // Debug_Log_File.log: the single-port log
    std::filesystem::path multi_config_ini;  // Multi_Config.ini: the station's settings
    std::filesystem::path tongji_ini;        // Tongji.ini: pass and fail statistics
    std::filesystem::path eco_ini;           // Params/eco.ini: the window name
    std::filesystem::path channel_log[10];   // log/Debug_Log_File_<n>.log
    std::filesystem::path org_log;           // log/Org_Log_File_<start time>.log
};

// start is the local time of start-up, which names the station's Org log
// ("%d_%d_%d_%d_%d_%d", year to second without leading zeros).
Tool_Paths Build_Tool_Paths(const std::filesystem::path& tool_dir, const std::tm& start);
