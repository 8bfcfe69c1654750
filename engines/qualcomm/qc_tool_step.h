// The frame every vendor-tool step of the engine runs on: the command line the log shows, the
// channel's own tool copy, the runner, and the texts and codes of a step that could not start or
// ran out of time. The step itself keeps its phrases and what it does with each chunk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "platform/tool_runner.h"

// A code of -1 leaves QC_ERROR_CODE as it was.
struct Qc_Tool_Texts {
    const char* pipe_fail;
    int pipe_code;
    const char* process_fail;
    int process_code;
    const char* time_out;
    int time_out_code;
};

enum class Qc_Tool_End { Passed, Failed, Timed_Out, Not_Started, Stopped };

// <Tool_Folder>/QCMM/CH<channel>/<exe>
std::filesystem::path Qc_Tool_Exe(const CDL_QCMM& qc, int channel, const char* exe);

// The port as the tools take it: "\\.\COM<n>".
std::string Qc_Tool_Port(int port);

// Sets the error text, and the code unless it is -1.
void Qc_Set_Error(CDL_QCMM& qc, const std::string& text, int code);

// Starts the step (the engine's stop request ends it) and hands each chunk to judge. A judge that
// says Fail has set the error text and code itself; for the other ends this sets them from texts
// ("Operation has been stopped!" for a stop request). The command line is sent to the log file
// first when log_command is set.
Qc_Tool_End Qc_Run_Tool(CDL_QCMM& qc, plat::Tool_Step step, const std::string& command_line,
                        bool log_command, const Qc_Tool_Texts& texts,
                        const std::function<plat::Tool_Verdict(const std::string& chunk)>& judge);
