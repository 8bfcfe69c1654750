// Cases the fuzz targets found in the engine: a frame writer on a block of size 0, records made
// from no data, numbers too long for an int in the module's NV replies, an NV range whose
// highest item a record cannot hold, and a HEX end record padded past the carried-over room.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engines/qualcomm/qc_hdlc.h"
#include "engines/qualcomm/qc_hex_parser.h"
#include "engines/qualcomm/qc_nv_at.h"
#include "engines/qualcomm/qc_ykd.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_nv_table.h"

namespace {

const uint8_t* U8(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}
uint32_t N(const std::string& text) {
    return static_cast<uint32_t>(text.size());
}

TEST(Qc_Fuzz_Cases, FrameWriterOnABlockOfSizeZeroWritesNothing) {
    PKT_BUFF buff;
    PKT_BUFF_CALLOC(0, &buff);
    const uint8_t payload[] = {0x04, 0x00, 0x04};
    Hdlc_Frame_Writer writer(&buff, false);
    EXPECT_FALSE(writer.Put(payload, sizeof payload));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(buff.Data_Length, 0u);
    PKT_BUFF_FREE(&buff);
}

TEST(Qc_Fuzz_Cases, RecordsOfNoDataHaveAnEmptyBlock) {
    const YKD_NV_RECORD plain = YKD_NV_RECORD::Plain(7, {});
    const YKD_NV_RECORD indexed = YKD_NV_RECORD::Indexed(7, 3, {});
    EXPECT_EQ(plain.Data(false, 128), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(indexed.Index(), 3);
    EXPECT_EQ(indexed.Data(true, 127), std::vector<uint8_t>(127, 0));
}

TEST(Qc_Fuzz_Cases, NumbersTooLongForAnIntStayAtTheLargest) {
    int ends = 0, max_item = 0, max_len = 0;
    const std::string range = "+YNVR: (0-99999999999),88888888888\r\nOK\r\n";
    ASSERT_TRUE(Parse_Nv_Range_Reply(U8(range), N(range), &ends, &max_item, &max_len));
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(max_item, INT_MAX);
    EXPECT_EQ(max_len, INT_MAX);

    const std::string params = "+YNVR: 5,0,1,77777777777\r\n";
    int numbers[4] = {};
    EXPECT_EQ(Parse_Nv_Params_Loose(U8(params), N(params), numbers), 4);
    EXPECT_EQ(numbers[3], INT_MAX);
    const Nv_Params_Reply reply = Parse_Nv_Params_Reply(U8(params), N(params));
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.numbers[3], INT_MAX);

    const std::string batch = "AT+YNVR=99999999999,66666666666\r\r\nERROR\r\n";
    const Nv_Batch_Reply echoed = Parse_Nv_Batch_Reply(U8(batch), N(batch));
    EXPECT_TRUE(echoed.complete);
    EXPECT_EQ(echoed.item, INT_MAX);
    EXPECT_EQ(echoed.index, INT_MAX);
}

// An end record whose span to the next ':' runs on through padding longer than the carried-over
// room (two chunks and 16 bytes) is a reported failure, not a wrong decode.
TEST(Qc_Fuzz_Cases, APaddedEndRecordLongerThanTheCarriedRoomIsAReportedFailure) {
    const std::string text =
        ":00010000E7\r\n:00000201FF\r" + std::string(242, 'Y') + "\n:00010000E0";
    constexpr uint32_t kChunk = 85;  // a block of 17, five blocks a chunk
    CDL_QCMM qc;
    HEX_DATA_STATE state;
    PKT_BUFF carry;
    PKT_BUFF_CALLOC(2 * kChunk + 16, &carry);
    PKT_BUFF_CALLOC(kChunk + 8, &state.Data);
    int result = 0;
    for (size_t at = 0; at < text.size() && result == 0 && !state.Eof_Rec; at += kChunk) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunk, text.size() - at));
        state.File_Read_Done = at + n >= text.size();
        result = qc.Extract_Hex_Data(U8(text) + at, n, &carry, &state);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Extract_Hex_Data, Add byte 5 error!");
    EXPECT_FALSE(state.Eof_Rec);
    EXPECT_EQ(state.Data.Data_Length, 0u);
    PKT_BUFF_FREE(&carry);
    PKT_BUFF_FREE(&state.Data);
}

struct Qc_Fuzz_Nv_Test : qc_test::Sim_Test {
    sim::Qc_Nv_Table nv{70000, 128};
};

// Item numbers live in 16 bits of a record: a range past them is refused before any record.
TEST_F(Qc_Fuzz_Nv_Test, BackupRefusesItemsARecordCannotHold) {
    module =
        std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
    module->Set_At_Responder([this](const std::string& line) { return nv.Answer(line); });
    FW_FILE_ITEM entry;
    entry.Name = "QCN-B";
    entry.Path = m_Dir / "wide.ykd";
    entry.Enabled = true;
    EXPECT_FALSE(qc.BACKUP_QCN_IN_AT(entry));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1036);
    EXPECT_EQ(qc.m_csError_Info, "ERROR, BACKUP_QCN_IN_AT, Max item (70000) is wrong!");
    EXPECT_FALSE(std::filesystem::exists(entry.Path));
}

// A module that names the largest int as an item's length: refused by the length check, never
// doubled past an int.
TEST_F(Qc_Fuzz_Nv_Test, BackupRefusesALengthOfTheLargestInt) {
    sim::Qc_Nv_Table table{40, 128};
    table.Set_Indexed(30, INT_MAX, {{1, 2, 3, 4}});
    module =
        std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
    module->Set_At_Responder([&table](const std::string& line) { return table.Answer(line); });
    FW_FILE_ITEM entry;
    entry.Name = "QCN-B";
    entry.Path = m_Dir / "largest.ykd";
    entry.Enabled = true;
    EXPECT_FALSE(qc.BACKUP_QCN_IN_AT(entry));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1042);
    EXPECT_EQ(qc.m_csError_Info,
              "ERROR, BACKUP_QCN_IN_AT, Item(30), index(0), P4(2147483647), HexCnt(8), Error 1!");
}

}  // namespace
