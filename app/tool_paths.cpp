#include "app/tool_paths.h"

#include "platform/file_names.h"
#include "platform/text.h"

Tool_Paths Build_Tool_Paths(const std::filesystem::path& tool_dir, const std::tm& start) {
    Tool_Paths p;
    p.tool_dir = tool_dir;
    p.main_config_ini = tool_dir / "MainConfig.ini";
    p.params_main_ini = tool_dir / "Params_Main.ini";
    p.debug_log_file = tool_dir / "Debug_Log_File.log";
    p.multi_config_ini = tool_dir / "Multi_Config.ini";
    p.tongji_ini = tool_dir / "Tongji.ini";
    p.eco_ini = plat::Resolve_Name_Ignore_Case(tool_dir / "Params", "eco.ini");
    for (int n = 1; n <= 10; ++n) {
        p.channel_log[n - 1] = tool_dir / "log" / plat::Format("Debug_Log_File_%d.log", n);
    }
    p.org_log =
        tool_dir / "log" /
        plat::Format("Org_Log_File_%d_%d_%d_%d_%d_%d.log", start.tm_year + 1900, start.tm_mon + 1,
                     start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec);
    return p;
}
