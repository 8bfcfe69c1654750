// Small helpers shared by the engine's protocol files: byte searches over a receive snapshot and
// the presence of a COM port in the system's list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/cmd_pkt.h"
#include "common/pkt_buff.h"

// Counts the non-overlapping occurrences of rsp's bytes in data[*scan, count) and moves *scan to
// where the next pass must start, so that no match is ever counted twice.
uint32_t Count_Pattern(const uint8_t* data, uint32_t count, const RSP_PKT& rsp, uint32_t* scan);

// First occurrence of needle in data, or nullptr.
const uint8_t* Find_Bytes(const uint8_t* data, uint32_t count, const uint8_t* needle,
                          uint32_t needle_length);
inline const uint8_t* Find_Bytes(const uint8_t* data, uint32_t count, std::string_view needle) {
    return Find_Bytes(data, count, reinterpret_cast<const uint8_t*>(needle.data()),
                      static_cast<uint32_t>(needle.size()));
}

// What one raw frame taken off the receive queue (up to and with its closing flag) turned out to
// be for a reader waiting on reply_code.
enum class Rsp_Frame { Other_Reply, Bad_Crc, Taken };
// Taken: out holds the frame's command and payload without the CRC, two zero bytes after them.
Rsp_Frame Take_Rsp_Frame(const std::vector<uint8_t>& frame, uint8_t reply_code, PKT_BUFF* out);

// True when the system's serial-port list holds "COM<port>".
bool Qc_Com_Port_Listed(int port);
