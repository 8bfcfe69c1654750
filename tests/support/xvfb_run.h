// Runs some of a test program's own tests again on a real X server: a private Xvfb on a free
// display, and a copy of the program that draws its windows there and saves their pictures.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "tests/support/screen_shots.h"

extern char** environ;

namespace xvfb {

inline std::filesystem::path Find_Program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Waits for a child until the limit, then ends it; its exit status, or -1 when it was ended.
inline int Wait_Child(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// An Xvfb of its own with one 1366 x 768 screen, for the life of the object.
class Session {
  public:
    Session() {
        const std::filesystem::path program = Find_Program("Xvfb");
        if (program.empty()) {
            m_Why = "Xvfb is not installed (scripts/deps.sh installs it)";
            return;
        }
        int ready[2];
        if (pipe(ready) != 0) {
            m_Why = "no pipe";
            return;
        }
        fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        // Xvfb picks a free display itself and writes its number when it accepts clients.
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> args = {program.string(), "-displayfd", fd,   "-screen", "0",
                                         "1366x768x24",    "-nolisten",  "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            m_Pid = -1;
            close(ready[0]);
            m_Why = "Xvfb did not start";
            return;
        }
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        fcntl(ready[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < end) {
            char c = 0;
            const ssize_t got = read(ready[0], &c, 1);
            if (got == 1) {
                if (c == '\n') {
                    break;
                }
                number.push_back(c);
            } else if (got == 0) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        close(ready[0]);
        if (number.empty()) {
            m_Why = "Xvfb gave no display";
            return;
        }
        m_Display = ":" + number;
    }
    ~Session() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            Wait_Child(m_Pid, std::chrono::seconds(10));
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ":n", or empty when there is no X server; then Why() says why.
    const std::string& Display() const { return m_Display; }
    const std::string& Why() const { return m_Why; }

  private:
    pid_t m_Pid = -1;
    std::string m_Display;
    std::string m_Why;
};

// Runs this program's tests that match filter on the display, with their pictures going to
// shots_dir and their output to shots_dir/run.log; the program's exit status (-1 after a hang).
inline int Run_Self(const std::string& display, const std::string& filter,
                    const std::filesystem::path& shots_dir) {
    std::filesystem::create_directories(shots_dir);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            entry.rfind(std::string(shots::kX_Shots_Env) + "=", 0) == 0) {
            continue;
        }
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            // The X keyboard library copies names out of buffers without a terminating NUL
            // with strndup, which the strict string check reports; the last setting counts.
            entry += ":strict_string_checks=0";
        }
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back(std::string(shots::kX_Shots_Env) + "=" + shots_dir.string());
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> args = {self.string(), "--gtest_filter=" + filter};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string log = (shots_dir / "run.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    return Wait_Child(pid, std::chrono::seconds(240));
}

// The body of a suite's screen test: runs the suite's screenshot tests that match filter again on
// a private Xvfb, their pictures going to build/screenshots/xvfb/<folder>, and looks at each named
// picture for what goes wrong only on a real screen. Skips where no Xvfb can be started, or when
// the suite already runs on an X server.
inline void Check_Screens(const char* folder, const std::string& filter,
                          std::initializer_list<const char*> names) {
    if (shots::On_X_Server()) {
        GTEST_SKIP() << "already on an X server";
    }
    Session x;
    if (x.Display().empty()) {
        GTEST_SKIP() << x.Why();
    }
    const std::filesystem::path dir =
        std::filesystem::path(NALVIO_BINARY_DIR) / "screenshots" / "xvfb" / folder;
    std::filesystem::remove_all(dir);
    const int status = Run_Self(x.Display(), filter, dir);
    std::ifstream log(dir / "run.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    for (const char* name : names) {
        const QImage image(QString::fromStdString((dir / name).string()));
        for (const std::string& fault : shots::Faults(image)) {
            ADD_FAILURE() << name << ": " << fault;
        }
    }
}

}  // namespace xvfb
