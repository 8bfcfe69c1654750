// The engine object and its two download flows.
#include "engines/mediatek/dl_mtk.h"

#include <memory>

#include "common/channel_messages.h"
#include "engines/mediatek/mtk_libraries.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

CDL_MTK::CDL_MTK() : m_csBase_Dir(plat::Tool_Dir()) {
    // The stop word is 0 until the first run, as the other fields.
    m_iStop_Flag = 0;
}

// A handle of 0 means nothing to give back. The DA and DL handles go through their own release
// methods, the META handle straight to the library.
CDL_MTK::~CDL_MTK() {
    if (m_hDA_Handle != 0) {
        Release_DA_Handle();
    }
    if (m_hDL_Handle != 0) {
        Release_DL_Handle();
    }
    if (m_iMeta_Handle != 0) {
        std::string error;
        if (mtk::Libraries* libs = mtk::Libraries::Get(&error)) {
            libs->meta.Release_Handle(&m_iMeta_Handle);
        }
    }
}

mtk::Libraries* CDL_MTK::Libs() {
    std::string error;
    mtk::Libraries* libs = mtk::Libraries::Get(&error);
    if (libs == nullptr) {
        m_csError_Info = error;
    }
    return libs;
}

// The :: is needed: inside the class the member of the same name hides the free function, here and
// in Send_Tool_Log_Msg.
void CDL_MTK::Send_Status_Msg(const std::string& text) {
    ::Send_Status_Msg(*this, text);
}

void CDL_MTK::Send_Tool_Log_Msg(const std::string& text) {
    ::Send_Tool_Log_Msg(*this, text);
}

void CDL_MTK::Send_Console_Msg(const std::string& text) {
    Send_Head_Msg(*this, WM_DL_CONSOLE_TEXT, plat::Text_Param(text));
}

void CDL_MTK::Send_Status_Echo(const std::string& text) {
    Send_Status_Msg(text);
    if (m_bConsole == 1) {
        Send_Console_Msg(text);
    }
}

void CDL_MTK::Send_Progress_Step(int value) {
    Send_Head_Msg(*this, WM_DL_PROGRESS_STEP, static_cast<plat::WPARAM>(value));
}

bool CDL_MTK::Set_Debug_Log(bool on) {
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return false;
    }
    if (on) {
        libs->brom.Debug_Log_On();
        libs->meta.Debug_Log_On();
    } else {
        libs->brom.Debug_Log_Off();
        libs->meta.Debug_Log_Off();
    }
    return true;
}

// Returns 0 for success and 1 for failure. The error text is emptied first so that a later test
// for an empty text, as in After_Download_Meta, judges this run alone.
int CDL_MTK::DO_FW_DOWNLOAD() {
    // The library gets a pointer to this word, and On_DA_Report writes DL_STOP_REQUEST into it. It
    // is set to -1 before the flow starts so that a stop left from earlier does not carry into
    // this run.
    m_iStop_Flag = -1;
    m_bDL_Busy = true;
    m_csError_Info.clear();
    int result = 1;
    switch (m_iCom_Method) {
        case 0:
            result = DL_By_Uart();
            break;
        case 1:
            result = DL_By_Usb();
            break;
        default:
            // A hand-edited connection method must not pass for a download.
            m_csError_Info =
                plat::Format("ERROR, DO_FW_DOWNLOAD, Com method %d is wrong!", m_iCom_Method);
            Send_Status_Echo(m_csError_Info);
            result = 1;
            break;
    }
    // Takes back a stop raised during the run, before the busy flag falls.
    m_iStop_Flag = -1;
    m_bDL_Busy = false;
    return result;
}

namespace {

struct Download_Records {
    mtk::Com_Setting com;
    mtk::Flashtool_Arg flashtool;
    mtk::Flashtool_Result flashtool_result;
    mtk::Download_Arg download;
    mtk::Download_Result download_result;
};

}  // namespace

bool CDL_MTK::After_Download_Meta(bool usb) {
    if (usb) {
        plat::Sleep_Ms(600);
    }
    // A failed META step leaves its text; the firmware is written but the user data is not
    // cleared, so the run must not pass.
    if (!Meta_Connect(m_iBB_Chip, m_iExt_Clock)) {
        // A text left by Meta_Connect is kept; a failure without one is reported as a stop.
        if (m_csError_Info.empty()) {
            m_csError_Info = "Operation has been stopped!";
        }
        return false;
    }
    return Clear_NV_Files();
}

int CDL_MTK::DL_By_Uart() {
    Send_Status_Msg("Waiting......");
    Send_Tool_Log_Msg("Waiting...");
    if (m_bConsole == 1) {
        Send_Console_Msg("Waiting(Module Power On or Reset)......");
    }
    // The argument may be m_csError_Info itself, since assigning a string to itself keeps its
    // text. The result is 1 so that a caller can return the call directly.
    auto fail = [this](const std::string& error) {
        m_csError_Info = error;
        const std::string text = plat::Format("FAIL, %s", error.c_str());
        Send_Status_Msg(text);
        Send_Tool_Log_Msg(text);
        if (m_bConsole == 1) {
            Send_Console_Msg(text);
        }
        return 1;
    };
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return fail(m_csError_Info);
    }
    // One block holds all five records. It lives until this method returns, so the pointers given
    // to the library stay valid throughout Download.
    auto records = std::make_unique<Download_Records>();
    records->com.com_port = m_iCom_Port;
    records->com.baud_code = m_iBaud_Code;
    Fill_Flashtool_Arg(&records->flashtool, &records->flashtool_result, 0);
    Fill_Download_Arg(&records->download, &records->download_result);
    const int result =
        libs->brom.Download(&records->com, &records->flashtool, &records->flashtool_result,
                            &records->download, &records->download_result, &m_iStop_Flag);
    // Stored before the result is judged, so m_iError_Code holds the library's raw result after a
    // success too.
    m_iError_Code = result;
    if (!Get_Result_Text(this, result)) {
        std::string error = m_csError_Info;
        // The id is added only when both texts exist: error text E with id 0x001640EF becomes
        // E-(0x001640EF).
        if (!error.empty() && !m_csFlash_Id.empty()) {
            error = plat::Format("%s-(%s)", error.c_str(), m_csFlash_Id.c_str());
        }
        return fail(error);
    }
    // Operation 2 still has to clear the user data, so success is announced only after the META
    // steps have passed.
    if (m_iOperation == 2) {
        if (!After_Download_Meta(false)) {
            return 1;
        }
        Send_Status_Echo("FW upgrade success.");
        Send_Progress_Step(300);
        Send_Progress_Step(300);
    } else {
        // Ten steps of 400 ms take about 4 s. Download has already returned and its result was
        // accepted, so the loop only paces the display.
        for (int n = 10; n <= 100; n += 10) {
            Send_Status_Echo(plat::Format("Confirm FW: %d%%", n));
            Send_Progress_Step(n);
            plat::Sleep_Ms(400);
        }
        Send_Status_Echo("FW download success.");
        Send_Progress_Step(400);
    }
    Send_Status_Msg("FW download success.");
    Send_Tool_Log_Msg("FW download success.");
    if (m_bConsole == 1) {
        Send_Console_Msg("FW download success.");
    }
    return 0;
}

// Follows the course of DL_By_Uart, but the port comes from a search. Failures found here go to
// the status alone, without the FAIL prefix, log line or console text.
int CDL_MTK::DL_By_Usb() {
    Send_Status_Msg("Waiting......");
    // Must precede the filling of the records: the search writes m_iCom_Port, which is copied into
    // com_port below.
    if (!Search_Dynamic_Com_Port(this, &m_iCom_Port)) {
        Send_Status_Msg(m_csError_Info);
        // Download has not been called at this point, so the engine's own code 1011 takes the
        // place of a library result.
        m_iError_Code = kUsb_Port_Search_Error;
        return 1;
    }
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        Send_Status_Msg(m_csError_Info);
        return 1;
    }
    auto records = std::make_unique<Download_Records>();
    records->com.com_port = m_iCom_Port;
    records->com.baud_code = m_iBaud_Code;
    Fill_Flashtool_Arg(&records->flashtool, &records->flashtool_result, 1);
    Fill_Download_Arg(&records->download, &records->download_result);
    const int result =
        libs->brom.Download(&records->com, &records->flashtool, &records->flashtool_result,
                            &records->download, &records->download_result, &m_iStop_Flag);
    m_iError_Code = result;
    if (!Get_Result_Text(this, result)) {
        m_csError_Info = plat::Format("%s-(%s)", m_csError_Info.c_str(), m_csFlash_Id.c_str());
        Send_Status_Msg(m_csError_Info);
        return 1;
    }
    if (m_iOperation == 2) {
        if (!After_Download_Meta(true)) {
            return 1;
        }
        Send_Status_Msg("FW upgrade success.");
        Send_Progress_Step(100);
    } else {
        for (int n = 10; n <= 100; n += 10) {
            Send_Status_Msg(plat::Format("Confirm FW: %d%%", n));
            Send_Progress_Step(n);
            plat::Sleep_Ms(400);
        }
        Send_Status_Msg("FW download success.");
    }
    Send_Status_Msg("FW download success.");
    Send_Progress_Step(100);
    return 0;
}
