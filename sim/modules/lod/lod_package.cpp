/*
 * Turns a spec of header lines and word blocks into LOD text, writes that text to disk, and gives
 * the same blocks as raw bytes for comparison with flash contents. Block words can be drawn from a
 * seed, and the same count and seed give the same words again.
 */
#include "sim/modules/lod/lod_package.h"

#include <cstdio>
#include <fstream>
#include <random>

namespace sim {

std::string Lod_Text(const Lod_File_Spec& spec) {
    std::string text;
    for (const std::string& line : spec.header) {
        text += line + spec.line_end;
    }
    char digits[16];
    for (size_t b = 0; b < spec.blocks.size(); ++b) {
        const Lod_Block& block = spec.blocks[b];
        // The text is added as it stands, so it must bring its own line ends.
        if (b > 0) {
            text += block.comment_before;
        }
        std::snprintf(digits, sizeof digits, spec.lower_case ? "@%08x" : "@%08X", block.address);
        text += digits + spec.line_end;
        for (uint32_t word : block.words) {
            std::snprintf(digits, sizeof digits, spec.lower_case ? "%08x" : "%08X", word);
            text += digits + spec.line_end;
        }
    }
    text += spec.trailer;
    return text;
}

bool Write_Lod_File(const std::filesystem::path& path, const Lod_File_Spec& spec) {
    // With an error code create_directories does not throw; a folder that could not be made shows
    // as a failed open, and so as false.
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary);
    out << Lod_Text(spec);
    return static_cast<bool>(out);
}

std::vector<uint32_t> Lod_Words(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> words(count);
    for (size_t i = 0; i < count; ++i) {
        // On average one word in eight takes each fixed value; the others need a second draw.
        switch (rng() % 8) {
            case 0:
                words[i] = 0x11135CAD;
                break;
            case 1:
                words[i] = 0x5C5C5C5C;
                break;
            default:
                words[i] = static_cast<uint32_t>(rng());
                break;
        }
    }
    return words;
}

std::vector<uint8_t> Lod_Block_Bytes(const Lod_Block& block) {
    std::vector<uint8_t> bytes;
    bytes.reserve(block.words.size() * 4);
    for (uint32_t word : block.words) {
        for (int i = 0; i < 4; ++i) {
            // 0x11223344 becomes 44 33 22 11.
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
    }
    return bytes;
}

}  // namespace sim
