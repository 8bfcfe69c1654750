// One parsed LOD file and the records of the flash programmer's command interface. A LOD record
// holds where every block lies in the file, not the data: the download steps read the words
// again from the file, positioned by the skips and the fixed record length.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

constexpr uint32_t LOD_MAX_BLOCKS = 200;
constexpr uint32_t LOD_MAX_FCS = 300;
constexpr uint32_t LOD_MAX_BLOCK_DWORDS = 0x10000;
// Bytes of one FCS chunk (8,192 words).
constexpr uint32_t LOD_FCS_CHUNK_BYTES = 0x8000;

struct LOD_FILE_INFO {
    std::string csName;  // "FW", "RamRun": the name in messages
    std::filesystem::path csPath;
    uint32_t uFile_Size = 0;
    uint32_t uBlock_Quan = 0;
    std::array<uint32_t, LOD_MAX_BLOCKS> uSkip{};  // bytes before block k's "@" line
    std::array<uint32_t, LOD_MAX_BLOCKS> uBlock_Addr{};
    std::array<uint32_t, LOD_MAX_BLOCKS> uBlock_Dwords{};
    uint32_t uFCS_Quan = 0;
    std::array<uint32_t, LOD_MAX_FCS> uFCS{};
    int iLine_Type = 0;  // 1 lines end in LF, 2 in CR LF

    // Bytes of one data line: 8 digits and the line end.
    uint32_t Record_Length() const { return iLine_Type == 2 ? 10 : 9; }
};

// Where the flash programmer keeps its two command slots and three RAM buffers.
struct FPC_ACCESS_INFO {
    uint32_t uFPC_Base = 0;
    std::array<uint32_t, 2> uCmd_Slot{};
    std::array<uint32_t, 3> uRam_Buff{};
    uint32_t uRam_Buff_Dwords = 0;
};

// The commands of a slot's first word.
enum FPC_CMD : uint32_t {
    fpc_none = 0,
    fpc_program = 1,
    fpc_erase_sector = 2,
    fpc_end = 4,
    fpc_check_fcs = 5,
};

// One command in a slot: five little-endian words.
struct FPC_CMD_INFO {
    uint32_t uCmd = fpc_none;
    uint32_t uFlash_Addr = 0;
    uint32_t uRam_Addr = 0;
    uint32_t uSize = 0;
    uint32_t uReserved = 0;
};

// The events the module sends.
constexpr uint32_t EVENT_HOST_MODE = 0xFF000001;
constexpr uint32_t EVENT_RAMRUN_1 = 0xFF000004;
constexpr uint32_t EVENT_RAMRUN_2 = 0x00000057;
constexpr uint32_t EVENT_FLASH_PROG_READY = 0x000000F0;
