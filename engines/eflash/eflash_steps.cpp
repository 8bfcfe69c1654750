// The three runs of the flasher. Each starts the channel's copy from an argument list, logs the
// command line as the flasher's users know it, and reads its output in pieces of 256 bytes until
// a phrase or the step's limit decides.
#include <vector>

#include "engines/eflash/dl_eflash.h"
#include "engines/eflash/eflash_output.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/tool_runner.h"

namespace {

constexpr size_t kRead_Size = 256;

enum class Step_Kind { Probe, Burn, Erase };

}  // namespace

// One flasher run as data, which lets the three steps share Run_Step. The initialisers below are
// positional, so the field order counts. args is what is started; format serves the log only and
// must take the tool folder, class index, exe name and port in that order. A code of 0 leaves
// m_iError_Code unchanged.
struct CDL_EFlash::Step {
    Step_Kind kind;
    const char* name;  // the step's name in its texts
    const char* title;
    const char* format;  // the command line as it is logged
    std::vector<std::string> args;
    const char* fail_phrase;
    const char* pass_phrase;
    int64_t limit_s;
    const char* create_process_fail;
    int fail_code;
    int timeout_code;
    int error_info_code;
};

// The phrases are matched case-sensitively, so "Failed" would not count as "failed" here. An
// "[Error Info]" line also fails the probe, but with its code of 0 it sets only the text.
bool CDL_EFlash::DL_Probe(const std::string& exe_name) {
    const Step step{Step_Kind::Probe,
                    "DL_Probe",
                    "Probe ......",
                    "cmd.exe /c \"%s/EFlashTool/%d/%s --port=\"COM%d\" probe \"",
                    {plat::Format("--port=COM%d", m_iCom_Port), "probe"},
                    "failed",
                    "Burn OK",
                    15,
                    "FAIL, DL_Probe, Create process fail",
                    EFLASH_ERR_PROBE_FAIL,
                    EFLASH_ERR_PROBE_TIMEOUT,
                    0};
    return Run_Step(step, exe_name);
}

// No image is named in the arguments: their paths stand in the config file, so Write_Config_Ini
// must have run. It also sets the names by which this step's progress lines are recognised.
bool CDL_EFlash::DL_BOOTLOADER_SYSTEM(const std::string& exe_name) {
    const Step step{Step_Kind::Burn,
                    "DL_BOOTLOADER_SYSTEM",
                    "Download bootloader and system file ......",
                    "cmd.exe /c \"%s/EFlashTool/%d/%s --skipconnect 1 --port=\"COM%d\" burn \"",
                    {"--skipconnect", "1", plat::Format("--port=COM%d", m_iCom_Port), "burn"},
                    "Burn Failed",
                    "Burn OK",
                    60,
                    "FAIL, DL_BOOTLOADER_SYSTEM,, Create process fail",
                    EFLASH_ERR_BURN_FAIL,
                    EFLASH_ERR_BURN_TIMEOUT,
                    EFLASH_ERR_BURN_ERROR_INFO};
    return Run_Step(step, exe_name);
}

// The two hex numbers stand both in the logged format and in args; change them together, or the
// log shows a different command from the one run. All three codes are 0, so a failed erase is told
// by its text and the return value alone.
bool CDL_EFlash::DL_EraseNV(const std::string& exe_name) {
    const Step step{Step_Kind::Erase,
                    "DL_EraseNV",
                    "erase flash NV......",
                    "cmd.exe /c \"%s/EFlashTool/%d/%s --skipconnect 1 --port=\"COM%d\" flasherase "
                    "0x350000  0x54000 \"",
                    {"--skipconnect", "1", plat::Format("--port=COM%d", m_iCom_Port), "flasherase",
                     "0x350000", "0x54000"},
                    "Burn Failed",
                    "Erase success",
                    30,
                    "FAIL, DL_EraseNV, Create process fail",
                    0,
                    0,
                    0};
    return Run_Step(step, exe_name);
}

// Runs one step to its verdict. The runner calls the hooks set below, the reader turns output into
// verdicts, and the outcome becomes true or a reported failure. The hooks capture this function's
// locals by reference, so they must not be kept after it returns.
bool CDL_EFlash::Run_Step(const Step& step, const std::string& exe_name) {
    Send_Status_Msg(*this, step.title);
    Send_Log_Msg(*this, step.title);
    // Adds the log and status messages to what Fail records, so each failure path needs only one
    // call.
    auto fail = [this](const std::string& text, int code) {
        Fail(text, code);
        Send_Log_Msg(*this, m_csError_Info);
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    };

    plat::Tool_Step tool;
    tool.exe = Tool_Exe(exe_name);
    tool.args = step.args;
    tool.read_size = kRead_Size;
    tool.limit_s = step.limit_s;
    tool.limit_kind = plat::Limit_Kind::Total;
    tool.stop = [this]() { return Stop_Requested(); };

    EFlash_Output_Reader reader(step.fail_phrase, step.pass_phrase);
    // The highest percentage reported so far for the current image. Lines not above it are
    // dropped, so repeats are not sent again; a first line of 0% is dropped too.
    double last = 0.0;
    std::vector<std::string> lines;
    auto burn_progress = [&](const std::vector<std::string>& done) {
        for (const std::string& line : done) {
            bool bootloader = true;
            // An empty result means the line is not about this file, which differs from a value of
            // 0; only then is the system image's name tried.
            std::optional<double> v = EFlash_Percent_Of(line, m_csBL_Name);
            if (!v) {
                bootloader = false;
                v = EFlash_Percent_Of(line, m_csSys_Name);
            }
            if (!v || *v <= last) {
                continue;
            }
            last = *v;
            Send_Tool_Log_Msg(*this, line);
            const std::string& name = bootloader ? m_csBL_Name : m_csSys_Name;
            // The bootloader fills the first fifth of the bar and the system image the rest:
            // bootloader 50% gives 0.1, system 50% gives 0.2 + 0.4 = 0.6.
            Send_Progress_Msg(*this, bootloader ? 0.2 * *v / 100.0 : 0.2 + 0.8 * *v / 100.0);
            Send_Status_Msg(*this,
                            plat::Format("DL_BOOTLOADER_SYSTEM(%.0f%%), %s", *v, name.c_str()));
            if (bootloader && *v >= 100.0) {
                last = 0.0;  // the system image counts from 0 again
            }
        }
    };
    // The flasher's verdict as the step's: a failure is reported here.
    auto judge = [&](EFlash_Output_Reader::Verdict verdict) {
        switch (verdict) {
            case EFlash_Output_Reader::Verdict::Error_Info:
                fail(plat::Format("Fail,%s", reader.Error_Detail().c_str()), step.error_info_code);
                return plat::Tool_Verdict::Fail;
            case EFlash_Output_Reader::Verdict::Failed:
                fail(plat::Format("FAIL, %s fail!", step.name), step.fail_code);
                return plat::Tool_Verdict::Fail;
            case EFlash_Output_Reader::Verdict::Passed:
                return plat::Tool_Verdict::Pass;  // the flasher finishes on its own
            case EFlash_Output_Reader::Verdict::Running:
                break;
        }
        return plat::Tool_Verdict::Running;
    };

    plat::Tool_Judge tool_judge;
    tool_judge.on_started = [&]() {
        Send_Log_Msg(*this, plat::Format(step.format, m_csTool_Dir.string().c_str(), m_iClass_Idx,
                                         exe_name.c_str(), m_iCom_Port));
    };
    tool_judge.on_chunk = [&](const std::string& chunk) {
        // Take clears and refills lines, so they must be used before the next chunk.
        const EFlash_Output_Reader::Verdict verdict = reader.Take(chunk, &lines);
        // Progress goes out before the verdict, so the chunk with the pass phrase still shows its
        // last percentage. In a burn the tool log gets only lines that advance the percentage; the
        // other steps send it the raw chunk.
        if (step.kind == Step_Kind::Burn) {
            burn_progress(lines);
            Send_Log_Msg(*this, chunk);
        } else {
            Send_Tool_Log_Msg(*this, chunk);
            Send_Log_Msg(*this, chunk);
        }
        return judge(verdict);
    };
    // A last line without its end is read when the output ends; without a verdict then, the
    // flasher has gone and the step sleeps out its limit.
    tool_judge.on_end = [&]() {
        // Finish looks only for an error line, so the end of the output can fail the step but not
        // pass it.
        const EFlash_Output_Reader::Verdict verdict = reader.Finish(&lines);
        if (step.kind == Step_Kind::Burn) {
            burn_progress(lines);
        }
        return judge(verdict);
    };
    plat::Tool_Runner runner;
    switch (runner.Run(tool, tool_judge)) {
        case plat::Tool_Outcome::Passed:
            return true;
        case plat::Tool_Outcome::Failed:
            // judge has already reported this failure; another call to fail would overwrite the
            // flasher's own detail.
            return false;
        case plat::Tool_Outcome::Start_Failed:
            // No output was read in either case; the text tells a pipe that could not be made from
            // a process that could not be started.
            if (runner.Pipe_Failed()) {
                return fail(plat::Format("FAIL, %s, Create pipe fail!", step.name), 0);
            }
            return fail(step.create_process_fail, 0);
        case plat::Tool_Outcome::Stopped:
            return fail("Operation has been stopped!", 0);
        case plat::Tool_Outcome::Timed_Out:
        // Output that ended without a verdict is reported as a time-out, with the same code.
        case plat::Tool_Outcome::Ended:
            break;
    }
    return fail(plat::Format("FAIL, %s Time out!", step.name), step.timeout_code);
}
