// Stand-in for the command-line flasher FlashToolCLI<n>.exe. It reads the config.ini beside it
// as the flasher does (the port of its line, the baud rate, the two image paths), checks the
// port it is given against it, and answers the three commands the engine runs:
//   --port="COMn" probe                                  -> "Burn OK"
//   --skipconnect 1 --port="COMn" burn                   -> percent lines per image, "Burn OK"
//   --skipconnect 1 --port="COMn" flasherase 0x350000 0x54000 -> "Erase success"
// Each run appends one line to FlashToolCLI.record beside it:
//   <command> port=<COMn> config_port=<line_k_com> agbaud=<n> bl=<blpath> sys=<syspath> args=<...>
// A scenario line "behaviour FlashToolCLI.exe WORD..." changes the answers, one WORD per change:
//   <command>=failed|error|silent|exit|split|nobl   (command: probe, burn, erase)
//     failed: the step's failure phrase; error: an "[Error Info]: [port busy]" line; silent:
//     nothing until killed; exit: ends without a verdict; split: the verdict phrase written in
//     two pieces with a pause between them; nobl: (burn) the bootloader missing is reported
//   pace=<ms>  pause between progress lines (program time; 20 when not given)
#include <unistd.h>

#include <fstream>
#include <map>

#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "sim/tools/standin.h"

namespace {

namespace fs = std::filesystem;

std::string Base_Name(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

void Hang() {
    for (;;) {
        pause();
    }
}

int Run_Flash_Tool_Cli(standin::Context& context, const std::vector<std::string>& words) {
    std::map<std::string, std::string> mode;
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos) {
            mode[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    const int64_t pace = mode.count("pace") != 0 ? std::atoll(mode["pace"].c_str()) : 20;
    const fs::path folder = fs::absolute(context.argv0).parent_path();
    const fs::path ini = folder / "config.ini";

    std::string port;
    std::string command;
    for (const std::string& arg : context.args) {
        if (arg.rfind("--port=", 0) == 0) {
            port = arg.substr(7);
            if (port.size() >= 2 && port.front() == '"' && port.back() == '"') {
                port = port.substr(1, port.size() - 2);
            }
        } else if (arg == "probe" || arg == "burn" || arg == "flasherase") {
            command = arg == "flasherase" ? "erase" : arg;
        }
    }
    std::string config_port;
    for (int line = 0; line < 16 && config_port.empty(); ++line) {
        config_port = plat::Get_Profile_String(ini, "config", plat::Format("line_%d_com", line));
    }
    const std::string bl = plat::Get_Profile_String(ini, "bootloader", "blpath");
    const std::string sys = plat::Get_Profile_String(ini, "system", "syspath");
    {
        std::string args;
        for (const std::string& arg : context.args) {
            args += (args.empty() ? "" : " ") + arg;
        }
        std::ofstream record(folder / "FlashToolCLI.record", std::ios::app | std::ios::binary);
        record << command << " port=" << port << " config_port=" << config_port
               << " agbaud=" << plat::Get_Profile_String(ini, "config", "agbaud") << " bl=" << bl
               << " sys=" << sys << " args=" << args << "\n";
    }
    if (command.empty()) {
        standin::Out("Usage: FlashToolCLI --port=<COMn> probe|burn|flasherase <addr> <size>\n");
        return 2;
    }
    const std::string how = mode[command];
    if (how == "silent") {
        Hang();
    }
    if (how == "exit") {
        standin::Out("Connecting " + port + " ...\n");
        return 0;
    }
    if (how == "error") {
        standin::Out("Connecting " + port + " ...\n[Error Info]: [port busy]\n");
        return 1;
    }
    const bool port_ok = !port.empty() && plat::Iequals(port, config_port);
    const char* fail_phrase = command == "probe" ? "Probe failed\n" : "Burn Failed\n";
    if (how == "failed" || !port_ok) {
        standin::Out("Connecting " + port + " ...\n");
        standin::Out(fail_phrase);
        return 1;
    }
    auto verdict = [&](const std::string& phrase) {
        if (how == "split") {
            const size_t half = phrase.size() / 2;
            standin::Out(phrase.substr(0, half));
            plat::Sleep_Ms(pace * 5);
            standin::Out(phrase.substr(half) + "\n");
        } else {
            standin::Out(phrase + "\n");
        }
    };
    if (command == "probe") {
        standin::Out("Connecting " + port + " ...\nChip found: NV725\n");
        verdict("Burn OK");
        return 0;
    }
    if (command == "erase") {
        standin::Out("Erasing 0x350000 size 0x54000 ...\n");
        verdict("Erase success");
        return 0;
    }
    std::error_code ec;
    if (how == "nobl" || !fs::is_regular_file(bl, ec) || !fs::is_regular_file(sys, ec)) {
        standin::Out("[Error Info]: [image file not found]\n");
        return 1;
    }
    for (const std::string& image : {Base_Name(bl), Base_Name(sys)}) {
        for (int v = 0; v <= 100; v += 25) {
            standin::Out(plat::Format("{%s-percent files transferred %d%%}\r\n", image.c_str(), v));
            plat::Sleep_Ms(pace);
        }
    }
    verdict("Burn OK");
    return 0;
}

const bool registered = [] {
    bool ok = standin::Register_Behaviour("FlashToolCLI.exe", &Run_Flash_Tool_Cli);
    for (int n = 1; n <= 10; ++n) {
        ok = standin::Register_Behaviour(plat::Format("FlashToolCLI%d.exe", n),
                                         &Run_Flash_Tool_Cli) &&
             ok;
    }
    return ok;
}();

}  // namespace
