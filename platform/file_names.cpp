/*
 * Looks a name up by listing one folder. An exact match ends the scan at once, while case variants
 * are collected and ranked afterwards, because directory_iterator promises no order.
 */
#include "platform/file_names.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text.h"

namespace plat {

std::filesystem::path Find_Name_Ignore_Case(const std::filesystem::path& dir,
                                            std::string_view name) {
    std::error_code ec;
    std::vector<std::string> matches;
    // A listing error ends the loop without throwing; matches found before it still count.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry == name) {
            return it->path();
        }
        if (Iequals(entry, name)) {
            matches.push_back(entry);
        }
    }
    if (matches.empty()) {
        return {};
    }
    // For README.TXT and Readme.txt the folded keys are equal, so the bytes decide and README.TXT
    // wins (E sorts before e).
    auto key = [](const std::string& s) { return std::make_pair(To_Upper(s), s); };
    return dir / *std::min_element(
                     matches.begin(), matches.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

std::filesystem::path Resolve_Name_Ignore_Case(const std::filesystem::path& dir,
                                               std::string_view name) {
    std::filesystem::path found = Find_Name_Ignore_Case(dir, name);
    return found.empty() ? dir / std::string(name) : found;
}

}  // namespace plat
