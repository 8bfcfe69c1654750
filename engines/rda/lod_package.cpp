/*
 * Readies an engine for one LOD package: it clears what an earlier package left, reads the
 * parameters of the chosen firmware LOD, picks the matching ramrun loader and loads the files. The
 * chip text decides both the ini section of the loader and the road. Two chip families load into
 * the vendor library's objects, the third into the engine's own LOD records. Each refusal leaves
 * its text in *refusal, taken from the engine where an engine step failed.
 */
#include "engines/rda/lod_package.h"

#include "common/globals.h"
#include "common/ini_helpers.h"
#include "platform/message_box.h"

namespace {

// "Contains" as the preparation tests it: found after the first character.
bool Contains_After_First(const std::string& text, const char* part) {
    // Only the first occurrence counts, and it must not be at the start: "A8955" has "8955" at 1
    // and passes, while "8955" has it at 0 and fails. The npos test is needed because npos is also
    // greater than 0.
    const size_t at = text.find(part);
    return at != std::string::npos && at > 0;
}

}  // namespace

bool Prepare_Lod_Package(CDL_RDA& rda, const std::filesystem::path& fw_path,
                         const std::filesystem::path& tool_dir,
                         const std::filesystem::path& params_main_ini,
                         const Lod_Package_Hooks& hooks, std::string* refusal) {
    // Calling an empty std::function throws, so the optional hook is tested here once for all
    // callers.
    auto show = [&hooks](const std::string& name, const std::filesystem::path& path) {
        if (hooks.show_file) {
            hooks.show_file(name, path);
        }
    };
    rda.m_csTool_Dir = tool_dir;
    rda.m_Lod_Fw.csName = "FW";
    rda.m_Lod_Fw.csPath = fw_path;
    // Nothing of an earlier package may run with this one: its set, its counts, its road.
    rda.m_bFplink_Mode = 0;
    rda.m_iCfg_Lod_Quan = 0;
    rda.m_iSub_Lod_Count = 0;
    rda.m_uDL_Bytes_Total = 0;
    for (CFG_LOD_ITEM& item : rda.m_Cfg_Lod_List) {
        item = CFG_LOD_ITEM{};
    }
    // Copies the engine's error text at the moment of failure and returns false, so a failing step
    // can be reported in one return statement.
    auto engine_failed = [&rda, refusal]() {
        *refusal = rda.m_csError_Info;
        return false;
    };

    int base = 0;
    int boot = 0;
    // The readers run from left to right and stop at the first failure. They also fill the chip,
    // mode and root values that the steps below use.
    if (!rda.Load_Lod_File_Params(fw_path) || !rda.Get_Lod_File_XCV_MODEL_Params(fw_path) ||
        !rda.Get_Lod_File_FS_ROOT_BASE_Params(fw_path, &base) ||
        !rda.Get_Lod_File_FS_ROOT_SIZE_Params(fw_path) ||
        !rda.Get_Lod_File_BOOT_SECTOR_Params(fw_path, &boot)) {
        return engine_failed();
    }
    // Only the two together are refused; a LOD with a root base and no boot sector value, or the
    // reverse, goes on.
    if (base > 0 && boot > 0) {
        *refusal = "This lod file cannot be upgraded";
        return false;
    }

    const std::string& chip = rda.m_csLod_Xcv_Model;
    const std::string& mode = rda.m_csLod_Mode;
    std::string section;
    // The first match wins. An "8909" chip also needs "32" or "64" in its mode; with neither it
    // falls through and, unless "8809" matches too, ends in the refusal.
    if (Contains_After_First(chip, "8955")) {
        section = "ZV70_FLSH_SPI32M";
    } else if (Contains_After_First(chip, "8909") && Contains_After_First(mode, "32")) {
        section = "NV70_FLSH_SPI32M";
    } else if (Contains_After_First(chip, "8909") && Contains_After_First(mode, "64")) {
        section = "NV97_FLSH_SPI64M";
    } else if (Contains_After_First(chip, "8809")) {
        // For this family the flash mode text is itself the section name.
        section = mode;
    } else {
        *refusal = "Get XCV_MODEL Fail!";
        plat::Message_Box("Get XCV_MODEL Fail!", g_App_Title);
        return false;
    }
    // The ini value is the bare file name: a value "abc" leads to ramrun/abc.lod in the tool
    // folder.
    const std::string ramrun = Read_Ini_String(params_main_ini, section, "ramrun");
    rda.m_Lod_Ramrun.csName = "RamRun";
    rda.m_Lod_Ramrun.csPath = tool_dir / "ramrun" / (ramrun + ".lod");

    show(rda.m_Lod_Ramrun.csName, rda.m_Lod_Ramrun.csPath);
    show(rda.m_Lod_Fw.csName, rda.m_Lod_Fw.csPath);
    bool loaded = false;
    if (Contains_After_First(chip, "8955")) {
        rda.Load_Cfg_Lod_List(fw_path);
        for (const CFG_LOD_ITEM& item : rda.m_Cfg_Lod_List) {
            if (item.bFind) {
                show(item.csName, item.csPath);
            }
        }
        // This counts the names in the cfg file, not the files found, so a set with a missing file
        // still takes the multi-LOD road. Without a cfg file the count is 0 and the chosen LOD is
        // loaded alone.
        if (rda.m_iCfg_Lod_Quan > 0) {
            if (hooks.log) {
                hooks.log("need dl multiple lod fils");
            }
            loaded = rda.Fplink_Load_Multi_Lod_File();
        } else {
            loaded = rda.Fplink_Load_Lod_File(rda.m_Lod_Fw);
        }
    } else if (Contains_After_First(chip, "8909")) {
        loaded = rda.Fplink_Load_Lod_File(rda.m_Lod_Fw);
    } else {
        // The engine's own road leaves m_bFplink_Mode at the 0 set above; the library loaders set
        // it to 1. The ramrun file is read only if the firmware loaded, and both sizes make up the
        // download total.
        loaded = rda.Load_Lod_File(&rda.m_Lod_Fw) && rda.Load_Lod_File(&rda.m_Lod_Ramrun);
        rda.m_uDL_Bytes_Total = rda.m_Lod_Fw.uFile_Size + rda.m_Lod_Ramrun.uFile_Size;
    }
    return loaded || engine_failed();
}
