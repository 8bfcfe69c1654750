// External tools: started from an argument list (never through a shell), stdout and stderr on
// one pipe, reads with a deadline, an optional working directory, exit status. Every child is
// tracked so that a kill by name ends only processes this tool started, and every child is
// reaped when it ends, also one its owner let go.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct Process_Options {
    std::filesystem::path working_dir;  // empty: the current directory
    // Folders put in front of PATH for this child only (the user's environment is never changed).
    std::vector<std::filesystem::path> path_prepend;
    // A child that outlives us (the updater): its output goes to /dev/null, it gets a session of
    // its own, and destroying the Child_Process leaves it running (released, see Release).
    bool detached = false;
    // The child leads a process group of its own, so that Kill_Group ends whatever it started.
    bool new_process_group = false;
    // Once the output pipe is made, before the child starts: its write and read descriptors.
    std::function<void(int write_fd, int read_fd)> on_pipe;
};

class Child_Process {
  public:
    Child_Process() = default;
    ~Child_Process();  // kills and reaps a child still running
    Child_Process(const Child_Process&) = delete;
    Child_Process& operator=(const Child_Process&) = delete;

    // exe is a path (or a bare name looked up on PATH); args exclude argv[0].
    bool Start(const std::filesystem::path& exe, const std::vector<std::string>& args,
               const Process_Options& options = {});

    // Reads what the child wrote, waiting up to timeout_ms of program time for the first byte.
    // Returns the bytes read (>0), 0 on time-out, -1 at the end of the output (child closed it).
    int Read(char* buffer, size_t size, int64_t timeout_ms);

    // Waits up to timeout_ms (program time) for the child to exit; true with its exit code
    // (128 + signal for a child ended by a signal).
    bool Wait_Exit(int64_t timeout_ms, int* exit_code);

    void Kill();
    // Ends the child's whole process group (a child started with new_process_group), then reaps it.
    void Kill_Group();
    // Forgets the child without ending it: it stays in the registry, so a kill by name still
    // finds it, until it ends; the registry's reaper thread then reaps it at once and forgets
    // it (no zombie is left, and nobody waits for it).
    void Release();
    bool Running();
    pid_t Pid() const { return m_Pid; }
    const std::string& Error() const { return m_Error; }
    // The command line as it would be typed, for the log (arguments quoted where needed).
    const std::string& Command_Line() const { return m_Command_Line; }

  private:
    pid_t m_Pid = -1;
    int m_Fd = -1;
    bool m_Reaped = false;
    int m_Exit_Code = -1;
    bool m_Detached = false;
    std::string m_Error;
    std::string m_Command_Line;
};

// Runs a tool to its end or to its time limit (program time): true when it started; output,
// exit code (-1 when it was killed at the limit) and whether the limit was hit are returned.
struct Run_Result {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;
    std::string output;
    std::string error;
};
Run_Result Run_Tool(const std::filesystem::path& exe, const std::vector<std::string>& args,
                    int64_t timeout_ms, const Process_Options& options = {});

std::string Quote_Command_Line(const std::filesystem::path& exe,
                               const std::vector<std::string>& args);

// The tracked-children registry: children started through Child_Process, matched on the full
// executable file name ignoring case ("fh_loader.exe" matches ".../FH_LOADER.EXE" only whole).
// Kill ends every live child of that name and walks past one it cannot end; true when the walk
// reached the end without such a failure. Find is true when a live child has that name.
bool Kill_Tracked_By_Name(std::string_view exe_name);
bool Find_Tracked_By_Name(std::string_view exe_name);

// Folders put in front of PATH for every child started afterwards (a process-wide setting).
void Add_Child_Path_Dir(const std::filesystem::path& dir);
std::vector<std::filesystem::path> Child_Path_Dirs();

}  // namespace plat
