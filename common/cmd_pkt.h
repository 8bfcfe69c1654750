// Fixed requests and expected replies of the pattern exchanges (the Qualcomm engine's frame
// exchanges and the fixture's relay commands), passed by value.
#pragma once

#include <cstdint>
#include <initializer_list>

struct CMD_PKT {
    uint8_t Cmd_Data[32] = {};
    int32_t Cmd_Data_Length = 0;
};

struct RSP_PKT {
    uint8_t Rsp_Data[32] = {};
    int32_t Rsp_Data_Length = 0;
    int32_t Rsp_Match_Quan = 1;  // how many times the reply must arrive
};

// A request of the given bytes (at most 32; the rest are dropped).
inline CMD_PKT Make_Cmd_Pkt(std::initializer_list<uint8_t> bytes) {
    CMD_PKT pkt;
    for (uint8_t b : bytes) {
        if (pkt.Cmd_Data_Length >= static_cast<int32_t>(sizeof(pkt.Cmd_Data))) {
            break;
        }
        pkt.Cmd_Data[pkt.Cmd_Data_Length++] = b;
    }
    return pkt;
}

inline RSP_PKT Make_Rsp_Pkt(std::initializer_list<uint8_t> bytes, int32_t matches = 1) {
    RSP_PKT pkt;
    for (uint8_t b : bytes) {
        if (pkt.Rsp_Data_Length >= static_cast<int32_t>(sizeof(pkt.Rsp_Data))) {
            break;
        }
        pkt.Rsp_Data[pkt.Rsp_Data_Length++] = b;
    }
    pkt.Rsp_Match_Quan = matches;
    return pkt;
}
