#include "engines/hisilicon/hisi_tool_run.h"

#include <algorithm>

#include "common/globals.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/hisilicon/hisi_error_codes.h"
#include "platform/message_box.h"

Hisi_Run_End Run_Hisi_Tool(plat::Tool_Runner& runner, const plat::Tool_Step& step,
                           const Hisi_Run_Hooks& hooks) {
    if (!runner.Start(step)) {
        return Hisi_Run_End::Start_Fail;
    }
    if (hooks.on_started) {
        hooks.on_started();
    }
    std::string chunk;
    for (;;) {
        if (step.stop && step.stop()) {
            runner.Kill();
            return Hisi_Run_End::Stopped;
        }
        if (runner.Limit_Passed()) {
            runner.Kill();
            return Hisi_Run_End::Time_Out;
        }
        const int64_t to_limit_ms = (step.limit_s - runner.Elapsed_S()) * 1000;
        const plat::Tool_Runner::Read_Result r =
            runner.Read(&chunk, std::clamp<int64_t>(to_limit_ms, 1, HISI_POLL_MS));
        plat::Tool_Verdict verdict = plat::Tool_Verdict::Running;
        if (r == plat::Tool_Runner::Read_Result::Data) {
            verdict = hooks.on_chunk(chunk);
        } else if (r == plat::Tool_Runner::Read_Result::Ended) {
            // Nothing more can come: whatever the tool left running is ended with it.
            runner.Kill();
            return Hisi_Run_End::Ended;
        } else if (hooks.on_quiet) {
            verdict = hooks.on_quiet();
        }
        if (verdict == plat::Tool_Verdict::Pass) {
            runner.Leave_Running();
            return Hisi_Run_End::Pass;
        }
        if (verdict == plat::Tool_Verdict::Fail) {
            runner.Kill();
            return Hisi_Run_End::Fail;
        }
    }
}

std::string Blank_Line_Ends(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool Hisi_Tool_Log::Create(const std::filesystem::path& path) {
    Close();
    m_File = std::fopen(path.c_str(), "wbe");
    return m_File != nullptr;
}

bool Hisi_Tool_Log::Write(std::string_view bytes) {
    if (m_File == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), m_File) == bytes.size();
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
