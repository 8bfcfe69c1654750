// Named objects across processes: the single-instance mutex and the cross-process download event
// are lock files (flock) in a private runtime folder with mode 0700.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

// $XDG_RUNTIME_DIR/nalvio or /tmp/nalvio-<uid>; created with mode 0700 (refused when another
// user owns it or others can write to it).
std::filesystem::path Runtime_Dir();

class Named_Lock {
  public:
    Named_Lock() = default;
    ~Named_Lock();
    Named_Lock(const Named_Lock&) = delete;
    Named_Lock& operator=(const Named_Lock&) = delete;

    // Takes the lock named name without waiting; false when another holder has it (Exists()
    // then tells so) or the lock file cannot be made.
    bool Try_Acquire(const std::string& name);
    void Release();
    bool Held() const { return m_Fd >= 0; }
    bool Exists() const { return m_Exists; }  // the last failure was "held elsewhere"

    // The file that stands for a name (names such as "Global\{...}" map to safe file names).
    static std::filesystem::path Path_For(const std::string& name);

  private:
    int m_Fd = -1;
    bool m_Exists = false;
};

}  // namespace plat
