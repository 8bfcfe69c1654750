// Loading the download agent and the image set into the library, the two argument records of a
// download, and the translation of the library's results into error texts.
#include <algorithm>
#include <cstring>

#include "common/text_helpers.h"
#include "engines/mediatek/dl_mtk.h"
#include "engines/mediatek/mtk_libraries.h"
#include "engines/mediatek/mtk_text.h"
#include "platform/text.h"

namespace {

// Accepts 1 up to one less than kMax_Rom_Entries, so an index below the count stays inside the ROM
// arrays, which are handed to the library with kMax_Rom_Entries as their size. Callers skip their
// loop for a count outside this range; they do not fail the load because of it.
bool Rom_Count_In_Range(uint16_t count) {
    return count >= 1 && count <= mtk::kMax_Rom_Entries - 1;
}

// A ROM entry status the library gives for an image it could not take.
bool Is_Error_Rom_Status(uint32_t status) {
    // The upper bound is exclusive: 0x10000000 and 0x100000FF are errors, 0x10000100 is not, and
    // neither is kRom_Status_Loaded (512, or 0x200).
    return status >= 0x10000000u && status < 0x10000100u;
}

constexpr uint32_t kRom_Status_Loaded = 512;

}  // namespace

// Replaces the loaded agent: the path is converted, the old handle is released, a new one is
// created and the file is loaded into it. On success m_hDA_Handle stays set for
// Fill_Flashtool_Arg, which copies it into the download arguments.
bool CDL_MTK::Load_DA(const std::filesystem::path& path) {
    std::string ansi;
    if (!Wide_To_MultiByte(path.string(), &ansi)) {
        // The old agent goes even though the new path was never tried, so a failed call does not
        // leave the previous file ready for a download. The text is set after the release because
        // Release_DA_Handle writes its own text when it fails.
        Release_DA_Handle();
        m_csError_Info = "FAIL, WideChar_To_MultiByte";
        return false;
    }
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return false;
    }
    if (m_hDA_Handle != 0) {
        Release_DA_Handle();
    }
    int rtn = libs->brom.DA_Create(&m_hDA_Handle);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DA_Create, Rtn = %d", rtn);
    } else {
        rtn = libs->brom.DA_Load(m_hDA_Handle, ansi.c_str(), 0);
        if (rtn == 0) {
            return true;
        }
        m_csError_Info = plat::Format("FAIL, DA_Load, Rtn = %d", rtn);
    }
    // Both failures above end here. The text is saved across the release, since a failing
    // DA_Unload or DA_Destroy would replace the cause with its own message.
    const std::string error = m_csError_Info;
    Release_DA_Handle();
    m_csError_Info = error;
    return false;
}

// Builds a new download handle from a scatter file: read the ROM setting, create the entries, load
// the images, enable them, then read back the counts and statuses. The setting's version picks
// between two sets of library calls, and both branches meet again at DL_GetInfo_Ex.
bool CDL_MTK::Load_Scat(const std::filesystem::path& path) {
    const std::string upper = plat::To_Upper(path.string());
    // The search runs over the upper-cased full path, so a folder name counts as well as the file
    // name: d:\zv75\scatter.txt gives 1.
    m_bModel_Flag =
        (upper.find("ZV75") != std::string::npos || upper.find("ZV25") != std::string::npos) ? 1
                                                                                             : 0;
    // Whatever fails, no handle of an earlier scatter file stays loaded.
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        Release_DL_Handle();
        // Set a second time because Release_DL_Handle overwrites the text when the release itself
        // fails; the caller should see why the load failed.
        m_csError_Info = text;
        return false;
    };
    m_szScat_Path_A.clear();
    if (!Wide_To_MultiByte(path.string(), &m_szScat_Path_A)) {
        return fail("FAIL, WideChar_To_MultiByte");
    }
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return false;  // without the library there is no handle to release
    }
    mtk::Brom_Functions& brom = libs->brom;
    romSetting = {};
    int rtn = brom.GetROMSetting(m_szScat_Path_A.c_str(), &romSetting, 0);
    // Version 0 is refused even when the call returns 0. Past this point version 1 takes one path
    // and any other value takes the _Ex path.
    if (rtn != 0 || romSetting.version == 0) {
        return fail(plat::Format("FAIL, GetROMSetting, Rtn = %d, romSetting version = %d", rtn,
                                 static_cast<int>(romSetting.version)));
    }
    // The previous handle is released before DL_Create writes a new one into the same member,
    // which would otherwise lose the old value.
    if (m_hDL_Handle != 0) {
        Release_DL_Handle();
    }
    brom.DL_Create(&m_hDL_Handle);
    const bool version_1 = romSetting.version == 1;
    if ((rtn = brom.DL_CreateROMEntries(m_hDL_Handle, &romSetting)) != 0) {
        return fail(plat::Format("FAIL, DL_CreateROMEntries, Rtn = %d", rtn));
    }
    if (version_1) {
        if ((rtn = brom.DL_AutoLoadByScatRegionName(m_hDL_Handle, m_szScat_Path_A.c_str(), 3, 1)) !=
            0) {
            return fail(plat::Format("FAIL, DL_AutoLoadByScatRegionName, Rtn = %d", rtn));
        }
    } else if ((rtn = brom.DL_AutoLoadROMFiles(m_hDL_Handle)) != 0) {
        return fail(plat::Format("FAIL, DL_AutoLoadROMFiles, Rtn = %d", rtn));
    }
    if ((rtn = brom.DL_SetPacketLength(m_hDL_Handle, 4096)) != 0) {
        return fail(plat::Format("FAIL, DL_SetPacketLength, Rtn = %d", rtn));
    }
    if (version_1) {
        m_BL_Info = {};
        brom.DL_BL_GetInfo(m_hDL_Handle, &m_BL_Info);
        // Bit 0 of the flags decides whether the boot loader is enabled: flags 3 makes the call,
        // flags 2 skips it. Because of the && a skipped call leaves rtn alone and cannot fail the
        // load.
        if ((m_BL_Info.flags & 1) != 0 && (rtn = brom.DL_BL_SetEnableAttr(m_hDL_Handle, 1)) != 0) {
            return fail(plat::Format("FAIL, DL_BL_SetEnableAttr, Rtn = %d", rtn));
        }
        if ((rtn = brom.DL_GetCount(m_hDL_Handle, &m_usRom_Count)) != 0) {
            return fail(plat::Format("FAIL, DL_GetCount, Rtn = %d", rtn));
        }
        m_RomList = {};
        // The list has to be readable and the count in range before entries are enabled. If either
        // test fails the loop is skipped and the load goes on to the common checks below.
        if (brom.DL_Rom_GetList(m_hDL_Handle, m_RomList.data(), mtk::kMax_Rom_Entries) == 0 &&
            Rom_Count_In_Range(m_usRom_Count)) {
            for (int i = 0; i < m_usRom_Count; ++i) {
                if (brom.DL_Rom_SetEnableAttr(m_hDL_Handle, i, 1) != 0) {
                    return fail(plat::Format("FAIL, DL_Rom_SetEnableAttr [%d]", i));
                }
            }
        }
    } else {
        if ((rtn = brom.DL_GetCount_Ex(m_hDL_Handle, &m_usRom_Count)) != 0) {
            return fail(plat::Format("FAIL, DL_GetCount_Ex, Rtn = %d", rtn));
        }
        // The range is tested before the array is filled and indexed, so the loop below cannot run
        // past m_RomInfoEx.
        if (Rom_Count_In_Range(m_usRom_Count)) {
            if ((rtn = brom.DL_Rom_GetInfoAll_Ex(m_hDL_Handle, m_RomInfoEx.data(),
                                                 mtk::kMax_Rom_Entries)) != 0) {
                return fail(plat::Format("FAIL, DL_Rom_GetInfoAll_Ex, Rtn = %d", rtn));
            }
            for (int i = 0; i < m_usRom_Count; ++i) {
                if (brom.DL_Rom_SetEnableAttr_Ex(m_hDL_Handle, i, 1) != 0) {
                    return fail(plat::Format("FAIL, DL_Rom_SetEnableAttr_Ex [%d]", i));
                }
            }
        }
    }
    m_DL_Info = {};
    if ((rtn = brom.DL_GetInfo_Ex(m_hDL_Handle, &m_DL_Info)) != 0) {
        return fail(plat::Format("FAIL, DL_GetInfo_Ex, Rtn = %d", rtn));
    }
    // The count and the entry records are fetched again for both versions. The version 1 branch
    // has not filled m_RomInfoEx at all, and the other branch filled it before its entries were
    // enabled.
    if ((rtn = brom.DL_GetCount_Ex(m_hDL_Handle, &m_usRom_Count)) != 0) {
        return fail(plat::Format("FAIL, DL_GetCount_Ex-Load_Scat, Rtn = %d", rtn));
    }
    if (Rom_Count_In_Range(m_usRom_Count)) {
        if ((rtn = brom.DL_Rom_GetInfoAll_Ex(m_hDL_Handle, m_RomInfoEx.data(),
                                             mtk::kMax_Rom_Entries)) != 0) {
            return fail(plat::Format("FAIL, DL_Rom_GetInfoAll_Ex-Load_Scat, Rtn = %d", rtn));
        }
        for (int i = 0; i < m_usRom_Count; ++i) {
            // One image with an error status fails the whole load, and the text gives its index
            // and status, such as "FAIL, Error ROM 3, 0x10000005".
            if (Is_Error_Rom_Status(m_RomInfoEx[i].status)) {
                return fail(plat::Format("FAIL, Error ROM %d, 0x%08X", i, m_RomInfoEx[i].status));
            }
        }
    }
    return true;
}

// Settles which regions a download will write, working on the handle that Load_Scat created. Kind
// 0 leaves the enabled entries as they are, kind 1 switches off those without a loaded image, and
// any other kind is an error.
bool CDL_MTK::LOAD_BIN_FILE() {
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return false;
    }
    mtk::Brom_Functions& brom = libs->brom;
    int rtn = brom.DL_GetCount_Ex(m_hDL_Handle, &m_usRom_Count);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DL_GetCount_Ex-Load_Bin, Rtn = %d", rtn);
        return false;
    }
    if (m_iScat_Kind == 1) {
        // Only the images of the file list were loaded; the other regions stay unwritten.
        const int count = std::min<int>(m_usRom_Count, mtk::kMax_Rom_Entries);
        for (int i = 0; i < count; ++i) {
            // The statuses come from the records fetched before this call; they are refreshed
            // further down, after the entries have been switched off.
            if (m_RomInfoEx[i].status != kRom_Status_Loaded) {
                brom.DL_Rom_SetEnableAttr_Ex(m_hDL_Handle, i, 0);
            }
        }
    } else if (m_iScat_Kind != 0) {
        m_csError_Info = plat::Format("FAIL, LOAD_BIN_FILE, Fw type %d is wrong!", m_iScat_Kind);
        return false;
    }
    rtn = brom.DL_Rom_GetInfoAll_Ex(m_hDL_Handle, m_RomInfoEx.data(), mtk::kMax_Rom_Entries);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DL_Rom_GetInfoAll_Ex-Load_Bin, Rtn = %d", rtn);
        return false;
    }
    return true;
}

// Returns true when there is nothing to release, so callers may use it without testing the handle.
// The agent is unloaded before its handle is destroyed, and a failure in either step returns early
// and leaves its text in m_csError_Info.
bool CDL_MTK::Release_DA_Handle() {
    if (m_hDA_Handle == 0) {
        return true;
    }
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return false;
    }
    int rtn = libs->brom.DA_Unload(m_hDA_Handle);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DA_Unload, Rtn = %d", rtn);
        return false;
    }
    rtn = libs->brom.DA_Destroy(&m_hDA_Handle);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DA_Destroy, Rtn = %d", rtn);
        return false;
    }
    // Zero is what the other methods test for "no agent", so the member is cleared here whatever
    // DA_Destroy wrote to it.
    m_hDA_Handle = 0;
    return true;
}

// Works like Release_DA_Handle for the image set: the ROM files are unloaded first, then the
// handle is destroyed, and zero marks it as gone.
bool CDL_MTK::Release_DL_Handle() {
    if (m_hDL_Handle == 0) {
        return true;
    }
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return false;
    }
    int rtn = libs->brom.DL_Rom_UnloadAll(m_hDL_Handle);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DL_Rom_UnloadAll, Rtn = %d", rtn);
        return false;
    }
    rtn = libs->brom.DL_Destroy(&m_hDL_Handle);
    if (rtn != 0) {
        m_csError_Info = plat::Format("FAIL, DL_Destroy, Rtn = %d", rtn);
        return false;
    }
    m_hDL_Handle = 0;
    return true;
}

// Fills the connection half of a download from the engine's state. The handle and the scatter path
// are taken as they are now, so Load_DA and Load_Scat have to run first. The record keeps this as
// the context of its callbacks, so the engine must outlive the run that uses it.
void CDL_MTK::Fill_Flashtool_Arg(mtk::Flashtool_Arg* arg, mtk::Flashtool_Result* result, int usb) {
    *arg = {};
    *result = {};
    arg->bb_chip = m_iBB_Chip;
    arg->ext_clock = m_iExt_Clock;
    arg->boot_timeout_ms = 30000;
    arg->boot_retry = 1;
    arg->sync_on = 1;
    std::string error;
    // The error goes to a local string, so a failure here leaves m_csError_Info alone. Without the
    // libraries the two SLA callbacks and the scatter part stay zeroed from the reset above.
    if (mtk::Libraries* libs = mtk::Libraries::Get(&error)) {
        arg->sla_challenge = libs->sla.Challenge;
        arg->sla_challenge_end = libs->sla.Challenge_End;
        arg->scatter.enable_da_check = 1;
        libs->brom.Fill_Flashtool_Scatter(m_szScat_Path_A.c_str(), &arg->scatter, 0);
        // Cleared after the library has filled the scatter record; done earlier, anything the
        // library writes there would survive.
        std::memset(arg->scatter.keep, 0, sizeof arg->scatter.keep);
    }
    arg->da_handle = m_hDA_Handle;
    arg->on_da_init = &CDL_MTK::On_DA_Download_Init;
    arg->da_init_context = this;
    arg->on_da_progress = &CDL_MTK::On_DA_Download_Progress;
    arg->da_progress_context = this;
    arg->usb = usb;
    arg->report_on = 1;
    arg->on_da_report = &CDL_MTK::On_DA_Report_Callback;
    arg->da_report_context = this;
    arg->da_report_enabled = 1;
    arg->da_report_retries = 8;
    // The flag is set for the value 1 alone: a usb of 2 is passed on as 2 but leaves this at 0.
    arg->usb_high_speed = usb == 1 ? 1 : 0;
}

// Fills the image half of a download. Each callback is paired with the engine as its context,
// because the library calls plain functions that have no object of their own. The handle is
// copied, so a record filled before another Load_Scat would still hold the old one.
void CDL_MTK::Fill_Download_Arg(mtk::Download_Arg* arg, mtk::Download_Result* result) {
    *arg = {};
    *result = {};
    void* self = this;
    arg->dl_handle = m_hDL_Handle;
    arg->on_image_init = &CDL_MTK::On_Image_Download_Init;
    arg->image_init_context = self;
    arg->on_image_progress = &CDL_MTK::On_Image_Download_Progress;
    arg->image_progress_context = self;
    arg->on_conn_image_init = &CDL_MTK::On_Conn_Image_Init;
    arg->conn_image_init_context = self;
    arg->on_conn_image_progress = &CDL_MTK::On_Conn_Image_Progress;
    arg->conn_image_progress_context = self;
    arg->on_conn_da_init = &CDL_MTK::On_Conn_DA_Init;
    arg->conn_da_init_context = self;
    arg->on_conn_da_progress = &CDL_MTK::On_Conn_DA_Progress;
    arg->conn_da_progress_context = self;
    arg->on_boot_loader_init = &CDL_MTK::On_Boot_Loader_Init;
    arg->boot_loader_init_context = self;
    arg->on_boot_loader_progress = &CDL_MTK::On_Boot_Loader_Progress;
    arg->boot_loader_progress_context = self;
    arg->on_update_params_init = &CDL_MTK::On_Update_Params_Init;
    arg->update_params_init_context = self;
    arg->on_update_params_progress = &CDL_MTK::On_Update_Params_Progress;
    arg->update_params_progress_context = self;
    // m_iOperation selects the erase behaviour. Operation 0 sets both format fields; operation 2
    // leaves them at 0 and sets the three fields further down that keep user data; with another
    // value, such as 1, all five are 0.
    arg->format_before = m_iOperation == 0 ? 1 : 0;
    arg->format_whole_flash = m_iOperation == 0 ? 1 : 0;
    arg->on_format_init = &CDL_MTK::On_Format_Init;
    arg->format_init_context = self;
    arg->on_format_progress = &CDL_MTK::On_Format_Progress;
    arg->format_progress_context = self;
    arg->on_post_process_init = &CDL_MTK::On_Post_Process_Init;
    arg->post_process_init_context = self;
    arg->on_post_process_progress = &CDL_MTK::On_Post_Process_Progress;
    arg->post_process_progress_context = self;
    arg->enable_checksum = 1;
    arg->keep_user_data = m_iOperation == 2 ? 1 : 0;
    arg->user_data_timeout = m_iOperation == 2 ? 5000 : 0;
    arg->on_pre_format_init = &CDL_MTK::On_Pre_Format_Init;
    arg->pre_format_init_context = self;
    arg->on_pre_format_progress = &CDL_MTK::On_Pre_Format_Progress;
    arg->pre_format_progress_context = self;
    arg->erase_mode = m_iOperation == 2 ? 2 : 0;
}

// Turns the outcome of a library call into the engine's error text and code, and returns true for
// a clean success. A stop request is looked at first, so a run that was stopped is reported as
// stopped even if the library returned 0.
bool CDL_MTK::Get_Result_Text(CDL_MTK* engine, int result) {
    if (engine->m_iStop_Flag == DL_STOP_REQUEST) {
        // A rejected DA report stopped the run with its own text, which names the id.
        if (engine->m_csError_Info.find("[0x") == std::string::npos) {
            engine->m_csError_Info = "DL_has_been_stopped!";
            engine->m_iError_Code = DL_STOP_REQUEST;
        }
        return false;
    }
    if (result == 0) {
        return true;
    }
    // The raw result is kept as the error code in both cases below; only the text differs.
    engine->m_iError_Code = result;
    // Results below the limit are looked up in the library, so a result of 5 reads "ERR_5_"
    // followed by at most 255 characters of its text. From the limit on, the library is not asked.
    // If the libraries cannot be had, the text after the number is empty.
    if (result < kFirst_Unknown_Result) {
        std::string text;
        std::string error;
        if (mtk::Libraries* libs = mtk::Libraries::Get(&error)) {
            const char* narrow = libs->brom.Result_Text(result);
            text = mtk::Cut_Chars(MultiByte_To_Wide(narrow == nullptr ? "" : narrow), 255);
        }
        engine->m_csError_Info = plat::Format("ERR_%d_%s", result, text.c_str());
    } else {
        engine->m_csError_Info = plat::Format("ERR_%d_Unknown_Cause", result);
    }
    return false;
}
