// DMSS exchanges and the HEX programmer download against the simulated module.
#include <gtest/gtest.h>

#include "engines/qualcomm/qc_hex_parser.h"
#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;
using sim::Qc_Fault;
using sim::Qc_Fault_Kind;
using sim::Qc_Mode;

struct Dmss_Test : qc_test::Sim_Test {
    // Writes the text to disk and describes it as the engine expects. Size counts the characters
    // of the HEX text, not the bytes encoded in it, and the progress figures are based on that
    // count.
    HEX_FILE_ITEM Programmer(const std::string& text) {
        HEX_FILE_ITEM item;
        item.Name = "NPRG6695";
        item.Path = Write_Text("NPRG6695.hex", text);
        item.Size = static_cast<int64_t>(text.size());
        return item;
    }
};

TEST_F(Dmss_Test, NopIsAcknowledgedByTheLoader) {
    Start(Qc_Mode::Dmss_Loader);
    EXPECT_TRUE(qc.Send_Dmss_Cmd_No_OP()) << qc.m_csError_Info;
    // Silences the simulated loader for command 0x06 with no limit on the number of times, so the
    // same call that just succeeded now gets no reply.
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x06, 0, -1, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Send_Dmss_Cmd_No_OP());
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Rsp reply nothing! [Send_Dmss_Cmd_No_OP]");
    // 5 s in all at scale 0.05 are 250 ms of real time, which leaves some room below the limit of
    // 400.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 400);  // 2 s, plus one 3 s read, at scale 0.05
}

TEST_F(Dmss_Test, PingTellsFirmwareFromTheBootLoaders) {
    struct Case {
        const char* name;
        Qc_Mode mode;
        sim::Qc_Firmware firmware;
        sim::Qc_Loader loader;
        int chip;
        int type;  // after the ping; -1 unchanged
    };
    // A PBL answers as type 1, the OSBL and the 9x15 loader as type 2. Running firmware leaves the
    // type alone, which is how a caller tells it from a boot loader.
    const Case cases[] = {
        {"6695 firmware", Qc_Mode::Firmware, sim::Qc_Firmware::Diag_6695, sim::Qc_Loader::Pbl,
         CHIP_6695, -1},
        {"6270 OSBL", Qc_Mode::Dmss_Loader, sim::Qc_Firmware::Diag_6695, sim::Qc_Loader::Osbl,
         CHIP_6270, 2},
        {"6695 PBL", Qc_Mode::Dmss_Loader, sim::Qc_Firmware::Diag_6695, sim::Qc_Loader::Pbl,
         CHIP_6695, 1},
        {"9x15 firmware", Qc_Mode::Firmware, sim::Qc_Firmware::Diag_9x15, sim::Qc_Loader::Pbl,
         CHIP_9X15, -1},
        {"9x15 loader", Qc_Mode::Dmss_Loader, sim::Qc_Firmware::Diag_9x15, sim::Qc_Loader::Mdm9x15,
         CHIP_9X15, 2},
        {"9x15 PBL", Qc_Mode::Dmss_Loader, sim::Qc_Firmware::Diag_9x15, sim::Qc_Loader::Pbl,
         CHIP_9X15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Qc_Module_Config config;
        config.firmware = c.firmware;
        config.loader = c.loader;
        Start(c.mode, config);
        // The engine does not find out the chip by itself here: which replies the ping accepts
        // depends on this field.
        qc.QC_CHIP_TYPE = c.chip;
        int type = -1;
        int port = -1;
        EXPECT_TRUE(qc.Ping_DLoad_Port(&type, &port)) << qc.m_csError_Info;
        EXPECT_EQ(port, 1);
        EXPECT_EQ(type, c.type);
        // Only a boot loader has a type, and the narrower Ping_Downloader must then come to the
        // same answer.
        if (c.type > 0) {
            int again = -1;
            EXPECT_TRUE(qc.Ping_Downloader(&again)) << qc.m_csError_Info;
            EXPECT_EQ(again, c.type);
        }
        // Called by hand to give each case a fresh module and engine. The calls still pair up: the
        // framework's own SetUp comes before the first case and its TearDown follows the last
        // SetUp made here.
        TearDown();
        SetUp();
    }
}

// Silence is a result and not an error: the call returns true, reports port 2 and leaves the type
// unchanged.
TEST_F(Dmss_Test, PingWithoutAnswerMeansAUart) {
    Start(Qc_Mode::Firmware);
    // The command -1 makes the fault apply to every command, so no probe gets through.
    module->Add_Fault({Qc_Fault_Kind::Silent, -1, 0, -1, 0});
    // Four probes of 20 s are 80 s: 4 s of real time at the scale of 0.05, but 800 ms at this one,
    // which fits the limit below.
    plat::Set_Time_Scale(0.01);
    int type = -1;
    int port = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(qc.Ping_DLoad_Port(&type, &port));
    EXPECT_EQ(port, 2);
    EXPECT_EQ(type, -1);
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);  // four probes of 20 s
}

TEST_F(Dmss_Test, PingWithAnAnswerOfAnotherFamilyFails) {
    Start(Qc_Mode::Firmware);  // the bad-command answer of a 6695 module
    // The module is left as it is and only the engine's idea of the chip changes, so a well-formed
    // answer arrives that fits none of the replies expected for a 9x15.
    qc.QC_CHIP_TYPE = CHIP_9X15;
    int type = -1;
    int port = -1;
    EXPECT_FALSE(qc.Ping_DLoad_Port(&type, &port));
    // The text of a reply without a hit has no step name: only a chip type the step does not
    // know adds it.
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Ping dload port has no right data!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1022);
}

TEST_F(Dmss_Test, DiagSwitchReenumeratesTheModuleAsItsBootLoader) {
    Start(Qc_Mode::Firmware);
    ASSERT_TRUE(qc.Switch_To_DL_Mode()) << qc.m_csError_Info;
    EXPECT_TRUE(Status_Shown("Switch to dl mode usb......"));
    // After the switch the module leaves the bus and comes back as its boot loader, so the old
    // connection is of no use and the port must be opened again before the ping.
    ASSERT_TRUE(qc.Reopen_Com_Port("DIAG Switching", 4500)) << qc.m_csError_Info;
    EXPECT_EQ(module->Mode(), Qc_Mode::Dmss_Loader);
    int type = -1;
    EXPECT_TRUE(qc.Ping_Downloader(&type)) << qc.m_csError_Info;
    EXPECT_EQ(type, 1);
}

TEST_F(Dmss_Test, DiagSwitchWithoutEchoFails) {
    Start(Qc_Mode::Firmware);
    // The reply arrives but carries another command byte. The switch counts as done only when the
    // module echoes the command it was sent.
    module->Add_Fault({Qc_Fault_Kind::Wrong_Cmd, 0x3A, 0, -1, 0});
    EXPECT_FALSE(qc.Switch_To_DL_Mode());
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Rsp does not reply right data! [Switch_To_DL_Mode]");
    EXPECT_EQ(module->Mode(), Qc_Mode::Firmware);
}

TEST_F(Dmss_Test, UartSwitchWithTheMakersAtCommand) {
    Start(Qc_Mode::Firmware);
    qc.m_iBaud_Rate = 921600;
    ASSERT_TRUE(qc.Switch_To_DL_Mode_Uart()) << qc.m_csError_Info;
    // The configured baud rate becomes the argument of the command, so the module learns the rate
    // from the host.
    EXPECT_EQ(module->Record().at_lines, (std::vector<std::string>{"AT+YDL=921600"}));
    EXPECT_EQ(module->Mode(), Qc_Mode::Dmss_Loader);

    // The first half left the module in its boot loader; the AT command needs the firmware again.
    module->Set_Mode(Qc_Mode::Firmware);
    // AT lines have no command byte, so this constant takes its place to aim the fault at them.
    module->Add_Fault({Qc_Fault_Kind::Silent, sim::QC_SIM_AT_LINE, 0, -1, 0});
    EXPECT_FALSE(qc.Switch_To_DL_Mode_Uart());
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Switch to dl mode uart no data!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1023);
}

TEST_F(Dmss_Test, ParameterRequestGivesTheMaximumWriteSize) {
    sim::Qc_Module_Config config;
    // The two bytes differ so that a wrong byte order would show: 0x0200 is 512, while the swapped
    // value would be 2.
    config.dmss_max_write = 0x0200;
    Start(Qc_Mode::Dmss_Loader, config);
    uint32_t size = 0;
    ASSERT_TRUE(qc.READ_DMSS_HW_INFO(&size)) << qc.m_csError_Info;
    EXPECT_EQ(size, 0x200u);

    // One spoilt reply uses up the first request and the second succeeds. With two spoilt replies,
    // as below, the call gives up, so it makes no more than two requests.
    module->Add_Fault({Qc_Fault_Kind::Bad_Crc, 0x07, 0, 1, 0});
    ASSERT_TRUE(qc.READ_DMSS_HW_INFO(&size)) << "the second request is answered";

    module->Add_Fault({Qc_Fault_Kind::Bad_Crc, 0x07, 0, 2, 0});
    EXPECT_FALSE(qc.READ_DMSS_HW_INFO(&size));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Read dmss hw info, no right data! [READ_DMSS_HW_INFO]");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1026);
}

TEST(Qc_Hex_Record, RecordsAndTheirOutcomes) {
    struct Case {
        const char* record;
        int result;
        const char* error;
    };
    // A record of n data bytes needs 11 + 2n characters, so 4 bytes need 19. The numbers in the
    // error text are the hex characters up to the first foreign one, the length needed and the
    // length given: the space in the third case stops the count at 9, against 19 needed and 22
    // given. A lone ":" is measured against the shortest record, 11.
    const Case cases[] = {
        {":0400000001020304F2\r\n", HEX_REC_TAKEN, ""},
        {":0400000001020304F2", HEX_REC_TAKEN, ""},
        {":04000000 01020304F2\r\n", HEX_REC_BAD_LENGTH,
         "FAIL, The length of hex record is wrong! ( 9 / 19 / 22 )"},
        {":040000000102F2\r\n", HEX_REC_BAD_LENGTH,
         "FAIL, The length of hex record is wrong! ( 15 / 19 / 17 )"},
        {":00000001FF\r\n", HEX_REC_EOF, ""},
        {":0400000300001234B3\r\n", HEX_REC_TAKEN, ""},  // start segment address: ignored
        {":", HEX_REC_BAD_LENGTH, "FAIL, The length of hex record is wrong! ( 1 / 11 / 1 )"},
    };
    for (const Case& c : cases) {
        HEX_DATA_STATE state;
        PKT_BUFF_CALLOC(64, &state.Data);
        std::string error;
        const std::string text = c.record;
        EXPECT_EQ(Parse_Hex_Record(static_cast<uint32_t>(text.size()),
                                   reinterpret_cast<const uint8_t*>(text.data()), &state, &error),
                  c.result)
            << c.record;
        EXPECT_EQ(error, c.error) << c.record;
        // None of these records sets the run address, not even the type 03 one, although it is
        // accepted; that takes a type 05 record, as in the next test.
        EXPECT_FALSE(state.Start_Set) << c.record;
        PKT_BUFF_FREE(&state.Data);
    }
}

TEST(Qc_Hex_Record, AddressesComeFromTheFirstRecordsOnly) {
    HEX_DATA_STATE state;
    PKT_BUFF_CALLOC(12, &state.Data);
    std::string error;
    auto parse = [&](const std::string& r) {
        return Parse_Hex_Record(static_cast<uint32_t>(r.size()),
                                reinterpret_cast<const uint8_t*>(r.data()), &state, &error);
    };
    // The extended address 0x0010 is the upper half of the load address, and the first data record
    // adds its offset 0x0100: 0x00100000 + 0x0100 gives the 0x00100100 checked below.
    EXPECT_EQ(parse(":020000040010EA\r\n"), HEX_REC_TAKEN);
    EXPECT_EQ(parse(":020000040020DA\r\n"), HEX_REC_TAKEN);  // a second one changes nothing
    EXPECT_EQ(parse(":04010000AABBCCDDEE\r\n"), HEX_REC_TAKEN);
    EXPECT_EQ(parse(":04800000111213146E\r\n"), HEX_REC_TAKEN);  // gap: appended all the same
    // The four bytes 00 10 20 30 of the start record are split into halves: 0x0010 becomes the
    // segment and 0x2030 the offset.
    EXPECT_EQ(parse(":0400000500102030A7\r\n"), HEX_REC_TAKEN);
    EXPECT_EQ(state.Load_Address, 0x00100100u);
    EXPECT_EQ(Bytes(state.Data.ucp_Buff, state.Data.ucp_Buff + state.Data.Data_Length),
              (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_TRUE(state.Start_Set);
    EXPECT_EQ(state.Start_Seg, 0x0010);
    EXPECT_EQ(state.Start_Off, 0x2030);
    // 8 + 4 is not below the capacity of 12: the record is left for later.
    EXPECT_EQ(parse(":04000000010203040A\r\n"), HEX_REC_BUFF_FULL);
    EXPECT_EQ(error, "WARNING, The buffer of real hex record is full!");
    // The length is still 8, so a refused record leaves the buffer as it was, with no part of it
    // copied.
    EXPECT_EQ(state.Data.Data_Length, 8u);
    PKT_BUFF_FREE(&state.Data);
}

// The carry buffer holds the unfinished end of one chunk until the next arrives. The shortest
// record has 11 characters, so with chunks of 7 no record ever fits into a single chunk.
TEST_F(Dmss_Test, ExtractKeepsABrokenRecordForTheNextChunk) {
    const std::string text = qc_test::Hex_Text(qc_test::Random_Bytes(100, 3), {});
    HEX_DATA_STATE state;
    PKT_BUFF_CALLOC(1024, &state.Data);
    PKT_BUFF carry;
    PKT_BUFF_CALLOC(2048, &carry);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size(); at += 7) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(7, text.size() - at));
        // Set before the call, and true only for the last chunk: it tells the extraction that no
        // further text will come to complete a broken record.
        state.File_Read_Done = at + n >= text.size();
        ASSERT_EQ(qc.Extract_Hex_Data(bytes + at, n, &carry, &state), 0) << qc.m_csError_Info;
    }
    EXPECT_TRUE(state.Eof_Rec);
    // The same length and seed give the same bytes again, so the data can be made a second time
    // for the comparison.
    EXPECT_EQ(Bytes(state.Data.ucp_Buff, state.Data.ucp_Buff + state.Data.Data_Length),
              qc_test::Random_Bytes(100, 3));
    PKT_BUFF_FREE(&state.Data);
    PKT_BUFF_FREE(&carry);
}

// One download: block is the largest number of data bytes in a write, block_512 goes into the
// engine's Block_512_Mode, and first_address is where the image must start in RAM.
struct Hex_Download_Case {
    const char* name;
    int chip;
    uint32_t block;
    uint8_t block_512;
    size_t data_size;
    qc_test::Hex_Options options;
    uint32_t first_address;
};

TEST_F(Dmss_Test, WholeProgrammerDownloadEndToEnd) {
    // Records of 10 bytes and one LF are 32 characters: 120 of them fill a chunk of 15
    // blocks of 256, and 16 chunks are 75 whole blocks, so the last chunk holds no data.
    qc_test::Hex_Options whole;
    // Without an upper address half the image loads at 0, which is the first_address of the last
    // case.
    whole.ext_addr = 0;
    whole.record_size = 10;
    whole.line_end = "\n";
    const Hex_Download_Case cases[] = {
        {"6695, 1017-byte packets", CHIP_6695, 1017, 0, 40000, {}, 0x00100000},
        {"6270, 256-byte packets", CHIP_6270, 256, 0, 9000, {}, 0x00100000},
        {"9x15, 512-byte packets", CHIP_9X15, 512, 1, 12345, {}, 0x00100000},
        {"last chunk without data", CHIP_6695, 256, 0, 19200, whole, 0},
    };
    for (const Hex_Download_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Qc_Mode::Dmss_Loader);
        qc.QC_CHIP_TYPE = c.chip;
        qc.Block_512_Mode = c.block_512;
        qc.DLOAD_PORT = 1;
        const Bytes data = qc_test::Random_Bytes(c.data_size, 11);
        const HEX_FILE_ITEM hex = Programmer(qc_test::Hex_Text(data, c.options));
        // Total and done bytes belong to the caller: DL_Hex_File only adds to the done count, so
        // both must be set before it runs or the progress would be wrong.
        qc.DL_Total_Bytes = static_cast<uint64_t>(hex.Size);
        qc.DL_Done_Bytes = 0;
        ASSERT_TRUE(qc.DL_Hex_File(hex, c.block)) << qc.m_csError_Info;

        uint32_t first = 0;
        EXPECT_EQ(module->Ram_Image(&first), data);
        EXPECT_EQ(first, c.first_address);
        const sim::Qc_Module_Record record = module->Record();
        // The block size is an upper limit, since the last write may be shorter: 40000 bytes in
        // packets of 1017 need at least 40 writes, and 39 full ones carry only 39663.
        for (const auto& write : record.ram_writes) {
            EXPECT_LE(write.second.size(), c.block);
        }
        EXPECT_TRUE(record.go);
        // The run address comes from the start record and not from the load address: the last case
        // loads at 0 and still starts at segment 0x0010.
        EXPECT_EQ(record.go_segment, 0x0010);
        EXPECT_EQ(record.go_offset, 0x0000);
        // Progress counts characters of the HEX file, line ends and end record included, and must
        // reach the file size exactly for the bar to end at 1000.
        EXPECT_EQ(qc.DL_Done_Bytes, static_cast<uint64_t>(hex.Size));
        const auto progress = owner.Records_Of(WM_DL_PROGRESS_POS);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().wParam, 1000u);
        // The programmer takes over: the port goes and comes back as the streaming side.
        EXPECT_TRUE(module->Wait_Mode(Qc_Mode::Streaming, 5000));
        TearDown();
        SetUp();
    }
}

TEST_F(Dmss_Test, LostAcknowledgementIsWrittenAgain) {
    Start(Qc_Mode::Dmss_Loader);
    qc.QC_CHIP_TYPE = CHIP_9X15;
    // One reply is lost and another arrives spoilt, each just once, so the repeated write gets
    // through.
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x0F, 3, 1, 0});
    module->Add_Fault({Qc_Fault_Kind::Bad_Crc, 0x0F, 5, 1, 0});
    const Bytes data = qc_test::Random_Bytes(5000, 5);
    ASSERT_TRUE(qc.DL_Hex_File(Programmer(qc_test::Hex_Text(data)), 512)) << qc.m_csError_Info;
    EXPECT_EQ(module->Ram_Image(), data);
    // 5000 bytes in blocks of 512 are 9 full writes and one of 392 bytes, so 10; each of the two
    // faults adds one repeat. A repeat goes to the same address, which is why the image above is
    // still correct.
    EXPECT_EQ(module->Record().ram_writes.size(), 10u + 2u);
}

TEST_F(Dmss_Test, ProgrammerFaultsEndWithTheirTexts) {
    struct Case {
        const char* name;
        int chip;
        qc_test::Hex_Options options;
        const char* error;
    };
    // Each option set leaves out one closing record, the end of file or the run address, while the
    // data records stay valid.
    qc_test::Hex_Options no_eof;
    no_eof.eof = false;
    qc_test::Hex_Options no_start;
    no_start.start = false;
    const Case cases[] = {
        {"6695 without end record", CHIP_6695, no_eof,
         "FAIL, Hex file does not have end of file record!"},
        {"9x15 without end record", CHIP_9X15, no_eof,
         "FAIL, Hex file does not have end of file record!"},
        {"without run address", CHIP_6695, no_start, "FAIL, Hex file does not have run address!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Qc_Mode::Dmss_Loader);
        qc.QC_CHIP_TYPE = c.chip;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(qc.DL_Hex_File(
            Programmer(qc_test::Hex_Text(qc_test::Random_Bytes(3000, 1), c.options)), 1017));
        EXPECT_EQ(qc.m_csError_Info, c.error);
        // These errors are found in the file itself, so they must not cost a wait for the module.
        EXPECT_LT(qc_test::Real_Ms_Since(start), 1000);
        // A module must never be told to run an image that is incomplete or has no run address.
        EXPECT_FALSE(module->Record().go);
        EXPECT_EQ(qc.Hex_State.Data.ucp_Buff, nullptr);  // buffers freed
        TearDown();
        SetUp();
    }
}

TEST_F(Dmss_Test, ProgrammerThatCannotBeReadOrSentFails) {
    Start(Qc_Mode::Dmss_Loader);
    qc.QC_CHIP_TYPE = CHIP_6695;
    // Only the path is filled in and no file is written, so the download fails when it opens the
    // file.
    HEX_FILE_ITEM missing;
    missing.Name = "ENPRG6695";
    missing.Path = m_Dir / "ENPRG6695.hex";
    EXPECT_FALSE(qc.DL_Hex_File(missing, 1017));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Open ENPRG6695.hex file failed!");

    // The length byte 0x10 announces 16 data bytes, which need 43 characters, but the space ends
    // the record after 9.
    const HEX_FILE_ITEM broken = Programmer(":10000000 broken record\r\n:00000001FF\r\n");
    EXPECT_FALSE(qc.DL_Hex_File(broken, 1017));
    // rfind with position 0 tests for a prefix, which leaves the numbers at the end of the text
    // open.
    EXPECT_EQ(qc.m_csError_Info.rfind("FAIL, The length of hex record is wrong!", 0), 0u);

    // The loader stops answering: V1 waits for its acknowledgements at the end of the batch.
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x0F, 0, -1, 0});
    EXPECT_FALSE(
        qc.DL_Hex_File(Programmer(qc_test::Hex_Text(qc_test::Random_Bytes(3000, 2))), 1017));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Rsp reply nothing! [Send_Hex_Pkt_Data_V1]");

    // The fault has no limit and is still active. Another chip type takes the other send routine,
    // so the same silence ends in a different text; its middle part varies, and only its start and
    // end are checked.
    qc.QC_CHIP_TYPE = CHIP_9X15;
    EXPECT_FALSE(
        qc.DL_Hex_File(Programmer(qc_test::Hex_Text(qc_test::Random_Bytes(3000, 2))), 1017));
    EXPECT_EQ(qc.m_csError_Info.rfind("FAIL, Read hex rsp timeout, ", 0), 0u) << qc.m_csError_Info;
    EXPECT_NE(qc.m_csError_Info.find(" [Send_Hex_Pkt_Data_V2]"), std::string::npos);
}

TEST_F(Dmss_Test, GoWithoutAcknowledgementFailsQuietly) {
    Start(Qc_Mode::Dmss_Loader);
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x05, 0, -1, 0});
    // The marker shows that a missing acknowledgement is reported by the return value alone, so a
    // caller that wants a text has to set it.
    qc.m_csError_Info = "before";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Send_Dmss_Cmd_Go(0x10, 0));
    EXPECT_EQ(qc.m_csError_Info, "before");
    // Four reads of 2 s are 8 s, or 400 ms of real time at scale 0.05.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1000);  // two rounds of two 2 s reads
    // With the fault gone the same call succeeds, so the failure came from the missing reply and
    // not from the arguments.
    module->Clear_Faults();
    EXPECT_TRUE(qc.Send_Dmss_Cmd_Go(0x10, 0));
}

}  // namespace
