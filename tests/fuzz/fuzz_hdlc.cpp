// HDLC unescaping with the CRC check over any received bytes, and the frame writer's output
// unescaped again: a written frame must come back as its content with a good CRC, and no
// destination is ever written past its block.
#include <cstring>
#include <vector>

#include "engines/qualcomm/qc_hdlc.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Unescapes into a block of exactly `capacity` bytes; the sanitizer sees any write past it.
std::vector<uint8_t> Unescape(const std::vector<uint8_t>& raw, uint32_t capacity) {
    PKT_BUFF out;
    PKT_BUFF_CALLOC(capacity, &out);
    Unescape_Pkt(&out, raw.data(), static_cast<uint32_t>(raw.size()));
    fuzz::Check(capacity == 0 || out.Data_Length < out.Total_Size, "unescape filled the block");
    std::vector<uint8_t> content(out.ucp_Buff, out.ucp_Buff + out.Data_Length);
    PKT_BUFF_FREE(&out);
    return content;
}

bool Crc_Matches(const std::vector<uint8_t>& content) {
    const uint32_t n = static_cast<uint32_t>(content.size());
    const uint16_t received = static_cast<uint16_t>(content[n - 2] | (content[n - 1] << 8));
    const uint16_t computed = n > 2 ? Calc_Crc16(0, content.data(), n - 2) : 0;
    return received == computed;
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint32_t small_capacity = in.Byte();
    const std::vector<uint8_t> raw = in.Rest();

    // As a reader sizes it: room for everything.
    const std::vector<uint8_t> content = Unescape(raw, static_cast<uint32_t>(raw.size()) + 8);
    fuzz::Check(content.size() <= raw.size(), "unescape made bytes");
    const bool crc_ok = Hdlc_Crc_Ok(content.data(), static_cast<uint32_t>(content.size()));
    fuzz::Check(content.size() >= 2 ? crc_ok == Crc_Matches(content) : !crc_ok, "CRC verdict");

    // Too small: bytes are dropped, never written past the block.
    const std::vector<uint8_t> cut = Unescape(raw, small_capacity);
    fuzz::Check(cut.size() <= content.size() && std::equal(cut.begin(), cut.end(), content.begin()),
                "a small block holds other bytes");

    // The CRC of an escaped run is the CRC of its content.
    size_t start = !raw.empty() && raw[0] == HDLC_FLAG ? 1 : 0;
    size_t end = start;
    while (end < raw.size() && raw[end] != HDLC_FLAG) {
        ++end;
    }
    // (An escape without its byte counts in neither.)
    fuzz::Check(Calc_Crc16(1, raw.data() + start, static_cast<uint32_t>(end - start)) ==
                    Calc_Crc16(0, content.data(), static_cast<uint32_t>(content.size())),
                "escaped CRC differs from the content's");

    // A frame written from the input comes back whole.
    const uint32_t payload = static_cast<uint32_t>(raw.size());
    PKT_BUFF frame;
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(payload) + 1, &frame);
    {
        Hdlc_Frame_Writer writer(&frame);
        writer.Put(raw.data(), payload);
        fuzz::Check(writer.Finish(), "a frame of worst-case size did not fit");
    }
    std::vector<uint8_t> written(frame.ucp_Buff, frame.ucp_Buff + frame.Data_Length);
    fuzz::Check(written.front() == HDLC_FLAG && written.back() == HDLC_FLAG, "frame flags");
    for (size_t i = 1; i + 1 < written.size(); ++i) {
        fuzz::Check(written[i] != HDLC_FLAG, "a flag inside the frame");
    }
    const std::vector<uint8_t> back = Unescape(written, frame.Data_Length + 8);
    fuzz::Check(back.size() == payload + 2 && std::equal(raw.begin(), raw.end(), back.begin()),
                "the frame does not unescape to its content");
    fuzz::Check(Hdlc_Crc_Ok(back.data(), static_cast<uint32_t>(back.size())),
                "a written frame fails its CRC");
    PKT_BUFF_FREE(&frame);

    // A block too small for the frame: the writer stops and says so.
    PKT_BUFF tight;
    PKT_BUFF_CALLOC(small_capacity, &tight);
    {
        Hdlc_Frame_Writer writer(&tight, (small_capacity & 1) != 0);
        writer.Put(raw.data(), payload);
        writer.Put_Be32(payload);
        writer.Put_Le32(payload);
        const bool finished = writer.Finish();
        fuzz::Check(small_capacity == 0 || tight.Data_Length < tight.Total_Size,
                    "the writer filled the block");
        fuzz::Check(!finished || tight.Data_Length <= Hdlc_Worst_Frame_Size(payload + 8),
                    "frame longer than its worst case");
    }
    PKT_BUFF_FREE(&tight);
    return 0;
}
