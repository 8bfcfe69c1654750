// A LOD file opened for the engine's exact-count reads; closed on every way out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

struct Rda_File_Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Rda_File = std::unique_ptr<std::FILE, Rda_File_Closer>;

inline Rda_File Open_Rda_File(const std::filesystem::path& path) {
    return Rda_File(std::fopen(path.c_str(), "rb"));
}
