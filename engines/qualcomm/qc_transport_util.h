// Small helpers shared by the engine's protocol files: byte searches over a receive snapshot and
// the presence of a COM port in the system's list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/cmd_pkt.h"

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

// True when the system's serial-port list holds "COM<port>".
bool Qc_Com_Port_Listed(int port);

// The status of a streaming image: "Download <name> ( <done> / <size> ) ...... <percent>%" with
// the counts as ints and the percentage to one decimal, as "%d" and "%.1f" print them.
std::string Stream_Download_Status(const std::string& name, uint64_t done, uint64_t size);
