/*
 * Supports the tool runs: blanks CR and LF in output text, writes raw output to a log file, and
 * turns a failed start into a message box, an error code and a log line. The log needs a
 * successful Create before Write, which otherwise returns false.
 */
#include "engines/hisilicon/hisi_tool_run.h"

#include <algorithm>

#include "common/globals.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/hisilicon/hisi_error_codes.h"
#include "platform/message_box.h"

std::string Blank_Line_Ends(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool Hisi_Tool_Log::Create(const std::filesystem::path& path) {
    // Closing first lets one object be created again without leaking the earlier file.
    Close();
    m_File = std::fopen(path.c_str(), "wbe");
    return m_File != nullptr;
}

bool Hisi_Tool_Log::Write(std::string_view bytes) {
    if (m_File == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), m_File) == bytes.size();
    // Flushed even after a short write, so what was accepted leaves the stdio buffer.
    return std::fflush(m_File) == 0 && ok;
}

void Hisi_Tool_Log::Close() {
    if (m_File != nullptr) {
        std::fclose(m_File);
        m_File = nullptr;
    }
}

void CDL_HiSi::Start_Failure(const plat::Tool_Runner& runner) {
    const bool pipe = runner.Pipe_Failed();
    plat::Message_Box(pipe ? "Create pipe fail" : "Create process fail!", g_App_Title);
    m_csError_Info = pipe ? "Create pipe fail" : "Create process fail";
    m_iError_Code = pipe ? HISI_ERR_PIPE : HISI_ERR_PROCESS;
    Send_Tool_Log_Msg(*this, m_csError_Info + ": " + runner.Error());
}
