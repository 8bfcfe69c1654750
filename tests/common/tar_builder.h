// Builds small ustar archives in memory with any entry name and kind, so that tests can make
// archives with hard-link entries and names that no archiver would write.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace test_tar {

struct Entry {
    char type;  // '0' file, '1' hard link, '2' symbolic link, '5' folder
    std::string name;
    std::string data;    // a file's content
    std::string target;  // a link's target
};

inline Entry File(std::string name, std::string data) {
    return {'0', std::move(name), std::move(data), ""};
}
inline Entry Hard_Link(std::string name, std::string target) {
    return {'1', std::move(name), "", std::move(target)};
}
inline Entry Link(std::string name, std::string target) {
    return {'2', std::move(name), "", std::move(target)};
}

inline std::string Build(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries) {
        char head[512] = {};
        std::snprintf(head, 100, "%s", e.name.c_str());
        std::snprintf(head + 100, 8, "%07o", e.type == '5' ? 0755u : 0644u);
        std::snprintf(head + 108, 8, "%07o", 0u);
        std::snprintf(head + 116, 8, "%07o", 0u);
        std::snprintf(head + 124, 12, "%011o", static_cast<unsigned>(e.data.size()));
        std::snprintf(head + 136, 12, "%011o", 0u);
        head[156] = e.type;
        std::snprintf(head + 157, 100, "%s", e.target.c_str());
        std::memcpy(head + 257, "ustar", 6);
        std::memcpy(head + 263, "00", 2);
        std::memset(head + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : head) {
            sum += c;
        }
        std::snprintf(head + 148, 8, "%06o", sum);
        head[155] = ' ';
        out.append(head, sizeof head);
        out += e.data;
        out.append((512 - e.data.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

}  // namespace test_tar
