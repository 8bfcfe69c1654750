/*
 * Does the work that comes before a BLF download starts. Prepare_Blf_Download picks the BLF and
 * has it read into params; Arm_Blf_Download then adds the callback and the erase choice to the
 * same record. Neither starts the download itself.
 */
#include "engines/asr/blf_start.h"

#include "common/globals.h"
#include "common/package_utils.h"
#include "engines/asr/blf_checks.h"
#include "platform/message_box.h"
#include "platform/text.h"

bool Prepare_Blf_Download(const std::filesystem::path& temp_package, int erase_option,
                          Ifl_Swd_Library& ifl, ASR_INSTANCE_PARAMS* params,
                          std::vector<std::filesystem::path>* files, std::filesystem::path* blf) {
    files->clear();
    if (!BrowseDirectory(temp_package, *files)) {
        return false;
    }
    // A null text means Choose_Package_Blf has already told the user, or the user declined. After
    // the removal *files and *blf can still hold paths into the deleted folder, so they must not
    // be used.
    auto refuse = [&temp_package](const char* text, const char* caption, plat::MB_Icon icon) {
        if (text != nullptr) {
            plat::Message_Box(text, caption, plat::MB_Buttons::OK, icon);
        }
        Del_Dir_If_Exist(temp_package);
        return false;
    };
    if (!Choose_Package_Blf(*files, erase_option, blf)) {
        return refuse(nullptr, nullptr, plat::MB_Icon::None);
    }
    // Without a loaded helper library the reading is skipped and the result is still true, with
    // params left as it was.
    if (ifl.Loaded() && !ifl.Read_BLF(params, plat::Utf8_To_Utf16(blf->string()))) {
        return refuse("ReadBLF failed", g_App_Title.c_str(), plat::MB_Icon::None);
    }
    return true;
}

std::string Arm_Blf_Download(Ifl_Swd_Library& ifl, Wtptp_Library& wtptp,
                             ASR_INSTANCE_PARAMS* params, int erase_option,
                             Wtptp_Status_Callback callback, void* user) {
    // Only the pointers are stored, so whatever user points to must live as long as the callback
    // can be called.
    params->pfnStatus = callback;
    params->pUser = user;
    // With option 2 a library lacking SetEraseFlashStatus is no failure, since there is no choice
    // to pass.
    if (erase_option != 2) {
        if (!ifl.Has_Set_Erase_Flash_Status()) {
            return "GetProcAddress for SetEraseFlashStatus failed";
        }
        // A refused erase choice leaves the library unstarted: that is a failure, not a start
        // (a window would wait for records that never come).
        if (!ifl.Set_Erase_Flash_Status(params, erase_option)) {
            return "SetEraseFlashStatus failed";
        }
    }
    if (!wtptp.Has_Initialize_BL()) {
        return "GetProcAddress for InitializeBL failed";
    }
    return {};
}
