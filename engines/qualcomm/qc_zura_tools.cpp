// The two boot tools of the ZURa road: Imgpush.exe pushes the chosen firmware file to a module
// waiting for it, Portflip.exe switches its ports (-p 831 to bring them up, -p 7 at the end).
// They run on the same frame as the firehose steps but judge "fail" besides "error:", and give a
// code for every failure; their callers report it.
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_tool_output.h"
#include "engines/qualcomm/qc_tool_step.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// What differs between the tool runs; Run_Boot_Tool holds the flow they share. The failure codes
// are counted up from code_base, so a base of 1097 gives 1097 for the process, 1098 for "fail",
// 1099 for "error:" and 1100 for the time-out.
struct Boot_Tool {
    const char* step;  // the step's name in its texts
    const char* exe;
    const char* pipe_fail;
    int pipe_code;
    const char* success;
    bool log_every_chunk;  // the accumulated text to the log file whenever it grows
    int code_base;         // process failure; then "fail", "error:", time-out
};

// Announces the step, runs the tool and judges its output chunk by chunk, then pauses after a
// success. It returns true only when the run ended as Passed.
bool Run_Boot_Tool(CDL_QCMM& qc, const Boot_Tool& tool, const std::vector<std::string>& args,
                   const std::string& command_line) {
    const std::string announce = plat::Format("[INFO] %s ......", tool.step);
    qc.Send_Status_Text(announce);
    qc.Send_Log_File_Line(announce);
    plat::Tool_Step step;
    step.exe = Qc_Tool_Exe(qc, qc.m_iClass_Idx, tool.exe);
    step.args = args;
    step.read_size = 256;
    step.limit_s = 30;
    // These two texts are named locals so that the c_str() pointers put into texts stay valid for
    // the whole run.
    const std::string process_fail = plat::Format("[FAIL] %s, Create process fail", tool.step);
    const std::string time_out = plat::Format("[FAIL] %s, Time out", tool.step);
    const Qc_Tool_Texts texts = {tool.pipe_fail, tool.pipe_code,   process_fail.c_str(),
                                 tool.code_base, time_out.c_str(), tool.code_base + 3};
    Fh_Output_Text text;
    const Qc_Tool_End end =
        Qc_Run_Tool(qc, std::move(step), command_line, true, texts, [&](const std::string& chunk) {
            // Judging the accumulated text and not the single chunk finds a word that is split
            // between two reads, such as "fa" followed by "il".
            text.Append(Fh_Blank_Breaks(chunk));
            if (tool.log_every_chunk) {
                qc.Send_Log_File_Line(text.Str());
            }
            // Both failure words are tested before the success text, so output that holds "fail"
            // as well as "ok" ends as a failure. The error is set here because texts covers only
            // the pipe, process and time-out failures.
            if (text.Has("fail")) {
                Qc_Set_Error(qc, plat::Format("[FAIL] %s, Fail", tool.step), tool.code_base + 1);
                return plat::Tool_Verdict::Fail;
            }
            if (text.Has("error:")) {
                Qc_Set_Error(qc, plat::Format("[FAIL] %s, error", tool.step), tool.code_base + 2);
                return plat::Tool_Verdict::Fail;
            }
            return text.Has(tool.success) ? plat::Tool_Verdict::Pass : plat::Tool_Verdict::Running;
        });
    if (end != Qc_Tool_End::Passed) {
        // A tool that did not start has no output to log. In the other failures the whole text
        // goes to the log file, which for tools without log_every_chunk is the only place this
        // function writes it.
        if (end != Qc_Tool_End::Not_Started) {
            qc.Send_Log_File_Line(text.Str());
        }
        return false;
    }
    // Two rounds of 1100 ms hold the caller back for about 2.2 seconds after a success, while the
    // status counts 2, then 1.
    for (int n = 2; n >= 1; --n) {
        qc.Send_Status_Text(plat::Format("[INFO] %s, wait for %d seconds ......", tool.step, n));
        plat::Sleep_Ms(1100);
    }
    return true;
}

const Boot_Tool kImgpush = {"DL_Imgpush",
                            "Imgpush.exe",
                            "[FAIL] DL_Imgpush, Create pipe fail",
                            1096,
                            "done sending the image",
                            true,
                            1097};
const Boot_Tool kPortflip_Open = {"Portflip_Open",
                                  "Portflip.exe",
                                  "FAIL, Portflip_Open, Create pipe fail!",
                                  1101,
                                  "ok",
                                  false,
                                  1102};
// Opening and closing share the codes 1101 to 1105, so only the step name in the error text tells
// which of the two failed.
const Boot_Tool kPortflip_Close = {"Portflip_Close",
                                   "Portflip.exe",
                                   "FAIL, Portflip_Close, Create pipe fail!",
                                   1101,
                                   "ok",
                                   false,
                                   1102};

}  // namespace

// The path is quoted inside the command line, where a blank would otherwise split it; in the
// argument list it is an element of its own and carries no quotes.
bool CDL_QCMM::DL_Imgpush() {
    const std::string command_line =
        plat::Format("cmd.exe /c %s/QCMM/CH%d/Imgpush.exe -pushimage \"%s\"", Tool_Folder.c_str(),
                     m_iClass_Idx, FW_File_Path.c_str());
    return Run_Boot_Tool(*this, kImgpush, {"-pushimage", FW_File_Path.string()}, command_line);
}

bool CDL_QCMM::Portflip_Open() {
    const std::string command_line = plat::Format("cmd.exe /c %s/QCMM/CH%d/Portflip.exe -p 831",
                                                  Tool_Folder.c_str(), m_iClass_Idx);
    return Run_Boot_Tool(*this, kPortflip_Open, {"-p", "831"}, command_line);
}

bool CDL_QCMM::Portflip_Close() {
    const std::string command_line = plat::Format("cmd.exe /c %s/QCMM/CH%d/Portflip.exe -p 7",
                                                  Tool_Folder.c_str(), m_iClass_Idx);
    return Run_Boot_Tool(*this, kPortflip_Close, {"-p", "7"}, command_line);
}
