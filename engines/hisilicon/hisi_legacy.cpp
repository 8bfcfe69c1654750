// One attempt of the legacy road of the older NB-IoT models: an optional SSB check on the
// module's port, an optional full erase, the SSB loader, then the updater with the verb and
// options the settings choose.
#include <algorithm>
#include <mutex>

#include "common/fixture_power.h"
#include "common/fx_link.h"
#include "common/globals.h"
#include "common/plc_relay.h"
#include "common/process_helpers.h"
#include "common/serial_port_list.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/hisilicon/hisi_error_codes.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// The message box of a channel whose tools have no numbered copy.
void Check_Channel(int channel) {
    // Only warns; the caller carries on with the name that Updater_Name or Loader_Name gives for
    // such a channel.
    if (channel < 1 || channel > 4) {
        plat::Message_Box("m_iClass_Idx ERR", g_App_Title);
    }
}

// Ends a leftover tool by name and logs how it went ("<name> Del PASS" and the like).
template <class Engine>
void Kill_Leftover(Engine& engine, const std::string& name, const char* pass, const char* fail) {
    if (Find_Process_By_Name(name)) {
        const bool killed = Kill_Process_By_Name(name);
        Send_Tool_Log_Msg(engine, plat::Format(killed ? pass : fail, name.c_str()));
    }
}

}  // namespace

// The image is chosen by m_bModel_D: exactly 1 takes ssb-NV40-R.bin, any other value
// ssb-NV40-H.bin. Both lie in NV40_H, one level above the loader's own folder.
plat::Tool_Step CDL_HiSi::Legacy_Ssb_Step() const {
    const std::filesystem::path folder =
        m_csTool_Dir / "NB-IoT" / std::to_string(m_iClass_Idx) / "NV40_H";
    plat::Tool_Step step;
    step.exe = folder / "SsbUpdater" / Loader_Name(m_iClass_Idx);
    step.args = {"loadfirst", "-p", plat::Format("COM%d", m_iCom_Port), "-i",
                 (folder / (m_bModel_D == 1 ? "ssb-NV40-R.bin" : "ssb-NV40-H.bin")).string()};
    return step;
}

std::string CDL_HiSi::Legacy_Ssb_Line() const {
    const plat::Tool_Step step = Legacy_Ssb_Step();
    return plat::Format("cmd.exe /c %s %s", step.exe.string().c_str(),
                        plat::Logged_Args(step.args).c_str());
}

// Makes the same choices as Legacy_Updater_Line, so the two must be changed together. With COM7,
// no configuration, no baud switch and KV on, the list is updatecores, -p, COM7, -i, the package
// path, --noBaudSwitch, --passive, --writeKV.
std::vector<std::string> CDL_HiSi::Legacy_Updater_Args() const {
    std::vector<std::string> args = {m_bWrite_Config == 1 ? "updateall" : "updatecores", "-p",
                                     plat::Format("COM%d", m_iCom_Port), "-i",
                                     m_csPkg_Path.string()};
    if (m_bNo_Baud_Switch != 0) {
        args.insert(args.end(), {"--noBaudSwitch", "--passive"});
    }
    // The KV and FEC options go only with updatecores; with updateall both settings are ignored.
    // Only the values 0 and 1 are matched here, so any other value adds neither option.
    if (m_bWrite_Config != 1) {
        if (m_bWrite_KV == 1 && m_bWrite_FEC == 1) {
            args.insert(args.end(), {"--writeKV", "--writeFec"});
        } else if (m_bWrite_KV == 0 && m_bWrite_FEC == 1) {
            args.push_back("--writeFec");
        } else if (m_bWrite_KV == 1 && m_bWrite_FEC == 0) {
            args.push_back("--writeKV");
        }
    }
    return args;
}

// Chooses one whole format by configuration first, then KV and FEC, then the baud switch alone.
// The double blanks belong to the line's text.
std::string CDL_HiSi::Legacy_Updater_Line() const {
    const char* options = "updatecores -p COM%d -i %s";
    const bool baud = m_bNo_Baud_Switch != 0;
    if (m_bWrite_Config == 1) {
        options = baud ? "updateall -p COM%d -i %s  --noBaudSwitch  --passive"
                       : "updateall -p COM%d -i %s";
    } else if (m_bWrite_KV == 1 && m_bWrite_FEC == 1) {
        options = baud
                      ? "updatecores -p COM%d -i %s  --noBaudSwitch  --passive --writeKV --writeFec"
                      : "updatecores -p COM%d -i %s --writeKV --writeFec";
    } else if (m_bWrite_KV == 0 && m_bWrite_FEC == 1) {
        options = baud ? "updatecores -p COM%d -i %s  --noBaudSwitch  --passive --writeFec"
                       : "updatecores -p COM%d -i %s  --writeFec";
    } else if (m_bWrite_KV == 1 && m_bWrite_FEC == 0) {
        options = baud ? "updatecores -p COM%d -i %s  --noBaudSwitch  --passive --writeKV"
                       : "updatecores -p COM%d -i %s --writeKV";
    } else if (baud) {
        options = "updatecores -p COM%d -i %s  --noBaudSwitch  --passive";
    }
    const std::string head =
        plat::Format("cmd.exe /c %s/NB-IoT/%d/UEUpdaterCLI/%s ", m_csTool_Dir.string().c_str(),
                     m_iClass_Idx, Updater_Name(m_iClass_Idx).c_str());
    // Each format above takes the port as %d and then the path as %s; a new one must keep that
    // order and those types, because the compiler cannot check a format chosen at run time.
    return head + plat::Format(options, m_iCom_Port, m_csPkg_Path.string().c_str());
}

// Runs one attempt and returns 0 for success or 1 for failure. The order matters: the SSB check
// and the erase both settle whether the loader runs, so they come before the log of the settings
// and before the branch on ssb.
int CDL_HiSi::DL_SSB_FW_Legacy() {
    const int n = m_iClass_Idx;
    const int ts = m_iStation_No;
    // A working copy: the check and the erase below may change it while the setting itself stays
    // as chosen.
    int ssb = m_bSSB_Download;
    m_iSSB_Wait_Count = m_iSSB_Reboot_Count = m_iFW_Wait_Count = m_iFW_Reset_Count = 0;
    Check_Channel(n);  // the updater's name
    Check_Channel(n);  // the loader's name
    const std::string updater = Updater_Name(n);
    const std::string loader = Loader_Name(n);
    const bool erase = m_bErase_Switch == 1;
    const bool check = m_bCheck_SSB;

    auto log_status = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Tool_Log_Msg(*this, text);
    };
    // Every failure leaves through here, so 2 seconds pass before the caller can go on to anything
    // else.
    auto fail = []() {
        plat::Sleep_Ms(2000);
        return 1;
    };

    if (m_iPower_Mode == 2) {
        Send_Tool_Log_Msg(*this, plat::Format("1-上电(下载前)-TS%d-CH%d", ts, n));
        g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(ts, "ON");
    } else if (m_iPower_Mode == 8) {
        Send_Tool_Log_Msg(*this, plat::Format("1-SPC上电(下载前)-CH%d", n));
    }
    log_status("Waiting......(150)");
    // Cleared here so that the text after this attempt belongs to this attempt; Check_SSB also
    // appends to it.
    m_csError_Info.clear();

    if (!Is_Com_Port_Exist(m_iCom_Port)) {
        m_csError_Info = plat::Format("FAIL, Confirm com port %d fail!", m_iCom_Port);
        m_iError_Code = HISI_ERR_PORT_NOT_FOUND;
        log_status(m_csError_Info);
        return fail();
    }

    if (check) {
        log_status("check SSB...");
        // Held until the block ends, past the closing of the port, so only one thread at a time
        // goes through the check, its power cycle included.
        std::lock_guard<std::recursive_mutex> guard(g_CS_SSB_Check);
        if (!Open_Com_Port_Retry(115200)) {
            m_csError_Info = plat::Format("Port(%d) Open Fail-SSB check", m_iCom_Port);
            m_iError_Code = HISI_ERR_PORT_IN_USE;
            log_status(m_csError_Info);
            return fail();
        }
        // The check's answer replaces the m_bSSB_Download setting: "SSB" seen gives 0 and the
        // loader is skipped, not seen gives 1.
        ssb = Check_SSB() ? 0 : 1;
        // Closed before any tool is started, because the tools are given the same COM port.
        m_comSync.Close_Com_Port();
    }

    if (erase) {
        m_bErased = 1;
        log_status("开始擦除......");
        ERASE_FLS_FILE_IN_EXE(n);
        Kill_Leftover(*this, updater, "%s Del PASS", "%s Del FAIL");
        log_status("擦除结束......");
    } else {
        Send_Tool_Log_Msg(*this, "擦除开关关闭不需要擦除");
    }
    // An erase overrides both the setting and the check: with ssb at 1 and the erase switch on,
    // the loader is still skipped. m_bErased is set in this method but not cleared in it, so it
    // also holds for later calls until it is reset elsewhere.
    if (m_bErased == 1) {
        ssb = 0;
    }
    Send_Tool_Log_Msg(
        *this,
        plat::Format("CH%d-\\(WrCon=%d-BaudSwitch=%d-Bcg_ssb_com=%d-WriteKV=%d-WriteFEC=%d\\)", n,
                     m_bWrite_Config, m_bNo_Baud_Switch, ssb, m_bWrite_KV, m_bWrite_FEC));

    const std::string ssb_line = Legacy_Ssb_Line();
    const std::string updater_line = Legacy_Updater_Line();
    Send_Progress_Msg(*this, 0.0);

    if (ssb == 1) {
        log_status("DL SSB...");
        const int r = Run_SsbLoader_Cmd(ssb_line);
        plat::Sleep_Ms(1000);
        // Clears away both tools by name before the result is looked at, so this happens after a
        // failed loader run too and before the updater is started.
        Kill_Leftover(*this, loader, "%s Del ssb exe PASS", "%s Del ssb exe FAIL");
        Kill_Leftover(*this, updater, "%s Del PASS", "%s Del FAIL");
        if (r != 0) {
            // Within this method m_iLegacy_Stage is written only in this branch: 2 when the loader
            // fails, 1 while the firmware runs, then 3 or 4. It tells the caller which half
            // failed, which the returned 1 does not.
            m_iLegacy_Stage = 2;
            return fail();
        }
        m_iLegacy_Stage = 1;
        Send_Tool_Log_Msg(*this, "DL Firmware...");
        Send_Status_Msg(*this, "DL Firmware...");
        Send_Tool_Log_Msg(*this, updater_line);
        if (Run_UEUpdater_Cmd(updater_line) != 0) {
            m_iLegacy_Stage = 3;
            return fail();
        }
        m_iLegacy_Stage = 4;
        plat::Sleep_Ms(2000);
        return 0;
    }

    // The road without the loader: the updater runs alone, and m_iLegacy_Stage keeps the value it
    // had.
    Send_Status_Msg(*this, "DL Firmware...");
    if (Run_UEUpdater_Cmd(updater_line) != 0) {
        return fail();
    }
    plat::Sleep_Ms(2000);
    Kill_Leftover(*this, loader, "%s Del ssb exe PASS", "%s Del ssb exe FAIL");
    Kill_Leftover(*this, updater, "%s Del PASS", "%s Del FAIL");
    return 0;
}

// Needs the port open at 115200, as the caller leaves it. The module is power-cycled, or reset by
// hand, while this thread listens for "SSB" in what it sends. The port stays open and the caller
// closes it.
bool CDL_HiSi::Check_SSB() {
    m_comSync.Clear_Rx_Buff();

    // The power-cycle threads report their relay failures into a text of their own, added to
    // the error text once they are joined: the check goes on writing that text meanwhile.
    std::string cycle_error;
    // The view points at the local cycle_error, so no thread that was given it may outlive this
    // method; the join after the loop ensures that.
    PLC_Engine view = PLC_Engine_Of(*this);
    view.error_info = &cycle_error;
    // A std::thread that is still joinable must not be assigned to, as that ends the program, so
    // threads from an earlier check are joined first.
    Join_Cycle_Threads();
    const bool plc = m_bPLC_Power && m_iPower_Mode != 2 && m_iPower_Mode != 8;
    if (m_iPower_Mode == 2) {
        m_DC_Cycle_Thread = std::thread(Station_DC_Cycle_Thread, view);
    } else if (m_iPower_Mode == 8) {
        m_SPC_Cycle_Thread = std::thread([] {});
    } else if (plc) {
        m_PLC_Cycle_Thread = std::thread(PLC_DC_Cycle_Thread, view);
    } else {
        // No power supply is under control here, so the status asks for a reset by hand and 5
        // seconds are given for it before the listening starts.
        Send_Status_Msg(*this, "需要手动复位检查SSB...");
        plat::Sleep_Ms(5000);
    }

    bool seen = false;
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        m_comSync.Read_Byte_Sync();
        const PKT_BUFF& buff = m_comSync.m_Pkt_Buff;
        // An empty buffer, or one of 2048 bytes or more, is passed over and the next read is
        // tried.
        if (buff.ucp_Buff != nullptr && buff.Data_Length >= 1 && buff.Data_Length < 2048) {
            std::string bytes(reinterpret_cast<const char*>(buff.ucp_Buff), buff.Data_Length);
            // Zero bytes are replaced one for one, so "\0SSB" is searched as "_SSB" and the phrase
            // is still found.
            std::replace(bytes.begin(), bytes.end(), '\0', '_');
            if (plat::Ansi_To_Utf8(bytes).find("SSB") != std::string::npos) {
                seen = true;
                break;
            }
        }
        // Tested after the search, so data from the last read is still judged. The limit is
        // counted from after the threads were started, or after the 5 second wait for the reset by
        // hand.
        if (plat::Wall_Seconds() - start > 7) {
            break;
        }
        plat::Sleep_Ms(20);
    }
    // The join must come before cycle_error is read, since a thread may still be writing to it. It
    // also means that the method returns only when the power cycle is over, even if "SSB" was seen
    // early.
    Join_Cycle_Threads();
    m_csError_Info += cycle_error;
    if (seen) {
        Send_Status_Msg(*this, "check SSB OK...");
        Send_Tool_Log_Msg(*this, plat::Format("CH%d-check SSB OK", m_iClass_Idx));
        return true;
    }
    Send_Status_Msg(*this, "check SSB Fail");
    Send_Tool_Log_Msg(*this, "check SSB Fail");
    return false;
}
