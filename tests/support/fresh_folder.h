// A new, empty folder under the temporary one for one test: named after prefix, the process id
// and a counter, so that tests of one program and parallel programs never share one.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/text.h"

namespace test_support {

inline std::filesystem::path Fresh_Folder(const char* prefix) {
    static std::atomic<int> counter{0};
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        plat::Format("%s_%d_%d", prefix, static_cast<int>(getpid()), counter++);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace test_support
