// The LOD host protocol's frames byte for byte, the reply reader's choice of frames, and the
// reads and waits against a scripted peer on a pseudo-terminal.
#include <thread>

#include "tests/engines/rda/rda_fixture.h"

namespace {

using rda_test::Bytes;
using rda_test::Rda_Test;

// Copies out the bytes that the last request builder left in m_Tx_Pkt. Data_Length counts the
// bytes as they go on the line, escapes included, so a test sees the frame exactly as it would be
// sent.
Bytes Tx(const CDL_RDA& engine) {
    return Bytes(engine.m_Tx_Pkt.ucp_Buff, engine.m_Tx_Pkt.ucp_Buff + engine.m_Tx_Pkt.Data_Length);
}

// Replaces the receive packet as a whole: the old buffer is freed before a new one is allocated,
// so bytes kept by an earlier refused read cannot mix with the new ones. The buffer has a fixed
// 4,096 bytes, so longer input needs its own allocation. The ASSERT leaves only this helper, not
// the test that called it.
void Fill_Rx(CDL_RDA& engine, const Bytes& bytes) {
    PKT_BUFF_FREE(&engine.m_Rx_Pkt);
    PKT_BUFF_CALLOC(4096, &engine.m_Rx_Pkt);
    ASSERT_TRUE(
        PKT_BUFF_ADD_DATA(static_cast<uint32_t>(bytes.size()), &engine.m_Rx_Pkt, bytes.data()));
}

// Result of one attempt to take a frame. The data is filled only when ok is true; after a refusal
// it stays empty.
struct Taken {
    bool ok = false;
    uint8_t id = 0;
    Bytes data;
};

// Runs the reader once on m_Rx_Pkt and so changes it: a frame that is taken leaves the packet, and
// a second call sees what followed it. The data returned is without marker, length, id and check.
Taken Take(CDL_RDA& engine) {
    Taken t;
    // Decoding turns two escaped bytes into one and never lengthens the data, so the packet's raw
    // length is enough room. The extra byte keeps the vector non-empty for an empty packet.
    Bytes data(engine.m_Rx_Pkt.Data_Length + 1);
    int count = 0;
    t.ok = engine.Get_Data_From_Read_Pkt(&t.id, &engine.m_Rx_Pkt, data.data(), &count);
    if (t.ok) {
        t.data.assign(data.begin(), data.begin() + count);
    }
    return t;
}

TEST(Rda_Frames, Requests_Are_Built_Byte_For_Byte) {
    CDL_RDA engine;
    const uint8_t read_marker = 0x03;
    ASSERT_TRUE(engine.PKT_CMD_LOAD_BYTE(&read_marker, 0x01A24000, 0x02));
    // The length 0x0007 counts 0xFF, the id, four address bytes and one data byte, but not the
    // check. The address goes lowest byte first. The check is the XOR of the counted bytes: FF ^
    // 02 ^ 40 ^ A2 ^ 01 ^ 03 = 1D.
    EXPECT_EQ(Tx(engine),
              (Bytes{0xAD, 0x00, 0x07, 0xFF, 0x02, 0x00, 0x40, 0xA2, 0x01, 0x03, 0x1D}));

    const uint8_t reg_value = 0x80;
    ASSERT_TRUE(engine.PKT_CMD_LOAD_BYTE(&reg_value, 3, 0x84));
    EXPECT_EQ(Tx(engine),
              (Bytes{0xAD, 0x00, 0x07, 0xFF, 0x84, 0x03, 0x00, 0x00, 0x00, 0x80, 0xF8}));

    const uint32_t word = 0x66;
    ASSERT_TRUE(engine.PKT_CMD_LOAD_DWORD(&word, 1, 0xA1A25000, 0x82));
    // A word adds four data bytes, lowest first, so the length grows from 7 to 0x0A. The check is
    // FF ^ 82 ^ 50 ^ A2 ^ A1 ^ 66 = 48.
    EXPECT_EQ(Tx(engine), (Bytes{0xAD, 0x00, 0x0A, 0xFF, 0x82, 0x00, 0x50, 0xA2, 0xA1, 0x66, 0x00,
                                 0x00, 0x00, 0x48}));

    const uint32_t escaped = 0x5C;
    // An escaped byte goes as 5C and its complement: address byte 0x13 becomes 5C EC and data byte
    // 0x5C becomes 5C A3. The length stays 0x0A because it counts the bytes before escaping, and
    // the check uses the plain values too: FF ^ 82 ^ 13 ^ 5C = 32.
    ASSERT_TRUE(engine.PKT_CMD_LOAD_DWORD(&escaped, 1, 0x00000013, 0x82));
    EXPECT_EQ(Tx(engine), (Bytes{0xAD, 0x00, 0x0A, 0xFF, 0x82, 0x5C, 0xEC, 0x00, 0x00, 0x00, 0x5C,
                                 0xA3, 0x00, 0x00, 0x00, 0x32}));

    // A data byte 0x11 goes as 5C EE, its check computed on 0x11; a check of 0x5C goes escaped.
    const uint8_t xon = 0x11;
    ASSERT_TRUE(engine.PKT_CMD_LOAD_BYTE(&xon, 0, 0x84));
    const Bytes with_xon = Tx(engine);
    // One byte more than the 11 of an unescaped byte request. The size is asserted because the
    // lines below index up to 11.
    ASSERT_EQ(with_xon.size(), 12u);
    EXPECT_EQ(with_xon[9], 0x5C);
    EXPECT_EQ(with_xon[10], 0xEE);
    EXPECT_EQ(with_xon[11], 0xFF ^ 0x84 ^ 0x11);
    // FF ^ 84 ^ 5C = 27. Sending 0x27 to register 0 then gives the check FF ^ 84 ^ 27 = 5C, which
    // must itself go out as 5C A3.
    const uint8_t check_5c = 0xFF ^ 0x84 ^ 0x5C;  // the register value whose check is 0x5C
    ASSERT_TRUE(engine.PKT_CMD_LOAD_BYTE(&check_5c, 0, 0x84));
    const Bytes tail = Tx(engine);
    EXPECT_EQ(Bytes(tail.end() - 2, tail.end()), (Bytes{0x5C, 0xA3}));
}

TEST(Rda_Frames, A_Block_Of_Escaped_Values_Is_Built_And_Reads_Back) {
    // Every data byte of such a block needs its escape; the frame still holds them all.
    for (uint32_t value : {0x5C5C5C5Cu, 0x11111111u, 0x13131313u, 0x115C13ADu}) {
        SCOPED_TRACE(value);
        CDL_RDA engine;
        // The largest block one frame may carry. With values that need escaping it also gives the
        // longest frames, so a transmit buffer sized for plain bytes would be too small.
        const std::vector<uint32_t> words(RDA_MAX_FRAME_DWORDS, value);
        ASSERT_TRUE(engine.PKT_CMD_LOAD_DWORD(words.data(), static_cast<uint32_t>(words.size()),
                                              0x82000000, 0x83))
            << engine.m_csError_Info;
        Bytes frame = Tx(engine);
        // 0x11 and 0x13 are XON and XOFF, which software flow control on a serial line can
        // swallow. Neither may appear raw after the marker, whether in the length, address, data
        // or check.
        for (size_t i = 1; i < frame.size(); ++i) {
            EXPECT_NE(frame[i], 0x11);
            EXPECT_NE(frame[i], 0x13);
        }
        // The reader takes it back as the same words.
        PKT_BUFF_FREE(&engine.m_Rx_Pkt);
        // Fill_Rx is not used here because its fixed 4,096 bytes may be too few, so the buffer is
        // sized from the frame itself.
        PKT_BUFF_CALLOC(static_cast<uint32_t>(frame.size()) + 2, &engine.m_Rx_Pkt);
        ASSERT_TRUE(
            PKT_BUFF_ADD_DATA(static_cast<uint32_t>(frame.size()), &engine.m_Rx_Pkt, frame.data()));
        const Taken t = Take(engine);
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.id, 0x83);
        // The builder's address comes back as the first four data bytes, so the words start at
        // index 4, lowest byte first.
        ASSERT_EQ(t.data.size(), 4 + 4 * words.size());
        EXPECT_EQ(t.data[4], static_cast<uint8_t>(value));
        EXPECT_EQ(t.data.back(), static_cast<uint8_t>(value >> 24));
    }
    CDL_RDA engine;
    const std::vector<uint32_t> too_many(RDA_MAX_FRAME_DWORDS + 1, 0);
    // One word above the limit is refused by the builder itself, with a text in m_csError_Info,
    // rather than being cut or sent with a wrong length.
    EXPECT_FALSE(engine.PKT_CMD_LOAD_DWORD(too_many.data(), RDA_MAX_FRAME_DWORDS + 1, 0, 0x83));
    EXPECT_NE(engine.m_csError_Info.find("do not fit"), std::string::npos);
}

TEST(Rda_Frames, The_Reader_Takes_The_First_Valid_Frame) {
    const Bytes event{0xAD, 0x00, 0x06, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x01};
    const Bytes chip{0xAD, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x00, 0x09, 0x88, 0x7D};
    CDL_RDA engine;

    // Garbage before a frame leaves with it; a second frame stays for the next call.
    Bytes merged{0x00, 0x42, 0xAD, 0x17};
    merged.insert(merged.end(), event.begin(), event.end());
    merged.insert(merged.end(), chip.begin(), chip.end());
    Fill_Rx(engine, merged);
    Taken t = Take(engine);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.id, 0x00);
    EXPECT_EQ(t.data, (Bytes{0x01, 0x00, 0x00, 0xFF}));
    // Just the ten bytes of the second frame remain, which shows that taking a frame removes
    // everything up to its check and nothing after it.
    EXPECT_EQ(engine.m_Rx_Pkt.Data_Length, chip.size());
    t = Take(engine);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.id, 0x03);
    EXPECT_EQ(t.data, (Bytes{0x00, 0x00, 0x09, 0x88}));
    EXPECT_EQ(engine.m_Rx_Pkt.Data_Length, 0u);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each entry breaks one rule of the frame. The first would need the check FF ^ 00 ^ 01 ^ FF =
    // 01, the third has FE in place of FF, the fourth follows 5C with 01, which is no escape pair,
    // and the last ends in the middle of an escape.
    const Case refused[] = {
        {"wrong check", {0xAD, 0x00, 0x06, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x02}},
        {"cut short", {0xAD, 0x00, 0x06, 0xFF, 0x00, 0x01, 0x00}},
        {"no marker", {0xAD, 0x00, 0x06, 0xFE, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x01}},
        {"bad escape", {0xAD, 0x00, 0x06, 0xFF, 0x00, 0x5C, 0x01, 0x00, 0x00, 0xFF, 0x01}},
        {"escaped length cut", {0xAD, 0x5C}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Fill_Rx(engine, c.bytes);
        EXPECT_FALSE(Take(engine).ok);
        EXPECT_EQ(engine.m_csError_Info, "FAIL, Get data from read pkt, no flag!");
        EXPECT_EQ(engine.m_Rx_Pkt.Data_Length, c.bytes.size());  // kept for a later call
    }
    // An escaped length and escaped data decode to their values.
    Fill_Rx(engine, {0xAD, 0x00, 0x06, 0xFF, 0x00, 0x5C, 0xEE, 0x5C, 0xEC, 0x5C, 0xA3, 0x00,
                     static_cast<uint8_t>(0xFF ^ 0x11 ^ 0x13 ^ 0x5C)});
    // The length 6 counts decoded bytes: FF, the id, then 11, 13, 5C and 00. Three of them take
    // two bytes on the line, so a reader that counted raw bytes would stop too early.
    t = Take(engine);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.data, (Bytes{0x11, 0x13, 0x5C, 0x00}));
}

// A peer on the pseudo-terminal that answers each request with a scripted burst.
struct Peer_Test : Rda_Test {
    // Opens the port pair under number 31 and starts the peer thread. Each burst answers one read
    // of a request, in order. With no bursts the thread ends at once, and the test either leaves
    // the line silent or writes to it itself.
    void Start_Peer(std::vector<Bytes> bursts, int pause_ms = 0) {
        plat::Device_Entry id;
        id.com_port = 31;
        port = std::make_unique<sim::Pty_Port>(id);
        ASSERT_TRUE(port->Appear());
        engine.m_iCom_Port = 31;
        engine.m_iBaud_Rate = 115200;
        Open_Engine_Port();
        m_Peer = std::thread([this, bursts = std::move(bursts), pause_ms]() {
            uint8_t request[64];
            for (const Bytes& burst : bursts) {
                // A result of zero or less, such as no request within 3,000 ms, ends the script
                // and leaves the remaining bursts unsent.
                if (port->Read(request, sizeof request, 3000) <= 0) {
                    return;
                }
                if (pause_ms > 0) {
                    // The reply in two parts, the second after more than one poll.
                    port->Write(burst.data(), burst.size() / 2);
                    plat::Sleep_Ms(pause_ms);
                    port->Write(burst.data() + burst.size() / 2, burst.size() - burst.size() / 2);
                } else {
                    port->Write(burst.data(), burst.size());
                }
            }
        });
    }
    // Wake comes before join because the thread may still be waiting in Read. The thread uses port
    // through this fixture, so it has to be gone before the engine's port is closed and the base
    // class cleans up.
    void TearDown() override {
        if (m_Peer.joinable()) {
            port->Wake();
            m_Peer.join();
        }
        engine.Close_Com_Port();
        Rda_Test::TearDown();
    }
    std::thread m_Peer;
};

TEST_F(Peer_Test, A_Read_Drops_Events_And_Frames_Of_Another_Shape) {
    // Both id 0x03 frames pass the reader, so the id alone cannot pick the reply. Read_DWORD also
    // needs four data bytes: it drops the event, then the one-byte frame, and takes 00 00 09 88 as
    // 0x88090000.
    Bytes burst{0xAD, 0x00, 0x06, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x01};  // event
    const Bytes one_byte{0xAD, 0x00, 0x03, 0xFF, 0x03, 0x42, 0xBE};           // register size
    const Bytes chip{0xAD, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x00, 0x09, 0x88, 0x7D};
    burst.insert(burst.end(), one_byte.begin(), one_byte.end());
    burst.insert(burst.end(), chip.begin(), chip.end());
    Start_Peer({burst, one_byte});
    uint32_t value = 0;
    ASSERT_TRUE(engine.Read_DWORD(0x01A24000, &value, 2)) << engine.m_csError_Info;
    EXPECT_EQ(value, 0x88090000u);
    uint8_t reg = 0;
    ASSERT_TRUE(engine.Read_REG(&reg)) << engine.m_csError_Info;
    EXPECT_EQ(reg, 0x42);
}

TEST_F(Peer_Test, A_Reply_Split_By_A_Long_Pause_Ends_The_Wait_After_Its_First_Part) {
    // The ten bytes go out as five and five, 600 ms apart. The first part, AD 00 06 FF 03, holds
    // no whole frame, so the error is that of the frame reader and not the one for a timeout
    // without data.
    Start_Peer({{0xAD, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x00, 0x09, 0x88, 0x7D}}, 600);
    uint32_t value = 0;
    EXPECT_FALSE(engine.Read_DWORD(0x01A24000, &value, 2));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Get data from read pkt, no flag!");
}

TEST_F(Peer_Test, Silence_Stop_And_Waits_End_With_Their_Texts) {
    Start_Peer({});
    uint32_t value = 0;
    // Two clocks are kept because the engine's limits run on plat::Tick_Ms. The upper bound below
    // is in real time, and 7 program seconds can fit into 5 real ones only if the program clock
    // runs faster here.
    const auto start = std::chrono::steady_clock::now();
    const uint64_t program_start = plat::Tick_Ms();
    EXPECT_FALSE(engine.Read_DWORD(0x01A24004, &value, 2));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Read rsp pkt, timeout, no data!");
    // Whole seconds of the clock: a limit of 2 ends after more than 1 second.
    EXPECT_GT(plat::Tick_Ms() - program_start, 1000u);
    EXPECT_FALSE(engine.Wait_Dword(0xF0));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Wait dword, timeout, no data!");
    // 2 + 5 program seconds at most, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The flag is set once and stops both calls, so neither of them may clear it.
    engine.m_iStop_Flag = DL_STOP_REQUEST;
    EXPECT_FALSE(engine.Wait_Dword(0xF0));
    EXPECT_EQ(engine.m_csError_Info, "Operation has been stopped!");
    EXPECT_FALSE(engine.Read_Rsp_Pkt(&engine.m_Rx_Pkt, 3));
    EXPECT_EQ(engine.m_csError_Info, "Operation has been stopped!");
}

TEST_F(Peer_Test, A_Wait_Takes_Its_Event_And_Leaves_The_Later_Ones) {
    Start_Peer({});
    const Bytes events{0xAD, 0x00, 0x06, 0xFF, 0x00, 0x57, 0x00, 0x00, 0x00, 0xA8,  // 0x57 first
                       0xAD, 0x00, 0x06, 0xFF, 0x00, 0x04, 0x00, 0x00, 0xFF, 0x04,  // 0xFF000004
                       0xAD, 0x00, 0x06, 0xFF, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x0F};
    // All three events are on the line before the first wait starts, so the waits have to sort
    // them out of one stream. Their data is lowest byte first: 04 00 00 FF is the event
    // 0xFF000004.
    port->Write(events.data(), events.size());
    ASSERT_TRUE(engine.Wait_Dword(0xFF000004)) << engine.m_csError_Info;
    ASSERT_TRUE(engine.Wait_Dword(0xF0)) << engine.m_csError_Info;
    // 0x57 came before the event awaited first: it was dropped.
    EXPECT_FALSE(engine.Wait_Dword(0x57));
}

TEST_F(Peer_Test, A_Write_On_A_Vanished_Port_Fails) {
    Start_Peer({});
    port->Vanish();
    EXPECT_FALSE(engine.Write_REG(3, 0x80));
    EXPECT_EQ(engine.m_csError_Info, "Write_REG, WRITE_PKT, Fail!");
    // The engine's own text names the failing method, while the cause stays in m_Com. Only the
    // start of that text is compared, so the error number is left open.
    EXPECT_EQ(engine.m_Com.m_csError_Info.rfind("FATL, WriteFile Error = ", 0), 0u);
    const uint32_t word = 1;
    EXPECT_FALSE(engine.Write_DWORD_BLOCK(0x82000000, 1, &word));
    EXPECT_EQ(engine.m_csError_Info, "Write_DWORD_BLOCK, WRITE_PKT, Fail!");
}

}  // namespace
