// The one runner of vendor command-line tools, shared by every engine: the tool starts from an
// argument list (never through a shell) in a process group of its own, with stdout and stderr on
// one pipe; reads of the step's size are bounded by the step's limit (whole seconds of program
// time, counted from the start or from the last output); the output arrives as UTF-8 converted
// from the ANSI code page, a sequence split between two reads carried over to the next one.
// Engines keep only their phrases, limits and texts: they treat each chunk and give a verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace plat {

// How a step's time limit counts: from the start, or from the tool's last output.
enum class Limit_Kind { Total, Idle };

struct Tool_Step {
    std::filesystem::path exe;
    std::vector<std::string> args;
    std::filesystem::path working_dir;  // the "cd <folder> /c" forms; empty: ours
    std::vector<std::filesystem::path> path_prepend;
    size_t read_size = 512;  // bytes per read, as the step gives it
    int64_t limit_s = 25;    // whole seconds of program time
    Limit_Kind limit_kind = Limit_Kind::Total;
    // Optional: looked at between reads and while waiting; true ends the step (Stopped).
    std::function<bool()> stop;
    // Optional: the output pipe's write and read descriptors, once it is made and before the
    // tool starts (a step that logs its pipe).
    std::function<void(int write_fd, int read_fd)> on_pipe;
};

// What a step's judge says after a chunk has been treated.
enum class Tool_Verdict { Running, Pass, Fail };

// A step's judge for the runner's one read loop: its phrases and what it does with the output.
// Every step reads by the same rules (the stop request and the limit looked at before each read,
// reads of the step's size that wait at most a slice); the hooks are where steps differ.
struct Tool_Judge {
    // Required: each chunk (UTF-8, never empty) as it arrives, treated and judged.
    std::function<Tool_Verdict(const std::string& chunk)> on_chunk;
    // Once the tool runs, before the first read.
    std::function<void()> on_started;
    // After a read that brought nothing.
    std::function<Tool_Verdict()> on_quiet;
    // Once the output has ended: the last word on what the tool printed.
    std::function<Tool_Verdict()> on_end;
    // An output that ended without a verdict ends the step at once (Ended); otherwise the step
    // sleeps out its limit (stop-aware) and times out.
    bool end_with_output = false;
};

enum class Tool_Outcome {
    Passed,        // the judge said Pass; the tool is left to end on its own
    Failed,        // the judge said Fail; the tool's process group has been ended
    Timed_Out,     // the limit passed without a verdict; the tool's process group has been ended
    Start_Failed,  // the tool could not be started (Error() says why)
    Stopped,       // the stop predicate said so; the tool's process group has been ended
    Ended,         // the output ended without a verdict (end_with_output); the group is ended
};

// The lower-cased accumulated output of a step, for the phrase tests. Replace keeps the tail of
// the text it replaces in front of the new chunk, so that a phrase split between two reads is
// still found by the steps that put each chunk in place of the text.
class Tool_Text {
  public:
    static constexpr size_t kTail = 128;
    void Append(std::string_view chunk);
    void Replace(std::string_view chunk);
    // phrase in lower case (the text is lower-cased as it arrives).
    bool Has(std::string_view phrase) const { return m_Text.find(phrase) != std::string::npos; }
    const std::string& Str() const { return m_Text; }
    void Clear() { m_Text.clear(); }

  private:
    std::string m_Text;
};

class Tool_Runner {
  public:
    Tool_Runner() = default;
    ~Tool_Runner();  // a tool still running after a failure is ended with its process group
    Tool_Runner(const Tool_Runner&) = delete;
    Tool_Runner& operator=(const Tool_Runner&) = delete;

    // The whole frame: start, then read chunk after chunk; each chunk (UTF-8, never empty) goes
    // to on_chunk, which treats it and judges. A read that brings nothing runs no judge (the
    // text did not change). Once the tool's output has ended, the step sleeps out its limit
    // (stop-aware) instead of polling, then times out.
    Tool_Outcome Run(const Tool_Step& step,
                     const std::function<Tool_Verdict(const std::string& chunk)>& on_chunk);
    // The same frame with the step's whole judge.
    Tool_Outcome Run(const Tool_Step& step, const Tool_Judge& judge);

    // The parts of the frame, for a step that needs its own loop (the engines' steps all run on
    // Run; a loop of its own says why its reading rule differs).
    bool Start(const Tool_Step& step);
    enum class Read_Result { Data, Nothing, Ended };
    // Waits up to max_wait_ms of program time for output; Data puts the converted chunk in
    // *chunk (an incomplete trailing sequence is kept back for the next read).
    Read_Result Read(std::string* chunk, int64_t max_wait_ms);
    // Whole seconds since the start (Total) or since the last output (Idle).
    int64_t Elapsed_S() const;
    bool Limit_Passed() const { return Elapsed_S() >= m_Step.limit_s; }
    // The limit counts from now: a tool that reached a stage that earns it a fresh limit.
    void Restart_Limit();
    bool Output_Ended() const { return m_Ended; }
    // True once the tool has exited, with its exit code.
    bool Exited(int* exit_code);
    // Ends the tool and everything it started (its process group).
    void Kill();
    // A step with its own loop that judged the run a pass: the tool is left to end on its own,
    // as Run leaves it.
    void Leave_Running() { m_Passed = true; }
    const std::string& Error() const { return m_Error; }
    // After a failed Start: true when the tool's output pipe could not be made (nothing was
    // started), false when the tool itself could not be started.
    bool Pipe_Failed() const { return m_Pipe_Failed; }
    // The argument list as it would be typed (quoted for a POSIX shell).
    const std::string& Command_Line() const { return m_Child.Command_Line(); }

  private:
    Child_Process m_Child;
    Tool_Step m_Step;
    std::string m_Error;
    std::string m_Carry;  // bytes of a sequence cut by the end of the last read
    int64_t m_Start_S = 0;
    bool m_Ended = false;
    bool m_Passed = false;
    bool m_Pipe_Failed = false;
};

// For tests: while set, every Start fails as when the output pipe cannot be made (the system's
// own pipe failure needs the process out of file handles, which would break the test itself).
void Set_Pipe_Fault(bool on);

// A step's words as its logged command line shows them: joined by one blank, those from index
// quote_from on each in double quotes (the log's own form, not a shell's quoting).
std::string Logged_Args(const std::vector<std::string>& args,
                        size_t quote_from = std::string::npos);

// Bytes in the ANSI code page to UTF-8, keeping back in *carry a sequence that the end of the
// bytes cut in two (at most 3 bytes); what does not convert becomes '?'.
std::string Ansi_Chunk_To_Utf8(std::string_view bytes, std::string* carry);

}  // namespace plat
