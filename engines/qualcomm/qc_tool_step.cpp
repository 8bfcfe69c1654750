/*
 * Runs a vendor tool for a channel and turns the runner's outcome into a result for the step plus
 * the engine's error text and code. A passed or failed verdict leaves the error fields alone,
 * since the judge has dealt with them. Running out of time, a stop and a failed start are reported
 * here.
 */
#include "engines/qualcomm/qc_tool_step.h"

#include "platform/text.h"

std::filesystem::path Qc_Tool_Exe(const CDL_QCMM& qc, int channel, const char* exe) {
    return qc.Tool_Folder / "QCMM" / plat::Format("CH%d", channel) / exe;
}

std::string Qc_Tool_Port(int port) {
    return plat::Format("\\\\.\\COM%d", port);
}

void Qc_Set_Error(CDL_QCMM& qc, const std::string& text, int code) {
    qc.m_csError_Info = text;
    // Leaves an earlier, more exact code standing.
    if (code != -1) {
        qc.QC_ERROR_CODE = code;
    }
}

Qc_Tool_End Qc_Run_Tool(CDL_QCMM& qc, plat::Tool_Step step, const std::string& command_line,
                        bool log_command, const Qc_Tool_Texts& texts,
                        const std::function<plat::Tool_Verdict(const std::string& chunk)>& judge) {
    if (log_command) {
        qc.Send_Log_File_Line(command_line);
    }
    // Step is a by-value copy, so the caller's step keeps its own stop. The lambda holds qc by
    // reference, so the engine must outlive the run.
    step.stop = [&qc]() { return qc.m_iStop_Flag > 0; };
    plat::Tool_Runner runner;
    switch (runner.Run(step, judge)) {
        case plat::Tool_Outcome::Passed:
            return Qc_Tool_End::Passed;
        case plat::Tool_Outcome::Failed:
            return Qc_Tool_End::Failed;
        case plat::Tool_Outcome::Timed_Out:
        case plat::Tool_Outcome::Ended:  // these steps wait out their limit after the output
            Qc_Set_Error(qc, texts.time_out, texts.time_out_code);
            return Qc_Tool_End::Timed_Out;
        case plat::Tool_Outcome::Stopped:
            qc.m_csError_Info = "Operation has been stopped!";
            return Qc_Tool_End::Stopped;
        case plat::Tool_Outcome::Start_Failed:
            break;
    }
    // The runner's pipe is made before the tool is started; anything else is the start itself.
    if (runner.Pipe_Failed()) {
        Qc_Set_Error(qc, texts.pipe_fail, texts.pipe_code);
    } else {
        Qc_Set_Error(qc, texts.process_fail, texts.process_code);
    }
    return Qc_Tool_End::Not_Started;
}
