// The tool itself run from a tool folder of its own with its console on pipes: what it wrote to
// stdout and stderr and its exit status (killed after 30 s).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

// Starts the tool as a child process in a given folder, hands it the whole input text and collects
// its two output streams until both are closed or the time is up. The input is written before any
// output is read, so it is meant for a few short lines. The child gets the caller's environment as
// it is at the call, and the call returns only after the child has been reaped.
extern char** environ;

namespace console_test {

namespace fs = std::filesystem;

struct Tool_Run {
    std::string out;
    std::string err;
    // Stays -1 if the child could not be started; a child ended by a signal gives 128 plus its
    // number, so 137 after SIGKILL.
    int status = -1;
};

inline Tool_Run Run_Tool_With_Console(const fs::path& tool_dir, const std::string& input) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    Tool_Run run;
    // Close-on-exec keeps the child from inheriting the write end of its own input, with which it
    // would never see the end of that input. The copies made by dup2 do not carry the flag.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, tool_dir.c_str());
    const std::string exe = (fs::path(NALVIO_TOOL_DIR) / "nalvio").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the child's output ends, the reads below could never reach end of
    // file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return run;
    }
    (void)!write(in_pipe[1], input.data(), input.size());
    close(in_pipe[1]);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_pipes = 2;
    while (open_pipes > 0 && std::chrono::steady_clock::now() < end) {
        // Waiting in slices of 100 ms lets the loop look at the deadline even when the child is
        // silent.
        if (poll(fds, 2, 100) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    if (open_pipes > 0) {
        kill(pid, SIGKILL);
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace console_test
