// An NB-IoT package prepared in an NB-IoT engine, as both download windows prepare it: the
// channel's library object gets the engine's callbacks, the window's progress target, the agent
// beside the tool and the chosen configuration file. The library's one-time start
// (CDL_KVR::Init_First) is the caller's, once per preparation of all its engines: it clears
// every object.
#pragma once

#include <filesystem>
#include <string>

#include "engines/kvr/dl_kvr.h"

// The NB-IoT download agent beside the tool: "MTK_AllInOne_DA_NB.bin" of the tool folder.
std::filesystem::path Kvr_DA_Path(const std::filesystem::path& tool_dir);

// False with the engine's text in *refusal when the library is missing.
bool Prepare_Kvr_Package(CDL_KVR& kvr, const kvr::Progress_Target& progress,
                         const std::filesystem::path& cfg_path,
                         const std::filesystem::path& tool_dir, std::string* refusal);
