// Stand-in for DownloadTool.exe, the flasher of Intel-chipset modules over their USB download
// channel: -c USB<n> --boot-timeout <ms> --erase-mode <m> <psi> <slb> <fw> <mod> <msy>. It brings
// the boot loader up, then writes each image with its "Sending data" and "Progress" lines, then
// reports "success!" and "Verify OK". Each run appends its arguments, one line, to
// DownloadTool.record beside it.
// A scenario line "behaviour DownloadTool.exe WORD..." changes the answers:
//   expect=USB<n>  a channel other than this one finds no device (an error line)
//   error          an error line after the first image
//   silent         nothing more after the boot loader (until killed)
//   quiet          nothing at all (until killed)
//   noverdict      ends after the images without success or verify lines
//   early          success and verify lines before the last image as well
//   reverse        the images in the reverse order
//   together       everything in one write at the end
//   pace=<ms>      pause between lines (program time; 10 when not given)
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/tools/standin.h"

namespace {

namespace fs = std::filesystem;

int Run_Download_Tool(standin::Context& context, const std::vector<std::string>& words) {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) {
            flags.insert(word);
        } else {
            values[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    const int64_t pace = values.count("pace") != 0 ? std::atoll(values["pace"].c_str()) : 10;
    const fs::path folder = fs::absolute(context.argv0).parent_path();
    {
        std::string line;
        for (const std::string& arg : context.args) {
            line += (line.empty() ? "" : " ") + arg;
        }
        std::ofstream(folder / "DownloadTool.record", std::ios::app | std::ios::binary)
            << line << "\n";
    }
    const bool together = flags.count("together") != 0;
    std::string pending;
    auto out = [&](const std::string& text) {
        if (together) {
            pending += text;
            return;
        }
        standin::Out(text);
        plat::Sleep_Ms(pace);
    };
    auto hang = []() {
        for (;;) {
            pause();
        }
    };
    if (flags.count("quiet") != 0) {
        hang();
    }
    const std::vector<std::string>& a = context.args;
    if (a.size() != 11 || a[0] != "-c" || a[2] != "--boot-timeout" || a[4] != "--erase-mode") {
        standin::Out("Usage error: -c USB<n> --boot-timeout <ms> --erase-mode <m> <5 files>\r\n");
        return 2;
    }
    out("DownloadTool stand-in\r\nConnecting to " + a[1] + " ...\r\n");
    if (values.count("expect") != 0 && values["expect"] != a[1]) {
        out("Error: no device on " + a[1] + "\r\n");
        standin::Out(pending);
        return 1;
    }
    out("Boot-loader is active\r\n");
    if (flags.count("silent") != 0) {
        hang();
    }
    std::vector<std::string> files(a.begin() + 6, a.end());
    if (flags.count("reverse") != 0) {
        std::reverse(files.begin(), files.end());
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        if (!fs::is_regular_file(files[i], ec)) {
            out("Error: cannot open " + files[i] + "\r\n");
            standin::Out(pending);
            return 1;
        }
        out("Downloading " + files[i] + "\r\nSending data. (USB raw mode)\r\n");
        for (int v = 0; v <= 100; v += 50) {
            out(plat::Format("Progress: %d%%\r\n", v));
        }
        if (i == 0 && flags.count("error") != 0) {
            out("Flash write error\r\n");
            standin::Out(pending);
            return 1;
        }
        if (i + 2 == files.size() && flags.count("early") != 0) {
            out("Download success!\r\nVerify OK\r\n");
        }
    }
    if (flags.count("noverdict") == 0) {
        out("Download success!\r\nVerify OK\r\n");
    }
    standin::Out(pending);
    return 0;
}

const bool registered = standin::Register_Behaviour("DownloadTool.exe", &Run_Download_Tool);

}  // namespace
