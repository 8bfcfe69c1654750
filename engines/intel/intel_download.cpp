// The run of DownloadTool: the USB channel, the command line of the channel's copy with the five
// images, the output read until the verdict or the limit, and the device's channel name reset.
#include <vector>

#include "engines/intel/dl_intel.h"
#include "engines/intel/intel_output.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/tool_runner.h"

namespace {

constexpr size_t kRead_Size = 4095;
constexpr int64_t kLimit_S = 35;
// The logged command line quotes the five image paths that follow the options.
constexpr size_t kQuoted_From = 6;
constexpr int64_t kClose_Wait_Ms = 800;

}  // namespace

// Runs the tool once on the channel and returns true after a Pass verdict and, for a scanned
// channel, a successful reset of its name. The image slots must be filled beforehand. Each failure
// leaves through fail, which also sends the text as a status.
bool CDL_Intel::DL_FLS_FILE_IN_EXE() {
    auto fail = [this](const std::string& text, int code) {
        Fail(text, code);
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    };
    int channel = 0;
    if (m_iDL_Type == 0) {
        if (!Scan_Active_Usb_Ch(&channel, &m_csScan_Instance)) {
            // The scan has stored its own text, and code 0 keeps m_iError_Code untouched.
            return fail(m_csError_Info, 0);
        }
    } else if (m_iDL_Type == 1) {
        channel = m_iClass_Idx;
    } else {
        return fail(plat::Format("FAIL, DL_FLS_FILE_IN_EXE, DL_TYPE %d unknown!", m_iDL_Type), 0);
    }

    plat::Tool_Step step;
    step.exe = Tool_Exe();
    // kQuoted_From counts these six entries, so an option added here has to raise that constant
    // for the logged quotes to start at the first image.
    step.args = {"-c",           plat::Format("USB%d", channel), "--boot-timeout", "10000",
                 "--erase-mode", std::to_string(m_iErase_Mode)};
    std::array<std::string, FLS_KINDS> paths;
    for (int k = 0; k < FLS_KINDS; ++k) {
        // Slot order matters twice: it is the order on the command line and the index by which the
        // reader gives the MOD image its larger weight.
        paths[k] = m_Fls[k].m_csPath.string();
        step.args.push_back(paths[k]);
    }
    step.read_size = kRead_Size;
    step.limit_s = kLimit_S;
    step.stop = [this]() { return Stop_Requested(); };

    plat::Tool_Runner runner;
    Intel_Output_Reader reader(paths);
    std::vector<double> progress;
    plat::Tool_Judge judge;
    // The tool gone without a verdict: the images were not all written and verified.
    judge.end_with_output = true;
    judge.on_started = [&]() {
        Send_Log_Msg(*this, plat::Format("cmd.exe /c %s %s", step.exe.string().c_str(),
                                         plat::Logged_Args(step.args, kQuoted_From).c_str()));
    };
    judge.on_chunk = [&](const std::string& chunk) {
        std::string shown = chunk;
        for (char& c : shown) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        Send_Status_Msg(*this, shown);
        if (m_bLog_To_File) {
            Send_Log_Msg(*this, shown);
        }
        // Take appends, so the values of the previous chunk must go or they would be sent again.
        progress.clear();
        bool booted = false;
        const Intel_Output_Reader::Verdict verdict = reader.Take(chunk, &progress, &booted);
        for (double p : progress) {
            Send_Progress_Msg(*this, p);
        }
        if (booted) {
            runner.Restart_Limit();  // the limit counts again from the boot loader's start
        }
        if (verdict == Intel_Output_Reader::Verdict::Pass) {
            // The images end at 0.95, so the last step to 1.0 comes with the Pass verdict.
            Send_Progress_Msg(*this, 1.0);
            return plat::Tool_Verdict::Pass;
        }
        if (verdict == Intel_Output_Reader::Verdict::Error) {
            return plat::Tool_Verdict::Fail;
        }
        return plat::Tool_Verdict::Running;
    };
    switch (runner.Run(step, judge)) {
        case plat::Tool_Outcome::Passed:
            break;
        case plat::Tool_Outcome::Failed:
            return fail("FAIL, DL_FLS_FILE_IN_EXE, Download error!", INTEL_ERR_DOWNLOAD);
        case plat::Tool_Outcome::Timed_Out:
            return fail("FAIL, DL_FLS_FILE_IN_EXE, Timeout!", INTEL_ERR_TIMEOUT);
        // This case shares its code with the timeout; the text tells the two apart.
        case plat::Tool_Outcome::Ended:
            return fail("FAIL, DL_FLS_FILE_IN_EXE, DownloadTool ended without success!",
                        INTEL_ERR_TIMEOUT);
        case plat::Tool_Outcome::Stopped:
            return fail("Operation has been stopped!", 0);
        case plat::Tool_Outcome::Start_Failed:
            if (runner.Pipe_Failed()) {
                return fail("FAIL, DL_FLS_FILE_IN_EXE, Create pipe fail!", 0);
            }
            return fail("FAIL, DL_FLS_FILE_IN_EXE, Create process fail!", INTEL_ERR_START);
    }
    plat::Sleep_Ms(kClose_Wait_Ms);
    // Scan_Active_Usb_Ch looks for a number that changes to one above 0. With the name left at
    // USB3, a device returning on channel 3 would read 3 before and 3 after and go unnoticed; from
    // USB0 it reads 0, then 3. A failed reset fails the whole call although the tool has passed.
    // With m_iDL_Type 1 no scan has set m_csScan_Instance for this run, so there is nothing to
    // reset.
    if (m_iDL_Type == 0 && !Reset_Usb_Dev_Ch(m_csUsb_Hw_Id, m_csScan_Instance)) {
        return fail("FAIL, DL_FLS_FILE_IN_EXE, Reset usb dev ch fail!", INTEL_ERR_RESET_CH);
    }
    return true;
}
