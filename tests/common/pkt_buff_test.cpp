/*
 * Checks the PKT_BUFF functions, which allocate a byte block once, append at its end and take
 * bytes from its front. A refused call shows a message box and leaves the buffer as it was, so the
 * tests compare both the recorded text and the buffer's fields. The fixture owns the buffer and
 * frees it after each test.
 */
#include "common/pkt_buff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/message_box.h"

namespace {

struct Pkt_Buff_Test : ::testing::Test {
    PKT_BUFF buff;
    plat::Recording_Message_Box boxes;
    // Runs for each test, also when no block was allocated or the test has freed it already;
    // freeing an empty buffer shows no box.
    void TearDown() override { PKT_BUFF_FREE(&buff); }
    const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }
};

TEST_F(Pkt_Buff_Test, AddIsStrictSoTheLastByteIsNeverFilled) {
    PKT_BUFF_CALLOC(10, &buff);
    // An add must be smaller than the room left: 9 < 10 passes, then 1 < 1 does not. The last byte
    // therefore keeps the zero it was allocated with.
    EXPECT_TRUE(PKT_BUFF_ADD_DATA(9, &buff, Bytes("123456789")));
    EXPECT_FALSE(PKT_BUFF_ADD_DATA(1, &buff, Bytes("X")));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "ERROR, PKT_BUFF_ADD_DATA, Total_Size = 10, Data_Length = 9, Add_Quan = 1;");
    EXPECT_EQ(buff.Data_Length, 9u);
    EXPECT_EQ(buff.ucp_Buff[9], 0);
}

TEST_F(Pkt_Buff_Test, FullSizeAddToEmptyBufferIsRefused) {
    PKT_BUFF_CALLOC(10, &buff);
    EXPECT_FALSE(PKT_BUFF_ADD_DATA(10, &buff, Bytes("0123456789")));
    EXPECT_EQ(boxes.Texts().at(0),
              "ERROR, PKT_BUFF_ADD_DATA, Total_Size = 10, Data_Length = 0, Add_Quan = 10;");
    EXPECT_EQ(buff.Data_Length, 0u);
}

TEST_F(Pkt_Buff_Test, ZeroByteAddFollowsTheStrictRule) {
    PKT_BUFF_CALLOC(10, &buff);
    EXPECT_TRUE(PKT_BUFF_ADD_DATA(0, &buff, nullptr));
    EXPECT_EQ(buff.Data_Length, 0u);
    // With one byte of room left, 0 < 1 still holds: the add succeeds and changes nothing.
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(9, &buff, Bytes("123456789")));
    EXPECT_TRUE(PKT_BUFF_ADD_DATA(0, &buff, nullptr));
    EXPECT_EQ(buff.Data_Length, 9u);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Pkt_Buff_Test, RemovingEverythingZeroesTheBlock) {
    PKT_BUFF_CALLOC(16, &buff);
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(5, &buff, Bytes("ABCDE")));
    // Asking for more than the buffer holds removes nothing; the request is not cut down to the 5
    // bytes there.
    PKT_BUFF_DEL_DATA(&buff, 6);
    EXPECT_EQ(boxes.Texts().at(0), "ERROR, PKT_BUFF_DEL_DATA, Data_Length = 5, Del_Quan = 6;");
    EXPECT_EQ(buff.Data_Length, 5u);
    PKT_BUFF_DEL_DATA(&buff, 5);
    EXPECT_EQ(buff.Data_Length, 0u);
    for (uint32_t i = 0; i < buff.Total_Size; ++i) {
        EXPECT_EQ(buff.ucp_Buff[i], 0) << i;
    }
}

TEST_F(Pkt_Buff_Test, PartialRemovalLeavesStaleBytesBehindTheEnd) {
    PKT_BUFF_CALLOC(16, &buff);
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(10, &buff, Bytes("ABCDEFGHIJ")));
    PKT_BUFF_DEL_DATA(&buff, 4);
    EXPECT_EQ(buff.Data_Length, 6u);
    // The 6 remaining bytes move to the front and positions 6 to 9 keep their old GHIJ. The string
    // ends at position 10, which was never written and is still zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buff.ucp_Buff)), "EFGHIJGHIJ");
}

TEST_F(Pkt_Buff_Test, ExtractCutsToContentAndZeroesWhenEmpty) {
    PKT_BUFF_CALLOC(16, &buff);
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(6, &buff, Bytes("ABCDEF")));
    uint8_t out[100] = {};
    // The request is cut to the 6 bytes held, unlike a removal of too many, which is refused.
    EXPECT_EQ(PKT_BUFF_EXTRACT_DATA(100, &buff, out), 6u);
    EXPECT_EQ(std::memcmp(out, "ABCDEF", 6), 0);
    EXPECT_EQ(buff.Data_Length, 0u);
    for (uint32_t i = 0; i < buff.Total_Size; ++i) {
        EXPECT_EQ(buff.ucp_Buff[i], 0);
    }
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(6, &buff, Bytes("ABCDEF")));
    EXPECT_EQ(PKT_BUFF_EXTRACT_DATA(2, &buff, out), 2u);
    // The length has to be given, because stale bytes follow the 4 that remain.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buff.ucp_Buff), buff.Data_Length), "CDEF");
}

TEST_F(Pkt_Buff_Test, MisuseWithoutBlockIsReportedAndHarmless) {
    uint8_t out[4];
    EXPECT_FALSE(PKT_BUFF_ADD_DATA(1, &buff, Bytes("A")));
    PKT_BUFF_DEL_DATA(&buff, 1);
    EXPECT_EQ(PKT_BUFF_EXTRACT_DATA(1, &buff, out), 0u);
    PKT_BUFF_FREE(&buff);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{
                                 "ERROR, PKT_BUFF_ADD_DATA, ucp_Buff = NULL",
                                 "ERROR, PKT_BUFF_DEL_DATA, ucp_Buff = NULL",
                                 "ERROR, PKT_BUFF_EXTRACT_DATA, ucp_Buff = NULL",
                             }));
    EXPECT_EQ(buff.ucp_Buff, nullptr);
    EXPECT_EQ(buff.Total_Size, 0u);
}

// Replacing the pointer would lose the first block, so a second allocation is refused whatever its
// size.
TEST_F(Pkt_Buff_Test, SecondCallocKeepsTheOldBlock) {
    PKT_BUFF_CALLOC(8, &buff);
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(3, &buff, Bytes("ABC")));
    uint8_t* block = buff.ucp_Buff;
    PKT_BUFF_CALLOC(32, &buff);
    EXPECT_EQ(boxes.Texts().at(0), "ERROR, PKT_BUFF_CALLOC, ucp_Buff != NULL");
    EXPECT_EQ(buff.ucp_Buff, block);
    EXPECT_EQ(buff.Total_Size, 8u);
    EXPECT_EQ(buff.Data_Length, 3u);
}

}  // namespace
