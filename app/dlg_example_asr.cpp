// ASR packages on the page: the archive unpacked and its key file telling the road (the aboot
// engine for ".json", the BLF download library for ".blf"), the worker's road for either, and the
// libraries' end when the page closes.
#include <QPushButton>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/package_utils.h"
#include "engines/asr/aboot_texts.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

// dlg_example_aboot.cpp
void Open_Aboot_Gate(CDlg_Example* page);
void Close_Aboot_Gate(CDlg_Example* page);
Aboot_Event_Callback Aboot_Callback();

namespace {

constexpr int64_t kAboot_Stop_Wait_Ms = 3000;
constexpr int64_t kAt_Switch_Wait_Ms = 5000;
constexpr int64_t kAsr_Wait_Ms = 200000;

// The key file's extension stands after the path's first character ("x.blf", not ".blf" alone).
bool Has_Key(const std::string& path, const char* key) {
    const size_t at = path.find(key);
    return at != std::string::npos && at > 0;
}

}  // namespace

bool CDlg_Example::Find_Key_File() {
    m_FW_File_List.clear();
    if (!BrowseDirectory(m_csTemp_Package, m_FW_File_List)) {
        plat::Message_Box("BrowseDirectory is FAIL", g_App_Title);
        return false;
    }
    for (const std::filesystem::path& file : m_FW_File_List) {
        const std::string path = file.string();
        if (Has_Key(path, ".blf")) {
            m_DL_ASR.m_iAboot_Mode = 0;
            return true;
        }
        if (Has_Key(path, ".json")) {
            m_DL_ASR.m_iAboot_Mode = 1;
            return true;
        }
    }
    plat::Message_Box(
        "No Key(json,blf) file is found, this zip file maybe a invalid zip or you downloadmode is "
        "not right , please check it",
        g_App_Title);
    Del_Dir_If_Exist(m_csTemp_Package);
    return false;
}

bool CDlg_Example::Prepare_ASR_Package() {
    if (!m_DL_ASR.LOAD_FW_FILE(m_csFW_Path)) {
        Show_Status_Text(m_DL_ASR.m_csError_Info);
        return false;
    }
    m_DL_ASR.m_csTool_Dir = m_csTool_Dir;
    m_csTemp_Package = m_csTool_Dir / "TempPackage";
    Del_Dir_If_Exist(m_csTemp_Package);
    std::vector<std::filesystem::path> files;
    std::filesystem::path temp;
    if (ExactZipPackage(m_csFW_Path, files, temp, m_csTool_Dir) != 1) {
        Show_Status_Text("ExactZipPackage Fail!");
        Write_Log_File("ExactZipPackage Fail!");
        return false;
    }
    m_csTemp_Package = temp;
    const bool found = Find_Key_File();
    if (found && m_DL_ASR.m_iAboot_Mode == 1) {
        std::lock_guard<std::mutex> guard(m_Aboot_Lock);
        m_csAboot_Path = m_csFW_Path;
    } else {
        // The BLF road unpacks the archive again when it starts.
        Del_Dir_If_Exist(m_csTemp_Package);
    }
    if (!found) {
        Show_Status_Text("Find Key Fail!");
        Write_Log_File("Find Key Fail!");
        return false;
    }
    m_iASR_Package_Kind = m_DL_ASR.m_iAboot_Mode == 1 ? 1 : 2;
    if (m_DL_ASR.m_iAboot_Mode != 1) {
        return true;
    }
    Del_Dir_If_Exist(m_csTemp_Package);
    if (m_bAboot_Inited) {
        Write_Log_File("++++aboot_download_stop");
        m_Aboot.Download_Stop();
        // The engine answers with its stop event, which hands it the new path.
        plat::Sleep_Ms(kAboot_Stop_Wait_Ms);
        return true;
    }
    if (!m_Aboot.Load(m_csTool_Dir)) {
        Show_Status_Text("LoadLibrary for aboot.dll failed");
        Write_Log_File("LoadLibrary for aboot.dll failed, " + m_Aboot.Error());
        return false;
    }
    Write_Log_File("++++aboot_engine_init");
    Write_Log_File("++++aboot_engine_register_cb");
    Open_Aboot_Gate(this);
    m_Aboot.Engine_Init();
    m_Aboot.Register_Cb(Aboot_Callback(), this);
    Aboot_Download_Init();
    m_bAboot_Inited = true;
    return true;
}

bool CDlg_Example::Prepare_ASR() {
    if (!Prepare_ASR_Package()) {
        return false;
    }
    // The package the engine takes, found afresh after the unpacking.
    if (!m_DL_ASR.LOAD_FW_FILE(m_csFW_Path)) {
        Show_Status_Text(m_DL_ASR.m_csError_Info);
        return false;
    }
    m_Ui->btn_Stop->hide();
    Set_Progress_Range(0, 100);
    // Like the NB-IoT package, an ASR package starts from the first port at 9600.
    m_iBaud_Idx = 0;
    m_iCom_Idx = 0;
    m_DL_ASR.m_csTool_Dir = m_csTool_Dir;
    if (m_DL_ASR.m_csPkg_Name.empty() || m_DL_ASR.m_csPkg_Path.empty()) {
        Show_Status_Text("Firmware File Path Is Null");
        return false;
    }
    Show_Bin_Path(m_DL_ASR.m_csPkg_Name, m_DL_ASR.m_csPkg_Path.string(), true);
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}

int CDlg_Example::Run_ASR_Download() {
    CDL_ASR& asr = m_DL_ASR;
    // The verdict of an earlier run must never stand for this one.
    asr.m_iError_Code = 0;
    asr.m_csError_Info.clear();
    m_iWtptp_State = 5;
    m_hASR_Event.Reset();
    Show_Status_Text("Start or Reset Module...");
    auto end_now = [&asr]() {
        asr.m_iError_Code = ASR_ERR_TIME_OUT;
        asr.m_csError_Info = "DL Time Out";
    };
    bool started = true;
    if (asr.m_iAboot_Mode == 1) {
        Show_Status_Text("Scanning port...");
        if (asr.Confirm_Dynamic_Com_Port(asr.m_iCom_Port) && asr.Is_AT_Port(asr.m_iCom_Port)) {
            asr.Set_DL_Mode_By_AT(asr.m_iCom_Port);
            plat::Sleep_Ms(kAt_Switch_Wait_Ms);
        }
        const std::string device = Aboot_Device();
        if (device.empty()) {
            Write_Log_File("Get USB addresss 超时，请将模块重启再进行获取");
            end_now();
            started = false;
        } else if (!asr.m_bDL_Busy) {
            asr.m_bDL_Busy = true;
            const std::string text = Aboot_Enable_Text(device);
            Write_Log_File(plat::Format("++++aboot_download_enable_device - %s",
                                        plat::Ansi_To_Utf8(text).c_str()));
            Show_Status_Text("Download_Enable_Device");
            m_Aboot.Enable_Device(text);
        } else {
            Show_Status_Text("Download Running");
        }
    } else if (Init_Wtptp_DL() != 0) {
        end_now();
        started = false;
    }
    if (started) {
        m_bASR_Waiting = true;
        if (!m_hASR_Event.Wait(kAsr_Wait_Ms)) {
            end_now();
        }
        if (asr.m_iAboot_Mode != 1 && m_bBL_Started) {
            Terminate_BL();
            m_bBL_Started = false;
        }
        Show_Status_Text("WaitTest End");
        m_bASR_Waiting = false;
        if (asr.m_iError_Code == 0) {
            // Let go without a verdict: the page was closed under the run.
            asr.m_iError_Code = ASR_ERR_ENGINE_ABORTED;
            asr.m_csError_Info = "Operation has been stopped!";
        }
    }
    const int result = asr.m_iError_Code == ASR_RESULT_PASS ? 0 : 1;
    if (result != 0) {
        Show_Status_Text(asr.m_csError_Info);
    }
    if (asr.m_iAboot_Mode == 1) {
        // The aboot engine stays started with the package after the run; closing the tool is
        // what stops it.
        Msg_Target().Send_Message(
            WM_DL_DEVICE_TEXT,
            plat::Text_Param("If you do not upgrade the firmware, please close the tool!"), 0);
    }
    return result;
}

void CDlg_Example::Close_ASR() {
    // The library's threads end before the record they use goes away.
    if (m_bBL_Started) {
        Terminate_BL();
        m_bBL_Started = false;
    }
    if (m_pInstance_Params != nullptr) {
        m_hIFL_SWD.Free_Instance_Params(m_pInstance_Params);
        m_pInstance_Params = nullptr;
    }
    m_hIFL_SWD.Unload();
    m_hWtptp_Dll.Unload();
    if (m_bAboot_Inited) {
        m_Aboot.Download_Stop();
        m_Aboot.Engine_Deinit();
        Close_Aboot_Gate(this);
        m_Aboot.Engine_Release();
        if (!m_csTool_Dir.empty()) {
            Del_Dir_If_Exist(m_csTool_Dir / "TempPackage");
        }
        plat::Sleep_Ms(kAboot_Stop_Wait_Ms);
        m_Aboot.Unload();
        m_bAboot_Inited = false;
    }
    if (m_bASR_Waiting) {
        m_hASR_Event.Set();
    }
    m_Pending_Status.Free_All();
}
