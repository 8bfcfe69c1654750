// LOD files and LOD packages for tests and demos: header directives, "@" blocks of 8-digit
// words, "#" lines between the blocks and at the end, with LF or CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct Lod_Block {
    uint32_t address = 0;
    std::vector<uint32_t> words;
    std::string comment_before;  // "#" lines written before this block's "@" (not block 0)
};

struct Lod_File_Spec {
    std::vector<std::string> header;  // lines before the first block, e.g. "#$MODE=FLSH_SPI32M"
    std::vector<Lod_Block> blocks;
    std::string line_end = "\n";
    bool lower_case = false;
    std::string trailer = "#checksum=0\n";  // text after the last data line
};

// The file's text.
std::string Lod_Text(const Lod_File_Spec& spec);
bool Write_Lod_File(const std::filesystem::path& path, const Lod_File_Spec& spec);

// Words of a block made from a seed; mixed with the values the host protocol escapes.
std::vector<uint32_t> Lod_Words(size_t count, uint32_t seed);

// The bytes the flash holds at the block's offset after a download: each word lowest byte first.
std::vector<uint8_t> Lod_Block_Bytes(const Lod_Block& block);

}  // namespace sim
