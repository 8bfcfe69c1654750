/*
 * Appends stamped lines through a three-state record: closed opens on the next line, open keeps
 * writing, failed drops lines until Reset. One mutex guards path, handle and state, and m_File is
 * non-null only while the state is open.
 */
#include "common/log_file.h"

#include "common/log_line.h"

Log_File::~Log_File() {
    if (m_File != nullptr) {
        std::fclose(m_File);
    }
}

void Log_File::Set_Path(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Read only when a file is opened, so a file already open keeps receiving lines until it is
    // closed.
    m_Path = path;
}

std::filesystem::path Log_File::Path() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Path;
}

Log_File::Result Log_File::Write_Line(const std::string& text) {
    // Stamped before the lock is taken, so threads that compete may write lines slightly out of
    // time order.
    std::string line = Format_Log_Line(text);
    line.push_back('\n');
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_State == STATE_FAILED) {
        return Result::Dropped;
    }
    if (m_State == STATE_CLOSED) {
        // Append mode: created when missing, never truncated, every write at the end.
        m_File = m_Path.empty() ? nullptr : std::fopen(m_Path.c_str(), "a");
        if (m_File == nullptr) {
            m_State = STATE_FAILED;
            return Result::Open_Failed;
        }
        m_State = STATE_OPEN;
    }
    std::fwrite(line.data(), 1, line.size(), m_File);
    // A line on disk survives a crash of the tool in the middle of a run.
    std::fflush(m_File);
    return Result::Written;
}

void Log_File::Close() {
    std::lock_guard<std::mutex> guard(m_Lock);
    // The failed state is left alone here; clearing it would make the next line retry the open and
    // report the failure again.
    if (m_State == STATE_OPEN) {
        std::fclose(m_File);
        m_File = nullptr;
        m_State = STATE_CLOSED;
    }
}

void Log_File::Reset() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_File != nullptr) {
        std::fclose(m_File);
        m_File = nullptr;
    }
    m_State = STATE_CLOSED;
}

int Log_File::State() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_State;
}
