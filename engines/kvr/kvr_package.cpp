/*
 * Passes the agent path, configuration path and progress target to Setup_Args; on failure its
 * error text is copied to the caller's refusal, which success leaves untouched.
 */
#include "engines/kvr/kvr_package.h"

std::filesystem::path Kvr_DA_Path(const std::filesystem::path& tool_dir) {
    return tool_dir / "MTK_AllInOne_DA_NB.bin";
}

bool Prepare_Kvr_Package(CDL_KVR& kvr, const kvr::Progress_Target& progress,
                         const std::filesystem::path& cfg_path,
                         const std::filesystem::path& tool_dir, std::string* refusal) {
    if (!kvr.Setup_Args(progress, Kvr_DA_Path(tool_dir).string(), cfg_path.string())) {
        *refusal = kvr.m_csError_Info;
        return false;
    }
    return true;
}
