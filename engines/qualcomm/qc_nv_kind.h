// The kind of an NV file, told by the last four characters of its path without regard to case.
// The path itself is used as given: on Linux another case names another file.
#pragma once

#include <filesystem>
#include <string>

#include "platform/text.h"

inline bool Nv_Path_Ends_With(const std::filesystem::path& path, const char* extension) {
    const std::string text = path.string();
    const std::string ext = extension;
    return text.size() >= ext.size() &&
           plat::Iequals(std::string_view(text).substr(text.size() - ext.size()), ext);
}

// The path with the extension appended (".qcn" stays ".qcn"); the rest of the path untouched.
inline std::filesystem::path Nv_Path_With(const std::filesystem::path& path,
                                          const char* extension) {
    if (Nv_Path_Ends_With(path, extension)) {
        return path;
    }
    return std::filesystem::path(path.string() + extension);
}
