/*
 * Searches received bytes for reply patterns and markers, and passes the question whether a COM
 * port exists on to the serial port list.
 */
#include "engines/qualcomm/qc_transport_util.h"

#include <algorithm>
#include <cstring>

#include "common/serial_port_list.h"

uint32_t Count_Pattern(const uint8_t* data, uint32_t count, const RSP_PKT& rsp, uint32_t* scan) {
    const uint32_t pattern = static_cast<uint32_t>(std::max(rsp.Rsp_Data_Length, 0));
    uint32_t matches = 0;
    uint32_t i = *scan;
    // The scan stops where a whole pattern no longer fits, so a match split between two passes is
    // still found: with a 3-byte pattern and 5 bytes without a match, *scan stays at 3 and bytes 3
    // and 4 are tried again.
    while (pattern > 0 && i + pattern <= count) {
        if (data[i] == rsp.Rsp_Data[0] && std::memcmp(data + i, rsp.Rsp_Data, pattern) == 0) {
            ++matches;
            i += pattern;
        } else {
            ++i;
        }
    }
    *scan = i;
    return matches;
}

const uint8_t* Find_Bytes(const uint8_t* data, uint32_t count, const uint8_t* needle,
                          uint32_t needle_length) {
    if (data == nullptr || needle_length == 0 || count < needle_length) {
        return nullptr;
    }
    const uint8_t* end = data + count;
    const uint8_t* hit = std::search(data, end, needle, needle + needle_length);
    return hit == end ? nullptr : hit;
}

bool Qc_Com_Port_Listed(int port) {
    return Is_Com_Port_Exist(port);
}
