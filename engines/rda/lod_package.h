// A LOD package prepared in a LOD engine, as both download windows prepare it: the chosen LOD's
// header read, the ramrun loader named by Params_Main.ini for the chip and flash model, and the
// package loaded for the road of its chip (the vendor library for "8955" and "8909", the engine's
// own host protocol for "8809").
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engines/rda/dl_rda.h"

struct Lod_Package_Hooks {
    // A file of the package, shown in the window's list (name, path); may be empty.
    std::function<void(const std::string&, const std::filesystem::path&)> show_file;
    // A line for the window's log; may be empty.
    std::function<void(const std::string&)> log;
};

// False with the text to show in *refusal (the engine's error text, "This lod file cannot be
// upgraded" or "Get XCV_MODEL Fail!", the last also in a message box). Every earlier package's
// set, counts and road are cleared first.
bool Prepare_Lod_Package(CDL_RDA& rda, const std::filesystem::path& fw_path,
                         const std::filesystem::path& tool_dir,
                         const std::filesystem::path& params_main_ini,
                         const Lod_Package_Hooks& hooks, std::string* refusal);
