// The child processes of this process as /proc shows them (pid, state letter, name), and a
// bounded wait until none of a given kind is left.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct Own_Child {
    pid_t pid = 0;
    char state = '?';  // 'Z' for a zombie
    std::string name;
};

inline std::vector<Own_Child> Own_Children() {
    std::vector<Own_Child> children;
    const pid_t self = getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid_text = entry.path().filename().string();
        if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
            continue;
        }
        char state = '?';
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) != 2 || ppid != self) {
            continue;
        }
        children.push_back({std::stoi(pid_text), state, stat.substr(open + 1, close - open - 1)});
    }
    return children;
}

inline size_t Own_Zombies() {
    size_t n = 0;
    for (const Own_Child& child : Own_Children()) {
        n += child.state == 'Z' ? 1 : 0;
    }
    return n;
}

// Waits up to limit (real time) until no child of ours is left, or none but those in keep;
// returns what is left.
inline std::vector<Own_Child> Wait_Children_Gone(std::chrono::milliseconds limit,
                                                 const std::vector<pid_t>& keep = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<Own_Child> left;
        for (const Own_Child& child : Own_Children()) {
            bool kept = false;
            for (pid_t pid : keep) {
                kept = kept || pid == child.pid;
            }
            if (!kept) {
                left.push_back(child);
            }
        }
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) {
            return left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace test_support
