// NV backup to .ykd files and restore from them over the maker's AT commands, against the NV
// table of the simulated module; the reply parsers and the record layout on their own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engines/qualcomm/qc_nv_at.h"
#include "engines/qualcomm/qc_ykd.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_nv_table.h"

namespace {

using qc_test::Bytes;

// Byte i is seed + 3 * i modulo 256, so Pattern(4, 1) is 01 04 07 0A. As 3 shares no factor with
// 256, no value repeats within 256 bytes, and a shifted, swapped or cut byte shows up in a
// comparison.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<uint8_t>(seed + i * 3);
    }
    return data;
}

// A file that cannot be opened gives an empty result, not an exception, so a backup that was never
// written fails the size check of its test.
Bytes Read_All(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointer leads into the string itself and is good only while that string lives and is not
// changed; the callers keep their texts in named variables or in the case tables.
const uint8_t* U8(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}
uint32_t N(const std::string& text) {
    return static_cast<uint32_t>(text.size());
}

TEST(Nv_At_Parse, RangeReply) {
    struct Case {
        std::string reply;
        bool found;
        // The cases give ends = 3 once a line end has closed the last number and 2 while it is
        // still open. An open number is not taken over: "(0-20),12" without its line end reports a
        // length of 0, not 12.
        int ends, max_item, max_len;
    };
    const Case cases[] = {
        {"AT+YNVR=?\r\r\n+YNVR: (0-7233),128\r\n\r\nOK\r\n", true, 3, 7233, 128},
        {"\r\n+YNVR: (0-20)\r\nOK\r\n", true, 3, 20, 0},  // the line end ends the length too
        {"\r\n+YNVR: (0-20),12", true, 2, 20, 0},
        {"\r\n+YNVR: 0-20,12\r\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        int ends = -1, max_item = 0, max_len = 0;
        EXPECT_EQ(Parse_Nv_Range_Reply(U8(c.reply), N(c.reply), &ends, &max_item, &max_len),
                  c.found);
        // The three outputs are compared only for a reply that was found; for the one without
        // parentheses just the return value counts.
        if (c.found) {
            EXPECT_EQ(ends, c.ends);
            EXPECT_EQ(max_item, c.max_item);
            EXPECT_EQ(max_len, c.max_len);
        }
    }
}

TEST(Nv_At_Parse, BatchReplies) {
    struct Case {
        const char* name;
        std::string bytes;
        bool complete;
        // How many bytes the caller may remove from the front of its buffer. A data reply is used
        // up through its closing quote and an error through the E of ERROR: "AT+YNVR=7,0" is 11
        // bytes, the line ends 3, the E one more, which makes 15. The rest stays as noise in front
        // of the next echo.
        uint32_t drop;
        // count is the number of hex characters between the quotes, not of bytes: 4 for "0A0b", 0
        // for an empty pair of quotes, -1 when the module answered ERROR.
        int item, index, count;
        std::string text;
    };
    // The echo carries item and index, which the data line itself does not, so a reply can be
    // matched to its request only through the echo. Here the closing quote is byte 28, which is
    // the expected drop.
    const std::string data_reply = "AT+YNVR=12,0\r\r\n+YNVR: \"0A0b\"\r\n\r\nOK\r\n";
    const Case cases[] = {
        {"data", data_reply, true, static_cast<uint32_t>(data_reply.find("\"\r\n") + 1), 12, 0, 4,
         "0A0b"},
        {"error", "AT+YNVR=7,0\r\r\nERROR\r\n", true, 15, 7, 0, -1, ""},
        {"noise before the echo", "xx\r\nAT+YNVR=3,0\r\r\n+YNVR: \"\"\r\n", true, 27, 3, 0, 0, ""},
        {"no echo yet", "\r\n+YNVR: \"0A\"\r\n", false, 0, 0, 0, 0, ""},
        {"echo without its line end", "AT+YNVR=12,0", false, 0, 0, 0, 0, ""},
        {"reply not complete", "AT+YNVR=12,0\r\r\n+YNVR: \"0A0B", false, 0, 0, 0, 0, ""},
        {"parameter echo is dropped", "AT+YNVR=5\r\r\n+YNVR: 5,0,0,2\r\n", false, 10, 0, 0, 0, ""},
        {"unknown reply waits", "AT+YNVR=5,0\r\r\nBUSY\r\n", false, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Nv_Batch_Reply r = Parse_Nv_Batch_Reply(U8(c.bytes), N(c.bytes));
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(r.drop, c.drop);
        // Without a complete reply only the drop count matters: 0 keeps all bytes until more
        // arrive, while the echo of a parameter request, 9 characters and one line end, is dropped
        // as 10 bytes.
        if (c.complete) {
            EXPECT_EQ(r.item, c.item);
            EXPECT_EQ(r.index, c.index);
            EXPECT_EQ(r.count, c.count);
            EXPECT_EQ(r.text, c.text);
        }
    }
    // A text over 511 characters is cut, its true count kept so that the length check refuses it.
    const std::string long_reply = "AT+YNVR=1,0\r\r\n+YNVR: \"" + std::string(600, 'A') + "\"";
    const Nv_Batch_Reply r = Parse_Nv_Batch_Reply(U8(long_reply), N(long_reply));
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.count, 600);
    EXPECT_EQ(r.text.size(), 511u);
}

TEST(Nv_At_Parse, ParamsReplies) {
    struct Case {
        const char* name;
        std::string bytes;
        bool complete, short_line;
        // A number counts as found only when the character that ends it has arrived. "5,0,1,1"
        // without a line end therefore gives 3, since the last 1 could still grow into 16; with
        // the line end after three numbers the line is short for good.
        int found;
        // Expected first, third and fourth number; the second one is not compared. The fourth is
        // the item's length in bytes, which the backup holds against the hex count.
        int n1, n3, n4;
    };
    const Case cases[] = {
        {"four numbers", "AT+YNVR=5\r\r\n+YNVR: 5,0,1,16\r\n\r\nOK\r\n", true, false, 4, 5, 1, 16},
        {"spaces", "+YNVR: 5, 0, 0, 2\r\n", true, false, 4, 5, 0, 2},
        {"three numbers", "+YNVR: 5,0,1\r\n", false, true, 3, 0, 0, 0},
        {"not ended yet", "+YNVR: 5,0,1,1", false, false, 3, 0, 0, 0},
        {"data reply is spoilt", "+YNVR: \"0A\"\r\n", false, false, 0, 0, 0, 0},
        {"nothing", "AT+YNVR=5\r", false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Nv_Params_Reply r = Parse_Nv_Params_Reply(U8(c.bytes), N(c.bytes));
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(r.short_line, c.short_line);
        EXPECT_EQ(r.found, c.found);
        if (c.complete) {
            EXPECT_EQ(r.numbers[0], c.n1);
            EXPECT_EQ(r.numbers[2], c.n3);
            EXPECT_EQ(r.numbers[3], c.n4);
        }
    }
}

// A record starts with the mark 0x26 and the item number, low byte first, and its data follows
// from byte 3. An indexed record spends byte 3 on the index, which leaves 127 data bytes where a
// plain one has 128.
TEST(Ykd_Record, LayoutAndBounds) {
    uint8_t bytes[YKD_RECORD_SIZE];
    YKD_NV_RECORD::Plain(0x1234, Pattern(128, 1)).Encode(bytes);
    EXPECT_EQ(bytes[0], 0x26);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(Bytes(bytes + 3, bytes + 131), Pattern(128, 1));

    // The buffer still holds the plain record from above, whose byte 9 was 1 + 6 * 3 = 19. The
    // zero expected there now shows that Encode clears the unused tail and does not leave old
    // bytes behind.
    YKD_NV_RECORD::Indexed(7, 258, Pattern(5, 9)).Encode(bytes);
    EXPECT_EQ(bytes[3], 2);  // the index's low 8 bits
    EXPECT_EQ(Bytes(bytes + 4, bytes + 9), Pattern(5, 9));
    EXPECT_EQ(bytes[9], 0);

    // Data is told by its caller whether byte 3 is an index and how many bytes are wanted; both
    // come from the module's parameter reply during a restore.
    const YKD_NV_RECORD record = YKD_NV_RECORD::Decode(bytes);
    // Starts as true so that the check below proves that Data resets the flag when nothing was
    // cut.
    bool cut = true;
    EXPECT_EQ(record.Data(true, 5, &cut), Pattern(5, 9));
    EXPECT_FALSE(cut);
    // A length past the record is cut to what it holds.
    EXPECT_EQ(record.Data(true, 200, &cut).size(), 127u);
    EXPECT_TRUE(cut);
    EXPECT_EQ(record.Data(false, 200, &cut).size(), 128u);
    EXPECT_TRUE(record.Data(false, 0, &cut).empty());

    // Hex text is written in capitals but read in either case.
    EXPECT_EQ(Bytes_To_Hex_Text(Bytes{0x00, 0xAB, 0x7F}), "00AB7F");
    EXPECT_EQ(Hex_Text_To_Bytes("00ab7F"), (Bytes{0x00, 0xAB, 0x7F}));
}

struct Nv_At_Test : qc_test::Sim_Test {
    // The table answers for items up to 45, and Fill sets item 45 itself, so a backup that stops
    // one item early is noticed.
    sim::Qc_Nv_Table nv{45, 128};

    void Start_Module() {
        module =
            std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
        // The lambda works on the fixture's own table, so values, errors and limits that a test
        // sets later take effect on the running module without a restart.
        module->Set_At_Responder([this](const std::string& line) { return nv.Answer(line); });
    }

    // Plain items of several lengths (0 and 128 among them), an indexed item of three indexes,
    // gaps that the module does not know.
    void Fill() {
        nv.Set_Plain(0, Pattern(4, 1));
        nv.Set_Plain(1, {});
        nv.Set_Plain(5, Pattern(128, 5));
        nv.Set_Indexed(19, 6, {Pattern(6, 0x40), Pattern(6, 0x50), Pattern(6, 0x60)});
        nv.Set_Plain(20, Pattern(2, 20));
        nv.Set_Plain(33, Pattern(17, 33));
        nv.Set_Plain(45, Pattern(1, 45));
    }

    // Builds only the entry and creates no file, since a backup makes its own target and the
    // restore tests rely on being able to name a file that does not exist.
    FW_FILE_ITEM Entry(const std::string& file) {
        FW_FILE_ITEM e;
        e.Name = "QCN-B";
        e.Path = m_Dir / file;
        e.Enabled = true;
        return e;
    }

    // Overwrites each value with 0xEE bytes but keeps item numbers, lengths and index counts, so
    // that a following restore can bring the old values back only from the file. The empty item 1
    // has nothing to overwrite.
    void Scramble() {
        for (const auto& [item, entry] : nv.Items()) {
            if (entry.indexed) {
                std::vector<Bytes> values(entry.values.size(), Bytes(entry.length, 0xEE));
                nv.Set_Indexed(item, entry.length, values);
            } else {
                nv.Set_Plain(item, Bytes(entry.values[0].size(), 0xEE));
            }
        }
    }
};

TEST_F(Nv_At_Test, BackupAndRestoreItemByItem) {
    // The parameter requests are counted below: the backup's first batch must be answered
    // within the second it starts in, with room for a busy machine.
    plat::Set_Time_Scale(0.2);
    Fill();
    Start_Module();
    // A copy of the table, which Scramble cannot touch, to compare with after the restore.
    const auto original = nv.Items();
    FW_FILE_ITEM entry = Entry("Backup_Of_Module");  // no extension: the AT probe decides
    qc_test::Wait_For_Next_Second();
    ASSERT_TRUE(qc.BACKUP_QCN(entry)) << qc.m_csError_Info;
    const std::filesystem::path written = m_Dir / "Backup_Of_Module.ykd";  // case kept
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_TRUE(Status_Shown("Save nv data as QCN-B successfully. " + written.string()));

    // One record per plain item and per index, in item order.
    const Bytes file = Read_All(written);
    // Six plain items and the three indexes of item 19 make nine records. Item 1 has a record too,
    // although its length is 0; the gaps have none.
    ASSERT_EQ(file.size(), 9 * YKD_RECORD_SIZE);
    const int items[] = {0, 1, 5, 19, 19, 19, 20, 33, 45};
    for (size_t r = 0; r < 9; ++r) {
        const YKD_NV_RECORD record = YKD_NV_RECORD::Decode(&file[r * YKD_RECORD_SIZE]);
        EXPECT_EQ(record.Mark, 0x26);
        EXPECT_EQ(record.Item, items[r]);
    }
    EXPECT_EQ(YKD_NV_RECORD::Decode(&file[2 * YKD_RECORD_SIZE]).Data(false, 128), Pattern(128, 5));
    EXPECT_EQ(file[4 * YKD_RECORD_SIZE + 3], 1);  // index byte of the second index

    Scramble();
    FW_FILE_ITEM restore = Entry("Backup_Of_Module.YKD");  // another case of the extension
    std::filesystem::rename(written, restore.Path);
    qc.OP_FLAG_RESTORE_QCN_B = 1;
    ASSERT_TRUE(qc.RESTORE_QCN(restore, FW_FILE_ITEM{})) << qc.m_csError_Info;
    EXPECT_TRUE(Status_Shown("Restore nv data to module successfully"));
    const auto restored = nv.Items();
    // Equal sizes rule out that the restore created items which the module did not have before.
    ASSERT_EQ(restored.size(), original.size());
    for (const auto& [item, entry_value] : original) {
        SCOPED_TRACE(item);
        EXPECT_EQ(restored.at(item).values, entry_value.values);
    }
    // Each item's parameters were asked once, not once per record.
    int params_19 = 0;
    for (const std::string& line : nv.Lines()) {
        // The whole line is compared, so the data reads "AT+YNVR=19,0" and so on are not counted,
        // only the parameter request.
        params_19 += line == "AT+YNVR=19" ? 1 : 0;
    }
    EXPECT_EQ(params_19, 2);  // once by the backup, once by the restore
}

TEST_F(Nv_At_Test, ItemsAnsweredWithErrorHaveNoRecordAndRefusedWritesGoOn) {
    Fill();
    nv.Set_Read_Error(5);
    nv.Set_Read_Error(33);
    Start_Module();
    ASSERT_TRUE(qc.BACKUP_QCN_IN_AT(Entry("nv.ykd"))) << qc.m_csError_Info;
    // Items 5 and 33 are plain and would have given one record each, so 9 - 2 = 7 remain.
    EXPECT_EQ(Read_All(m_Dir / "nv.ykd").size(), 7 * YKD_RECORD_SIZE);
    for (const std::string& line : nv.Lines()) {
        EXPECT_NE(line, "AT+YNVR=5");  // no parameters asked for an unreadable item
    }

    // Item 20 was readable during the backup and so has a record in the file; only its write is
    // refused, and the restore still reports success.
    nv.Set_Write_Error(20);
    Scramble();
    ASSERT_TRUE(qc.RESTORE_QCN_IN_AT(Entry("nv.ykd"))) << qc.m_csError_Info;
    EXPECT_EQ(nv.Items().at(0).values[0], Pattern(4, 1));
    EXPECT_EQ(nv.Items().at(20).values[0], Bytes(2, 0xEE));  // refused, passed over
}

TEST_F(Nv_At_Test, LostAndLateRepliesAreAskedAgain) {
    Fill();
    Start_Module();
    // The data replies of items 1 and 2 are lost; the one of item 3 comes late, in two halves
    // 1.5 s apart, after the engine has sent the command again.
    module->Add_Fault({sim::Qc_Fault_Kind::Silent, sim::QC_SIM_AT_LINE, 2, 2, 0});
    module->Add_Fault({sim::Qc_Fault_Kind::Split, sim::QC_SIM_AT_LINE, 3, 1, 1500});
    ASSERT_TRUE(qc.BACKUP_QCN_IN_AT(Entry("slow.ykd"))) << qc.m_csError_Info;
    // Still exactly nine records: a repeated request whose first answer also arrives in the end
    // must not give an item twice, nor may a lost one leave a hole.
    EXPECT_EQ(Read_All(m_Dir / "slow.ykd").size(), 9 * YKD_RECORD_SIZE);
    int sent_item_1 = 0;
    for (const std::string& line : nv.Lines()) {
        sent_item_1 += line == "AT+YNVR=1,0" ? 1 : 0;
    }
    // Only a lower limit, because the number of repeats depends on timing.
    EXPECT_GE(sent_item_1, 2);
}

// Each fault stops the backup with its own code and text. For item 20 the module announces 2 bytes
// but sends 10 hex characters, which are 5 bytes; the indexed item of 128 bytes is one more than
// the 127 its record can hold.
TEST_F(Nv_At_Test, BackupFailures) {
    struct Case {
        const char* name;
        std::function<void(sim::Qc_Nv_Table&)> setup;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"module stops answering", [](sim::Qc_Nv_Table& t) { t.Stop_After(10); }, 1039,
         "FAIL, BACKUP_QCN_IN_AT, Item send(20), Read item data timeout!"},
        {"data length differs from the parameters",
         [](sim::Qc_Nv_Table& t) { t.Set_Data_Text(20, "0102030405"); }, 1042,
         "ERROR, BACKUP_QCN_IN_AT, Item(20), index(0), P4(2), HexCnt(10), Error 1!"},
        {"one odd hex digit", [](sim::Qc_Nv_Table& t) { t.Set_Data_Text(0, "A"); }, 1040,
         "ERROR, BACKUP_QCN_IN_AT, Item(0, 0) data count(1) is wrong!"},
        {"indexed item of 128 bytes",
         [](sim::Qc_Nv_Table& t) { t.Set_Indexed(30, 128, {Pattern(128, 1)}); }, 1045,
         "ERROR, BACKUP_QCN_IN_AT, Item(30), index(0), P4(128), HexCnt(256), Error 2!"},
        {"no answer at all", [](sim::Qc_Nv_Table& t) { t.Stop_After(0); }, 1028,
         "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No data!"},
    };
    Start_Module();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The module and the table live through all the cases, so the limit, the texts and the
        // extra item of earlier ones are taken back first. The setup has to come after this, or
        // Fill and the resets would undo it.
        nv.Stop_After(-1);
        nv.Set_Data_Text(0, Bytes_To_Hex_Text(Pattern(4, 1)));
        nv.Set_Data_Text(20, Bytes_To_Hex_Text(Pattern(2, 20)));
        nv.Erase(30);
        Fill();
        c.setup(nv);
        // Cleared so that a code left by the case before cannot pass for this one's.
        qc.QC_ERROR_CODE = 0;
        EXPECT_FALSE(qc.BACKUP_QCN_IN_AT(Entry("fail.ykd")));
        EXPECT_EQ(qc.QC_ERROR_CODE, c.code);
        EXPECT_EQ(qc.m_csError_Info, c.text);
        // The failure path has to close the port as well, otherwise the next case would start with
        // it still open.
        EXPECT_FALSE(qc.Sync_Com.m_bOpen);
    }
}

TEST_F(Nv_At_Test, RestoreFailuresAndLongItems) {
    Fill();
    Start_Module();
    // Two whole records and a short one: the whole ones are written before the failure.
    uint8_t record[YKD_RECORD_SIZE];
    Bytes file;
    YKD_NV_RECORD::Plain(0, Pattern(4, 9)).Encode(record);
    file.insert(file.end(), record, record + YKD_RECORD_SIZE);
    YKD_NV_RECORD::Plain(33, Pattern(17, 9)).Encode(record);
    file.insert(file.end(), record, record + YKD_RECORD_SIZE);
    file.insert(file.end(), record, record + 40);
    Write_File("short.ykd", file);
    EXPECT_FALSE(qc.RESTORE_QCN_IN_AT(Entry("short.ykd")));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1067);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, RESTORE_QCN_IN_AT, Read ykd file byte(40) is wrong!");
    // Shows that records are written while the file is being read: the short third one is noticed
    // only after the first two have reached the module.
    EXPECT_EQ(nv.Items().at(33).values[0], Pattern(17, 9));

    // Only the mark of the first record changes. The short tail is still there, but the mark is
    // met first and decides the error.
    file[0] = 0x27;
    Write_File("mark.ykd", file);
    EXPECT_FALSE(qc.RESTORE_QCN_IN_AT(Entry("mark.ykd")));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, RESTORE_QCN_IN_AT, YKD file head byte(0x27) is wrong!");

    EXPECT_FALSE(qc.RESTORE_QCN_IN_AT(Entry("missing.ykd")));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1065);

    // The module calls item 40 longer than a record holds: the record's bytes are written and
    // nothing past it is read.
    nv.Set_Plain(40, Pattern(140, 1));
    YKD_NV_RECORD::Plain(40, Pattern(128, 2)).Encode(record);
    Write_File("long.ykd", Bytes(record, record + YKD_RECORD_SIZE));
    EXPECT_TRUE(qc.RESTORE_QCN_IN_AT(Entry("long.ykd"))) << qc.m_csError_Info;
    bool sent = false;
    for (const std::string& line : nv.Lines()) {
        // rfind with position 0 tests only the start of the line, so this picks the writes of item
        // 40.
        if (line.rfind("AT+YNVW=40,0,", 0) == 0) {
            sent = true;
            EXPECT_EQ(line, "AT+YNVW=40,0,\"" + Bytes_To_Hex_Text(Pattern(128, 2)) + "\"");
        }
    }
    // Without this the test would pass even if no write had been sent, as the loop would then
    // compare nothing.
    EXPECT_TRUE(sent);

    // A module that stops answering in the middle of a restore.
    nv.Erase(40);
    // The mark is repaired and the 40 odd bytes are left off, so the silence of the module is the
    // only thing left that can fail.
    file[0] = 0x26;
    Write_File("ok.ykd", Bytes(file.begin(), file.begin() + 2 * YKD_RECORD_SIZE));
    nv.Stop_After(3);  // range, parameters, first write
    EXPECT_FALSE(qc.RESTORE_QCN_IN_AT(Entry("ok.ykd")));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1054);
    EXPECT_FALSE(qc.Sync_Com.m_bOpen);
}

}  // namespace
