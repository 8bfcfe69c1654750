// A package folder made for one test: files with short contents, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Owns a folder in the system's temporary directory for as long as the object lives.
class Package_Folder {
  public:
    Package_Folder() {
        // The counter separates folders within one process, the process id those of parallel
        // processes.
        static std::atomic<int> counter{0};
        m_Dir = std::filesystem::temp_directory_path() /
                ("qc_pkg_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        // Process ids recur, so a folder left by an earlier run may have this name.
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
    }
    explicit Package_Folder(const std::vector<std::string>& files) : Package_Folder() {
        for (const std::string& f : files) {
            Add(f);
        }
    }
    ~Package_Folder() {
        // With an error code the removal does not throw; an exception leaving a destructor would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    // A copy would delete the folder while the first object still uses it.
    Package_Folder(const Package_Folder&) = delete;
    Package_Folder& operator=(const Package_Folder&) = delete;

    // A file (a relative path may name a sub-folder) holding its own name.
    std::filesystem::path Add(const std::string& name) {
        std::filesystem::path path = m_Dir / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the contents are written
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << name;
        return path;
    }
    const std::filesystem::path& Dir() const { return m_Dir; }
    std::filesystem::path operator/(const std::string& name) const { return m_Dir / name; }

  private:
    std::filesystem::path m_Dir;
};
