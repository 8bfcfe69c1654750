// Fixed file names inside a package folder, found as Windows finds them: ignoring ASCII case.
#pragma once

#include <filesystem>
#include <string_view>

namespace plat {

// The entry of dir named name ignoring ASCII case: the exact spelling when it exists, else the
// first match in listing order (names compared with letters folded to upper case, ties byte by
// byte). An empty path when there is none or dir cannot be read.
std::filesystem::path Find_Name_Ignore_Case(const std::filesystem::path& dir,
                                            std::string_view name);

// dir / name when such an entry exists (any case), else dir / name as given, so that callers
// that open the result and report a missing file keep working unchanged.
std::filesystem::path Resolve_Name_Ignore_Case(const std::filesystem::path& dir,
                                               std::string_view name);

}  // namespace plat
