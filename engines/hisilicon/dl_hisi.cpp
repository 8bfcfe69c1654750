// The engine object: construction, the package search, the burner's image folder, the dispatch
// by sub-type and the choice between the updater's single pass and the legacy attempts.
#include "engines/hisilicon/dl_hisi.h"

#include "common/dir_listing.h"
#include "common/package_utils.h"
#include "common/plc_relay.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Packages of these models take the legacy SSB loader and updater road (case-sensitive,
// anywhere in the package path, folder names included).
constexpr const char* kLegacy_Models[] = {"NV40H",    "NV73",     "NV23",     "NV90H",    "NV40R",
                                          "NV40N0KN", "NV40N3KN", "NV40N0KV", "NV40N3KV", "NV94",
                                          "NV40N0KR", "NV40N3KR", "NV90HKR"};

}  // namespace

CDL_HiSi::CDL_HiSi() = default;

// Destroying a std::thread that is still joinable ends the program through std::terminate, so the
// cycle threads are joined first.
CDL_HiSi::~CDL_HiSi() {
    Join_Cycle_Threads();
}

// Threads never started or already joined are skipped, so repeated calls do no harm. It only waits
// and does not ask the threads to stop, and it must not run on one of them, since a thread cannot
// join itself.
void CDL_HiSi::Join_Cycle_Threads() {
    for (std::thread* thread : {&m_PLC_Cycle_Thread, &m_DC_Cycle_Thread, &m_SPC_Cycle_Thread}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

// Channels 1 to 4 have a numbered copy: 3 gives UEUpdater3.exe, while 0 or 5 gives UEUpdater.exe.
std::string CDL_HiSi::Updater_Name(int channel) {
    return channel >= 1 && channel <= 4 ? plat::Format("UEUpdater%d.exe", channel)
                                        : std::string("UEUpdater.exe");
}

std::string CDL_HiSi::Loader_Name(int channel) {
    return channel >= 1 && channel <= 4 ? plat::Format("SsbLoader%d.exe", channel)
                                        : std::string("SsbLoader.exe");
}

// The folder carries the channel number even where the file name does not: channel 5 gives
// NB-IoT/5/UEUpdaterCLI/UEUpdater.exe.
std::filesystem::path CDL_HiSi::Updater_Path(int channel) const {
    return m_csTool_Dir / "NB-IoT" / std::to_string(channel) / "UEUpdaterCLI" /
           Updater_Name(channel);
}

std::filesystem::path CDL_HiSi::Tool_Log_Path(int channel) const {
    return m_csTool_Dir / "NB-IoT" / std::to_string(channel) / "log.txt";
}

// The cases must match those of DO_FW_DOWNLOAD: 16 needs a package file, 46 and 51 a folder of
// images. Another sub-type fails here without setting an error text.
bool CDL_HiSi::Load_FW_By_Platform(const std::filesystem::path& chosen) {
    switch (m_iSub_Type) {
        case 16:
            return LOAD_FW_FILE(chosen);
        case 46:
        case 51:
            return Load_Image_Folder(chosen);
        default:
            return false;
    }
}

bool CDL_HiSi::LOAD_FW_FILE(const std::filesystem::path& chosen) {
    m_csPkg_Name.clear();
    m_csPkg_Path.clear();
    // A search that finds nothing must not keep an earlier package.
    m_bPkg_Found = false;
    std::string folder;
    if (!Get_Chosen_File_Dir(chosen, &folder)) {
        m_csError_Info = "ERROR, Get fls file directory fail!";
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    }
    const std::string chosen_upper = plat::To_Upper(chosen.string());
    for (const Dir_Entry& entry : List_Files_Sorted(folder)) {
        const std::string name_upper = plat::To_Upper(entry.name);
        // Both sides are in upper case, so the spelling of the chosen path does not matter. The
        // loop does not stop at a match; with several, the last in the listing wins.
        if (chosen_upper.find(name_upper) == std::string::npos) {
            continue;
        }
        std::string name = name_upper;
        const size_t ext = name.find(".FWPKG");
        if (ext != std::string::npos) {
            // 6 is the length of ".FWPKG": "APP.FWPKG" becomes "APP".
            name.erase(ext, 6);
        }
        m_csPkg_Name = name;
        // The path keeps the entry's own spelling, because the upper-case name may not open on a
        // case-sensitive file system.
        m_csPkg_Path = std::filesystem::path(folder) / entry.name;
        m_bPkg_Found = true;
    }
    if (!m_bPkg_Found) {
        m_csError_Info = plat::Format("ERROR, LOAD_FW_FILE, There is no %s.file!", "FWPKG");
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    }
    return true;
}

bool CDL_HiSi::Load_Image_Folder(const std::filesystem::path& chosen) {
    // Every slot is reset, so a folder with fewer files leaves no image of an earlier one enabled.
    for (HISI_IMAGE_ITEM& item : m_Image) {
        item = HISI_IMAGE_ITEM{};
    }
    std::string folder;
    if (!Get_Chosen_File_Dir(chosen, &folder)) {
        m_csError_Info = "Error, Get mbn file directory fail!";
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    }
    m_csImage_Dir = folder;
    size_t slot = 0;
    for (const Dir_Entry& entry : List_Files_Sorted(folder)) {
        // Files beyond the number of slots are left out without a message. An empty folder still
        // returns true, with no slot enabled.
        if (slot >= m_Image.size()) {
            break;
        }
        m_Image[slot].Name = entry.name;
        m_Image[slot].Path = m_csImage_Dir / entry.name;
        m_Image[slot].Enabled = true;
        ++slot;
    }
    return true;
}

int CDL_HiSi::DO_FW_DOWNLOAD() {
    switch (m_iSub_Type) {
        case 16:
            return DL_NB_IoT();
        case 46:
        case 51:
            return DL_Usbloader();
        default:
            return 1;
    }
}

// Returns 0 on success. Legacy packages get up to three attempts, others the single updater pass.
// The error and the per-run flags are reset first, so that nothing from an earlier run shows in
// this result.
int CDL_HiSi::DL_NB_IoT() {
    m_bTS_Reset_Done = 0;
    m_bErased = 0;
    Send_Tool_Log_Msg(*this, plat::Format("DL Begin...(CH%d-TS%d)", m_iClass_Idx, m_iStation_No));
    const std::string path = m_csPkg_Path.string();
    m_bModel_D = path.find("NV40R") != std::string::npos ? 1 : 0;
    m_csError_Info.clear();
    m_iError_Code = 0;

    bool legacy = false;
    for (const char* model : kLegacy_Models) {
        if (path.find(model) != std::string::npos) {
            legacy = true;
            break;
        }
    }
    if (!legacy) {
        // This road leaves before the busy flag is set and before the power-off at the end, which
        // therefore belong to the legacy road only.
        return DL_UEUpdater_All();
    }

    auto clear_error = [this]() {
        m_csError_Info.clear();
        m_iError_Code = 0;
    };
    // An attempt without the SSB check and the erase, the settings restored afterwards.
    auto plain_attempt = [this]() {
        const bool check = m_bCheck_SSB;
        const int erase = m_bErase_Switch;
        m_bCheck_SSB = false;
        m_bErase_Switch = 0;
        const int r = DL_SSB_FW_Legacy();
        // Without the restore, the second attempt would also run without the check and the erase.
        m_bCheck_SSB = check;
        m_bErase_Switch = erase;
        return r;
    };

    // Zeroed so that a stage left by an earlier download cannot lead to a retry.
    m_iLegacy_Stage = 0;
    m_bDL_Busy = true;
    Send_Tool_Log_Msg(*this, "DownLoad--1");
    int result = plain_attempt();
    if (result != 0) {
        // Only a failure at stage 2 or 3 is retried: first with the configured check and erase,
        // then once more without them. A failure at stage 1, for example, ends after one attempt.
        if (m_iLegacy_Stage == 2 || m_iLegacy_Stage == 3) {
            Send_Tool_Log_Msg(*this, "DownLoad--2");
            // Cleared before each retry, so that a pass does not carry the error of the attempt
            // before it.
            clear_error();
            result = DL_SSB_FW_Legacy();
            if (result != 0) {
                Send_Tool_Log_Msg(*this, "DownLoad--3");
                m_bErased = 1;
                clear_error();
                result = plain_attempt();
            }
        } else {
            Send_Tool_Log_Msg(*this, plat::Format("DownLoad Fail---->%d", m_iLegacy_Stage));
        }
    } else {
        Send_Tool_Log_Msg(*this, "DownLoad Firmware Pass");
    }

    // Reached after a pass and after a failure alike, so the supply does not stay on because a
    // download went wrong.
    if (m_iPower_Mode != 2 && path.find("NV94") == std::string::npos && m_bPLC_Power) {
        Send_Tool_Log_Msg(*this, plat::Format("14-CH%d DC OFF", m_iClass_Idx));
        Send_Close_PLC_Port(PLC_Engine_Of(*this));
        // The busy flag is cleared only after this wait, so the channel still counts as busy for
        // the two seconds.
        plat::Sleep_Ms(2000);
    }
    m_bDL_Busy = false;
    return result;
}

// Replaces both text and code, so a code of 0 clears an earlier one.
void CDL_HiSi::Set_Error(const std::string& text, int code) {
    m_csError_Info = text;
    m_iError_Code = code;
    Send_Status_Msg(*this, text);
}
