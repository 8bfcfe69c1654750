// A log file that opens on its first line and closes at the end of a run: lines are appended,
// never truncated, one whole line at a time even when several threads write. A failed open is not
// retried until Reset() clears it, so the user is told once.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

class Log_File {
  public:
    enum class Result {
        Written,      // the stamped line is in the file
        Open_Failed,  // this call failed to open the file; later lines are dropped
        Dropped,      // an earlier open failed; nothing written
    };
    // The state as the dialogs keep it: 0 closed, 1 open, -1 opening failed.
    static constexpr int STATE_CLOSED = 0;
    static constexpr int STATE_OPEN = 1;
    static constexpr int STATE_FAILED = -1;

    Log_File() = default;
    ~Log_File();
    Log_File(const Log_File&) = delete;
    Log_File& operator=(const Log_File&) = delete;

    void Set_Path(const std::filesystem::path& path);
    std::filesystem::path Path() const;

    // Appends the text stamped with the local time and a line feed.
    Result Write_Line(const std::string& text);
    // Closes an open file (state 0); a failed state stays failed, as only an open file is closed.
    void Close();
    // Closes an open file and clears a failed open: the next line tries the file again.
    void Reset();
    int State() const;

  private:
    mutable std::mutex m_Lock;
    std::filesystem::path m_Path;
    std::FILE* m_File = nullptr;
    int m_State = STATE_CLOSED;
};
