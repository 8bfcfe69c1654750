// The station's glue around the BLF download library: one library start serves channels 1 to 4
// of a Start All; the library finds the modules itself and reports each status record with the
// module's USB location, which the path map turns into the channel. The records are copied on the
// library's thread, posted to the window and spread there over the channels' displays and their
// ASR engines; each channel's thread waits on its own event.
#include <algorithm>
#include <memory>

#include "common/channel_messages.h"
#include "common/package_utils.h"
#include "engines/asr/blf_start.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"

namespace {

// Runs one library session for four channels and turns its status records into each channel's
// result. Init_Wtptp_DL unpacks and arms the package, fills the path map and starts the library.
// On_Wtptp_Status then queues each record, and OnWtptpStatus hands it to On_ASR_Progress or
// On_ASR_Error, which write the outcome into the channel's m_ASR and set its event.
// ASR_Channel_Work waits for that event and reads the outcome. Arm_ASR_Channel has to run before a
// channel's records arrive, because progress records for an unarmed channel are only logged.
constexpr int64_t kAsr_Wait_Ms = 200000;

}  // namespace

// Ports without a path are left out, so a record with an empty device text matches no channel.
// emplace keeps the first entry: if channels 2 and 3 hold the same path, its records go to channel
// 2.
void CDlg_FW_Multi::Fill_ASR_Path_Map() {
    m_ASR_Path_Map.clear();
    for (int n = 1; n <= 4; ++n) {
        if (!m_csASR_Port_Path[n - 1].empty()) {
            m_ASR_Path_Map.emplace(m_csASR_Port_Path[n - 1], n);
        }
    }
}

// Passes on the result of ExactZipPackage, where the caller accepts 1 and nothing else. The file
// list is emptied first because PrepareDownloadFile reads it afterwards.
int CDlg_FW_Multi::Unzip_FW_Package() {
    m_FW_File_List.clear();
    const std::filesystem::path tool_dir =
        m_csTool_Dir.empty() ? std::filesystem::current_path() : m_csTool_Dir;
    return ExactZipPackage(m_csScat_Cfg_File_Path, m_FW_File_List, m_csTemp_Package, tool_dir);
}

bool CDlg_FW_Multi::PrepareDownloadFile() {
    return Prepare_Blf_Download(m_csTemp_Package, m_iErase_Option, m_Ifl_Swd,
                                static_cast<ASR_INSTANCE_PARAMS*>(m_pInstance_Params),
                                &m_FW_File_List, &m_szBLF_Path);
}

// Returns 0 once the library is running and 1 on failure. The steps depend on each other: the
// package is unpacked before it is prepared, and prepared before the library is armed and started.
int CDlg_FW_Multi::Init_Wtptp_DL() {
    // The station's window shows these in its log view: the lines belong to no channel.
    auto fail = [this](const std::string& text) {
        if (!text.empty()) {
            Log_View_Line(text);
        }
        return 1;
    };
    const std::filesystem::path tool_dir =
        m_csTool_Dir.empty() ? std::filesystem::current_path() : m_csTool_Dir;
    Del_Dir_If_Exist(tool_dir / "TempPackage");
    // Loaded() is asked first, so a second Start All reuses a library that is already in memory.
    if (!m_hWtptp_Dll.Loaded() && !m_hWtptp_Dll.Load()) {
        return fail("LoadLibrary for WtptpDownLoad.dll failed");
    }
    // The null test belongs here because the preparing and arming steps below work on these
    // parameters.
    if (m_pInstance_Params == nullptr || (!m_Ifl_Swd.Loaded() && !m_Ifl_Swd.Load())) {
        return fail("LoadLibrary for IFL_SWD.dll failed");
    }
    if (Unzip_FW_Package() != 1) {
        // The empty text makes fail() return 1 without adding a log line of its own.
        return fail("");
    }
    if (!PrepareDownloadFile()) {
        return fail("PrepareDownloadFile failed");
    }
    auto* params = static_cast<ASR_INSTANCE_PARAMS*>(m_pInstance_Params);
    // An empty answer means the parameters were accepted; anything else is the reason, shown as it
    // is. The this pointer comes back as user in On_Wtptp_Status, so the object must outlive the
    // library session.
    const std::string refused = Arm_Blf_Download(m_Ifl_Swd, m_hWtptp_Dll, params, m_iErase_Option,
                                                 &CDlg_FW_Multi::On_Wtptp_Status, this);
    if (!refused.empty()) {
        return fail(refused);
    }
    // The map has to be complete before Initialize_BL: a record arriving earlier would find no
    // channel and be dropped as unmatched.
    Fill_ASR_Path_Map();
    if (!m_hWtptp_Dll.Initialize_BL(params)) {
        return fail("InitializeBL failed");
    }
    m_bBL_Started = true;
    Log_View_Line("InitializeBL Pass");
    return 0;
}

// A library that was never loaded has nothing to end, which counts as success.
bool CDlg_FW_Multi::Terminate_BL() {
    if (!m_hWtptp_Dll.Loaded()) {
        return true;
    }
    return m_hWtptp_Dll.Terminate_BL();
}

// Static, because the library gets a plain function pointer. No widget or engine is touched here,
// since this is not the window's thread.
void CDlg_FW_Multi::On_Wtptp_Status(void* user, int id, const ASR_STATUS_REC* record) {
    auto* station = static_cast<CDlg_FW_Multi*>(user);
    if (station == nullptr || record == nullptr) {
        return;
    }
    station->m_Pending_Status.Post(station->Msg_Target(), id, *record);
}

void CDlg_FW_Multi::OnWtptpStatus(int /*id*/, ASR_STATUS_REC* record) {
    // Ownership moves to this scope, so the record is freed on every way out. The handlers below
    // get a reference that ends with this call and must not keep it.
    const std::unique_ptr<ASR_STATUS_REC> owned = m_Pending_Status.Take(record);
    if (!owned) {
        return;  // not one of ours
    }
    // Progress states and error states take separate paths because iValue means a percentage in
    // the first and an error code in the second. Unlisted states are dropped.
    switch (record->iState) {
        case 5:
        case 6:
        case 8:
        case 11:
        case 14:
            On_ASR_Progress(*record);
            break;
        case 9:
        case 15:
            On_ASR_Error(*record);
            break;
        default:
            break;
    }
}

// Returns 1 when the record reached an armed channel, otherwise 0. Only states 8 and 6 end the
// channel; the others just move its display.
int CDlg_FW_Multi::On_ASR_Progress(const ASR_STATUS_REC& record) {
    const char* state = ASR_State_Name(record.iState);
    const std::string device = Wtptp_Record_Text(record.wszDevice);
    const auto found = m_ASR_Path_Map.find(device);
    if (found == m_ASR_Path_Map.end()) {
        Send_Self_Text(
            WM_DL_LOG_LINE,
            plat::Format("+++++++++++ 物理地址不匹配 %s-%s +++++++++++", device.c_str(), state), 1);
        return 0;
    }
    const int n = found->second;
    if (n < 1 || n > 4) {
        Send_Self_Text(WM_DL_LOG_LINE, "+++++++++++ASR Index get error+++++++++++", 1);
        return 0;
    }
    Reset_Channel_Color(n);
    // A channel that is not armed, or has already finished, must not have its stored result
    // overwritten by a late record.
    if (!m_bASR_Waiting[n - 1].load()) {
        Send_Self_Text(WM_DL_LOG_LINE, plat::Format("+++++++++++No Init-%d+++++++++++%s", n, state),
                       n);
        return 0;
    }
    Send_Self_Text(WM_DL_STATUS_TEXT, plat::Format("Progress: %d%% State:%s", record.iValue, state),
                   n);
    Send_Self(WM_DL_PROGRESS_STEP, static_cast<plat::WPARAM>(record.iValue), n);
    CDL_ASR& asr = m_Engines[n - 1].m_ASR;
    if (record.iState == 8) {
        // State 8 passes only at full count: with iValue 100 ASR_Channel_Work returns 0, with 97
        // the channel fails with ASR_ERR_ENGINE_FAILED.
        if (record.iValue == 100) {
            asr.m_bDL_Busy = false;
            asr.m_csError_Info.clear();
            asr.m_iError_Code = ASR_RESULT_PASS;
        } else {
            Send_Self_Text(WM_DL_LOG_LINE, "+++++++++++nDownloadedPercent not 100%+++++++++++", 1);
            asr.m_bDL_Busy = false;
            asr.m_csError_Info = "ProcAborting_E Fail";
            asr.m_iError_Code = ASR_ERR_ENGINE_FAILED;
        }
        // Set comes after the result fields, as the waiting channel thread reads them as soon as
        // it wakes.
        m_hASR_Event[n - 1].Set();
    } else if (record.iState == 6) {
        Send_Self_Text(WM_DL_LOG_LINE, plat::Format("+++++++++++ProcAborting+++++++++++%d", n), 1);
        asr.m_bDL_Busy = false;
        asr.m_csError_Info = "ProcAborting Fail";
        asr.m_iError_Code = ASR_ERR_ENGINE_ABORTED;
        m_hASR_Event[n - 1].Set();
    }
    return 1;
}

void CDlg_FW_Multi::On_ASR_Error(const ASR_STATUS_REC& record) {
    const std::string device = Wtptp_Record_Text(record.wszDevice);
    const std::string message = Wtptp_Record_Text(record.wszMessage);
    const auto found = m_ASR_Path_Map.find(device);
    // An unknown device gets number 0: its text still reaches the log file, but no channel is
    // touched.
    const int n = found == m_ASR_Path_Map.end() ? 0 : found->second;
    const std::string text =
        plat::Format("Device %d:%s burning flash error: %s Error Code is:0x%x", n, device.c_str(),
                     message.c_str(), static_cast<unsigned>(record.iValue));
    Write_Channel_Log_File(text, 10);
    if (found == m_ASR_Path_Map.end()) {
        return;
    }
    Send_Self_Text(WM_DL_LOG_LINE, text, n);
    if (n >= 1 && n <= 4) {
        CDL_ASR& asr = m_Engines[n - 1].m_ASR;
        asr.m_csError_Info = message;
        asr.m_iError_Code = record.iValue;
        // The library reports nothing more for this module: its channel ends now instead of
        // waiting for its limit.
        asr.m_bDL_Busy = false;
        if (m_bASR_Waiting[n - 1].load()) {
            m_hASR_Event[n - 1].Set();
        }
    }
}

// Clears what the last run left. The event is reset so an old signal cannot end the new wait at
// once, and the waiting flag is raised last, when the fields are ready for records.
void CDlg_FW_Multi::Arm_ASR_Channel(int channel) {
    if (channel < 1 || channel > 4) {
        return;
    }
    CDL_ASR& asr = m_Engines[channel - 1].m_ASR;
    asr.m_iStop_Flag = -1;
    asr.m_bDL_Busy = true;
    asr.m_csError_Info.clear();
    asr.m_iError_Code = 0;
    m_hASR_Event[channel - 1].Reset();
    m_bASR_Waiting[channel - 1] = true;
}

// Returns 0 for a pass and 1 for a failure, a stop, a timeout or a channel outside 1 to 4.
int CDlg_FW_Multi::ASR_Channel_Work(int channel) {
    if (channel < 1 || channel > 4) {
        Send_Self_Text(WM_DL_STATUS_TEXT, "暂不支持该下载方式", channel);
        return 1;
    }
    CDL_ASR& asr = m_Engines[channel - 1].m_ASR;
    Manual_Event& done = m_hASR_Event[channel - 1];
    bool ended = false;
    // 200000 ms in slices of 100 ms gives up to 2000 turns, about 200 seconds. The short slices
    // let a stop request be noticed within roughly 100 ms.
    for (int64_t waited = 0; waited < kAsr_Wait_Ms && !ended; waited += 100) {
        if (asr.m_iStop_Flag > 0) {
            asr.m_csError_Info = "Operation has been stopped!";
            asr.m_iError_Code = ASR_ERR_ENGINE_ABORTED;
            break;
        }
        ended = done.Wait(100);
    }
    // A timeout is recorded only if neither the event nor a stop ended the loop, so their own
    // codes survive.
    if (!ended && asr.m_iStop_Flag <= 0) {
        asr.m_iError_Code = ASR_ERR_TIME_OUT;
        asr.m_csError_Info = "DL Time Out";
    }
    m_bASR_Waiting[channel - 1] = false;
    asr.m_bDL_Busy = false;
    if (asr.m_iError_Code == ASR_RESULT_PASS) {
        return 0;
    }
    Send_Self_Text(WM_DL_STATUS_TEXT, asr.m_csError_Info, channel);
    return 1;
}
