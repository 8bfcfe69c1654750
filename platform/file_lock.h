// Files that several processes update: a lock file around each read-modify-write, and a whole
// new file put in place at once, so that a reader never sees half of one.
#pragma once

#include <filesystem>
#include <string_view>

namespace plat {

// Holds an exclusive flock on "<file>.lock" for one read-modify-write of file; waits for it.
class Lock_File_Guard {
  public:
    explicit Lock_File_Guard(const std::filesystem::path& file);
    ~Lock_File_Guard();
    Lock_File_Guard(const Lock_File_Guard&) = delete;
    Lock_File_Guard& operator=(const Lock_File_Guard&) = delete;

    // False when the lock file could not be opened; nothing is held then.
    bool Ok() const { return m_Fd >= 0; }

  private:
    int m_Fd = -1;
};

// Replaces file by one holding text: written beside it, flushed to disk, then renamed over it, so
// a crash leaves either the old file or the new one. An existing file's mode is kept; a new file
// gets 0644. Nothing is left behind on failure.
bool Write_File_Atomically(const std::filesystem::path& file, std::string_view text);

}  // namespace plat
