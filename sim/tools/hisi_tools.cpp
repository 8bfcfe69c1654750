// Stand-ins of the NB-IoT updater, the SSB loader and the burner: with no scenario beside them
// they play a good run from their arguments (a missing package, image or folder makes them
// report failure); scenarios script every other case (docs/standins.md, docs/hisilicon.md).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/tools/standin.h"

namespace {

namespace fs = std::filesystem;

// A pause between lines, so that a reader sees them one by one (program time).
constexpr int64_t kLine_Pause_Ms = 20;

// Each call ends its line with CR LF and then waits 20 ms, so the line count sets how long a run
// lasts: a good updateall writes 16 lines and takes about 320 ms.
void Line(const std::string& text) {
    standin::Out(text + "\r\n");
    plat::Sleep_Ms(kLine_Pause_Ms);
}

// The value after an option ("--in X", "-i X"); empty when absent.
std::string Option(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    // The bound stops one short of the end, so an option that stands last, with nothing after it,
    // counts as absent. The first match in argument order wins, whatever the order of names: "-i a
    // --in b" gives a.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        for (const char* name : names) {
            if (args[i] == name) {
                return args[i + 1];
            }
        }
    }
    return "";
}

bool Is_File(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Exits with 0 for a finished run, 1 for a missing package and 2 for a verb it does not know. The
// verb has to be the first argument; the port is only echoed, and erase returns before a package
// is asked for.
int Run_Updater(standin::Context& context, const std::vector<std::string>&) {
    const std::vector<std::string>& args = context.args;
    const std::string verb = args.empty() ? "" : args[0];
    const std::string port = Option(args, {"--port", "-p"});
    Line(plat::Format("%s (stand-in) %s on %s", context.tool_name.c_str(), verb.c_str(),
                      port.c_str()));
    if (verb == "erase") {
        Line("Trying to reset UE using AT command");
        Line("Verifying connection...");
        Line("Performing full chip erase...");
        Line("Erase complete");
        return 0;
    }
    if (verb != "updateall" && verb != "updatecores") {
        Line("Sorry, unknown command " + verb);
        return 2;
    }
    const std::string package = Option(args, {"--in", "-i"});
    // Only the presence of the package is checked; its content is not read.
    if (!Is_File(package)) {
        Line("Sorry, can not open the package " + package);
        return 1;
    }
    Line("Waiting for bootloader to send info message");
    Line("Initial bootInfo received");
    for (int i = 0; i < 3; ++i) {
        Line("Programming SecurityA core...");
    }
    for (int i = 0; i < 5; ++i) {
        Line(plat::Format("Programming ProtocolA core...  %d%%", (i + 1) * 20));
    }
    Line("Programming SecurityB core...");
    Line("Programming ApplicationA core...");
    if (verb == "updateall") {
        Line("Setting front-end configuration");
        Line("Setting general configuration");
    }
    Line("Update complete");
    return 0;
}

int Run_Loader(standin::Context& context, const std::vector<std::string>&) {
    const std::vector<std::string>& args = context.args;
    if (args.empty() || args[0] != "loadfirst") {
        Line("Sorry, unknown command");
        return 2;
    }
    const std::string image = Option(args, {"-i"});
    Line(plat::Format("%s (stand-in) on %s", context.tool_name.c_str(),
                      Option(args, {"-p"}).c_str()));
    if (!Is_File(image)) {
        Line("Sorry, can not open " + image);
        return 1;
    }
    Line("Waiting for bootloader to send info message");
    Line("Initial bootInfo received");
    for (int i = 0; i < 10; ++i) {
        Line("Programming image using FSB ...");
    }
    Line("Finished");
    return 0;
}

int Run_Burner(standin::Context& context, const std::vector<std::string>&) {
    const std::vector<std::string>& args = context.args;
    // version verb baud port-name folder COMn
    if (args.size() < 6) {
        // All six places must be filled, though only version, verb, port name and folder are used;
        // baud and COMn are just counted.
        Line("OSError: wrong arguments");
        return 2;
    }
    Line(plat::Format("%s (stand-in) %s %s \"%s\"", context.tool_name.c_str(), args[0].c_str(),
                      args[1].c_str(), args[3].c_str()));
    std::error_code ec;
    std::vector<std::string> images;
    // A folder that cannot be opened makes the loop run zero times and leaves the reason in ec,
    // which the check below turns into exit code 1.
    for (const fs::directory_entry& entry : fs::directory_iterator(args[4], ec)) {
        if (entry.is_regular_file(ec)) {
            images.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting makes the lines come out in the same order on each
    // run.
    std::sort(images.begin(), images.end());
    if (ec || images.empty()) {
        Line("image file download fail: no images in " + args[4]);
        return 1;
    }
    for (size_t i = 0; i < images.size(); ++i) {
        // Whole-number division: three images give 33, 66 and 100. The empty case has returned
        // above, so the divisor is not 0.
        Line(plat::Format("[%d%%] %s", static_cast<int>((i + 1) * 100 / images.size()),
                          images[i].c_str()));
    }
    Line("image file download pass");
    return 0;
}

bool Register_All() {
    bool ok = standin::Register_Behaviour("UEUpdater.exe", &Run_Updater) &&
              standin::Register_Behaviour("SsbLoader.exe", &Run_Loader);
    for (int n = 1; n <= 10; ++n) {
        if (n <= 4) {
            // ok comes last so that a refused name does not keep later rounds from registering
            // theirs. Within a pair, though, a refused updater name skips the loader of that
            // number.
            ok = standin::Register_Behaviour(plat::Format("UEUpdater%d.exe", n), &Run_Updater) &&
                 standin::Register_Behaviour(plat::Format("SsbLoader%d.exe", n), &Run_Loader) && ok;
        }
        ok = standin::Register_Behaviour(plat::Format("hiburn%d.exe", n), &Run_Burner) && ok;
    }
    return ok;
}

// Initialising this constant performs the registrations, ahead of the lookup by name in main.
const bool registered = Register_All();

}  // namespace
