// The .ykd NV backup file: a plain run of 131-byte records, no header, no trailer. Records follow
// the NV item numbers upwards; an indexed item has one record per index, in index order. The
// record does not say how long the data is nor whether the item is indexed: both come from the
// module at backup and at restore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t YKD_RECORD_SIZE = 131;
constexpr uint8_t YKD_RECORD_MARK = 0x26;
constexpr size_t YKD_BLOCK_SIZE = 128;        // data block after the 3-byte head
constexpr size_t YKD_PLAIN_DATA_MAX = 128;    // a plain item fills the whole block
constexpr size_t YKD_INDEXED_DATA_MAX = 127;  // an indexed item gives one byte to its index

struct YKD_NV_RECORD {
    uint8_t Mark = YKD_RECORD_MARK;
    uint16_t Item = 0;
    uint8_t Block[YKD_BLOCK_SIZE] = {};

    // The 131 bytes as they stand in the file (item little-endian).
    void Encode(uint8_t out[YKD_RECORD_SIZE]) const;
    static YKD_NV_RECORD Decode(const uint8_t in[YKD_RECORD_SIZE]);

    // A plain item's record: its data (at most 128 bytes; more is cut).
    static YKD_NV_RECORD Plain(uint16_t item, const std::vector<uint8_t>& data);
    // One index of an indexed item: the index's low 8 bits, then at most 127 data bytes.
    static YKD_NV_RECORD Indexed(uint16_t item, int index, const std::vector<uint8_t>& data);

    // The data as the module's parameters describe it: from offset 3 (plain) or 4 (indexed),
    // length bytes, never past the record. *cut is set when length asked for more than it holds.
    std::vector<uint8_t> Data(bool indexed, int length, bool* cut = nullptr) const;
    int Index() const { return Block[0]; }
};

// Two hexadecimal characters per byte (either case); a character that is no hex digit counts 0,
// an odd last character is dropped.
std::vector<uint8_t> Hex_Text_To_Bytes(std::string_view text);
// Each byte as two upper-case hexadecimal digits.
std::string Bytes_To_Hex_Text(const uint8_t* bytes, size_t count);
inline std::string Bytes_To_Hex_Text(const std::vector<uint8_t>& bytes) {
    return Bytes_To_Hex_Text(bytes.data(), bytes.size());
}
