// What the stand-in vendor libraries share: a scenario file of key=value lines named by an
// environment variable (read afresh on every call) and a log file, one line per call, named by
// another. Header only: each stand-in library is built from its own folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace standin_lib {

inline std::map<std::string, std::string> Read_Scenario(const char* env_name) {
    std::map<std::string, std::string> values;
    const char* file = std::getenv(env_name);
    if (file == nullptr || *file == '\0') {
        return values;
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

inline std::string Value(const std::map<std::string, std::string>& values, const std::string& key,
                         const std::string& def) {
    auto it = values.find(key);
    return it == values.end() ? def : it->second;
}

inline int Int_Value(const std::map<std::string, std::string>& values, const std::string& key,
                     int def) {
    auto it = values.find(key);
    return it == values.end() ? def : static_cast<int>(std::strtol(it->second.c_str(), nullptr, 0));
}

inline void Log_Line(const char* env_name, const std::string& line) {
    const char* file = std::getenv(env_name);
    if (file == nullptr || *file == '\0') {
        return;
    }
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // One write per line, so that calls from several threads never mix their lines.
    std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

}  // namespace standin_lib
