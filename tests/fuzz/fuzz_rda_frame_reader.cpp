// The LOD host protocol's frame reader. Any bytes in the receive buffer: taking frames must end,
// each frame taken removes at least its own bytes and gives no more data than it had. A frame the
// engine builds, with garbage before it that holds no start byte, must read back as its command
// and payload.
#include <vector>

#include "engines/rda/dl_rda.h"
#include "tests/fuzz/support/fuzz_support.h"

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    CDL_RDA engine;
    PKT_BUFF_CALLOC(4096, &engine.m_Rx_Pkt);
    const uint8_t mode = in.Byte();
    if ((mode & 1) == 0) {
        std::vector<uint8_t> raw = in.Bytes(4095);
        PKT_BUFF_ADD_DATA(static_cast<uint32_t>(raw.size()), &engine.m_Rx_Pkt, raw.data());
    } else {
        std::vector<uint8_t> garbage = in.Bytes(in.Byte() % 16);
        // Without a start byte in it, no frame of the garbage can reach into the built one (one
        // that does may pass its check by chance and take the built frame's bytes with it).
        for (uint8_t& b : garbage) {
            b = b == 0xAD ? 0x00 : b;
        }
        const uint8_t command = in.Byte();
        const uint32_t address = in.U32();
        std::vector<uint32_t> words(in.Byte() % 200);
        for (uint32_t& w : words) {
            w = in.U32();
        }
        fuzz::Check(engine.PKT_CMD_LOAD_DWORD(words.data(), static_cast<uint32_t>(words.size()),
                                              address, command),
                    "build");
        PKT_BUFF_ADD_DATA(static_cast<uint32_t>(garbage.size()), &engine.m_Rx_Pkt, garbage.data());
        PKT_BUFF_ADD_DATA(engine.m_Tx_Pkt.Data_Length, &engine.m_Rx_Pkt, engine.m_Tx_Pkt.ucp_Buff);
        std::vector<uint8_t> out(engine.m_Rx_Pkt.Data_Length + 1);
        uint8_t id = 0;
        int count = 0;
        bool found = false;
        // Garbage may hold a frame of its own; the built one must come out in the end.
        while (engine.Get_Data_From_Read_Pkt(&id, &engine.m_Rx_Pkt, out.data(), &count)) {
            if (id == command && count == static_cast<int>(4 + 4 * words.size())) {
                found = true;
                for (size_t i = 0; i < words.size() && found; ++i) {
                    const uint32_t w = out[4 + 4 * i] | out[5 + 4 * i] << 8 | out[6 + 4 * i] << 16 |
                                       static_cast<uint32_t>(out[7 + 4 * i]) << 24;
                    found = w == words[i];
                }
            }
        }
        fuzz::Check(found, "built frame read back");
        return 0;
    }
    std::vector<uint8_t> out(engine.m_Rx_Pkt.Data_Length + 1);
    uint8_t id = 0;
    int count = 0;
    uint32_t before = engine.m_Rx_Pkt.Data_Length;
    while (engine.Get_Data_From_Read_Pkt(&id, &engine.m_Rx_Pkt, out.data(), &count)) {
        const uint32_t after = engine.m_Rx_Pkt.Data_Length;
        fuzz::Check(after < before, "a frame that removes nothing");
        fuzz::Check(count >= 0 && static_cast<uint32_t>(count) + 5 <= before - after,
                    "more data than bytes");
        before = after;
    }
    return 0;
}
