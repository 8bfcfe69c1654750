// Sahara transfers of a programmer against the simulated boot loader.
#include <gtest/gtest.h>

#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;
using sim::Qc_Fault;
using sim::Qc_Fault_Kind;
using sim::Qc_Mode;

// Drives the engine's mode ping and its Sahara download against a simulated boot loader or a
// scripted peer, then compares the return value, the texts and the bytes the module recorded. A
// test builds a loader configuration, starts the module, which also opens the port, and puts
// faults and programmer files in place before it calls the engine. Tests with several rounds call
// TearDown and SetUp by hand: the pseudo-terminal, directory and time scale are then new, but the
// qc and owner objects stay the same. The last SetUp leaves a state for the framework's own
// TearDown.
struct Sahara_Test : qc_test::Sim_Test {
    // The size 50,000 is 0xC350, which the expected texts of the fault table spell out, so the two
    // must change together.
    Bytes programmer = qc_test::Random_Bytes(50'000, 77);

    // A chunk whose answer misses its limit (two seconds, which may be one) is sent again and
    // the loader takes it for the next one: tests that compare the image written run at a
    // scale with room for a module thread that wakes up late.
    static void Room_For_A_Busy_Machine() { plat::Set_Time_Scale(0.15); }

    sim::Qc_Module_Config Loader(uint32_t image_id = 13) {
        sim::Qc_Module_Config config;
        config.sahara_image_id = image_id;
        config.sahara_image_size = programmer.size();
        // The lengths are uneven (4096, 12288, 2048), so an engine that sent blocks of one fixed
        // size would not match the requests.
        config.sahara_chunks = {0x1000, 0x3000, 0x800};
        return config;
    }
    // Both items hold the same bytes, so comparing the image cannot tell which file was used. The
    // files lie in m_Dir, which TearDown deletes, so call this again after a manual SetUp.
    void Set_Programmers() {
        qc.Enprg = Item("ENPRG9x07", programmer);
        qc.Nprg = Item("NPRG9x07", programmer);
    }
};

TEST_F(Sahara_Test, PingTellsWhoAnswers) {
    struct Case {
        const char* name;
        Qc_Mode mode;
        bool end_first;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"firmware", Qc_Mode::Firmware, false, 1, "Ping dload port Normal 2"},
        {"programmer", Qc_Mode::Streaming, false, 2, "Ping dload port Streaming"},
        {"sahara", Qc_Mode::Sahara, false, 3, "Ping dload port SA"},
        {"sahara mid-transfer", Qc_Mode::Sahara, true, 4, "Ping dload port error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Qc_Module_Config config = Loader();
        config.sahara_end_first = c.end_first;
        Start(c.mode, config);
        int status = -1;
        // The ping returns true for the mid-transfer module as well: its result says that
        // something answered, and the status says what.
        ASSERT_TRUE(qc.Ping_DLoad_Port_V2(&status)) << qc.m_csError_Info;
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(Status_Shown(c.line));
        TearDown();
        SetUp();
    }
}

TEST_F(Sahara_Test, PingOrderAndSilence) {
    Start_Raw();
    // Both a DIAG reply and a Sahara HELLO: the first row of the table wins.
    Start_Peer({{0x01, 0x00, 0x00, 0x00, 0x30, 0x00, 0x13, 0x02, 0x00, 0x00}});
    int status = -1;
    ASSERT_TRUE(qc.Ping_DLoad_Port_V2(&status));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Status_Shown("Ping dload port Normal 1"));
    TearDown();
    SetUp();
    Start_Raw();
    Start_Peer({{0x55, 0xAA}});
    ASSERT_TRUE(qc.Ping_DLoad_Port_V2(&status));
    // Bytes that fit no known answer still count as an answer: the ping returns true with status
    // 0.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Status_Shown("Ping dload port ND"));
    TearDown();
    SetUp();
    Start_Raw();
    // The list holds one empty reply, not none: the peer reads the request and stays silent. An
    // empty list would break its index, which is capped at size() - 1.
    Start_Peer({{}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Ping_DLoad_Port_V2(&status));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Ping_DLoad_Port timeout");
    // The 20 s limit lasts about 1000 ms at the fixture's scale of 0.05, which leaves 500 ms to
    // spare.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);  // 20 s
}

TEST_F(Sahara_Test, WholeProgrammerTransferEndToEnd) {
    struct Case {
        const char* name;
        uint32_t image_id;
        int type;
        const char* mode_line;
    };
    const Case cases[] = {
        {"emergency", 13, 1, "DL SA EMERG"},
        {"normal", 7, 2, "DL SA NORM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This belongs inside the loop, because the SetUp at the end of a round puts the scale
        // back to 0.05.
        Room_For_A_Busy_Machine();
        Start(Qc_Mode::Sahara, Loader(c.image_id));
        Set_Programmers();
        // The item that must not be used gets a path with no file behind it. As both programmers
        // have equal contents, this is what shows that image id 13 leads to Enprg and 7 to Nprg.
        if (c.type == 2) {
            qc.Enprg.Path = m_Dir / "not-this-one.mbn";
        } else {
            qc.Nprg.Path = m_Dir / "not-this-one.mbn";
        }
        ASSERT_TRUE(qc.DL_FW_SAHARA_ALL()) << qc.m_csError_Info;
        EXPECT_EQ(qc.DL_Emerg_Norm_TYPE, c.type);
        const sim::Qc_Module_Record record = module->Record();
        EXPECT_EQ(record.sahara_image, programmer);
        EXPECT_TRUE(record.sahara_done);
        ASSERT_GE(record.sahara_served.size(), 3u);
        EXPECT_EQ(record.sahara_served[1].second, 0x3000u);  // the loader's chunk sizes
        EXPECT_EQ(Texts(WM_DL_LOG_FILE).back(), "SA download re-start");
        EXPECT_TRUE(Status_Shown(c.mode_line));
        EXPECT_TRUE(Status_Shown("SA download start auto"));
        EXPECT_EQ(owner.Records_Of(WM_DL_PROGRESS_POS).back().wParam, 1000u);

        // The programmer runs: the port comes back and speaks the streaming protocol.
        ASSERT_TRUE(qc.Reopen_Com_Port("Detect", 1000)) << qc.m_csError_Info;
        uint32_t block = 0;
        EXPECT_TRUE(qc.Send_Stream_Cmd_Hello(10, 2, &block)) << qc.m_csError_Info;
        // The counters live in qc, which the next SetUp does not clear, so the second round would
        // start with the bytes of the first.
        qc.DL_Done_Bytes = 0;
        qc.DL_Total_Bytes = 0;
        TearDown();
        SetUp();
    }
}

TEST_F(Sahara_Test, AnsweringAHelloAlreadySent) {
    Room_For_A_Busy_Machine();
    Start(Qc_Mode::Sahara, Loader(7));
    Set_Programmers();
    // Enters the exchange directly instead of through DL_FW_SAHARA_ALL; image id 7 must again
    // select the normal programmer, type 2.
    ASSERT_TRUE(qc.Detect_And_DL_SA()) << qc.m_csError_Info;
    EXPECT_EQ(qc.DL_Emerg_Norm_TYPE, 2);
    EXPECT_EQ(module->Record().sahara_image, programmer);
    EXPECT_TRUE(Status_Shown("DL SA NORM"));
}

TEST_F(Sahara_Test, ForwardSkipsAreReadAndCounted) {
    Room_For_A_Busy_Machine();
    sim::Qc_Module_Config config = Loader();
    // Offset and length of the scripted requests. They leave gaps: after 0x100 bytes from 0 the
    // loader jumps to 0x1000, and after 0x1200 to 0x8000.
    config.sahara_requests = {{0, 0x100}, {0x1000, 0x200}, {0x8000, 0x10}};
    Start(Qc_Mode::Sahara, config);
    Set_Programmers();
    ASSERT_TRUE(qc.DL_FW_SAHARA_ALL()) << qc.m_csError_Info;
    const Bytes image = module->Record().sahara_image;
    // The image ends where the last request does, 0x8000 + 0x10. Only the requested ranges are
    // compared below, not the contents of the gaps.
    ASSERT_EQ(image.size(), 0x8010u);
    EXPECT_TRUE(
        std::equal(image.begin() + 0x1000, image.begin() + 0x1200, programmer.begin() + 0x1000));
    EXPECT_TRUE(std::equal(image.begin() + 0x8000, image.end(), programmer.begin() + 0x8000));
    // The requests ask for just 0x100 + 0x200 + 0x10 = 0x310 bytes, yet the counter must reach the
    // end offset, or progress would fall behind by the gaps.
    EXPECT_EQ(qc.DL_Done_Bytes, 0x8010u);  // the skipped bytes count as done
}

TEST_F(Sahara_Test, TransferFaultsEndWithTheirTexts) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> requests;
        std::vector<Qc_Fault> faults;
        const char* error;
        size_t served;
    };
    const uint32_t size = 50'000;
    // In the bounds rows the text shows offset, length and image size. Offset 0xC351 fails even
    // with length 0, and 0x200 + 0xFFFFFF00 wraps to 0x100 in 32 bits, so a plain 32-bit sum would
    // pass the check. In the going-back row the first request ends at 0x2000 and the next starts
    // at 0.
    const Case cases[] = {
        {"request past the end",
         {},
         {{Qc_Fault_Kind::Past_End, sim::QC_SAHARA_READ_DATA, 2, 1, 0}},
         "FAIL, Read data beyond the image! ( 0xC340 / 0x1000 / 0xC350 )",
         2},
        {"offset beyond the image",
         {{0, 0x100}, {size + 1, 0}},
         {},
         "FAIL, Read data beyond the image! ( 0xC351 / 0x0 / 0xC350 )",
         1},
        {"length wrapping round",
         {{0, 0x100}, {0x200, 0xFFFFFF00}},
         {},
         "FAIL, Read data beyond the image! ( 0x200 / 0xFFFFFF00 / 0xC350 )",
         1},
        {"offset going back",
         {{0x1000, 0x1000}, {0, 0x1000}},
         {},
         "FAIL, Read mbn file offset failed!",
         1},
        {"first request replaced",
         {},
         {{Qc_Fault_Kind::Wrong_Cmd, sim::QC_SAHARA_READ_DATA, 0, 1, 0}},
         "FAIL, Detect SA download rsp id wrong!",
         0},
        {"no DONE_RESP",
         {},
         {{Qc_Fault_Kind::Silent, sim::QC_SAHARA_DONE_RESP, 0, -1, 0}},
         "FAIL, SA download re-start timeout!",
         0},
        {"port gone",
         {},
         {{Qc_Fault_Kind::Vanish, sim::QC_SAHARA_READ_DATA, 2, 1, -1}},
         "FAIL, Query sa read data rsp timeout!",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Qc_Module_Config config = Loader();
        config.sahara_requests = c.requests;
        Start(Qc_Mode::Sahara, config);
        for (const Qc_Fault& f : c.faults) {
            module->Add_Fault(f);
        }
        Set_Programmers();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(qc.DL_FW_SAHARA_ALL());
        EXPECT_EQ(qc.m_csError_Info, c.error);
        EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);
        // A served value of 0 means that the count is not checked, not that nothing was sent:
        // without DONE_RESP the failure comes only after the image data.
        if (c.served > 0) {
            EXPECT_EQ(module->Record().sahara_served.size(), c.served);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Sahara_Test, SplitAndLostRequestsAreAskedAgain) {
    Room_For_A_Busy_Machine();
    Start(Qc_Mode::Sahara, Loader());
    // The first READ_DATA arrives in two pieces far apart: the HELLO_RESP is written again.
    module->Add_Fault({Qc_Fault_Kind::Split, sim::QC_SAHARA_READ_DATA, 0, 1, 400});
    // A later one is lost: the chunk before it is written again.
    module->Add_Fault({Qc_Fault_Kind::Silent, sim::QC_SAHARA_READ_DATA, 4, 1, 0});
    Set_Programmers();
    ASSERT_TRUE(qc.DL_FW_SAHARA_ALL()) << qc.m_csError_Info;
    // The loader takes a surplus copy of a chunk for the next one, so equality also shows that the
    // repeats added nothing to the image.
    EXPECT_EQ(module->Record().sahara_image, programmer);
}

TEST_F(Sahara_Test, ModuleInTheMiddleOfATransferOrSilent) {
    sim::Qc_Module_Config config = Loader();
    config.sahara_end_first = true;
    Start(Qc_Mode::Sahara, config);
    Set_Programmers();
    // A loader that opens with the end of a transfer is still served, through the emergency start
    // instead of the automatic one. The image is not compared, so the default time scale will do.
    EXPECT_TRUE(qc.DL_FW_SAHARA_ALL());
    EXPECT_EQ(qc.DL_Emerg_Norm_TYPE, 1);
    EXPECT_TRUE(Status_Shown("SA download start emerg"));
    TearDown();
    SetUp();

    Start(Qc_Mode::Sahara, Loader());
    // Command -1 with count -1 silences the loader for good, so both entry points must run into
    // their own timeouts.
    module->Add_Fault({Qc_Fault_Kind::Silent, -1, 0, -1, 0});
    Set_Programmers();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.DL_FW_SAHARA_ALL());
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Detect SA download timeout!");
    EXPECT_FALSE(qc.Detect_And_DL_SA());
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Detect and DL SA timeout!");
    // Together the limits are 11 s, about 550 ms at scale 0.05.
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1200);  // 8 s and 3 s
}

TEST_F(Sahara_Test, MissingProgrammerFile) {
    Start(Qc_Mode::Sahara, Loader());
    qc.Enprg.Name = "ENPRG9x07";
    // No file is written at this path, and image id 13 makes the engine ask for Enprg, so the
    // transfer must fail on opening it.
    qc.Enprg.Path = m_Dir / "ENPRG9x07.mbn";
    EXPECT_FALSE(qc.DL_FW_SAHARA_ALL());
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Open ENPRG9x07.mbn file failed!");
}

}  // namespace
