// fastboot.exe: a fastboot whose devices are the serials listed in fastboot_devices.txt beside
// it (written by the simulated module, sim/modules/qualcomm/qc_mode_ports.h). "flash" copies the
// image into fastboot_flashed/<partition> and fails for a partition named in fastboot_fail.txt;
// "reboot" leaves the marker fastboot_reboot for the module. Every run's arguments are appended
// to fastboot_args.txt, one run a line. With no device listed, every command but "devices" waits
// for one, as the real tool does.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/tools/standin.h"

namespace {

// Blank lines are dropped and a trailing CR is removed, so files with Windows line ends compare
// equal to plain names. A file that cannot be opened gives an empty list, the same as an empty
// file.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Records the arguments, then picks a command by the first one. The device list is read once per
// run, and the files it works with sit in the folder of argv0. Progress and errors go to standard
// error; only the device list goes to standard output.
int Run_Fastboot(standin::Context& context, const std::vector<std::string>&) {
    const std::filesystem::path dir = context.argv0.parent_path();
    const std::vector<std::string>& args = context.args;
    {
        std::string line;
        for (const std::string& a : args) {
            line += (line.empty() ? "" : " ") + a;
        }
        // Written before any check, so runs that fail or wait forever are on record too. A run
        // without arguments leaves an empty line.
        std::ofstream(dir / "fastboot_args.txt", std::ios::app) << line << "\n";
    }
    if (args.empty()) {
        standin::Err("usage: fastboot [OPTION...] COMMAND...\n");
        return 1;
    }
    const std::vector<std::string> devices = Lines(dir / "fastboot_devices.txt");
    // Handled ahead of the wait below, so that polling with no device returns at once with no
    // output and code 0.
    if (args[0] == "devices") {
        for (const std::string& serial : devices) {
            standin::Out(serial + "\tfastboot\n");
        }
        return 0;
    }
    if (devices.empty()) {
        standin::Err("< waiting for any device >\n");
        // The device list is not read again, so a device that appears later does not end this
        // wait; the process has to be killed.
        for (;;) {
            plat::Sleep_Ms(1000);
        }
    }
    // A flash with fewer than three arguments falls through to the unknown command error at the
    // end.
    if (args[0] == "flash" && args.size() >= 3) {
        const std::string& partition = args[1];
        std::error_code ec;
        // Doubles as the check that the image exists: on failure ec is set and nothing is reported
        // as sent.
        const auto size = std::filesystem::file_size(args[2], ec);
        if (ec) {
            standin::Err("fastboot: error: cannot load '" + args[2] + "': No such file\n");
            return 1;
        }
        // Whole KB, rounded down: 1536 bytes show as 1 KB.
        standin::Err("Sending '" + partition + "' (" + std::to_string(size / 1024) +
                     " KB)                    OKAY [  0.010s]\n");
        plat::Sleep_Ms(50);
        // The failure comes after the sending line but before the copy, so a partition listed here
        // leaves its earlier image in fastboot_flashed as it was.
        for (const std::string& bad : Lines(dir / "fastboot_fail.txt")) {
            if (bad == partition) {
                standin::Err("Writing '" + partition +
                             "'                          FAILED (remote: 'flash write failure')\n"
                             "fastboot: error: Command failed\n");
                return 1;
            }
        }
        // copy_file does not create missing folders, so this has to come first; a folder that
        // already exists is no error.
        std::filesystem::create_directories(dir / "fastboot_flashed");
        std::filesystem::copy_file(args[2], dir / "fastboot_flashed" / partition,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        standin::Err("Writing '" + partition +
                     "'                          OKAY [  0.020s]\nFinished. Total time: 0.040s\n");
        return 0;
    }
    if (args[0] == "erase" && args.size() >= 2) {
        standin::Err("Erasing '" + args[1] +
                     "'                          OKAY [  0.010s]\nFinished. Total time: 0.012s\n");
        return 0;
    }
    if (args[0] == "reboot") {
        standin::Err(
            "Rebooting                                          OKAY [  0.001s]\n"
            "Finished. Total time: 0.051s\n");
        // Opening the stream is enough to create the empty marker file; the temporary closes it at
        // once.
        std::ofstream(dir / "fastboot_reboot");
        return 0;
    }
    standin::Err("fastboot: usage: unknown command " + args[0] + "\n");
    return 1;
}

// The initialiser runs for its side effect, adding the behaviour to the registry during static
// initialisation.
const bool registered = standin::Register_Behaviour("fastboot.exe", &Run_Fastboot);

}  // namespace
