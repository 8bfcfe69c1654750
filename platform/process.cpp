#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/text.h"

extern char** environ;

namespace plat {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// Every child we started and have not yet reaped. A pid stays here until its owner has seen its
// end: as long as it is here and not reaped it cannot belong to anyone else, so a kill by name
// can never reach a process we did not start.
struct Tracked_Child {
    std::string name;  // executable file name as started
    bool reaped = false;
    int exit_code = -1;
    bool group = false;     // leads a process group of its own
    bool released = false;  // its owner let it go: the reaper reaps and forgets it
    int pidfd = -1;         // a released child's process descriptor, readable once it ends
};

// Never destroyed: the reaper thread may still use them while the program exits.
std::mutex& g_Children_Lock = *new std::mutex;
std::map<pid_t, Tracked_Child>& g_Children = *new std::map<pid_t, Tracked_Child>;

std::mutex g_Path_Lock;
std::vector<fs::path> g_Path_Dirs;

// How long a killed child may take to disappear before we count it as one we cannot end.
constexpr int kKill_Grace_Real_Ms = 3000;

int Code_From_Status(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// With g_Children_Lock held: true when the child has ended, reaping it if it has not been yet.
bool Ended_Locked(pid_t pid, int* exit_code) {
    auto it = g_Children.find(pid);
    if (it == g_Children.end()) {
        return true;
    }
    if (!it->second.reaped) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            return false;
        }
        it->second.reaped = true;
        it->second.exit_code = r == pid ? Code_From_Status(status) : -1;
    }
    if (exit_code != nullptr) {
        *exit_code = it->second.exit_code;
    }
    return true;
}

// For the owner: true when its child has ended; the registry then forgets it.
bool Owner_Check_Ended(pid_t pid, int* exit_code) {
    std::lock_guard<std::mutex> guard(g_Children_Lock);
    if (!Ended_Locked(pid, exit_code)) {
        return false;
    }
    g_Children.erase(pid);
    return true;
}

// The reaper: one thread that reaps the children whose owners let them go (a tool left to finish
// after a pass, a detached child whose owner went away) as soon as each ends, so that no zombie
// is left however long the program runs, and no step waits for it. It waits on a process
// descriptor of each such child and reaps only pids in the registry: never waitpid(-1), which
// would take the children other code started.
int g_Reaper_Wake = -1;  // an eventfd: a child was released
std::once_flag g_Reaper_Once;
// Without process descriptors (an old kernel) the released children are looked at this often.
constexpr int kReaper_Poll_Real_Ms = 100;

int Open_Pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by itself
#else
    (void)pid;
    return -1;
#endif
}

// With g_Children_Lock held: reaps and forgets the released children that have ended, and
// gathers the descriptors to wait on; true when one released child has no descriptor.
bool Reap_Released_Locked(std::vector<pollfd>* fds) {
    bool blind = false;
    for (auto it = g_Children.begin(); it != g_Children.end();) {
        Tracked_Child& child = it->second;
        if (!child.released) {
            ++it;
            continue;
        }
        if (Ended_Locked(it->first, nullptr)) {
            if (child.pidfd >= 0) {
                close(child.pidfd);
            }
            it = g_Children.erase(it);
            continue;
        }
        if (child.pidfd >= 0) {
            fds->push_back(pollfd{child.pidfd, POLLIN, 0});
        } else {
            blind = true;
        }
        ++it;
    }
    return blind;
}

void Reaper_Loop() {
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back(pollfd{g_Reaper_Wake, POLLIN, 0});
        bool blind;
        {
            std::lock_guard<std::mutex> guard(g_Children_Lock);
            blind = Reap_Released_Locked(&fds) || g_Reaper_Wake < 0;
        }
        int r = poll(fds.data(), fds.size(), blind ? kReaper_Poll_Real_Ms : -1);
        if (r > 0 && (fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            ssize_t n = read(g_Reaper_Wake, &count, sizeof(count));
            (void)n;
        }
        if (r < 0 && errno != EINTR) {
            // Cannot wait on the descriptors: look at the children now and then instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(kReaper_Poll_Real_Ms));
        }
    }
}

// With g_Children_Lock held: hands a child its owner lets go to the reaper.
void Release_Locked(pid_t pid) {
    auto it = g_Children.find(pid);
    if (it == g_Children.end() || it->second.released) {
        return;
    }
    std::call_once(g_Reaper_Once, [] {
        g_Reaper_Wake = eventfd(0, EFD_CLOEXEC);
        std::thread(Reaper_Loop).detach();
    });
    it->second.released = true;
    // Not reaped yet, so the pid is still this child: the descriptor cannot name another.
    if (!it->second.reaped) {
        it->second.pidfd = Open_Pidfd(pid);
    }
    uint64_t one = 1;
    ssize_t n = write(g_Reaper_Wake, &one, sizeof(one));
    (void)n;
}

// Short real-time naps while waiting for a child, growing so that a long wait costs little.
void Nap(int* step_us) {
    std::this_thread::sleep_for(std::chrono::microseconds(*step_us));
    *step_us = std::min(*step_us * 2, 5000);
}

std::vector<fs::path> Split_Path(std::string_view path) {
    std::vector<fs::path> dirs;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        if (colon == std::string_view::npos) {
            colon = path.size();
        }
        if (colon > pos) {
            dirs.emplace_back(std::string(path.substr(pos, colon - pos)));
        }
        pos = colon + 1;
    }
    return dirs;
}

bool Is_Executable_File(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Errno_Text(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof(buffer));
}

// The environment of a child: ours, with its own PATH and our time scale, so that stand-ins and
// simulators run at the pace of the program that started them.
std::vector<std::string> Child_Environment(const std::string& path) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("PATH=") || entry.starts_with("NALVIO_TIME_SCALE=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.push_back("PATH=" + path);
    if (Time_Scale() != 1.0 || std::getenv("NALVIO_TIME_SCALE") != nullptr) {
        env.push_back(Format("NALVIO_TIME_SCALE=%.17g", Time_Scale()));
    }
    return env;
}

bool Is_Plain_Word(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("_@%+=:,./-", c) != nullptr;
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string Quote_Word(std::string_view text) {
    if (Is_Plain_Word(text)) {
        return std::string(text);
    }
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

}  // namespace

Child_Process::~Child_Process() {
    if (m_Detached) {
        Release();  // it runs on; the reaper reaps it when it ends
    } else {
        Kill();
    }
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
}

bool Child_Process::Start(const fs::path& exe, const std::vector<std::string>& args,
                          const Process_Options& options) {
    Kill();
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
    m_Pid = -1;
    m_Reaped = false;
    m_Exit_Code = -1;
    m_Detached = options.detached;
    m_Error.clear();
    m_Command_Line = Quote_Command_Line(exe, args);

    std::vector<fs::path> dirs = options.path_prepend;
    for (const fs::path& dir : Child_Path_Dirs()) {
        dirs.push_back(dir);
    }
    const char* old_path = std::getenv("PATH");
    std::string path;
    for (const fs::path& dir : dirs) {
        path += fs::absolute(dir).string() + ":";
    }
    path += old_path != nullptr ? old_path : "/usr/local/bin:/usr/bin:/bin";

    // Find the program as the child's PATH would; a relative path means our current folder, not
    // the child's working directory.
    fs::path program;
    if (exe.string().find('/') != std::string::npos) {
        program = fs::absolute(exe);
        if (!Is_Executable_File(program)) {
            m_Error = Format("cannot run %s: %s", program.c_str(),
                             fs::exists(program) ? "not an executable file" : "no such file");
            return false;
        }
    } else {
        for (const fs::path& dir : Split_Path(path)) {
            if (Is_Executable_File(dir / exe)) {
                program = fs::absolute(dir / exe);
                break;
            }
        }
        if (program.empty()) {
            m_Error = Format("cannot run %s: not found on PATH", exe.c_str());
            return false;
        }
    }
    if (!options.working_dir.empty() && !fs::is_directory(options.working_dir)) {
        m_Error = Format("cannot run %s: working directory %s does not exist", program.c_str(),
                         options.working_dir.c_str());
        return false;
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_Error = "cannot create a pipe: " + Errno_Text(errno);
        return false;
    }
    if (options.on_pipe) {
        options.on_pipe(fds[1], fds[0]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.detached) {
        // Nobody reads its output once we are gone; a pipe would give it SIGPIPE.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    }
    // Whatever another part of the program opened without close-on-exec stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
    }

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (options.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> argv_text;
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_text = Child_Environment(path);
    std::vector<char*> envp;
    for (std::string& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc;
    {
        // Registered under the same lock as every kill, so a kill by name sees it at once.
        std::lock_guard<std::mutex> guard(g_Children_Lock);
        rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
        if (rc == 0) {
            g_Children[pid] = Tracked_Child{program.filename().string(), false, -1,
                                            !options.detached && options.new_process_group, false};
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        m_Error = Format("cannot run %s: %s", program.c_str(), Errno_Text(rc).c_str());
        return false;
    }
    m_Pid = pid;
    if (options.detached) {
        close(fds[0]);
    } else {
        m_Fd = fds[0];
    }
    return true;
}

int Child_Process::Read(char* buffer, size_t size, int64_t timeout_ms) {
    if (m_Fd < 0) {
        return -1;
    }
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(Real_Ms(timeout_ms));
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        pollfd pfd{m_Fd, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r == 0) {
            if (Steady::now() < deadline) {
                continue;  // poll works in whole ms and may wake a little early
            }
            return 0;
        }
        if (r < 0) {
            close(m_Fd);
            m_Fd = -1;
            return -1;
        }
        ssize_t n = read(m_Fd, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            close(m_Fd);
            m_Fd = -1;
            return -1;
        }
        return static_cast<int>(n);
    }
}

bool Child_Process::Wait_Exit(int64_t timeout_ms, int* exit_code) {
    if (m_Pid <= 0) {
        return false;
    }
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(Real_Ms(timeout_ms));
    int step_us = 100;
    while (!m_Reaped) {
        if (Owner_Check_Ended(m_Pid, &m_Exit_Code)) {
            m_Reaped = true;
            break;
        }
        if (Steady::now() >= deadline) {
            return false;
        }
        Nap(&step_us);
    }
    if (exit_code != nullptr) {
        *exit_code = m_Exit_Code;
    }
    return true;
}

void Child_Process::Kill() {
    if (m_Pid <= 0 || m_Reaped) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_Children_Lock);
        if (!Ended_Locked(m_Pid, nullptr)) {
            ::kill(m_Pid, SIGKILL);
        }
    }
    // SIGKILL cannot be caught: the child is gone as soon as the kernel has torn it down. One
    // that never goes stays in the registry, still ours and still found by name.
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(kKill_Grace_Real_Ms);
    int step_us = 50;
    while (!Owner_Check_Ended(m_Pid, &m_Exit_Code)) {
        if (Steady::now() >= deadline) {
            return;
        }
        Nap(&step_us);
    }
    m_Reaped = true;
}

void Child_Process::Kill_Group() {
    if (m_Pid <= 0 || m_Reaped) {
        return;
    }
    {
        // The leader is not reaped yet, so its pid, which is the group's id, is still ours.
        std::lock_guard<std::mutex> guard(g_Children_Lock);
        auto it = g_Children.find(m_Pid);
        if (it != g_Children.end() && !it->second.reaped) {
            ::kill(-m_Pid, SIGKILL);
        }
    }
    Kill();
}

void Child_Process::Release() {
    if (m_Pid > 0 && !m_Reaped) {
        std::lock_guard<std::mutex> guard(g_Children_Lock);
        Release_Locked(m_Pid);
    }
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
    m_Pid = -1;
    m_Reaped = true;
}

bool Child_Process::Running() {
    if (m_Pid <= 0 || m_Reaped) {
        return false;
    }
    if (Owner_Check_Ended(m_Pid, &m_Exit_Code)) {
        m_Reaped = true;
        return false;
    }
    return true;
}

Run_Result Run_Tool(const fs::path& exe, const std::vector<std::string>& args, int64_t timeout_ms,
                    const Process_Options& options) {
    Run_Result result;
    Child_Process child;
    if (!child.Start(exe, args, options)) {
        result.error = child.Error();
        return result;
    }
    result.started = true;
    const int64_t deadline = static_cast<int64_t>(Tick_Ms()) + timeout_ms;
    auto left = [&] { return deadline - static_cast<int64_t>(Tick_Ms()); };
    char buffer[4096];
    bool eof = false;
    while (!eof && left() > 0) {
        int n = child.Read(buffer, sizeof(buffer), left());
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0) {
            eof = true;
        }
    }
    // A tool may close its output and still run: the limit covers its exit too.
    if (eof && child.Wait_Exit(std::max<int64_t>(left(), 0), &result.exit_code)) {
        return result;
    }
    child.Kill();
    result.timed_out = true;
    result.exit_code = -1;
    return result;
}

std::string Quote_Command_Line(const fs::path& exe, const std::vector<std::string>& args) {
    std::string line = Quote_Word(exe.string());
    for (const std::string& arg : args) {
        line += ' ';
        line += Quote_Word(arg);
    }
    return line;
}

// With g_Children_Lock held: forgets released children that have ended.
static void Sweep_Released_Locked() {
    for (auto it = g_Children.begin(); it != g_Children.end();) {
        if (it->second.released && Ended_Locked(it->first, nullptr)) {
            if (it->second.pidfd >= 0) {
                close(it->second.pidfd);
            }
            it = g_Children.erase(it);
        } else {
            ++it;
        }
    }
}

bool Kill_Tracked_By_Name(std::string_view exe_name) {
    bool all_ended = true;
    std::vector<pid_t> killed;
    {
        std::lock_guard<std::mutex> guard(g_Children_Lock);
        Sweep_Released_Locked();
        for (auto& [pid, child] : g_Children) {
            if (child.reaped || !Iequals(child.name, exe_name) || Ended_Locked(pid, nullptr)) {
                continue;
            }
            if (::kill(child.group ? -pid : pid, SIGKILL) == 0) {
                killed.push_back(pid);
            } else {
                all_ended = false;  // go on with the others
            }
        }
    }
    // Wait until they are really gone, so that the caller can reuse their files and ports.
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(kKill_Grace_Real_Ms);
    for (pid_t pid : killed) {
        int step_us = 50;
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(g_Children_Lock);
                if (Ended_Locked(pid, nullptr)) {
                    break;
                }
            }
            if (Steady::now() >= deadline) {
                all_ended = false;
                break;
            }
            Nap(&step_us);
        }
    }
    return all_ended;
}

bool Find_Tracked_By_Name(std::string_view exe_name) {
    std::lock_guard<std::mutex> guard(g_Children_Lock);
    Sweep_Released_Locked();
    for (auto& [pid, child] : g_Children) {
        if (!child.reaped && Iequals(child.name, exe_name) && !Ended_Locked(pid, nullptr)) {
            return true;
        }
    }
    return false;
}

void Add_Child_Path_Dir(const fs::path& dir) {
    std::lock_guard<std::mutex> guard(g_Path_Lock);
    if (std::find(g_Path_Dirs.begin(), g_Path_Dirs.end(), dir) == g_Path_Dirs.end()) {
        g_Path_Dirs.push_back(dir);
    }
}

std::vector<fs::path> Child_Path_Dirs() {
    std::lock_guard<std::mutex> guard(g_Path_Lock);
    return g_Path_Dirs;
}

}  // namespace plat
