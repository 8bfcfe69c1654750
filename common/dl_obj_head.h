// The download-channel head shared by the engines of the other chipsets: the owner window, the
// busy flag, the stop request, the last error and the channel number, with the four senders that
// report to the owner and the failure and package-folder steps the engines share. Engines
// derive from it; no engine reaches into another engine's folder.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/messages.h"

// The value a Stop control writes into m_iStop_Flag.
constexpr int DL_STOP_REQUEST = 9876;

struct DL_OBJ_HEAD {
    DL_OBJ_HEAD() = default;
    DL_OBJ_HEAD(const DL_OBJ_HEAD&) = delete;
    DL_OBJ_HEAD& operator=(const DL_OBJ_HEAD&) = delete;
    virtual ~DL_OBJ_HEAD() = default;

    // Written by the owning dialog when it initialises; with no owner nothing is sent.
    plat::Msg_Target* m_hWnd_Owner = nullptr;
    std::atomic<bool> m_bDL_Busy{false};
    // -1 idle; above 0 asks the running engine to stop (DL_STOP_REQUEST from a Stop control).
    std::atomic<int> m_iStop_Flag{-1};
    std::string m_csError_Info;
    int m_iError_Code = 0;
    int m_iClass_Idx = 0;  // 1-based channel number, the lParam of every message

    bool Stop_Requested() const { return m_iStop_Flag.load() > 0; }

  protected:
    // Keeps text as the last error, and code unless it is 0; false, so a step can return it.
    bool Fail(const std::string& text, int code = 0);
};

// WM_DL_STATUS_TEXT, WM_DL_LOG_FILE and WM_DL_LOG_LINE with the text, WM_DL_PROGRESS_POS with the
// fraction in thousandths (truncated toward zero; a fraction that is not a number sends 0).
void Send_Status_Msg(DL_OBJ_HEAD& head, const std::string& text);
void Send_Log_Msg(DL_OBJ_HEAD& head, const std::string& text);
void Send_Tool_Log_Msg(DL_OBJ_HEAD& head, const std::string& text);
void Send_Progress_Msg(DL_OBJ_HEAD& head, double fraction);
// Keeps text as the last error and shows it on the owner's status line; false, so a step can
// return it.
bool Fail_With_Status(DL_OBJ_HEAD& head, const std::string& text);
// The folder of the file the user chose, where an engine finds the rest of the package. A path
// without a folder, or a name that would lead the search to another folder, keeps and shows
// "ERROR, Get fls file directory fail!" and gives false.
bool Get_Package_Folder(DL_OBJ_HEAD& head, const std::filesystem::path& chosen,
                        std::string* folder);
// Any channel message to the owner with lParam = m_iClass_Idx; 0 when there is no owner.
plat::LRESULT Send_Head_Msg(DL_OBJ_HEAD& head, uint32_t msg, plat::WPARAM wParam);
