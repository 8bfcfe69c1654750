// The own road against the simulated LOD module: a whole download compared with the module's
// flash, the command sequence of the flash programmer, and the failures of each stage with the
// texts the status line shows.
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/globals.h"
#include "tests/engines/rda/rda_fixture.h"

namespace {

using rda_test::Rda_Test;
namespace fs = std::filesystem;

// Fixture for whole downloads. A test makes a module, prepares two parsed files and calls Run;
// m_Fw keeps the firmware's description so that the flash can be compared with it afterwards.
struct Own_Road_Test : Rda_Test {
    // Parses the two files into the engine as the page's preparation does.
    void Prepare(const sim::Lod_File_Spec& fw, const sim::Lod_File_Spec& ramrun) {
        m_Fw = fw;
        engine.m_Lod_Fw.csPath = Write_Lod("pkg/fw.lod", fw);
        engine.m_Lod_Ramrun.csPath = Write_Lod("ramrun/FLSH_SPI32M.lod", ramrun);
        // Only the tables of blocks, sizes and FCS values come from this parse. The download opens
        // the files again for the words, so they must stay on disk unchanged until Run returns.
        ASSERT_TRUE(engine.Load_Lod_File(&engine.m_Lod_Fw)) << engine.m_csError_Info;
        ASSERT_TRUE(engine.Load_Lod_File(&engine.m_Lod_Ramrun)) << engine.m_csError_Info;
        // Both files count toward the progress, since both are read during the run. Left at an old
        // total, the percentages would be wrong.
        engine.m_uDL_Bytes_Total = engine.m_Lod_Fw.uFile_Size + engine.m_Lod_Ramrun.uFile_Size;
    }
    // Compares each block with the module's flash. The mask turns a LOD address into a flash
    // offset: 0x08100000 becomes 0x100000.
    void Expect_Flash_Holds_The_File() {
        for (const sim::Lod_Block& block : m_Fw.blocks) {
            const std::vector<uint8_t> want = sim::Lod_Block_Bytes(block);
            EXPECT_EQ(module->Flash(block.address & 0xFFFFFF, static_cast<uint32_t>(want.size())),
                      want)
                << std::hex << block.address;
        }
    }
    // Runs the download and checks the state it leaves behind on success and failure alike: port
    // closed, busy flag off and stop flag at -1. This is what lets a test start another run on the
    // same engine.
    int Run() {
        const int result = engine.DO_FW_DOWNLOAD();
        EXPECT_FALSE(engine.m_Com.m_bOpen);  // every way out closes the port
        EXPECT_FALSE(engine.m_bDL_Busy);
        EXPECT_EQ(engine.m_iStop_Flag, -1);
        return result;
    }
    sim::Lod_File_Spec m_Fw;
};

// Two blocks, the first of two pieces of 8,192 words and a rest, the second behind a "#" run.
sim::Lod_File_Spec Two_Blocks() {
    // The first block is 40,000 bytes, one piece of 32,768 and one of 7,232; the second is 400
    // bytes. That makes three pieces with three FCS values.
    return rda_test::Fw_Spec({{0x08000000, sim::Lod_Words(10000, 11), ""},
                              {0x08100000, sim::Lod_Words(100, 12), "#between\n#blocks\n"}});
}

TEST_F(Own_Road_Test, A_Whole_Download_Writes_The_Flash_Slot_By_Slot) {
    Make_Module();
    Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
    // A stop request left from before the run is cleared by the run's start.
    engine.m_iStop_Flag = DL_STOP_REQUEST;
    ASSERT_EQ(Run(), 0) << engine.m_csError_Info;
    EXPECT_EQ(Last_Status(), "FW upgrade success.");
    Expect_Flash_Holds_The_File();

    const sim::Lod_Module_Record record = module->Record();
    EXPECT_TRUE(record.host_mode);
    EXPECT_TRUE(record.ramrun_started);
    EXPECT_EQ(record.ramrun_words, 1520u);  // both ramrun blocks, the "#" run passed over
    EXPECT_EQ(record.bad_frames, 0);
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(record.checks_failed, 0);
    // The host-control word is back at what the bring-up read.
    EXPECT_EQ(module->Word(0x01A000A0), sim::Lod_Module_Config{}.host_ctrl_word);

    // The programmer's three RAM buffers are read from a table in the module's memory and not
    // written into the test, so the expected commands follow wherever the module places them.
    const uint32_t buf0 = module->Word(0x81C20000 + 44);
    const uint32_t buf1 = module->Word(0x81C20000 + 48);
    const uint32_t buf2 = module->Word(0x81C20000 + 52);
    struct Want {
        int slot;
        uint32_t command;
        uint32_t flash;
        uint32_t ram;
        uint32_t size;
    };
    // Slots alternate between 0 and 1. Command 2 erases 0x10000 bytes at the start of a block, and
    // command 1 programs one piece. The buffer moves on with each piece, 0, 1, 2 and then 0 again,
    // while the second erase still carries buffer 1 of the piece before it. Command 5 checks 3 FCS
    // values, and command 4 ends the programmer.
    const Want want[] = {
        {0, 2, 0x000000, buf0, 0x10000},
        {1, 1, 0x000000, buf0, 32768},
        {0, 1, 0x008000, buf1, 7232},
        {1, 2, 0x100000, buf1, 0x10000},
        {0, 1, 0x100000, buf2, 400},
        {1, 5, 0, buf0, 3},
        {0, 4, 0, 0, 0},
    };
    ASSERT_EQ(record.commands.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.commands[i].slot, want[i].slot);
        EXPECT_EQ(record.commands[i].command, want[i].command);
        EXPECT_EQ(record.commands[i].flash, want[i].flash);
        EXPECT_EQ(record.commands[i].ram, want[i].ram);
        EXPECT_EQ(record.commands[i].size, want[i].size);
    }
    // Progress came with the file reads, in order and below the end.
    const auto positions = owner.Records_Of(WM_DL_PROGRESS_POS);
    ASSERT_FALSE(positions.empty());
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_LE(positions[i - 1].wParam, positions[i].wParam);
    }
    EXPECT_LE(positions.back().wParam, 1000u);
    // The position is in thousandths, so the reads must have covered more than 95 percent of the
    // two files. It need not reach 1000.
    EXPECT_GT(positions.back().wParam, 950u);
}

TEST_F(Own_Road_Test, A_Slow_Programmer_Gets_Every_Buffer_Before_It_Is_Filled_Again) {
    // Each command takes the programmer a while: a host that refilled a RAM buffer before the
    // command using it had run would leave other words in the flash.
    sim::Lod_Module_Config config;
    config.command_ms = 400;
    Make_Module(config);
    // Five blocks of 12,000 bytes need one erase and one program each. Each block has different
    // words, so a buffer overwritten too early shows up as wrong flash.
    std::vector<sim::Lod_Block> blocks;
    for (uint32_t k = 0; k < 5; ++k) {
        blocks.push_back({0x08000000 + k * 0x10000, sim::Lod_Words(3000, 50 + k), "#\n"});
    }
    Prepare(rda_test::Fw_Spec(blocks), rda_test::Ramrun_Spec());
    ASSERT_EQ(Run(), 0) << engine.m_csError_Info;
    Expect_Flash_Holds_The_File();
    const sim::Lod_Module_Record record = module->Record();
    ASSERT_EQ(record.commands.size(), 12u);                     // 5 erases, 5 programs, check, end
    // Programs stand at the odd places 1, 3, 5, 7 and 9 and use buffers 0, 1, 2, 0 and 1. The
    // fourth program, at place 7, is thus the first to use a buffer again, and the host has to
    // have waited for the command at place 1.
    EXPECT_EQ(record.commands[1].ram, record.commands[7].ram);  // buffer 0 used again
    EXPECT_EQ(record.checks_failed, 0);
}

TEST_F(Own_Road_Test, Single_Block_Files_Of_One_Piece_And_Of_None) {
    struct Case {
        const char* name;
        size_t words;
        std::vector<std::pair<int, uint32_t>> commands;  // slot, command
    };
    // A block without words is still erased, but it has no piece to program and no FCS value, so
    // the check command is left out as well.
    const Case cases[] = {
        {"one piece", 300, {{0, 2}, {1, 1}, {0, 5}, {1, 4}}},
        // The only slot used is slot 0: the end goes to slot 1 without waiting for a slot that
        // never held a command.
        {"no words", 0, {{0, 2}, {1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.Clear();
        Make_Module({}, 24);
        Prepare(rda_test::Fw_Spec({{0x08020000, sim::Lod_Words(c.words, 3), ""}}),
                rda_test::Ramrun_Spec());
        ASSERT_EQ(Run(), 0) << engine.m_csError_Info;
        const sim::Lod_Module_Record record = module->Record();
        ASSERT_EQ(record.commands.size(), c.commands.size());
        for (size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(record.commands[i].slot, c.commands[i].first) << i;
            EXPECT_EQ(record.commands[i].command, c.commands[i].second) << i;
        }
        Expect_Flash_Holds_The_File();
        // The module goes before the port it answers on, and both go before the next round makes
        // them again under the same port number.
        module.reset();
        port.reset();
    }
}

TEST_F(Own_Road_Test, Bring_Up_Failures_Show_Their_Texts) {
    struct Case {
        const char* name;
        sim::Lod_Module_Config config;
        std::string status;
    };
    // The settings stop the bring-up at successive points. The counts are replies given before the
    // module falls silent: 0 fails at the probe, 1 at the lock that follows it, and 3 at the wait
    // for host mode.
    sim::Lod_Module_Config wrong_chip;
    wrong_chip.chip_word = 0x88081234;
    sim::Lod_Module_Config wrong_probe;
    wrong_probe.probe_word = 0x12345678;
    sim::Lod_Module_Config silent;
    silent.silent_after_replies = 1;  // the probe is answered, nothing after it
    sim::Lod_Module_Config mute;
    mute.silent_after_replies = 0;
    sim::Lod_Module_Config quiet_host;
    quiet_host.silent_after_replies = 3;  // the host-mode event never comes
    // The refused chip is named by the upper half of its word, 0x88081234 giving 8808, while a
    // wrong probe word is shown whole.
    const Case cases[] = {
        {"wrong chip", wrong_chip, "FAIL, Do not support HW 8808"},
        {"wrong probe word", wrong_probe, "FAIL, Probe port read data 0x12345678;"},
        {"a module that never answers", mute, "FAIL, Read rsp pkt, timeout, no data!"},
        {"silence after the probe", silent, "FAIL, Lock XCPU, Read reg, 0x0!"},
        {"no host-mode event", quiet_host, "FAIL, Enter host mode, no data!"},
    };
    // Each round gets its own port number, so nothing left from the module before it can answer.
    int com = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.Clear();
        Make_Module(c.config, com++);
        Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(Last_Status(), c.status);
        EXPECT_EQ(engine.m_csError_Info, c.status);
        // Each of these failures comes before the ramrun is started, so the module is still
        // without its flash programmer.
        EXPECT_FALSE(module->Record().ramrun_started);
        module.reset();
        port.reset();
    }
    // A probe word of all ones passes the probe.
    sim::Lod_Module_Config ones;
    ones.probe_word = 0xFFFFFFFF;
    Make_Module(ones, com++);
    Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
    EXPECT_EQ(Run(), 0) << engine.m_csError_Info;
}

TEST_F(Own_Road_Test, The_External_Ram_Is_Set_Up_From_Its_Marked_Table) {
    struct Case {
        uint32_t pointer;
        uint32_t marker;
        bool written;
    };
    // Two things decide: the pointer must lie below the end of its RAM window, seen through
    // 0x81C... or 0xA1C..., and the word behind it must be the marker. 0xA1C0FF00 passes,
    // 0x81C10000 and 0xA1C10000 do not, and a marker off by one bit is refused.
    const Case cases[] = {
        {0x81C00400, 0xB0075EC7, true},  {0xA1C0FF00, 0xB0075EC7, true},
        {0x81C00400, 0xB0075EC6, false}, {0x81C10000, 0xB0075EC7, false},
        {0xA1C10000, 0xB0075EC7, false},
    };
    int com = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        sim::Lod_Module_Config config;
        config.ebc_pointer = c.pointer;
        // The marker stands at offset 4, and the two values for the registers 0x01A0440C and
        // 0x01A04418 at offsets 8 and 12.
        config.words = {
            {c.pointer + 4, c.marker}, {c.pointer + 8, 0x1234}, {c.pointer + 12, 0x5678}};
        Make_Module(config, com++);
        Open_Engine_Port();
        // The step is called on its own, which is why the test opens and closes the port itself.
        // It succeeds without a valid table too: the registers are then left at 0 and the bring-up
        // may go on.
        ASSERT_TRUE(engine.Config_Ebc_Ram()) << engine.m_csError_Info;
        // The writes are not answered: the module takes them a moment later.
        EXPECT_TRUE(rda_test::Eventually([&] {
            return module->Word(0x01A0440C) == (c.written ? 0x1234u : 0u) &&
                   module->Word(0x01A04418) == (c.written ? 0x5678u : 0u);
        }));
        engine.Close_Com_Port();
        module.reset();
        port.reset();
    }
}

TEST_F(Own_Road_Test, Files_Changed_After_The_Preparation_Are_Refused_Where_They_Differ) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool ramrun;
        std::string status;
    };
    // The replacement is as long as the original, so all positions in the file still fit the
    // parsed table and only the content differs. The download compares each address line with that
    // table before it uses the block.
    const Case cases[] = {
        {"ramrun address", "@81C08000", "@81C08004", true,
         "FAIL, Dl ramrun lod file, Addr data (0x81C08004) is wrong, not 0x81C08000!"},
        {"firmware address head", "@08100000", "#08100000", false,
         "FAIL, Dl fw lod file, Addr head (#) is wrong!"},
    };
    int com = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.Clear();
        Make_Module({}, com++);
        Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
        const fs::path path = c.ramrun ? engine.m_Lod_Ramrun.csPath : engine.m_Lod_Fw.csPath;
        // Binary mode keeps the line ends as they are. The stream is closed before the same path
        // is written again.
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.from), c.to);
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(Last_Status(), c.status);
        module.reset();
        port.reset();
    }
    // A data line damaged after the parse: the block's number in the message.
    owner.Clear();
    Make_Module({}, com++);
    Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
    std::ifstream in(engine.m_Lod_Fw.csPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Ten characters, the "@", eight digits and LF, lead to the first data line of the second
    // block. Eight dashes replace its eight digits, so the file keeps its size but one of 100
    // words is lost: 0x63 against 0x64.
    const size_t at = text.find("@08100000\n") + 10;
    text.replace(at, 8, "--------");
    std::ofstream(engine.m_Lod_Fw.csPath, std::ios::binary) << text;
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Last_Status(), "FAIL, Dl fw lod file, Trans dword data [2], 0x63 != 0x64;");
}

TEST_F(Own_Road_Test, A_Missing_Or_Vanishing_Port) {
    Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
    engine.m_iCom_Port = 77;
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Last_Status(), "FAIL, Confirm com port 77 fail!");
    // The run gives up while confirming the port, before it reports that it opens one.
    EXPECT_FALSE(Has_Text(WM_DL_STATUS_TEXT, "Open com port......"));

    sim::Lod_Module_Config vanish;
    // The port disappears after one reply, so the probe may succeed and the lock is then the first
    // step to fail.
    vanish.vanish_after_replies = 1;
    Make_Module(vanish);
    EXPECT_EQ(Run(), 1);
    // The probe's reply may be lost with the port; either way the next write finds it gone.
    const std::string status = Last_Status();
    EXPECT_TRUE(status.rfind("FAIL, Lock XCPU, ", 0) == 0 ||
                status == "FAIL, Query pkt, Write pkt, FATL, WriteFile Error = 5")
        << status;
}

TEST_F(Own_Road_Test, A_Withheld_Check_Event_Ends_In_Rsp_5) {
    sim::Lod_Module_Config config;
    config.withhold_check_event = true;
    Make_Module(config);
    Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
    EXPECT_EQ(Run(), 1);
    // In this download the check command sits in slot 1, and the event missed is 0xF1. All
    // programming commands ran before it, so the flash is complete although the run reports
    // failure.
    EXPECT_EQ(Last_Status(), "FAIL, Dl fw lod file, Wait for rsp-5 0x000000F1 timeout!");
    Expect_Flash_Holds_The_File();  // written, only its check went unanswered
}

TEST_F(Own_Road_Test, Ram_Buffer_Sizes_The_Frames_Cannot_Carry_Or_The_Fcs_Does_Not_Match) {
    struct Case {
        uint32_t bytes;
        std::string status;
    };
    // The size is divided by 4 to get words. A frame's length field has two bytes and also counts
    // 0xFF, the id and the address: 6 + 4 * 16382 = 65534 fits, one word more does not. With
    // 0x4000 bytes, 5,000 words split into 4,096 + 904, two pieces, while the FCS over 8,192 words
    // gives one value.
    const Case cases[] = {
        {0, "FAIL, Dl fw lod file, RAM buffer size 0 dwords is wrong, it must be 1 to 16382!"},
        {0x10000,
         "FAIL, Dl fw lod file, RAM buffer size 16384 dwords is wrong, it must be 1 to 16382!"},
        {0x4000, "FAIL, Dl fw lod file, Block quan is 2, FCS quan is 1, It is error."},
    };
    int com = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        owner.Clear();
        sim::Lod_Module_Config config;
        config.ram_buff_bytes = c.bytes;
        Make_Module(config, com++);
        Prepare(rda_test::Fw_Spec({{0x08000000, sim::Lod_Words(5000, 4), ""}}),
                rda_test::Ramrun_Spec());
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(Last_Status(), c.status);
        module.reset();
        port.reset();
    }
}

TEST_F(Own_Road_Test, A_Protected_Block_Of_More_Than_8_Words_Is_Refused) {
    // g_App_Title is global and shared with other tests, so its old value is kept and put back.
    const std::string old_title = g_App_Title;
    g_App_Title = "Nalvio_ZURA_V1.0";  // as the application sets it at start-up
    Make_Module();
    Prepare(rda_test::Fw_Spec({{0x02000000, sim::Lod_Words(9, 4), ""}}), rda_test::Ramrun_Spec());
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Last_Status(), "FAIL, Dl fw lod file, dwr_Phase_Addr == 0x02000000, error!");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "FAIL, Dl fw lod file, dwr_Phase_Addr == 0x02000000, error!"});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Nalvio_ZURA_V1.0");  // the tool's caption
    g_App_Title = old_title;
    // The refusal comes before the first erase, so no flash has been touched.
    EXPECT_TRUE(module->Record().commands.empty());

    // Eight words there are written.
    module.reset();
    port.reset();
    Make_Module({}, 25);
    // Eight words is the most that is accepted at this address; the nine above were one too many.
    Prepare(rda_test::Fw_Spec({{0x02000000, sim::Lod_Words(8, 4), ""}}), rda_test::Ramrun_Spec());
    EXPECT_EQ(Run(), 0) << engine.m_csError_Info;
    Expect_Flash_Holds_The_File();
}

TEST_F(Own_Road_Test, A_Stop_Request_Ends_The_Wait_Of_The_Firmware_Step) {
    sim::Lod_Module_Config config;
    // One command lasts 60 seconds, so the wait cannot end through the programmer's answer.
    config.command_ms = 60000;  // the programmer never finishes within a wait
    Make_Module(config);
    Prepare(Two_Blocks(), rda_test::Ramrun_Spec());
    // The request has to come from inside the run, because the start of a run clears an earlier
    // one. The status text of the firmware step serves as the signal, and the handler sets the
    // flag just before the first erase is awaited.
    owner.Set_Handler([this](uint32_t msg, plat::WPARAM wParam, plat::LPARAM) -> plat::LRESULT {
        if (msg == WM_DL_STATUS_TEXT && plat::Param_Text(wParam) == "Download fw file......") {
            engine.m_iStop_Flag = DL_STOP_REQUEST;
        }
        return 0;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(), 1);
    // A wait ended by the stop request reports the same text as one that timed out. Only the
    // elapsed time below tells the two apart.
    EXPECT_EQ(Last_Status(), "FAIL, Dl fw lod file, Wait for rsp-2 0x000000F0 timeout!");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
