// The streaming-download exchanges against the simulated programmer.
#include <gtest/gtest.h>

#include <thread>

#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;
using sim::Qc_Fault;
using sim::Qc_Fault_Kind;
using sim::Qc_Mode;

// Runs the engine's streaming exchanges on qc against a simulated programmer. A test starts the
// module, may queue faults for single command codes, calls the engine, and then compares three
// views of the outcome: the return value with m_csError_Info, the messages and boxes the owner was
// shown, and what the module recorded on its side. Faults have to be queued before the call that
// should meet them. Elapsed time is checked in real milliseconds while the engine's own limits run
// at a scaled clock, so the bounds depend on the scale in force.
struct Streaming_Test : qc_test::Sim_Test {
    void Start_Programmer(sim::Qc_Module_Config config = {}) {
        Start(Qc_Mode::Streaming, std::move(config));
    }
};

TEST(Stream_Download_Status, ReadsAsTheFormatOfTheStatusLine) {
    // Sizes that give every kind of tenth, halves among them, and counts beyond an int.
    const uint64_t sizes[] = {1, 3, 7, 8, 40, 1000, 1024, 65536, 4000000007ull, 67108864};
    for (uint64_t size : sizes) {
        // Keeps each size to about a thousand rounds: 67108864 / 997 gives a step of 67310. Sizes
        // below 997 would give a step of 0 and an endless loop, hence the lower bound of 1.
        const uint64_t step = std::max<uint64_t>(1, size / 997);
        // Runs to size + 1 so that a count just past the end is covered too: for size 1 the counts
        // 0, 1 and 2 give 0.0%, 100.0% and 200.0%.
        for (uint64_t done = 0; done <= size + 1; done += step) {
            const double percent = 100.0 * static_cast<double>(done) / size;
            ASSERT_EQ(Stream_Download_Status("AMSS", done, size),
                      plat::Format("Download %s ( %d / %d ) ...... %.1f%%", "AMSS",
                                   static_cast<int>(done), static_cast<int>(size), percent))
                << done << " of " << size;
        }
    }
    // A size of 0 is kept out of the loop above, whose percentage divides by the size. The
    // function has to treat it as finished.
    EXPECT_EQ(Stream_Download_Status("EFS", 0, 0), "Download EFS ( 0 / 0 ) ...... 100.0%");
    EXPECT_EQ(Stream_Download_Status("X", 1, 8), "Download X ( 1 / 8 ) ...... 12.5%");
    // 100 * 1 / 400 is 0.25, which a double holds exactly, so this is a true tie. The printf rule
    // rounds it to the even digit, giving 0.2; rounding halves up would give 0.3.
    EXPECT_EQ(Stream_Download_Status("X", 1, 400), "Download X ( 1 / 400 ) ...... 0.2%");
}

TEST_F(Streaming_Test, HelloGivesBlockSizeAndShowsTheFlash) {
    Start_Programmer();
    uint32_t block = 0;
    // The engine's read limits may end at a clock tick, so a call begun late in a second gets a
    // shorter wait. It could then repeat its Hello and spoil the exact count below.
    qc_test::Wait_For_Next_Second();  // the Hellos are counted
    ASSERT_TRUE(qc.Send_Stream_Cmd_Hello(10, 2, &block)) << qc.m_csError_Info;
    EXPECT_EQ(block, 1024u);
    EXPECT_TRUE(Status_Shown("QCOM fast download protocol targ SIM_NAND_FLASH"));
    qc_test::Wait_For_Next_Second();
    ASSERT_TRUE(qc.Send_Stream_Cmd_Hello(10, 3, &block)) << qc.m_csError_Info;
    EXPECT_EQ(module->Record().hellos, 2);
}

// Takes one Hello reply per case and checks which values the engine refuses: a base address other
// than 0 and a block size of 0. A flash name longer than the status line can take is no error.
TEST_F(Streaming_Test, HelloReplyChecks) {
    struct Case {
        const char* name;
        uint32_t block;
        uint32_t base;
        std::string flash;
        bool ok;
        const char* error;  // or the status line shown
    };
    const std::string long_name(200, 'N');
    const Case cases[] = {
        {"long flash name", 4096, 0, long_name, true, ""},
        {"base address", 1024, 0x00100000, "SIM_NAND_FLASH", false,
         "FAIL, Base address 0x00100000 is wrong! [Send_Stream_Cmd_Hello]"},
        {"block size 0", 0, 0, "SIM_NAND_FLASH", false,
         "FAIL, Max block size 0 is wrong! [Send_Stream_Cmd_Hello]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Qc_Module_Config config;
        config.stream_block = c.block;
        config.flash_base = c.base;
        config.flash_name = c.flash;
        Start_Programmer(config);
        uint32_t block = 0;
        EXPECT_EQ(qc.Send_Stream_Cmd_Hello(10, 2, &block), c.ok);
        if (c.ok) {
            EXPECT_EQ(block, c.block);
            // The module sends 200 N's, and 127 of them are expected in the status line.
            EXPECT_TRUE(Status_Shown("QCOM fast download protocol targ " + std::string(127, 'N')));
        } else {
            EXPECT_EQ(qc.m_csError_Info, c.error);
            EXPECT_EQ(qc.QC_ERROR_CODE, 1027);
        }
        // The framework runs SetUp and TearDown once per test, so the loop calls them itself to
        // end this case's module before the next one starts. Ending with SetUp leaves the fixture
        // ready for the framework's final TearDown.
        TearDown();
        SetUp();
    }
}

// A reply that comes in pieces and one with a bad checksum must both be overcome within a single
// call. Only lasting silence makes the call fail.
TEST_F(Streaming_Test, HelloSurvivesSplitAndBrokenRepliesAndEndsOnSilence) {
    Start_Programmer();
    module->Add_Fault({Qc_Fault_Kind::Split, 0x01, 0, 1, 300});
    module->Add_Fault({Qc_Fault_Kind::Bad_Crc, 0x01, 1, 1, 0});
    uint32_t block = 0;
    EXPECT_TRUE(qc.Send_Stream_Cmd_Hello(10, 2, &block)) << qc.m_csError_Info;
    EXPECT_TRUE(qc.Send_Stream_Cmd_Hello(10, 2, &block)) << qc.m_csError_Info;

    // A count of -1 keeps the fault in force, so the repeated Hellos get no answer either and the
    // call runs to its limit.
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x01, 0, -1, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Send_Stream_Cmd_Hello(10, 2, &block));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Hello]");
    // The limit of 10 s lasts 500 real ms at the fixture's scale of 0.05, which leaves 300 ms of
    // slack.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 800);
}

TEST_F(Streaming_Test, CloseSecurityModeAndDownloadFlag) {
    Start_Programmer();
    // With a negative limit the request is written once and no reply is read, so false is the
    // normal result here. That it was sent shows below, where 0x15 is the first command recorded.
    EXPECT_FALSE(qc.Send_Stream_Cmd_Close(-1));
    EXPECT_TRUE(qc.Send_Stream_Cmd_Close(2)) << qc.m_csError_Info;
    qc_test::Wait_For_Next_Second();  // the security mode requests are counted
    EXPECT_TRUE(qc.Send_Stream_Cmd_Security_Mode(1)) << qc.m_csError_Info;
    EXPECT_TRUE(qc.Send_Write_DLoad_Flag(1));
    EXPECT_TRUE(qc.Send_Write_DLoad_Flag(0));
    // The flag is written without waiting for its answer: the module may still be on it.
    EXPECT_TRUE(qc_test::Eventually([&] { return module->Record().dload_flags.size() >= 2; }));
    plat::Sleep_Ms(200);  // a third one would be there by now
    const sim::Qc_Module_Record record = module->Record();
    EXPECT_EQ(record.security_modes, (Bytes{1}));
    EXPECT_EQ(record.dload_flags, (Bytes{1, 0}));
    EXPECT_EQ(record.commands.front(), 0x15);

    // The module does answer, but with another command code. This must be told apart from silence,
    // which has an error text of its own.
    module->Add_Fault({Qc_Fault_Kind::Wrong_Cmd, 0x17, 0, -1, 0});
    EXPECT_FALSE(qc.Send_Stream_Cmd_Security_Mode(1));
    EXPECT_EQ(qc.m_csError_Info,
              "FAIL, Rsp does not reply right data! [Send_Stream_Cmd_Security_Mode]");
}

// Follows the answer to a partition table through its branches. When the module reports a
// difference, the table is sent a second time with the override flag set, after a message box
// unless a 9x06 is being loaded with EFS. A status other than 0 that still stands after that fails
// the download.
TEST_F(Streaming_Test, PartitionTableStatuses) {
    struct Case {
        const char* name;
        int chip;
        bool cefs;
        bool differs;
        uint8_t status;
        bool ok;
        bool box;
        size_t tables;
        const char* error;
    };
    const Case cases[] = {
        {"accepted", CHIP_6695, false, false, 0, true, false, 1, ""},
        {"differs: override after the box", CHIP_6695, false, true, 0, true, true, 2, ""},
        {"differs on the EFS road of 9x06", CHIP_9X06, true, true, 0, true, false, 2, ""},
        {"differs on 9x06 without EFS", CHIP_9X06, false, true, 0, true, true, 2, ""},
        {"refused even with override", CHIP_6695, false, true, 1, false, true, 2,
         "FAIL, Partition status(0x01) is wrong! [Send_Stream_Cmd_Partition_Table]"},
        {"other status", CHIP_6695, false, false, 2, false, false, 1,
         "FAIL, Partition status(0x02) is wrong! [Send_Stream_Cmd_Partition_Table]"},
    };
    const Bytes table = qc_test::Random_Bytes(300, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Qc_Module_Config config;
        config.partition_differs = c.differs;
        config.partition_status = c.status;
        Start_Programmer(config);
        qc.QC_CHIP_TYPE = c.chip;
        qc.OP_FLAG_CEFS = c.cefs ? 1 : 0;
        qc.Cefs.Enabled = c.cefs;
        FW_FILE_ITEM item = Item("partition", table);
        qc.DL_Total_Bytes = table.size();
        EXPECT_EQ(qc.DL_Partition_Table_File(item), c.ok);
        if (!c.ok) {
            EXPECT_EQ(qc.m_csError_Info, c.error);
        } else {
            EXPECT_TRUE(Status_Shown("Download partition table file finished"));
        }
        const auto record = module->Record();
        // An ASSERT, because it leaves the test on a mismatch: front() and back() below are
        // undefined on an empty list.
        ASSERT_EQ(record.partition_tables.size(), c.tables);
        EXPECT_EQ(record.partition_tables.front().first, 0);
        // The first value of each recorded pair is the override flag: 0 on the first sending, 1 on
        // the second. With one table, front and back are the same entry.
        EXPECT_EQ(record.partition_tables.back().first, c.tables > 1 ? 1 : 0);
        EXPECT_EQ(record.partition_tables.back().second, table);
        EXPECT_EQ(boxes.Texts().empty(), !c.box);
        if (c.box) {
            EXPECT_EQ(boxes.Texts().front(), "Partition table differs, override is accepted");
        }
        // Without this, a box from this case would fail the emptiness check of a later case that
        // expects none.
        boxes.Clear();
        TearDown();
        SetUp();
    }
}

// The fallback moves on to the partition entry only after partition-2 has used up its time,
// whereas DL_Partition_Table_File has no second entry to turn to and reports the timeout.
TEST_F(Streaming_Test, PartitionTableTimesOutAndFallsBack) {
    plat::Set_Time_Scale(0.02);
    Start_Programmer();
    // Two rounds of three 3 s reads fill the 10 s of the first table.
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x19, 0, 2, 0});
    qc.Partition_2 = Item("partition2", qc_test::Random_Bytes(100, 1));
    qc.Partition = Item("partition", qc_test::Random_Bytes(120, 2));
    qc.DL_Total_Bytes = 220;
    const auto start = std::chrono::steady_clock::now();
    // Partition-2 gets no answer within 10 s; the partition entry is taken instead.
    ASSERT_TRUE(qc.DL_Partition_Table_Fallback()) << qc.m_csError_Info;
    // At scale 0.02 the 10 s spent on partition-2 last 200 real ms.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);
    // Only the table that was accepted counts: the 100 bytes of partition-2 are not added,
    // although the total of 220 includes them.
    EXPECT_EQ(qc.DL_Done_Bytes, 120u);
    EXPECT_EQ(module->Record().partition_tables.back().second, qc_test::Random_Bytes(120, 2));

    module->Add_Fault({Qc_Fault_Kind::Silent, 0x19, 0, -1, 0});
    EXPECT_FALSE(qc.DL_Partition_Table_File(qc.Partition));
    EXPECT_EQ(qc.m_csError_Info,
              "FAIL, Send partition table timeout [Send_Stream_Cmd_Partition_Table]");
    // The module is still silent to partition tables, so getting the open error instead of the
    // timeout shows that the file is opened before anything is awaited from the module.
    FW_FILE_ITEM missing = qc.Partition;
    missing.Path = m_Dir / "none.mbn";
    EXPECT_FALSE(qc.DL_Partition_Table_File(missing));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Open partition table file failed!");
}

// Names are matched exactly and with their case: DBL has a type and dbl has none. No module is
// needed, as the type comes from the name alone.
TEST(Qc_Open_Type, ImageTypesByName) {
    struct Case {
        const char* name;
        bool ok;
        uint8_t type;
    };
    const Case cases[] = {{"DBL", true, 0x0F},  {"FSBL", true, 0x11}, {"OSBL", true, 0x10},
                          {"AMSS", true, 0x05}, {"EFS2", true, 0x09}, {"CEFS_APPS", true, 0x09},
                          {"dbl", false, 0},    {"SBL1", false, 0}};
    CDL_QCMM qc;
    for (const Case& c : cases) {
        uint8_t type = 0;
        EXPECT_EQ(qc.Get_Open_Multi_Image_Type(c.name, &type), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(type, c.type) << c.name;
        } else {
            EXPECT_EQ(qc.m_csError_Info,
                      std::string("FAIL, Get ") + c.name + ".mbn open multi image type failed!");
        }
    }
}

TEST_F(Streaming_Test, ImagesOfEveryFamilyAreWrittenByteForByte) {
    struct Case {
        const char* name;
        int chip;
        std::vector<std::string> images;
        int type;               // open type of the first image (0x0E by name)
        const char* sent_name;  // name the module gets for the first image
    };
    const Case cases[] = {
        {"6695 by type", CHIP_6695, {"DBL", "FSBL", "OSBL", "AMSS"}, 0x0F, ""},
        {"9x15 by name", CHIP_9X15, {"SBL1", "RPM", "APPSBL"}, 0x0E, "0:SBL1"},
        {"9x06 by partition", CHIP_9X06, {"0:SBL", "0:TZ", "0:APPS"}, 0x0E, "0:SBL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start_Programmer();
        qc.QC_CHIP_TYPE = c.chip;
        // The first case fills slots 0, 3, 6 and 9, the later ones only 0, 3 and 6. An AMSS left
        // in slot 9 would be downloaded again and upset the image count.
        for (FW_FILE_ITEM& slot : qc.Image_Slot) {
            slot = FW_FILE_ITEM{};
        }
        qc.DL_Done_Bytes = 0;
        std::vector<Bytes> sources;
        uint64_t total = 0;
        // There are four sizes, so a case can list four images at most.
        for (size_t i = 0; i < c.images.size(); ++i) {
            // Sizes around the block: several blocks, one block exactly, dense in 7E and 7D.
            const size_t sizes[] = {5000, 1024, 3333, 70};
            Bytes data = qc_test::Random_Bytes(sizes[i], static_cast<uint32_t>(20 + i));
            if (i == 2) {
                // Even positions alternate between 7D and 7E, and odd ones stay random. Both
                // values have to be escaped inside a frame, so these packets grow on the wire and
                // must still arrive as the original bytes.
                for (size_t k = 0; k < data.size(); k += 2) {
                    data[k] = (k & 2) ? 0x7E : 0x7D;
                }
            }
            // Every third slot is used, so the download has to pass over empty slots and still
            // keep the images in order.
            qc.Image_Slot[i * 3] = Item(c.images[i], data);
            sources.push_back(data);
            total += data.size();
        }
        qc.DL_Total_Bytes = total;
        ASSERT_TRUE(qc.DL_Mbn_All_File(1024)) << qc.m_csError_Info;

        const sim::Qc_Module_Record record = module->Record();
        ASSERT_EQ(record.images.size(), sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(record.images[i].data, sources[i]) << i;
            EXPECT_TRUE(record.images[i].in_order);
            EXPECT_TRUE(record.images[i].closed);
            // Rounds up to whole blocks: 5000 bytes take 5 writes, exactly 1024 take 1 with no
            // empty write after it, 3333 take 4 and 70 take 1.
            EXPECT_EQ(record.images[i].writes, (sources[i].size() + 1023) / 1024);
        }
        EXPECT_EQ(record.images[0].type, c.type);
        EXPECT_EQ(record.images[0].name, c.sent_name);
        EXPECT_EQ(qc.DL_Done_Bytes, total);
        // Progress is sent in thousandths, so the last position of a complete download is 1000.
        EXPECT_EQ(owner.Records_Of(WM_DL_PROGRESS_POS).back().wParam, 1000u);
        TearDown();
        SetUp();
    }
}

// An empty image counts as success and leaves no image on the module, so the single image recorded
// afterwards must be the EFS one.
TEST_F(Streaming_Test, EmptyImageSendsNoPacketAndCefsIsOpenedAsEfs) {
    Start_Programmer();
    qc.QC_CHIP_TYPE = CHIP_6270;
    EXPECT_TRUE(qc.DL_Mbn_File(1024, Item("EMPTY", {})));
    EXPECT_TRUE(module->Record().images.empty());
    qc.Cefs = Item("cefs", qc_test::Random_Bytes(2100, 4));
    ASSERT_TRUE(qc.DL_Cefs_File(1024)) << qc.m_csError_Info;
    const auto record = module->Record();
    ASSERT_EQ(record.images.size(), 1u);
    EXPECT_EQ(record.images[0].type, 0x09);
    EXPECT_EQ(record.images[0].data, qc_test::Random_Bytes(2100, 4));
}

TEST_F(Streaming_Test, LostWriteReplyResendsTheSamePacket) {
    Start_Programmer();
    qc.QC_CHIP_TYPE = CHIP_6695;
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x07, 2, 1, 0});
    module->Add_Fault({Qc_Fault_Kind::Split, 0x07, 3, 1, 100});
    const Bytes data = qc_test::Random_Bytes(6000, 8);
    ASSERT_TRUE(qc.Send_Stream_Cmd_Open_Multi_Image(0x05));
    ASSERT_TRUE(qc.DL_Mbn_File(1024, Item("AMSS", data))) << qc.m_csError_Info;
    const auto record = module->Record();
    EXPECT_EQ(record.images[0].data, data);
    // Exactly one repeat: the lost answer causes it, and the answer that comes in two parts must
    // not cause another.
    EXPECT_EQ(record.images[0].resent, 1u);
}

// Goes through the ways a stream can fail and the error each leaves. The port has vanished by the
// time of the later calls, yet they name the missing file, the block size or the stop, so those
// are checked ahead of any write.
TEST_F(Streaming_Test, StreamWriteFailures) {
    Start_Programmer();
    const FW_FILE_ITEM image = Item("AMSS", qc_test::Random_Bytes(4000, 8));
    module->Add_Fault({Qc_Fault_Kind::Vanish, 0x07, 1, 1, -1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.DL_Mbn_File(1024, image));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Send_Mbn_Pkt_Data_V3 timeout [Send_Mbn_Pkt_Data_V3]");
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);
    // The packet buffer must be released when the download fails as well.
    EXPECT_EQ(qc.Mbn_Pkt_State.Data.ucp_Buff, nullptr);

    FW_FILE_ITEM missing = image;
    missing.Path = m_Dir / "missing.mbn";
    EXPECT_FALSE(qc.DL_Mbn_File(1024, missing));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Open AMSS.mbn file failed!");
    EXPECT_FALSE(qc.DL_Mbn_File(0, image));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Mbn block size is 0!");
    // Left to the end because the flag stays set and would stop any call after it.
    qc.m_iStop_Flag = 1;
    EXPECT_FALSE(qc.DL_Mbn_File(1024, image));
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped!");
}

TEST_F(Streaming_Test, AStopEndsTheRepeatsOfAnUnansweredWrite) {
    Start_Programmer();
    const FW_FILE_ITEM image = Item("AMSS", qc_test::Random_Bytes(4000, 8));
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x07, 1, -1, 0});
    // DL_Mbn_File blocks this thread while it repeats the write, so the stop has to come from
    // another one.
    std::thread closing([this] {
        plat::Sleep_Ms(1000);
        qc.m_iStop_Flag = 1;
    });
    // Measured on the engine's scaled clock, unlike the real-time checks elsewhere, so that it
    // compares directly with the engine's 15 s.
    const uint64_t start = plat::Tick_Ms();
    EXPECT_FALSE(qc.DL_Mbn_File(1024, image));
    const uint64_t took = plat::Tick_Ms() - start;
    // Joined before the fixture goes, since the thread uses qc, and a std::thread destroyed while
    // still joinable ends the program. Nothing between its start and this line may leave the test
    // early.
    closing.join();
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped! [Send_Mbn_Pkt_Data_V3]");
    EXPECT_LT(took, 14000u);  // not the 15 s of repeats
}

TEST_F(Streaming_Test, FileThatShrinksWhileStreamedEndsWithAnError) {
    Start_Programmer();
    const FW_FILE_ITEM image = Item("AMSS", qc_test::Random_Bytes(5000, 8));
    // The owner's handler runs on each status line: after the first block the file shrinks.
    owner.Set_Handler([&](uint32_t msg, plat::WPARAM, plat::LPARAM) -> plat::LRESULT {
        // The size test makes the cut happen once. The first 1024 bytes have already been sent, so
        // the next read finds no data.
        if (msg == WM_DL_STATUS_TEXT && std::filesystem::file_size(image.Path) == 5000) {
            std::filesystem::resize_file(image.Path, 1024);
        }
        return 0;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.DL_Mbn_File(1024, image));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Read mbn file failed!");
    // 500 real ms are 10 s at scale 0.05, less than the 15 s for which an unanswered write is
    // repeated, so the error must come from the read itself and not from a timeout.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 500);
}

// Both byte counts exceed 32 bits, and the scaling to thousandths makes them larger still: 4.5 of
// 5 thousand million gives 900. A total of 0 must give position 0 and not a division by zero.
TEST_F(Streaming_Test, ProgressIsComputedInSixtyFourBits) {
    Start_Programmer();
    qc.DL_Total_Bytes = 5'000'000'000ull;
    qc.DL_Done_Bytes = 4'500'000'000ull;
    qc.Send_Done_Progress();
    qc.DL_Total_Bytes = 0;
    qc.Send_Done_Progress();
    const auto progress = owner.Records_Of(WM_DL_PROGRESS_POS);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].wParam, 900u);
    EXPECT_EQ(progress[1].wParam, 0u);
}

TEST_F(Streaming_Test, ResetIsAcknowledgedAndTheModuleReboots) {
    plat::Set_Time_Scale(0.02);
    Start_Programmer();
    ASSERT_TRUE(qc.Send_Stream_Cmd_Reset()) << qc.m_csError_Info;
    // The expected line ends in 30 dots, built by a lambda that is called on the spot.
    EXPECT_TRUE(Status_Shown("Stream Reset Module" + [] {
        std::string dots;
        for (int i = 0; i < 30; ++i) {
            dots += " .";
        }
        return dots;
    }()));
    EXPECT_EQ(module->Record().resets, 1);
    EXPECT_TRUE(module->Wait_Mode(Qc_Mode::Firmware, 3000));
}

// A missing acknowledgement is not yet a failure: the engine then watches the port. A port that is
// still listed gives success, and one that stays away gives the port wait's own error text and
// code 1094, with this method's name added to the text.
TEST_F(Streaming_Test, ResetWithoutAcknowledgementWaitsForThePort) {
    plat::Set_Time_Scale(0.01);
    Start_Programmer();
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x0B, 0, 1, 0});
    EXPECT_TRUE(qc.Send_Stream_Cmd_Reset()) << "the port is still listed";
    EXPECT_TRUE(Status_Shown("Get Port Pass"));

    module->Add_Fault({Qc_Fault_Kind::Vanish, 0x0B, 0, 1, -1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Send_Stream_Cmd_Reset());
    EXPECT_EQ(qc.m_csError_Info,
              "FAIL, Confirm dynamic com port 41 timeout! [Send_Stream_Cmd_Reset]");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1094);
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);
}

// The request is repeated while the module stays silent, but comparing the whole list of boxes
// shows that only one box appears, naming the partition and the method.
TEST_F(Streaming_Test, OpenByNameFailureShowsABox) {
    Start_Programmer();
    module->Add_Fault({Qc_Fault_Kind::Silent, 0x1B, 0, -1, 0});
    EXPECT_FALSE(qc.Send_Stream_Cmd_Open_Multi_Image_Cus_V2("0:APPS"));
    EXPECT_EQ(qc.m_csError_Info,
              "FAIL, Rsp reply nothing![Send_Stream_Cmd_Open_Multi_Image_Cus_V2]-0:APPS");
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"0:APPS:Send_Stream_Cmd_Open_Multi_Image_Cus_V2"}));
}

}  // namespace
