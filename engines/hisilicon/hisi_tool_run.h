// How the engine runs one vendor tool: on the shared runner, with the step's limit bounding
// every read, output judged chunk by chunk, and the tool's end judged at once from what it
// printed (a tool that ends without its verdict phrase has not passed). Also the raw-output log
// file NB-IoT/<n>/log.txt.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/tool_runner.h"

enum class Hisi_Run_End {
    Pass,        // the judge said pass; the tool is left to end on its own
    Fail,        // the judge said fail; the tool's process group is ended
    Time_Out,    // the step's limit passed; the tool's process group is ended
    Ended,       // the tool closed its output without a verdict
    Start_Fail,  // the tool could not be started
    Stopped,     // the step's stop predicate said so; the tool's process group is ended
};

// Reads wait at most this long (program time) before the quiet judge runs.
constexpr int64_t HISI_POLL_MS = 100;

// What a step does with its tool: on_started once the tool runs, on_chunk with every piece of
// output, on_quiet after every read that brought nothing. Only on_chunk is required.
struct Hisi_Run_Hooks {
    std::function<void()> on_started;
    std::function<plat::Tool_Verdict(const std::string& chunk)> on_chunk;
    std::function<plat::Tool_Verdict()> on_quiet;
};

Hisi_Run_End Run_Hisi_Tool(plat::Tool_Runner& runner, const plat::Tool_Step& step,
                           const Hisi_Run_Hooks& hooks);

// The text with every CR and LF made a blank.
std::string Blank_Line_Ends(std::string text);

// The tool's raw output, written as it is read (created anew for every run).
class Hisi_Tool_Log {
  public:
    Hisi_Tool_Log() = default;
    ~Hisi_Tool_Log() { Close(); }
    Hisi_Tool_Log(const Hisi_Tool_Log&) = delete;
    Hisi_Tool_Log& operator=(const Hisi_Tool_Log&) = delete;

    bool Create(const std::filesystem::path& path);
    bool Write(std::string_view bytes);
    void Close();
    bool Is_Open() const { return m_File != nullptr; }

  private:
    std::FILE* m_File = nullptr;
};
