// The .ykd record layout and the hex text of the AT NV commands.
#include "engines/qualcomm/qc_ykd.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

void YKD_NV_RECORD::Encode(uint8_t out[YKD_RECORD_SIZE]) const {
    out[0] = Mark;
    // The item is split by hand, low byte first, so the file does not depend on the host's byte
    // order or on padding in the struct: item 0x0226 is written as 26 02.
    out[1] = static_cast<uint8_t>(Item & 0xFF);
    out[2] = static_cast<uint8_t>(Item >> 8);
    std::memcpy(out + 3, Block, YKD_BLOCK_SIZE);
}

// Mark is taken over as read and not compared with YKD_RECORD_MARK, so a caller that cares must
// check it.
YKD_NV_RECORD YKD_NV_RECORD::Decode(const uint8_t in[YKD_RECORD_SIZE]) {
    YKD_NV_RECORD record;
    record.Mark = in[0];
    record.Item = static_cast<uint16_t>(in[1] | (in[2] << 8));
    std::memcpy(record.Block, in + 3, YKD_BLOCK_SIZE);
    return record;
}

YKD_NV_RECORD YKD_NV_RECORD::Plain(uint16_t item, const std::vector<uint8_t>& data) {
    YKD_NV_RECORD record;
    record.Item = item;
    if (!data.empty()) {  // an item of no data has no bytes to copy (and data() may be null)
        // Bytes of Block behind the data keep their initial zeros, so a short item gives a
        // zero-filled record.
        std::memcpy(record.Block, data.data(), std::min(data.size(), YKD_PLAIN_DATA_MAX));
    }
    return record;
}

YKD_NV_RECORD YKD_NV_RECORD::Indexed(uint16_t item, int index, const std::vector<uint8_t>& data) {
    YKD_NV_RECORD record;
    record.Item = item;
    // Only the low 8 bits fit: index 0x102 is stored as 2, and Index() returns 2.
    record.Block[0] = static_cast<uint8_t>(index & 0xFF);
    if (!data.empty()) {
        std::memcpy(record.Block + 1, data.data(), std::min(data.size(), YKD_INDEXED_DATA_MAX));
    }
    return record;
}

std::vector<uint8_t> YKD_NV_RECORD::Data(bool indexed, int length, bool* cut) const {
    const size_t offset = indexed ? 1 : 0;
    const size_t room = YKD_BLOCK_SIZE - offset;
    // A zero or negative length gives an empty result with *cut false. An indexed item asked for
    // 128 bytes has room for 127, so it returns 127 and sets *cut.
    size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
    if (cut != nullptr) {
        *cut = wanted > room;
    }
    wanted = std::min(wanted, room);
    return std::vector<uint8_t>(Block + offset, Block + offset + wanted);
}

std::vector<uint8_t> Hex_Text_To_Bytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // A character that is not a hex digit counts as 0.
    const auto digit = [](char c) { return std::max(plat::Hex_Digit(c), 0); };
    // The bound i + 1 drops an odd last character: "4G1" gives the single byte 0x40, with G
    // counted as 0.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    }
    return bytes;
}

std::string Bytes_To_Hex_Text(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}
