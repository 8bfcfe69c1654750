/*
 * Turns an engine's reports into messages for the owner window, all through Send_Head_Msg, which
 * adds the channel number and copes with a missing owner. The failure helpers store the error text
 * before returning false, so an engine step can record, report and leave in one statement.
 */
#include "common/dl_obj_head.h"

#include <cmath>
#include <cstdint>

#include "common/channel_messages.h"
#include "common/package_utils.h"
#include "common/text_helpers.h"

plat::LRESULT Send_Head_Msg(DL_OBJ_HEAD& head, uint32_t msg, plat::WPARAM wParam) {
    if (head.m_hWnd_Owner == nullptr) {
        return 0;
    }
    return head.m_hWnd_Owner->Send_Message(msg, wParam, head.m_iClass_Idx);
}

void Send_Status_Msg(DL_OBJ_HEAD& head, const std::string& text) {
    Send_Head_Msg(head, WM_DL_STATUS_TEXT, plat::Text_Param(text));
}

void Send_Log_Msg(DL_OBJ_HEAD& head, const std::string& text) {
    Send_Head_Msg(head, WM_DL_LOG_FILE, plat::Text_Param(text));
}

void Send_Tool_Log_Msg(DL_OBJ_HEAD& head, const std::string& text) {
    Send_Head_Msg(head, WM_DL_LOG_LINE, plat::Text_Param(text));
}

// A fraction of 0.5 sends 500 and 0.9999 sends 999. The limits of 9.2e18 lie just inside the
// 64-bit range, which ends near 9.223e18, so the cast stays defined.
void Send_Progress_Msg(DL_OBJ_HEAD& head, double fraction) {
    double per_mille = fraction * 1000.0;
    int64_t pos = 0;
    if (std::isfinite(per_mille)) {
        // Beyond the 64-bit range the conversion would be undefined; nothing real gets there.
        pos = per_mille >= 9.2e18    ? INT64_MAX
              : per_mille <= -9.2e18 ? INT64_MIN
                                     : static_cast<int64_t>(per_mille);
    }
    Send_Head_Msg(head, WM_DL_PROGRESS_POS, static_cast<plat::WPARAM>(pos));
}

bool DL_OBJ_HEAD::Fail(const std::string& text, int code) {
    m_csError_Info = text;
    // A code of 0 leaves the code of an earlier failure in place.
    if (code != 0) {
        m_iError_Code = code;
    }
    return false;
}

// Changes only the text; m_iError_Code keeps its value, unlike Fail with a nonzero code.
bool Fail_With_Status(DL_OBJ_HEAD& head, const std::string& text) {
    head.m_csError_Info = text;
    Send_Status_Msg(head, head.m_csError_Info);
    return false;
}

bool Get_Package_Folder(DL_OBJ_HEAD& head, const std::filesystem::path& chosen,
                        std::string* folder) {
    if (!Get_Chosen_File_Dir(chosen, folder)) {
        return Fail_With_Status(head, "ERROR, Get fls file directory fail!");
    }
    return true;
}
