/*
 * Checks the framing of the Qualcomm download protocol from both ends: the tool's CRC, frame
 * builders and unescaping are compared with the simulated module's own code and with slow
 * reference forms written here. A builder of CDL_QCMM leaves its frame in Tx_Pkt_Buff, Content
 * copies it out, and Module_Reads takes it apart as the module would. The stream write tests
 * allocate Tx_Pkt_Buff themselves and send every payload through that one buffer. The random data
 * comes from fixed seeds, so a failure repeats on the next run. The last suite checks that the
 * module's image digest does not depend on how the writes were cut.
 */
#include "engines/qualcomm/qc_hdlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "platform/message_box.h"
#include "sim/modules/qualcomm/qc_sim_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies Data_Length bytes, not Total_Size, so the result holds just what was written and stays
// valid when the next builder renews the buffer.
Bytes Content(const PKT_BUFF& buff) {
    return Bytes(buff.ucp_Buff, buff.ucp_Buff + buff.Data_Length);
}

Bytes Text_Bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// What the module side makes of a frame: the content between the flags, or nothing.
bool Module_Reads(const Bytes& frame, Bytes* content) {
    // The opening flag is optional, the closing one is not: a frame without 0x7E at its end is
    // rejected below.
    size_t start = frame.size() > 0 && frame[0] == 0x7E ? 1 : 0;
    if (frame.empty() || frame.back() != 0x7E) {
        return false;
    }
    // The bound leaves out the closing flag. For 7E 06 4E 95 7E the loop looks at indexes 1 to 3,
    // and the same three bytes go to the unframing, which checks the CRC and hands back only 06.
    for (size_t i = start; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0x7E) {
            return false;  // a flag inside the frame: the escaping failed
        }
    }
    return sim::Qc_Sim_Unframe(frame.data() + start, frame.size() - 1 - start, content);
}

TEST(Qc_Crc16, CheckValues) {
    struct Case {
        Bytes input;
        uint16_t crc;
    };
    // The values are the finished CRC, after the final inversion. Frames carry it low byte first,
    // so 0x954E for the byte 06 appears as 4E 95 in the NOP frame further down. Empty input gives
    // 0 because the start value 0xFFFF is inverted with nothing mixed in.
    const Case cases[] = {
        {Text_Bytes("123456789"), 0x906E},  // the standard check value of CRC-16/X-25
        {{0x06}, 0x954E},
        {{0x02}, 0xD36A},
        {{0x0C}, 0x3A14},
        {{0x15}, 0xB754},
        {{0x0B}, 0x4EAB},
        {{0x07}, 0x84C7},
        {{0x3A}, 0x6EA1},
        {{0x13, 0x0C}, 0x7AD2},
        {{0x13, 0x06}, 0xD588},
        {{0x4B, 0x65, 0x01, 0x00}, 0x0F54},
        {{}, 0x0000},
    };
    for (const Case& c : cases) {
        // The first argument 0 means that the input is plain; 1 makes the function undo the
        // escaping while it counts.
        EXPECT_EQ(Calc_Crc16(0, c.input.data(), static_cast<uint32_t>(c.input.size())), c.crc)
            << "input of " << c.input.size() << " bytes";
        EXPECT_EQ(sim::Qc_Sim_Crc(c.input.data(), c.input.size()), c.crc);
    }
}

TEST(Qc_Crc16, TheModulesCrcIsTheBitwiseDefinitionForEveryLength) {
    // The reflected form: bits leave at the low end, so the polynomial 0x1021 appears bit-reversed
    // as 0x8408. The last step inverts the register.
    auto bitwise = [](const Bytes& bytes) {
        uint16_t reg = 0xFFFF;
        for (uint8_t byte : bytes) {
            reg ^= byte;
            for (int k = 0; k < 8; ++k) {
                reg = static_cast<uint16_t>((reg >> 1) ^ ((reg & 1) ? 0x8408 : 0));
            }
        }
        return static_cast<uint16_t>(reg ^ 0xFFFF);
    };
    uint32_t seed = 12345;
    Bytes bytes;
    for (size_t length = 0; length < 70; ++length) {
        // The comparison comes before the push, so the first round checks the empty input and the
        // last one 69 bytes.
        ASSERT_EQ(sim::Qc_Sim_Crc(bytes.data(), bytes.size()), bitwise(bytes)) << length;
        ASSERT_EQ(Calc_Crc16(0, bytes.data(), static_cast<uint32_t>(bytes.size())), bitwise(bytes))
            << length;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after a short
        // period.
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<uint8_t>(seed >> 16));
    }
}

// The bit-by-bit definition of the register, from any start value.
uint16_t Bitwise_Register(uint16_t reg, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        reg ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            reg = static_cast<uint16_t>((reg >> 1) ^ ((reg & 1) ? 0x8408 : 0));
        }
    }
    // The register is returned without the final inversion. Callers start it at 0xFFFF and apply ~
    // themselves to get the CRC.
    return reg;
}

// Long runs take the folded form on both sides: every length around its steps (16 and 64
// bytes), block-sized runs, and starts that are not aligned.
TEST(Qc_Crc16, LongRunsOfRandomBytesMatchTheBitwiseDefinition) {
    std::mt19937 rng(99);
    Bytes pool(6000);
    for (auto& b : pool) {
        b = static_cast<uint8_t>(rng());
    }
    std::vector<size_t> lengths;
    // Starts at 60 to overlap the previous test, which ends at 69, so no length between the two is
    // left out.
    for (size_t length = 60; length < 400; ++length) {
        lengths.push_back(length);
    }
    for (size_t length : {1023, 1024, 1025, 1029, 1040, 2048, 4096, 4101, 5999}) {
        lengths.push_back(length);
    }
    for (size_t length : lengths) {
        // The + 1 makes the last possible start reachable and keeps the divisor above zero. A
        // length of 5999 can start at 0 or 1; no length may exceed the 6000 bytes of the pool.
        const size_t offset = rng() % (pool.size() - length + 1);
        const uint8_t* bytes = pool.data() + offset;
        const uint16_t expected = static_cast<uint16_t>(~Bitwise_Register(0xFFFF, bytes, length));
        ASSERT_EQ(Calc_Crc16(0, bytes, static_cast<uint32_t>(length)), expected) << length;
        ASSERT_EQ(sim::Qc_Sim_Crc(bytes, length), expected) << length;
    }
    // Only flags and escapes, and all zeros or all ones, which the folds see as extremes.
    for (uint8_t fill : {0x7E, 0x7D, 0x00, 0xFF}) {
        // 1029 is the content of a full stream write: 1024 data bytes, the command byte and four
        // address bytes. The parentheses matter, since braces would make a vector of two elements.
        const Bytes run(1029, fill);
        const uint16_t expected =
            static_cast<uint16_t>(~Bitwise_Register(0xFFFF, run.data(), run.size()));
        EXPECT_EQ(Calc_Crc16(0, run.data(), 1029), expected) << int{fill};
        EXPECT_EQ(sim::Qc_Sim_Crc(run.data(), run.size()), expected) << int{fill};
    }
}

TEST(Qc_Crc16, EscapedRunGivesTheCrcOfItsContent) {
    // An escaped byte is sent as 7D and the byte xor 0x20, so 7D 5E stands for 7E and 7D 5D for
    // 7D.
    const Bytes escaped = {0x7D, 0x5E};
    const Bytes plain = {0x7E};
    EXPECT_EQ(Calc_Crc16(1, escaped.data(), 2), Calc_Crc16(0, plain.data(), 1));
    const Bytes mixed = {0x01, 0x7D, 0x5D, 0x02, 0x7D, 0x5E, 0x7D, 0x5E};
    const Bytes mixed_plain = {0x01, 0x7D, 0x02, 0x7E, 0x7E};
    // The length passed is that of the escaped run, 8 bytes here, although the CRC covers only the
    // 5 bytes they stand for.
    EXPECT_EQ(Calc_Crc16(1, mixed.data(), 8), Calc_Crc16(0, mixed_plain.data(), 5));
}

TEST(Qc_Unescape, SkipsOneLeadingFlagAndStopsAtTheNext) {
    struct Case {
        Bytes raw;
        Bytes content;
    };
    // Unescaping does not check or remove the CRC: 6A D3 in the first two cases is the CRC of 02
    // and stays in the content. In the third case 55 lies behind the closing flag and is dropped.
    // In the fourth the second flag already ends the frame, so the content is empty.
    const Case cases[] = {
        {{0x7E, 0x02, 0x6A, 0xD3, 0x7E}, {0x02, 0x6A, 0xD3}},
        {{0x02, 0x6A, 0xD3, 0x7E}, {0x02, 0x6A, 0xD3}},
        {{0x7D, 0x5E, 0x7D, 0x5D, 0x01, 0x7E, 0x55}, {0x7E, 0x7D, 0x01}},
        {{0x7E, 0x7E, 0x01}, {}},
        {{0x01, 0x7D}, {0x01}},  // a dangling escape adds nothing
    };
    for (const Case& c : cases) {
        PKT_BUFF out;
        // The 8 spare bytes keep the size of the destination from deciding the result; the next
        // test covers that limit.
        PKT_BUFF_CALLOC(static_cast<uint32_t>(c.raw.size()) + 8, &out);
        Unescape_Pkt(&out, c.raw.data(), static_cast<uint32_t>(c.raw.size()));
        EXPECT_EQ(Content(out), c.content);
        PKT_BUFF_FREE(&out);
    }
}

TEST(Qc_Unescape, AppendsButNeverOverfillsTheDestination) {
    PKT_BUFF out;
    PKT_BUFF_CALLOC(4, &out);
    const Bytes raw = {0x01, 0x02, 0x03, 0x04, 0x05, 0x7E};
    Unescape_Pkt(&out, raw.data(), static_cast<uint32_t>(raw.size()));
    // Four allocated bytes take three of content. The last byte stays unused, and 04 and 05 are
    // dropped without an error.
    EXPECT_EQ(Content(out), (Bytes{0x01, 0x02, 0x03}));
    PKT_BUFF_FREE(&out);
}

TEST(Qc_Frames, FixedFramesOfTheBuilders) {
    CDL_QCMM qc;
    struct Case {
        const char* name;
        bool (*build)(CDL_QCMM&);
        Bytes frame;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and get the object
    // as an argument. No byte of these frames needs escaping, which makes each exactly five bytes:
    // flag, command, two CRC bytes, flag.
    const Case cases[] = {
        {"NOP", [](CDL_QCMM& q) { return q.Make_Nop_Pkt(); }, {0x7E, 0x06, 0x4E, 0x95, 0x7E}},
        {"probe", [](CDL_QCMM& q) { return q.Make_Probe_Pkt(); }, {0x7E, 0x0C, 0x14, 0x3A, 0x7E}},
        {"close", [](CDL_QCMM& q) { return q.Make_Close_Pkt(); }, {0x7E, 0x15, 0x54, 0xB7, 0x7E}},
        {"reset", [](CDL_QCMM& q) { return q.Make_Reset_Pkt(); }, {0x7E, 0x0B, 0xAB, 0x4E, 0x7E}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.build(qc)) << c.name;
        EXPECT_EQ(Content(qc.Tx_Pkt_Buff), c.frame) << c.name;
    }
}

TEST(Qc_Frames, PayloadFramesAreReadBackByTheModule) {
    CDL_QCMM qc;
    // Holds both special bytes, so a builder that forgot to escape its payload would put a flag
    // inside the frame and Module_Reads would fail.
    const Bytes data = {0x11, 0x7E, 0x22, 0x7D, 0x33};
    const std::string magic = "QCOM fast download protocol host";
    Bytes hello2 = {0x01};
    hello2.insert(hello2.end(), magic.begin(), magic.end());
    // Copied before the tail is added, so that both hello contents share the command byte and the
    // 32 characters and differ only in their last three bytes.
    Bytes hello3 = hello2;
    hello2.insert(hello2.end(), {0x02, 0x02, 0x01});
    hello3.insert(hello3.end(), {0x03, 0x03, 0x09});
    // Each builder renews Tx_Pkt_Buff, so each is built and checked in turn.
    struct Builder {
        const char* name;
        std::function<bool()> build;
        Bytes content;
    };
    // Numbers go high byte first in these packets: address 0x12345678 is 12 34 56 78 and length 5
    // is 00 05. The stream write further down sends its address low byte first. Open v1 puts "0:"
    // before the name, v2 takes the name as given, and both end it with a zero byte.
    const Builder builders[] = {
        {"write32",
         [&] { return qc.Make_Write32_Pkt(0x12345678, data.data(), 5); },
         {0x0F, 0x12, 0x34, 0x56, 0x78, 0x00, 0x05, 0x11, 0x7E, 0x22, 0x7D, 0x33}},
        {"go", [&] { return qc.Make_Go_Pkt(0x0040, 0x7E7D); }, {0x05, 0x00, 0x40, 0x7E, 0x7D}},
        {"hello 2", [&] { return qc.Make_Hello_Pkt(2, 2, 0x01); }, hello2},
        {"hello 3", [&] { return qc.Make_Hello_Pkt(3, 3, 0x09); }, hello3},
        {"security", [&] { return qc.Make_Security_Mode_Pkt(1); }, {0x17, 0x01}},
        {"partition",
         [&] { return qc.Make_Partition_Table_Pkt(1, data.data(), 5); },
         {0x19, 0x01, 0x11, 0x7E, 0x22, 0x7D, 0x33}},
        {"open type", [&] { return qc.Make_Open_Multi_Image_Pkt(0x7E); }, {0x1B, 0x7E}},
        {"open v1",
         [&] { return qc.Make_Open_Multi_Image_Cus_V1_Pkt("SBL"); },
         {0x1B, 0x0E, '0', ':', 'S', 'B', 'L', 0x00}},
        {"open v2",
         [&] { return qc.Make_Open_Multi_Image_Cus_V2_Pkt("0:APPS"); },
         {0x1B, 0x0E, '0', ':', 'A', 'P', 'P', 'S', 0x00}},
        {"dload flag", [&] { return qc.Make_DLoad_Flag_Pkt(1); }, {0x60, 0x01}},
    };
    for (const Builder& b : builders) {
        ASSERT_TRUE(b.build()) << b.name;
        Bytes read;
        ASSERT_TRUE(Module_Reads(Content(qc.Tx_Pkt_Buff), &read)) << b.name;
        EXPECT_EQ(read, b.content) << b.name;
        // Strictly less: at least one byte of the buffer stays free behind the frame.
        EXPECT_LT(qc.Tx_Pkt_Buff.Data_Length, qc.Tx_Pkt_Buff.Total_Size) << b.name;
    }
}

TEST(Qc_Frames, CrcBytesThatNeedEscapingAreEscaped) {
    // Search a one-byte security mode whose CRC has a 7E or 7D byte.
    CDL_QCMM qc;
    int found = 0;
    for (int mode = 0; mode < 256; ++mode) {
        const Bytes content = {0x17, static_cast<uint8_t>(mode)};
        const uint16_t crc = Calc_Crc16(0, content.data(), 2);
        const uint8_t lo = crc & 0xFF, hi = crc >> 8;
        // Counts the extra bytes of the frame. Without escapes it has 6 bytes: two flags, two of
        // content and two of CRC. Each special byte among the mode and the CRC adds one; the
        // command 0x17 never does.
        const int escapes = (lo == 0x7E || lo == 0x7D) + (hi == 0x7E || hi == 0x7D) +
                            (mode == 0x7E || mode == 0x7D);
        if ((lo != 0x7E && lo != 0x7D && hi != 0x7E && hi != 0x7D)) {
            continue;
        }
        ++found;
        ASSERT_TRUE(qc.Make_Security_Mode_Pkt(static_cast<uint8_t>(mode)));
        EXPECT_EQ(qc.Tx_Pkt_Buff.Data_Length, 6u + escapes) << "mode " << mode;
        Bytes read;
        EXPECT_TRUE(Module_Reads(Content(qc.Tx_Pkt_Buff), &read));
        EXPECT_EQ(read, content);
    }
    // Without this the test would pass without checking anything if no mode gave such a CRC.
    EXPECT_GT(found, 0);
}

TEST(Qc_Frames, EscapingRoundTripsOnRandomAndDenseData) {
    CDL_QCMM qc;
    std::mt19937 rng(7);
    const uint32_t block = 1024;
    // With every byte escaped, 1029 bytes of content and 2 of CRC can grow to 2062, and the flags
    // make 2064. The extra byte keeps the frame length below Total_Size.
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(block + 5) + 1, &qc.Tx_Pkt_Buff);
    for (int round = 0; round < 40; ++round) {
        Bytes data(block);
        for (auto& b : data) {
            // Rounds alternate between random bytes, only flags and escapes, and a mix.
            const uint32_t r = rng();
            // In the mixed rounds three of four bytes are flags and the fourth is random, so long
            // escaped runs are broken at irregular places.
            b = round % 3 == 0   ? static_cast<uint8_t>(r)
                : round % 3 == 1 ? static_cast<uint8_t>((r & 1) ? 0x7E : 0x7D)
                                 : static_cast<uint8_t>((r & 3) ? 0x7E : r >> 8);
        }
        const uint32_t address = rng();
        ASSERT_TRUE(qc.Make_Stream_Write_Pkt(address, data.data(), block)) << round;
        Bytes read;
        ASSERT_TRUE(Module_Reads(Content(qc.Tx_Pkt_Buff), &read)) << round;
        // The address goes low byte first: 0x12345678 is sent as 78 56 34 12.
        Bytes expected = {0x07, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(read, expected);

        // And back through the tool's own reader.
        PKT_BUFF out;
        PKT_BUFF_CALLOC(qc.Tx_Pkt_Buff.Data_Length + 8, &out);
        Unescape_Pkt(&out, qc.Tx_Pkt_Buff.ucp_Buff, qc.Tx_Pkt_Buff.Data_Length);
        EXPECT_TRUE(Hdlc_Crc_Ok(out.ucp_Buff, out.Data_Length));
        // Unescape_Pkt leaves the two CRC bytes at the end, where Hdlc_Crc_Ok needs them; they are
        // cut off before the content is compared.
        EXPECT_EQ(Bytes(out.ucp_Buff, out.ucp_Buff + out.Data_Length - 2), expected);
        PKT_BUFF_FREE(&out);
    }
}

// The frame a byte-by-byte writer makes of a content: flag, content and CRC (low byte first)
// with every flag and escape stuffed, flag.
Bytes Plain_Frame(const Bytes& content) {
    // The CRC covers the content before stuffing, and its own two bytes are then stuffed like the
    // rest. Only the two outer flags are written raw.
    const uint16_t crc =
        static_cast<uint16_t>(~Bitwise_Register(0xFFFF, content.data(), content.size()));
    Bytes all = content;
    all.push_back(static_cast<uint8_t>(crc));
    all.push_back(static_cast<uint8_t>(crc >> 8));
    Bytes frame = {0x7E};
    for (uint8_t byte : all) {
        if (byte == 0x7E || byte == 0x7D) {
            frame.push_back(0x7D);
            frame.push_back(static_cast<uint8_t>(byte ^ 0x20));
        } else {
            frame.push_back(byte);
        }
    }
    frame.push_back(0x7E);
    return frame;
}

// The stream write copies the runs between flags and escapes whole: a special byte at every
// place of an eight-byte step, two side by side, at the start and the end, next to the bytes
// 0x7C and 0x7F that the step's test must tell apart, and blocks of every density.
TEST(Qc_Frames, StreamWriteEscapingIsTheByteByByteForm) {
    CDL_QCMM qc;
    const uint32_t block = 1024;
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(block + 5) + 1, &qc.Tx_Pkt_Buff);
    std::vector<Bytes> payloads;
    // Up to 40 bytes gives five whole eight-byte steps and every remainder. Each position gets two
    // special values in two surroundings, which makes 3280 short payloads; length 0 adds none.
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (uint8_t special : {0x7E, 0x7D}) {
                Bytes one(length, 0x41);
                one[at] = special;
                payloads.push_back(one);
                // 7C lies just below 7D, and 7F just above 7E, so a test for special bytes that is
                // off by one in either direction would escape a neighbour and change the frame.
                Bytes near(length, 0x7C);
                near[at] = special;
                if (at + 1 < length) {
                    near[at + 1] = static_cast<uint8_t>(special ^ 0x03);  // 7D or 7E again
                    near.back() = 0x7F;
                }
                payloads.push_back(near);
            }
        }
    }
    std::mt19937 rng(5);
    for (int density : {0, 1, 8, 64, 128, 255}) {
        Bytes data(block);
        for (auto& b : data) {
            const uint32_t r = rng();
            // The density is out of 256: 64 plants a special byte in about a quarter of the
            // places. At 0 none is planted, though a random byte may still be one.
            b = static_cast<int>(r & 0xFF) < density ? static_cast<uint8_t>(0x7D + ((r >> 8) & 1))
                                                     : static_cast<uint8_t>(r >> 16);
        }
        payloads.push_back(data);
        // Cutting both ends leaves 1019 bytes, 127 steps of eight and 3 over, and moves every
        // special byte to another place within its step.
        payloads.push_back(Bytes(data.begin() + 3, data.end() - 2));
    }
    for (const Bytes& data : payloads) {
        // The two high address bytes are 7D and 7E, so the header needs escaping in every frame
        // too. The low half carries the payload size: 1024 bytes give 00 04 7E 7D on the wire.
        const uint32_t address = 0x7D7E0000u + static_cast<uint32_t>(data.size());
        ASSERT_TRUE(
            qc.Make_Stream_Write_Pkt(address, data.data(), static_cast<uint32_t>(data.size())));
        Bytes content = {0x07, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                         static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
        content.insert(content.end(), data.begin(), data.end());
        ASSERT_EQ(Content(qc.Tx_Pkt_Buff), Plain_Frame(content)) << data.size() << " bytes";
    }
}

TEST(Qc_Frames, StreamWriteOfOnlyFlagsFitsItsBuffer) {
    CDL_QCMM qc;
    const uint32_t block = 1024;
    // The buffer DL_Mbn_File gives the stream writes.
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(block + 5) + 1, &qc.Tx_Pkt_Buff);
    const Bytes data(block, 0x7E);
    ASSERT_TRUE(qc.Make_Stream_Write_Pkt(0x7E7E7E7E, data.data(), block));
    // The data alone doubles to 2048 bytes; command, address, CRC and flags come on top.
    EXPECT_GE(qc.Tx_Pkt_Buff.Data_Length, 2 * block);
    EXPECT_LT(qc.Tx_Pkt_Buff.Data_Length, qc.Tx_Pkt_Buff.Total_Size);
}

TEST(Qc_Frames, NamesOfOnlyEscapedBytesAreNeverRefused) {
    CDL_QCMM qc;
    const std::string name(200, '~');  // '~' is 0x7E
    ASSERT_TRUE(qc.Make_Open_Multi_Image_Cus_V1_Pkt(name));
    Bytes read;
    ASSERT_TRUE(Module_Reads(Content(qc.Tx_Pkt_Buff), &read));
    // Command and subcommand, the added "0:", the name and the closing zero: 205 bytes once
    // unescaped, although the name took 400 on the wire.
    EXPECT_EQ(read.size(), 2u + 2u + name.size() + 1u);
    ASSERT_TRUE(qc.Make_Open_Multi_Image_Cus_V2_Pkt(std::string(100, '}')));  // 0x7D
    ASSERT_TRUE(Module_Reads(Content(qc.Tx_Pkt_Buff), &read));
    EXPECT_EQ(read.size(), 2u + 100u + 1u);
}

TEST(Qc_Frames, NameBytesAreTheLowBytesOfUtf16) {
    CDL_QCMM qc;
    ASSERT_TRUE(
        qc.Make_Open_Multi_Image_Cus_V2_Pkt("A\xC3\xA9\xE4\xB8\xAD"));  // A, e-acute, U+4E2D
    Bytes read;
    ASSERT_TRUE(Module_Reads(Content(qc.Tx_Pkt_Buff), &read));
    // The UTF-16 units are 0041, 00E9 and 4E2D. Only the low byte of each is sent, so the last
    // character becomes 2D and its 4E is lost.
    EXPECT_EQ(read, (Bytes{0x1B, 0x0E, 'A', 0xE9, 0x2D, 0x00}));
}

TEST(Qc_Frames, OversizedWrite32AndPartitionPacketsAreRefused) {
    plat::Recording_Message_Box boxes;
    CDL_QCMM qc;
    const Bytes flags(200, 0x7E);  // doubles to 400 bytes, beyond (200 + 11) * 1.5
    EXPECT_FALSE(qc.Make_Write32_Pkt(0, flags.data(), 200));
    EXPECT_EQ(qc.m_csError_Info,
              "FAIL, The length of dmss write 32bit pkt data is bigger than buff size!");
    // A refused packet leaves no buffer behind, so there is no half-built frame to send.
    EXPECT_EQ(qc.Tx_Pkt_Buff.ucp_Buff, nullptr);
    EXPECT_FALSE(qc.Make_Partition_Table_Pkt(0, flags.data(), 200));
    EXPECT_EQ(qc.m_csError_Info,
              "FAIL, The length of partition pkt data is bigger than buff size!");
    EXPECT_EQ(qc.Tx_Pkt_Buff.ucp_Buff, nullptr);

    // Half of the data escaped still fits the one-and-a-half sizing.
    Bytes half(200, 0x11);
    // 100 escaped bytes make the data 300 long. Seven header bytes, two of CRC and two flags bring
    // it to 311, or 313 if both CRC bytes are escaped, still below the 316 that (200 + 11) * 1.5
    // gives.
    for (size_t i = 0; i < half.size(); i += 2) {
        half[i] = 0x7D;
    }
    EXPECT_TRUE(qc.Make_Write32_Pkt(0, half.data(), 200));
    EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace

// The module's digest of a written image: the same value however the image was cut into
// writes, another value for another image of the same size.
TEST(Qc_Sim_Digest, DependsOnTheBytesAndTheirOrderOnly) {
    std::mt19937 rng(3);
    Bytes image(5000);
    for (auto& b : image) {
        b = static_cast<uint8_t>(rng());
    }
    // Feeds the pieces in order and then whatever is left. An empty list of cuts therefore gives
    // the whole image in one update, and cuts that run past the end shrink to zero bytes.
    auto digest_in_pieces = [](const Bytes& bytes, const std::vector<size_t>& cuts) {
        sim::Qc_Sim_Digest digest;
        size_t at = 0;
        for (size_t cut : cuts) {
            const size_t n = std::min(cut, bytes.size() - at);
            digest.Update(bytes.data() + at, n);
            at += n;
        }
        digest.Update(bytes.data() + at, bytes.size() - at);
        EXPECT_EQ(digest.Count(), bytes.size());
        return digest.Value();
    };
    const uint64_t whole = digest_in_pieces(image, {});
    EXPECT_EQ(digest_in_pieces(image, {1024, 1024, 1024}), whole);
    // These cuts add up to 198 bytes and mostly end within an eight-byte word, so the digest has
    // to carry a partial word from one update to the next.
    EXPECT_EQ(digest_in_pieces(image, {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}), whole);
    std::vector<size_t> random_cuts;
    for (int i = 0; i < 200; ++i) {
        random_cuts.push_back(rng() % 40);
    }
    EXPECT_EQ(digest_in_pieces(image, random_cuts), whole);

    Bytes changed = image;
    changed[4093] ^= 0x01;
    EXPECT_NE(digest_in_pieces(changed, {}), whole);
    Bytes swapped = image;
    std::swap(swapped[100], swapped[101]);
    EXPECT_NE(digest_in_pieces(swapped, {}), whole);
    Bytes words_swapped = image;
    // Exchanges the first two eight-byte words whole. A digest that merely summed its words would
    // not notice.
    std::swap_ranges(words_swapped.begin(), words_swapped.begin() + 8, words_swapped.begin() + 8);
    EXPECT_NE(digest_in_pieces(words_swapped, {}), whole);
    Bytes longer = image;
    longer.push_back(0);
    EXPECT_NE(digest_in_pieces(longer, {}), whole);
    // Zero bytes have to count as well: eight and nine of them differ in nothing but their number.
    EXPECT_NE(digest_in_pieces(Bytes(8, 0), {}), digest_in_pieces(Bytes(9, 0), {}));
}
