// The .ykd record reader and the hex texts of the NV commands: any 131 bytes decode to a record
// that encodes back to the same bytes, the data a module's parameters ask for never comes from
// beyond the record, and bytes survive the trip through hex text.
#include <cstring>
#include <vector>

#include "engines/qualcomm/qc_ykd.h"
#include "tests/fuzz/support/fuzz_support.h"

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int length = static_cast<int>(static_cast<int16_t>(in.U16()));
    const std::vector<uint8_t> rest = in.Rest();

    for (size_t at = 0; at + YKD_RECORD_SIZE <= rest.size() && at < 16 * YKD_RECORD_SIZE;
         at += YKD_RECORD_SIZE) {
        const YKD_NV_RECORD record = YKD_NV_RECORD::Decode(rest.data() + at);
        uint8_t again[YKD_RECORD_SIZE];
        record.Encode(again);
        fuzz::Check(std::memcmp(again, rest.data() + at, YKD_RECORD_SIZE) == 0,
                    "a record does not encode back to its bytes");
        for (bool indexed : {false, true}) {
            bool cut = false;
            const std::vector<uint8_t> bytes = record.Data(indexed, length, &cut);
            const size_t room = indexed ? YKD_INDEXED_DATA_MAX : YKD_PLAIN_DATA_MAX;
            fuzz::Check(bytes.size() <= room, "data from beyond the record");
            fuzz::Check(cut == (length > static_cast<int>(room)), "cut flag");
            fuzz::Check(
                std::equal(bytes.begin(), bytes.end(), rest.begin() + at + (indexed ? 4 : 3)),
                "data from the wrong offset");
        }
    }

    // Records made from any data keep what fits.
    const YKD_NV_RECORD plain = YKD_NV_RECORD::Plain(static_cast<uint16_t>(length), rest);
    const YKD_NV_RECORD indexed =
        YKD_NV_RECORD::Indexed(static_cast<uint16_t>(length), length, rest);
    fuzz::Check(indexed.Index() == (length & 0xFF), "index byte");
    const std::vector<uint8_t> kept = plain.Data(false, static_cast<int>(rest.size()));
    fuzz::Check(std::equal(kept.begin(), kept.end(), rest.begin()), "plain record data");

    const std::string hex = Bytes_To_Hex_Text(rest);
    fuzz::Check(hex.size() == 2 * rest.size(), "hex text length");
    fuzz::Check(Hex_Text_To_Bytes(hex) == rest, "bytes do not come back from their hex text");
    const std::string any(rest.begin(), rest.end());
    fuzz::Check(Hex_Text_To_Bytes(any).size() == any.size() / 2, "bytes of any text");
    return 0;
}
