// For tests: puts a copy of the stand-in tool into a folder under the name an engine runs
// ("fh_loader.exe"), with its scenario beside it. Header only, so every test program can use it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace standin {

#ifdef NALVIO_BINARY_DIR
inline std::filesystem::path Program() {
    return std::filesystem::path(NALVIO_BINARY_DIR) / "sim" / "standin_tool";
}
#endif

// Copies program to dir/name (executable) and writes scenario, when not empty, as
// dir/name.scenario. The copy is made with close-on-exec descriptors: a descriptor of it left
// open in a child started meanwhile by another thread would make it "text file busy".
inline std::filesystem::path Install_From(const std::filesystem::path& program,
                                          const std::filesystem::path& dir, const std::string& name,
                                          const std::string& scenario = "") {
    std::filesystem::create_directories(dir);
    std::filesystem::path target = dir / name;
    int in = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        throw std::runtime_error("no stand-in program at " + program.string());
    }
    std::filesystem::path tmp = target.string() + ".part";
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    char buffer[65536];
    ssize_t n;
    bool ok = out >= 0;
    while (ok && (n = read(in, buffer, sizeof(buffer))) > 0) {
        ok = write(out, buffer, static_cast<size_t>(n)) == n;
    }
    close(in);
    if (out >= 0) {
        ok = close(out) == 0 && ok;
    }
    if (!ok || rename(tmp.c_str(), target.c_str()) != 0) {
        throw std::runtime_error("cannot install the stand-in as " + target.string());
    }
    std::filesystem::path scenario_file = target.string() + ".scenario";
    if (!scenario.empty()) {
        std::ofstream(scenario_file, std::ios::binary) << scenario;
    } else {
        std::filesystem::remove(scenario_file);
    }
    return target;
}

#ifdef NALVIO_BINARY_DIR
inline std::filesystem::path Install(const std::filesystem::path& dir, const std::string& name,
                                     const std::string& scenario = "") {
    return Install_From(Program(), dir, name, scenario);
}
#endif

}  // namespace standin
