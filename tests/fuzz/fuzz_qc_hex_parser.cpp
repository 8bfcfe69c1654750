// Intel-HEX records of a DMSS programmer: single records through Parse_Hex_Record, and a whole
// file through Extract_Hex_Data chunk by chunk, driven the way the programmer download drives it
// (chunk size from the block size, decoded data taken off in blocks). The decode must end, and a
// file made only of well-formed records up to its end record must decode to exactly its data
// records' bytes when every span the decoder carries fits a block.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_hex_parser.h"
#include "platform/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// The longest span the decoder carries from one read to the next up to the end record: the
// decoder takes a record only once it sees the next ':' (or the file's end), so what it holds is
// the text before the first ':' and each span from a ':' to the next, line ends and whatever else
// follows the record on the way included (padding after the end record as well).
size_t Longest_Span(const std::string& text, size_t end_record) {
    size_t longest = text.find(':');
    if (longest == std::string::npos) {
        return text.size();
    }
    for (size_t at = longest; at != std::string::npos && at <= end_record;) {
        const size_t next = text.find(':', at + 1);
        longest = std::max(longest, (next == std::string::npos ? text.size() : next) - at);
        at = next;
    }
    return longest;
}

// The data bytes of a file of well-formed records up to its end record, and where that record
// starts; nothing when any line before it is not a well-formed record or there is none.
std::optional<std::vector<uint8_t>> Model_Decode(const std::string& text, size_t* end_record) {
    std::vector<uint8_t> data;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] != ':' || line.size() < 11 || (line.size() - 11) % 2 != 0) {
            return std::nullopt;
        }
        for (size_t i = 1; i < line.size(); ++i) {
            if (plat::Hex_Digit(line[i]) < 0) {
                return std::nullopt;
            }
        }
        const int count = plat::Hex_Digit(line[1]) * 16 + plat::Hex_Digit(line[2]);
        if (line.size() != static_cast<size_t>(count) * 2 + 11) {
            return std::nullopt;
        }
        const int type = plat::Hex_Digit(line[7]) * 16 + plat::Hex_Digit(line[8]);
        if (type == 1) {
            *end_record = start;
            return data;
        }
        if (type == 0) {
            for (int i = 0; i < count; ++i) {
                data.push_back(static_cast<uint8_t>(plat::Hex_Digit(line[9 + 2 * i]) * 16 +
                                                    plat::Hex_Digit(line[10 + 2 * i])));
            }
        }
    }
    return std::nullopt;
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint32_t block_size = 1 + in.U16() % 1024;
    const uint32_t multiplier = (in.Byte() % 3 == 0) ? 5 : 15;
    const uint32_t data_room = in.Byte();
    const std::vector<uint8_t> file = in.Rest();
    const std::string text(file.begin(), file.end());

    // One record alone, into a data buffer of any room.
    {
        HEX_DATA_STATE state;
        PKT_BUFF_CALLOC(data_room, &state.Data);
        std::string error;
        const int result =
            Parse_Hex_Record(static_cast<uint32_t>(file.size()), file.data(), &state, &error);
        fuzz::Check(result == HEX_REC_TAKEN || result == HEX_REC_BAD_LENGTH ||
                        result == HEX_REC_BUFF_FULL || result == HEX_REC_EOF,
                    "record result");
        fuzz::Check(data_room == 0 || state.Data.Data_Length < state.Data.Total_Size,
                    "a record filled the data buffer");
        PKT_BUFF_FREE(&state.Data);
    }

    // The whole file in chunks, as the programmer download reads it.
    CDL_QCMM qc;
    const uint32_t chunk_size = block_size * multiplier;
    HEX_DATA_STATE state;
    PKT_BUFF carry;
    PKT_BUFF_CALLOC(2 * chunk_size + 16, &carry);
    PKT_BUFF_CALLOC(chunk_size + 8, &state.Data);
    std::vector<uint8_t> sent;
    size_t read = 0;
    bool failed = false;
    // Each round takes a chunk or a block; more rounds than that is a decode that never ends.
    const size_t round_limit = file.size() + file.size() / chunk_size + 16;
    size_t rounds = 0;
    for (;; ++rounds) {
        fuzz::Check(rounds <= round_limit, "the HEX decode does not end");
        uint32_t chunk_length = 0;
        if (!state.File_Read_Done) {
            chunk_length = static_cast<uint32_t>(std::min<size_t>(chunk_size, file.size() - read));
            if (read + chunk_length >= file.size()) {
                state.File_Read_Done = true;
            }
        }
        if (!state.Eof_Rec) {
            if (qc.Extract_Hex_Data(file.data() + read, chunk_length, &carry, &state) != 0) {
                failed = true;
                break;
            }
            if (state.File_Read_Done && !state.Eof_Rec && carry.Data_Length == 0) {
                failed = true;  // no end record
                break;
            }
        }
        read += chunk_length;
        fuzz::Check(state.Data.Data_Length < state.Data.Total_Size, "decoded data overran");
        while (state.Data.Data_Length >= block_size ||
               (state.Data.Data_Length > 0 && state.Eof_Rec)) {
            const uint32_t take = std::min(block_size, state.Data.Data_Length);
            sent.insert(sent.end(), state.Data.ucp_Buff, state.Data.ucp_Buff + take);
            PKT_BUFF_DEL_DATA(&state.Data, take);
        }
        if (state.Data.Data_Length == 0 && state.Eof_Rec && state.File_Read_Done) {
            break;
        }
    }
    PKT_BUFF_FREE(&carry);
    PKT_BUFF_FREE(&state.Data);

    // A span longer than a block may not fit the carried-over room (two reads and 16 bytes);
    // the module's block size makes such a failure a reported one, which is all that is asked of
    // it. Spans, not lines: padding on the span of a record counts although it is no record.
    size_t end_record = 0;
    std::optional<std::vector<uint8_t>> expected = Model_Decode(text, &end_record);
    if (expected && Longest_Span(text, end_record) <= block_size) {
        fuzz::Check(!failed, "a well-formed file failed to decode");
        fuzz::Check(sent == *expected, "a well-formed file decoded to other bytes");
    }
    return 0;
}
