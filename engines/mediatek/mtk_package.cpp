/*
 * Carries a firmware package from its path to images loaded in the engine, then puts the run
 * settings into that engine. Both stages work on the same CDL_MTK object, whose error text is
 * copied out when a preparation step fails. The steps build on each other: the kind of the package
 * selects how the scatter is loaded, the image names give the module name, and that name selects
 * the parameter section.
 */
#include "engines/mediatek/mtk_package.h"

#include "platform/profile.h"

std::filesystem::path Mtk_DA_Path(const std::filesystem::path& tool_dir) {
    return tool_dir / "MTK_AllInOne_DA.bin";
}

int Load_Mtk_Module_Params(CDL_MTK& mtk, const std::filesystem::path& params_main_ini,
                           const std::string& section) {
    const int nv_type = plat::Get_Profile_Int(params_main_ini, section, "NV_TYPE", 1);
    mtk.m_iBB_Chip = plat::Get_Profile_Int(params_main_ini, section, "BB_CHIP", 254);
    mtk.m_iExt_Clock = plat::Get_Profile_Int(params_main_ini, section, "EXT_CLOCK", 254);
    return nv_type;
}

bool Prepare_Mtk_Package(CDL_MTK& mtk, const std::filesystem::path& fw_path,
                         const std::filesystem::path& tool_dir,
                         const std::filesystem::path& params_main_ini,
                         const Mtk_Package_Hooks& hooks, Mtk_Package* package,
                         std::string* refusal) {
    // Returns false itself, so a failing step can report and leave in one statement. Call it
    // before anything else overwrites m_csError_Info.
    auto fail = [&mtk, refusal]() {
        *refusal = mtk.m_csError_Info;
        return false;
    };
    // The dl_src tree of file lists lives in the tool folder.
    mtk.m_csBase_Dir = tool_dir;
    package->da_path = Mtk_DA_Path(tool_dir);
    if (!mtk.Load_DA(package->da_path) || !mtk.JUDGE_SCAT_FILE(fw_path, &mtk.m_iScat_Kind)) {
        return fail();
    }
    // Kind 1 is a file list, so a scatter is first built from it and that one is loaded instead of
    // fw_path.
    if (mtk.m_iScat_Kind == 1) {
        const std::string application = hooks.application ? hooks.application() : std::string();
        std::filesystem::path scatter;
        if (!mtk.Prepare_App_Scat(fw_path, application, &scatter) || !mtk.Load_Scat(scatter)) {
            return fail();
        }
    } else {
        if (hooks.scatter_file) {
            hooks.scatter_file();
        }
        if (!mtk.Load_Scat(fw_path)) {
            return fail();
        }
    }
    // Has to follow Load_Scat, whose image entries it reads, and precede the parameter loading,
    // which uses the module name it finds as the section name.
    if (!mtk.Check_Bin_Name()) {
        return fail();
    }
    package->nv_type = Load_Mtk_Module_Params(mtk, params_main_ini, mtk.m_csModule_Name);
    mtk.Load_Allowed_Flash_Ids(params_main_ini);
    return mtk.LOAD_BIN_FILE() || fail();
}

bool Apply_Mtk_Run_Settings(CDL_MTK& mtk, const Mtk_Run_Settings& settings, std::string* refusal) {
    mtk.m_iCom_Method = settings.com_method;
    mtk.m_iOperation = settings.operation;
    // The operation is already stored in the engine here, so a caller must not start a run after a
    // refusal.
    if (settings.operation == 0) {
        *refusal = kMtk_Format_Refused;
        return false;
    }
    // Without the libraries nothing is switched; the run reports them missing in its own words.
    const std::string last_error = mtk.m_csError_Info;
    if (!mtk.Set_Debug_Log(settings.debug_log)) {
        mtk.m_csError_Info = last_error;
    }
    // The META handle is requested only once the list of files to keep has loaded.
    if (settings.operation == 2 && mtk.Load_NV_Type_File(settings.nv_type, settings.tool_dir)) {
        mtk.Init_Meta_Handle();
    }
    return true;
}
