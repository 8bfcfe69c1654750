// The two tool runs of a legacy attempt: the SSB loader and the updater. Their phrases are
// matched case-sensitively in the accumulated output; the power modes act on the module's
// supply where a phrase asks for a reset.
#include "common/fx_link.h"
#include "common/globals.h"
#include "common/plc_relay.h"
#include "common/process_helpers.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/hisilicon/hisi_error_codes.h"
#include "engines/hisilicon/hisi_tool_run.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Counts silence, not the whole run, because the loader's step uses Limit_Kind::Idle. It has to
// stay above kSsb_Silence_S, or the run would time out before on_quiet could act.
constexpr int64_t kSsb_Limit_S = 40;
constexpr int64_t kSsb_Silence_S = 8;
constexpr int64_t kUpdater_Limit_S = 230;
constexpr size_t kRead_Size = 2047;
// At 66000 bytes the text is over the 65536 allowed, so 61904 go from the front and the last 4096
// stay. That tail must be longer than the longest phrase, or one split between two reads could
// lose its first half.
constexpr size_t kText_Cap = 64 * 1024;
constexpr size_t kText_Keep = 4 * 1024;

// Finds phrase in text; when found, text keeps what follows pos + skip, where skip counts from
// the phrase's start (npos: the phrase and one more character).
bool Take(std::string* text, std::string_view phrase, size_t skip = std::string::npos) {
    // Takes the first occurrence and drops everything in front of it, so a phrase that stood
    // earlier but is looked for later is gone. Loops that count hits repeat the call until it
    // returns false; they end only because skip is at least 1.
    const size_t pos = text->find(phrase);
    if (pos == std::string::npos) {
        return false;
    }
    // With the default skip, "Initial bootInfo" (16 characters) found at 5 keeps what starts at 5
    // + 17 = 22. A phrase at the very end puts from one past the size, where substr would throw,
    // so the text is emptied instead.
    const size_t from = pos + (skip == std::string::npos ? phrase.size() + 1 : skip);
    *text = from < text->size() ? text->substr(from) : std::string();
    return true;
}

void Cap_Text(std::string* text) {
    if (text->size() > kText_Cap) {
        text->erase(0, text->size() - kText_Keep);
    }
}

int Percent(int count, int limit) {
    // Rounded down and held at 100, since a phrase may come more often than limit: 3 of 33 gives
    // 300 / 33 = 9, 40 of 33 gives 100.
    return count >= limit ? 100 : count * 100 / limit;
}

}  // namespace

// Returns 0 only when on_chunk judged the run passed, otherwise 1 with the reason in
// m_csError_Info. command is only logged; what runs is the step from Legacy_Ssb_Step. on_chunk
// reads phrases out of the output and on_quiet deals with silence. Ended and timed-out runs go on
// to the cleanup after the switch, the other outcomes return from it.
int CDL_HiSi::Run_SsbLoader_Cmd(const std::string& command) {
    const int n = m_iClass_Idx;
    const int ts = m_iStation_No;
    const int mode = m_iPower_Mode;
    // Modes 2 and 8 win over the relay: 2 works through g_Fx_Link, 8 leaves the supply alone and
    // logs. In another mode without the relay, the operator is asked to reset the module by hand.
    const bool plc = m_bPLC_Power && mode != 2 && mode != 8;
    if (n < 1 || n > 4) {
        plat::Message_Box("m_iClass_Idx ERR", g_App_Title);
    }
    const std::string loader = Loader_Name(n);
    plat::Tool_Step step = Legacy_Ssb_Step();
    step.read_size = kRead_Size;
    step.limit_s = kSsb_Limit_S;
    step.limit_kind = plat::Limit_Kind::Idle;
    step.stop = [this]() { return Stop_Requested(); };
    Send_Tool_Log_Msg(*this, command);

    auto both = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Tool_Log_Msg(*this, text);
    };
    auto log = [this](const std::string& text) { Send_Tool_Log_Msg(*this, text); };
    // Reports a start (开始) and a finish (完成) and switches nothing; the relay is worked by
    // plc_cycle. format must take three ints and a string, in that order.
    auto reset_pair = [&](const char* format, int first_mode) {
        both(plat::Format(format, first_mode, n, ts, "开始"));
        both(plat::Format(format, mode, n, ts, "完成"));
    };
    // Closing the PLC port is the "DC OFF", opening it the "DC ON". The 2 seconds between are
    // spent inside the calling callback, which gives its verdict only afterwards. step_no just
    // tags the log.
    auto plc_cycle = [&](int step_no) {
        log(plat::Format("%d-CH%d DC OFF", step_no, n));
        Send_Close_PLC_Port(PLC_Engine_Of(*this));
        plat::Sleep_Ms(2000);
        log(plat::Format("%d-CH%d DC ON", step_no, n));
        Send_Open_PLC_Port(PLC_Engine_Of(*this));
    };

    std::string text;
    int fsb_count = 0;
    int silence_actions = 0;     // k: only the first 8-second silence of a run acts
    bool silence_acted = false;  // this silence has had its action
    plat::Tool_Runner runner;

    plat::Tool_Judge judge;
    judge.end_with_output = true;  // a tool that ends without its verdict has not passed
    judge.on_chunk = [&](const std::string& raw) {
        // Any output ends the silence, so on_quiet may act on the next one. silence_actions is
        // left alone, which keeps the modes other than 8 to one action a run.
        silence_acted = false;
        const std::string chunk = Blank_Line_Ends(raw);
        log(chunk);
        // Appended before any search, so that a phrase cut in two by a read is whole when its
        // second half arrives.
        text += chunk;
        // Each of the three reset phrases returns Running once handled. What follows it in text, a
        // verdict phrase included, is looked at only when the next chunk comes.
        if (Take(&text, "Waiting for bootloader to send info message")) {
            Send_Progress_Msg(*this, 0.1);
            if (mode == 2) {
                both(plat::Format("Module Reset1(SSB1状态:%d:通道:%d-TS:%d-开始)", 2, n, ts));
                both(plat::Format("Module Reset1(SSB1状态:%d:通道:%d-TS:%d-完成)", mode, n, ts));
            } else if (mode == 8) {
                log(plat::Format("4-SPC重新上电-CH%d", n));
                // A member that is not cleared here, so it carries on from earlier runs unless
                // reset elsewhere. With == 2 the second hit alone adds this line; the others log
                // just the one above.
                if (++m_iSSB_Wait_Count == 2) {
                    log(plat::Format("4-SPC重新上电-2-CH%d", n));
                }
            } else if (plc) {
                reset_pair("Module Reset1_PLC(SSB1状态:%d:通道:%d-TS:%d-%s)", mode);
            } else if (++m_iSSB_Wait_Count == 2) {
                Send_Status_Msg(*this, "请手动给模块复位(3)");
                log("PLC NOT SUPPORT(SSB DL)");
            }
            return plat::Tool_Verdict::Running;
        }
        if (Take(&text, "Waiting for UE to reboot")) {
            Send_Progress_Msg(*this, 0.1);
            if (mode == 2) {
                both(plat::Format("Module Reset1(SSB2状态:%d:通道:%d-TS:%d-开始)", 2, n, ts));
                both(plat::Format("Module Reset1(SSB2状态:%d:通道:%d-TS:%d-完成)", mode, n, ts));
            } else if (mode == 8) {
                log(plat::Format("5-SPC重新上电-CH%d", n));
                if (++m_iSSB_Reboot_Count == 2) {
                    log(plat::Format("5-SPC重新上电-2-CH%d", n));
                }
            } else if (plc) {
                reset_pair("Module Reset1_PLC2(SSB2状态:%d:通道:%d-TS:%d-%s)", mode);
            } else if (++m_iSSB_Reboot_Count == 2) {
                log("PLC NOT SUPPORT(SSB DL)(4)");
                Send_Status_Msg(*this, "请手动给模块复位");
            }
            return plat::Tool_Verdict::Running;
        }
        // No count here: every hit is acted on. Under plc the supply is cycled between the start
        // and finish messages; in modes 2 and 8 only texts are sent.
        if (Take(&text, "try resetting again")) {
            Send_Status_Msg(*this, "try resetting again");
            Send_Progress_Msg(*this, 0.1);
            log("try resetting again");
            both(plat::Format("Module Reset1(SSB3状态:%d:通道:%d-TS:%d-开始)", mode, n, ts));
            if (mode == 8) {
                log(plat::Format("8-SPC重新上电-CH%d", n));
            } else if (plc) {
                plc_cycle(8);
            } else if (mode != 2) {
                Send_Status_Msg(*this, "请手动给模块复位(4)");
                log("PLC NOT SUPPORT(SSB DL)");
            }
            both(plat::Format("Module Reset1_PLC(SSB3状态:%d:通道:%d-TS:%d-完成)", mode, n, ts));
            return plat::Tool_Verdict::Running;
        }
        if (Take(&text, "Initial bootInfo")) {
            Send_Progress_Msg(*this, 0.2);
            log("Initial bootInfo");
        }
        // The phrase has 27 characters and skip drops 31, so four more go with it. The third hit
        // gives Percent(3, 10) = 30 and a progress of 0.3; from the tenth on it stays at 100.
        while (Take(&text, "Programming image using FSB", 31)) {
            const int p = Percent(++fsb_count, 10);
            Send_Status_Msg(*this, plat::Format("Programming image using FSB:%d%%......", p));
            Send_Progress_Msg(*this, p / 100.0);
        }
        bool finished = text.find("Finished") != std::string::npos;
        // "Sorry" outweighs "Finished": without "first-stage" somewhere in the text the run fails
        // even if finished was already true. With it, in whatever order the two stand, the run
        // counts as finished.
        if (text.find("Sorry") != std::string::npos) {
            if (text.find("first-stage") != std::string::npos) {
                finished = true;
            } else {
                Send_Status_Msg(*this, "SSB.BIN Download Fail");
                Send_Progress_Msg(*this, 1.0);
                log("SSB.BIN Download Fail");
                m_csError_Info = "SSB.BIN Download Fail!";
                m_iError_Code = HISI_ERR_SSB_FAIL;
                return plat::Tool_Verdict::Fail;
            }
        }
        if (finished) {
            Send_Status_Msg(*this, "SSB.BIN Download Finished");
            log("SSB.BIN Download Finished");
            Send_Progress_Msg(*this, 1.0);
            return plat::Tool_Verdict::Pass;
        }
        Cap_Text(&text);
        return plat::Tool_Verdict::Running;
    };
    judge.on_quiet = [&]() {
        if (runner.Elapsed_S() < kSsb_Silence_S || silence_acted) {
            return plat::Tool_Verdict::Running;
        }
        // One action per silence: the SPC station logs each one, the other modes act on the
        // first silence of the run only.
        silence_acted = true;
        if (mode == 8) {
            log(plat::Format("3-SPC重新上电-CH%d", n));
            return plat::Tool_Verdict::Running;
        }
        // The old value is tested: the first silence reads 0 and goes on, the second reads 1 and
        // stops here, before anything touches the supply.
        if (silence_actions++ != 0) {
            return plat::Tool_Verdict::Running;
        }
        if (mode == 2) {
            log(plat::Format("3-TS%d-CH%d DC OFF", ts, n));
            g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(ts, "OFF");
            plat::Sleep_Ms(2000);
            log(plat::Format("3-TS%d-CH%d DC ON", ts, n));
            g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(ts, "ON");
        } else if (plc) {
            plc_cycle(3);
        } else {
            Send_Status_Msg(*this, "请手动模块复位(2)");
        }
        return plat::Tool_Verdict::Running;
    };

    const plat::Tool_Outcome end = runner.Run(step, judge);
    switch (end) {
        case plat::Tool_Outcome::Passed:
            return 0;
        case plat::Tool_Outcome::Failed:
            return 1;
        case plat::Tool_Outcome::Start_Failed:
            Start_Failure(runner);
            return 1;
        case plat::Tool_Outcome::Stopped:
            m_csError_Info = "Operation has been stopped!";
            Send_Status_Msg(*this, m_csError_Info);
            return 1;
        case plat::Tool_Outcome::Ended:
        case plat::Tool_Outcome::Timed_Out:
            break;
    }
    // _1: the loader ended without "Finished"; _2: it stayed silent to the limit.
    const char* which = end == plat::Tool_Outcome::Ended ? "1" : "2";
    const bool killed = Kill_Process_By_Name(loader);
    log(plat::Format("%s Del %s_%s", loader.c_str(), killed ? "PASS" : "FAIL", which));
    // Waits at most 20 x 500 ms = 10 seconds for the loader to disappear. The timeout is reported
    // whether it went or not.
    for (int i = 0; i < 20; ++i) {
        Send_Status_Msg(*this, plat::Format("Wait SSB Del......%d", i));
        if (!Find_Process_By_Name(loader)) {
            break;
        }
        plat::Sleep_Ms(500);
    }
    m_csError_Info = plat::Format("SSB.BIN Download Time Out_%s", which);
    m_iError_Code = HISI_ERR_SSB_TIMEOUT;
    Send_Status_Msg(*this, m_csError_Info);
    Send_Progress_Msg(*this, 1.0);
    log(m_csError_Info);
    return 1;
}

// Works like the loader run but without on_quiet, so silence brings no reset. Returns 0 only for
// "Update complete"; any other outcome sends "Download Fail" and returns 1. A chunk passes the
// reset phrases first, then the progress phrases, then the two verdicts.
int CDL_HiSi::Run_UEUpdater_Cmd(const std::string& command) {
    const int n = m_iClass_Idx;
    const int ts = m_iStation_No;
    const int mode = m_iPower_Mode;
    const bool plc = m_bPLC_Power && mode != 2 && mode != 8;
    auto both = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Tool_Log_Msg(*this, text);
    };
    auto log = [this](const std::string& text) { Send_Tool_Log_Msg(*this, text); };

    Hisi_Tool_Log file;
    // A file that cannot be created is reported and the run goes on: Is_Open then stays false and
    // on_chunk skips the writing.
    if (m_bSave_Log == 1) {
        const std::string path = Tool_Log_Path(n).string();
        if (file.Create(path)) {
            log(plat::Format("%s open Pass", path.c_str()));
        } else {
            both(plat::Format("%s open Fail", path.c_str()));
        }
    }
    plat::Tool_Step step;
    step.exe = Updater_Path(n);
    step.args = Legacy_Updater_Args();
    step.read_size = kRead_Size;
    step.limit_s = kUpdater_Limit_S;
    step.stop = [this]() { return Stop_Requested(); };
    step.on_pipe = [&log](int write_fd, int read_fd) {
        log(plat::Format("FW:Write_Pipe=%d,hRead_Pipe=%d", write_fd, read_fd));
    };
    (void)command;  // logged by the attempt; the tool runs from the same words as a list

    std::string text;
    // The first four belong to the rows of kCounted in order, counts[4] to "Setting general
    // configuration"; a new table row would need that last index moved.
    int counts[5] = {};
    plat::Tool_Judge judge;
    judge.end_with_output = true;  // a tool that ends without its verdict has not passed
    judge.on_chunk = [&](const std::string& raw) {
        // The file gets the bytes as they came, before the line ends are blanked; a failed write
        // is logged and does not stop the update.
        if (file.Is_Open() && !file.Write(raw)) {
            log("log file Write fail");
        }
        const std::string chunk = Blank_Line_Ends(raw);
        log(chunk);
        text += chunk;
        // No return here, unlike in the loader run, so the other phrases are still looked for in
        // this chunk.
        if (Take(&text, "Waiting for bootloader to send info message")) {
            both("Waiting for bootloader to send info message");
            Send_Progress_Msg(*this, 0.1);
            if (mode == 8) {
                log(plat::Format("10-SPC重新上电-CH%d", n));
            } else if (plc) {
                // The relay cycles the supply on the second hit only, counted in a member that
                // this function does not clear.
                if (++m_iFW_Wait_Count == 2) {
                    both(
                        plat::Format("Module Reset2(FW1-状态:%d:通道:%d-TS:%d-开始)", mode, n, ts));
                    log(plat::Format("10-CH%d DC OFF", n));
                    Send_Close_PLC_Port(PLC_Engine_Of(*this));
                    plat::Sleep_Ms(2000);
                    log(plat::Format("10-CH%d DC 0N", n));
                    Send_Open_PLC_Port(PLC_Engine_Of(*this));
                    both(
                        plat::Format("Module Reset2(FW1-状态:%d:通道:%d-TS:%d-完成)", mode, n, ts));
                }
            } else if (mode != 2) {
                Send_Status_Msg(*this, "Reset");
            }
        }
        if (Take(&text, "Trying to reset UE using bootloader commands")) {
            both("Trying to reset UE using bootloader commands");
            Send_Progress_Msg(*this, 0.1);
            if (mode == 2) {
                both(plat::Format("Module Reset1(FW2状态:%d:通道:%d-TS:%d-开始)", 2, n, ts));
                both(plat::Format("Module Reset1(FW2状态:%d:通道:%d-TS:%d-完成)", mode, n, ts));
            } else if (mode == 8) {
                log(plat::Format("11-SPC重新上电-CH%d", n));
            } else if (plc) {
                if (++m_iFW_Reset_Count == 2) {
                    log(plat::Format("11-CH%d DC OFF", n));
                    Send_Close_PLC_Port(PLC_Engine_Of(*this));
                    plat::Sleep_Ms(2000);
                    log(plat::Format("11-CH%d DC ON", n));
                    Send_Open_PLC_Port(PLC_Engine_Of(*this));
                }
            } else {
                log("PLC NOT SUPPORT(FW DL)");
                Send_Status_Msg(*this, "Reset");
            }
        }
        // Each hit is acted on, with no count, and then returns: verdict phrases left in text wait
        // for the next chunk.
        if (Take(&text, "try resetting again")) {
            Send_Status_Msg(*this, "try resetting again");
            Send_Progress_Msg(*this, 0.1);
            log("try resetting again");
            if (mode == 2) {
                log(plat::Format("12-TS%d-CH%d DC OFF", ts, n));
                g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(ts, "OFF");
                plat::Sleep_Ms(2000);
                log(plat::Format("12-TS%d-CH%d DC ON", ts, n));
                g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(ts, "ON");
            } else if (mode == 8) {
                log(plat::Format("12-SPC重新上电-CH%d", n));
            } else if (plc) {
                log(plat::Format("12-CH%d DC OFF", n));
                Send_Close_PLC_Port(PLC_Engine_Of(*this));
                plat::Sleep_Ms(2000);
                log(plat::Format("12-CH%d DC ON", n));
                Send_Open_PLC_Port(PLC_Engine_Of(*this));
            }
            return plat::Tool_Verdict::Running;
        }
        if (Take(&text, "Initial bootInfo")) {
            Send_Status_Msg(*this, "Initial bootInfo");
            Send_Progress_Msg(*this, 0.12);
        }
        struct Counted {
            const char* phrase;
            size_t skip;
            int limit;
            const char* format;
        };
        // SecurityA skips 1 character, just enough that the same place cannot match again. The
        // ProtocolA phrase ends in two blanks, which is also how a CR LF after the dots looks once
        // Blank_Line_Ends has run. Its 31 characters are skipped exactly; the last two rows skip
        // five beyond their phrase (26 + 5, 29 + 5).
        static constexpr Counted kCounted[] = {
            {"Programming SecurityA core", 1, 10, "Programming SecurityA core:%d%%..."},
            {"Programming ProtocolA core...  ", 31, 200, "Programming ProtocolA core:%d%%......"},
            {"Programming SecurityB core", 31, 15, "Programming SecurityB core:%d%%......"},
            {"Programming ApplicationA core", 34, 33, "Programming ApplicationA core:%d%%......"},
        };
        // Row order counts: a hit drops the text in front of it, so a later row's phrase standing
        // there goes uncounted.
        for (size_t i = 0; i < std::size(kCounted); ++i) {
            // Every occurrence counts, however many a read brought.
            while (Take(&text, kCounted[i].phrase, kCounted[i].skip)) {
                // The 66th ProtocolA hit of 200 gives 33 and a progress of 0.33.
                const int p = Percent(++counts[i], kCounted[i].limit);
                Send_Status_Msg(*this, plat::Format(kCounted[i].format, p));
                Send_Progress_Msg(*this, p / 100.0);
            }
        }
        if (Take(&text, "Setting front-end configuration")) {
            Send_Status_Msg(*this, "Setting front-end configuration");
            Send_Progress_Msg(*this, 0.65);
        }
        while (Take(&text, "Setting general configuration")) {
            const int p = Percent(++counts[4], 20);
            Send_Status_Msg(*this, plat::Format("Setting general configuration:%d%%......", p));
            Send_Progress_Msg(*this, p / 100.0);
        }
        // Tested ahead of "Update complete", so text holding both fails.
        if (text.find("Sorry") != std::string::npos) {
            m_csError_Info = "FAIL,FW DL FAIL!";
            m_iError_Code = HISI_ERR_FW_FAIL;
            log("Sorry");
            return plat::Tool_Verdict::Fail;
        }
        if (text.find("Update complete") != std::string::npos) {
            log("Update complete");
            return plat::Tool_Verdict::Pass;
        }
        Cap_Text(&text);
        return plat::Tool_Verdict::Running;
    };

    plat::Tool_Runner runner;
    const plat::Tool_Outcome end = runner.Run(step, judge);
    file.Close();
    if (end == plat::Tool_Outcome::Passed) {
        Send_Status_Msg(*this, "Download Pass");
        Send_Progress_Msg(*this, 1.0);
        return 0;
    }
    switch (end) {
        case plat::Tool_Outcome::Start_Failed:
            Start_Failure(runner);
            break;
        case plat::Tool_Outcome::Ended:
            // The output ended before "Update complete".
            Send_Status_Msg(*this, "FW ReadFile NULL");
            Send_Progress_Msg(*this, 1.0);
            log("FW ReadFile NULL");
            m_csError_Info = "FW ReadFile NULL";
            m_iError_Code = HISI_ERR_PKG_BLANK;
            break;
        case plat::Tool_Outcome::Timed_Out:
            Send_Status_Msg(*this, "FW Download Time Out");
            Send_Progress_Msg(*this, 1.0);
            log("FW Download Time Out");
            m_csError_Info = "FW Download Time Out";
            m_iError_Code = HISI_ERR_FW_TIMEOUT;
            break;
        case plat::Tool_Outcome::Stopped:
            m_csError_Info = "Operation has been stopped!";
            break;
        default:
            break;
    }
    // Replaces the status sent in the cases above; the cause stays in m_csError_Info.
    Send_Status_Msg(*this, "Download Fail");
    Send_Progress_Msg(*this, 1.0);
    return 1;
}
