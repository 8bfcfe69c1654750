// A MediaTek package prepared in a boot-ROM engine, as both download windows prepare it: the
// download agent of the tool folder, the scatter file (or the scatter built from a file list for
// the chosen application), the image names, the module's parameters from Params_Main.ini, the
// station's accepted flash ids and the images loaded into the library; then the run settings a
// window gives the engine before a run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engines/mediatek/dl_mtk.h"

// The download agent beside the tool: "MTK_AllInOne_DA.bin" of the tool folder.
std::filesystem::path Mtk_DA_Path(const std::filesystem::path& tool_dir);

struct Mtk_Package_Hooks {
    // A file list (kind 1) needs the application whose template it is built from; called once,
    // after the agent and the kind are known. Without it the application name is empty (and
    // refused by the scatter building).
    std::function<std::string()> application;
    // Called once for a scatter file (kind 0), in the same place; may be empty.
    std::function<void()> scatter_file;
};

struct Mtk_Package {
    std::filesystem::path da_path;
    int nv_type = 1;  // NV_TYPE of the module's section: which TYPE_n.txt the clean-up keeps
};

// The module's parameters from its section of Params_Main.ini: BB_CHIP and EXT_CLOCK into the
// engine (254 when missing); the NV type is returned (1 when missing).
int Load_Mtk_Module_Params(CDL_MTK& mtk, const std::filesystem::path& params_main_ini,
                           const std::string& section);

// False with the engine's error text in *refusal at the first step that fails (the agent, the
// kind of the package, the scatter, the image names, the images). The engine's agent and image
// handles are replaced.
bool Prepare_Mtk_Package(CDL_MTK& mtk, const std::filesystem::path& fw_path,
                         const std::filesystem::path& tool_dir,
                         const std::filesystem::path& params_main_ini,
                         const Mtk_Package_Hooks& hooks, Mtk_Package* package,
                         std::string* refusal);

struct Mtk_Run_Settings {
    int com_method = 0;  // 0 UART, 1 USB
    int operation = 2;   // 0 download and format, 1 upgrade only, 2 upgrade and clear user data
    bool debug_log = false;
    int nv_type = 1;
    std::filesystem::path tool_dir;  // holds TYPE_<nv_type>.txt
};

constexpr const char* kMtk_Format_Refused = "Formatting operations are not allowed";

// The connection and the operation into the engine; operation 0 is refused (false, with
// kMtk_Format_Refused in *refusal). Sets the libraries' logging, and for operation 2 loads the NV
// type file and takes a META handle: when either fails the settings still hold, and the run fails
// at its META step rather than clearing files by a list it does not have.
bool Apply_Mtk_Run_Settings(CDL_MTK& mtk, const Mtk_Run_Settings& settings, std::string* refusal);
