// What the engine's tool runs share beside the runner's read loop (where a tool that ends without
// its verdict phrase has not passed, judged at once): the text with its line ends blanked, and
// the raw-output log file NB-IoT/<n>/log.txt.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/tool_runner.h"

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
