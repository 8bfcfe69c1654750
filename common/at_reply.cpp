/*
 * Cuts the useful part out of an AT reply, either one line or all the text ahead of the first
 * "OK".
 */
#include "common/at_reply.h"

#include <vector>

bool GET_AT_RSP_VALUE_STRING(std::string_view reply, std::string* out) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t end = reply.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = reply.size();
        }
        // The gap between CR and LF is an empty piece and is dropped here, so lines[i - 1] holds
        // text.
        if (end > pos) {
            lines.push_back(reply.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("OK") != std::string_view::npos) {
            if (i == 0) {
                return false;
            }
            out->assign(lines[i - 1]);
            return true;
        }
    }
    return false;
}

bool GET_AT_RSP_MID_STRING(std::string_view reply, std::string* error, std::string* out) {
    size_t ok = reply.find("OK");
    if (ok == std::string_view::npos) {
        *error = "ERROR, GET_AT_RSP_MID_STRING, No end key!";
        return false;
    }
    out->assign(reply.substr(0, ok));
    return true;
}
