// An open C file that closes itself, for the engine's image and NV files.
#pragma once

#include <cstdio>
#include <memory>

struct File_Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File_Ptr = std::unique_ptr<std::FILE, File_Closer>;
