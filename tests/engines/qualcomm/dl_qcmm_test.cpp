/*
 * Checks how the download engine reports to its owner and how it takes over its settings. A
 * recording target stands in for the owner window: the engine gets its address and a channel
 * index, its senders deliver messages to it, and the tests read back the id, text and parameters.
 * Tests that run into the engine's pauses shrink the global time scale, which the fixture resets
 * afterwards. A second fixture puts a device table of its own in place through an environment
 * variable, so that the device search sees a known list.
 */
#include "engines/qualcomm/dl_qcmm.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "common/com_thr.h"
#include "platform/clock.h"
#include "platform/device_table.h"

namespace {

struct Engine_Test : ::testing::Test {
    // Declared before the engine, and so destroyed after it: the engine holds a plain pointer to
    // this object.
    plat::Recording_Target owner;
    CDL_QCMM qc;
    void SetUp() override {
        // Records of these ids carry a text. WM_DL_MODE_TEXT is not among them; its value is read
        // from wParam.
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 3;
    }
    // The time scale is global and would otherwise carry over into the next test of the same
    // process.
    void TearDown() override { plat::Set_Time_Scale(1.0); }

    // Gives only the texts of one message id, so that a test can compare a whole list at once.
    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> out;
        for (const auto& r : owner.Records_Of(msg)) {
            out.push_back(r.text);
        }
        return out;
    }
};

TEST_F(Engine_Test, NewEngineHasStartValues) {
    CDL_QCMM fresh;
    // The stop flag and the download type start at -1, not 0, so a test for "unset" must not
    // compare with zero.
    EXPECT_EQ(fresh.m_hWnd_Owner, nullptr);
    EXPECT_EQ(fresh.m_iStop_Flag, -1);
    EXPECT_EQ(fresh.DL_Emerg_Norm_TYPE, -1);
    EXPECT_EQ(fresh.Mbn_File_Cnt, 0);
    EXPECT_EQ(fresh.QC_ERROR_CODE, 0);
    EXPECT_EQ(fresh.Comm_Type, 0);
    EXPECT_EQ(fresh.Tx_Pkt_Buff.ucp_Buff, nullptr);
    EXPECT_FALSE(fresh.Sync_Com.m_bOpen);
    // Single items and arrays are gathered as pointers so that the same three checks cover them
    // all: every file slot must start disabled, without a name and without a path.
    std::vector<const FW_FILE_ITEM*> items = {
        &fresh.Partition, &fresh.Partition_2,   &fresh.Cefs,          &fresh.Qcn_A,
        &fresh.Qcn_B,     &fresh.Sbl2_Tmp,      &fresh.Appsbl_Tmp,    &fresh.Enprg,
        &fresh.Nprg,      &fresh.Yaffs_Head_AA, &fresh.Yaffs_Head_AB, &fresh.Partition_Complete};
    for (const auto& i : fresh.Image_Slot)
        items.push_back(&i);
    for (const auto& i : fresh.Mbn_File)
        items.push_back(&i);
    for (const auto& i : fresh.Yaffs2_Item)
        items.push_back(&i);
    for (const auto& i : fresh.Img_Item)
        items.push_back(&i);
    for (const FW_FILE_ITEM* item : items) {
        EXPECT_FALSE(item->Enabled);
        EXPECT_TRUE(item->Name.empty());
        EXPECT_TRUE(item->Path.empty());
    }
}

TEST_F(Engine_Test, SendersCarryTextAndChannel) {
    qc.Send_Status_Text("status");
    qc.Send_Log_File_Line("file line");
    qc.Send_Log_Line("log line");
    qc.DL_Emerg_Norm_TYPE = 2;
    qc.Send_DL_Type();

    auto records = owner.Records();
    // ASSERT, because the lines below index the records and must not run on a shorter list.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].msg, WM_DL_STATUS_TEXT);
    EXPECT_EQ(records[0].text, "status");
    EXPECT_EQ(records[1].msg, WM_DL_LOG_FILE);
    EXPECT_EQ(records[1].text, "file line");
    EXPECT_EQ(records[2].msg, WM_DL_LOG_LINE);
    EXPECT_EQ(records[2].text, "log line");
    EXPECT_EQ(records[3].msg, WM_DL_MODE_TEXT);
    EXPECT_EQ(records[3].wParam, 2u);
    for (const auto& r : records) {
        // The 3 is the channel index from SetUp; by it the owner can tell which engine a message
        // belongs to.
        EXPECT_EQ(r.lParam, 3);
        EXPECT_FALSE(r.posted);
    }
}

TEST_F(Engine_Test, ProgressInThousandthsTruncated) {
    // The fraction is multiplied by 1000 and cut, not rounded: 0.4567 gives 456.7 and so 456, and
    // 0.0015 gives 1. The result is held within 0 to 1000. NaN needs care of its own, since each
    // ordering comparison with it is false and its conversion to an integer is undefined.
    struct {
        double fraction;
        plat::WPARAM sent;
    } cases[] = {{0.4567, 456},
                 {1.0, 1000},
                 {0.0, 0},
                 {0.9999, 999},
                 {0.0015, 1},
                 // an empty download (0 of 0 bytes) and out-of-range values stay on the bar
                 {0.0 / 0.0, 0},
                 {-0.5, 0},
                 {7.0, 1000}};
    for (const auto& c : cases) {
        owner.Clear();
        qc.Send_Progress(c.fraction);
        auto records = owner.Records_Of(WM_DL_PROGRESS_POS);
        ASSERT_EQ(records.size(), 1u) << c.fraction;
        EXPECT_EQ(records[0].wParam, c.sent) << c.fraction;
        EXPECT_EQ(records[0].lParam, 3);
    }
}

// Any run of CR and LF counts as one break, and breaks at either end give no empty line:
// "\na\rb\n\nc\r\n" yields exactly a, b and c, each with the prefix in front.
TEST_F(Engine_Test, StatusLinesSplitOnRunsOfLineBreaks) {
    plat::Set_Time_Scale(0.02);
    struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"first\r\n\r\nsecond", {"> first", "> second"}},
        {"\r\n\n\r", {}},
        {"", {}},
        {"one", {"> one"}},
        {"\na\rb\n\nc\r\n", {"> a", "> b", "> c"}},
    };
    for (const auto& c : cases) {
        owner.Clear();
        qc.Send_Status_Lines(c.text, "> ");
        EXPECT_EQ(Texts(WM_DL_STATUS_TEXT), c.lines) << c.text;
        // Counts records of every id, so a stray message of another kind is noticed too.
        EXPECT_EQ(owner.Records().size(), c.lines.size());
    }
}

TEST_F(Engine_Test, StatusLinesPauseTwentyMillisecondsPerLine) {
    plat::Set_Time_Scale(0.02);
    std::vector<uint64_t> ticks;
    // The handler notes the time at which each message reaches the owner, which makes the pauses
    // between lines measurable.
    owner.Set_Handler([&](uint32_t, plat::WPARAM, plat::LPARAM) {
        ticks.push_back(plat::Tick_Ms());
        return 0;
    });
    qc.Send_Status_Lines("a\nb\nc", "");
    uint64_t end = plat::Tick_Ms();
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_GE(ticks[1] - ticks[0], 20u);
    EXPECT_GE(ticks[2] - ticks[1], 20u);
    // The pause also follows the last line, so three lines take at least 60 ticks in all.
    EXPECT_GE(end - ticks[2], 20u);
}

TEST_F(Engine_Test, SendersWithoutOwnerSendNothing) {
    plat::Set_Time_Scale(0.02);
    // This engine keeps the null owner of a new object, so each sender has to notice that before
    // it uses the pointer.
    CDL_QCMM lone;
    lone.Send_Status_Text("x");
    lone.Send_Progress(0.5);
    lone.Send_Status_Lines("a\nb", "");
    lone.Send_DL_Type();
    lone.Send_Log_Line("x");
    lone.Send_Log_File_Line("x");
    EXPECT_TRUE(owner.Records().empty());
}

TEST_F(Engine_Test, ComParamsCopiedIntoBothPorts) {
    qc.m_iCom_Port = 17;
    qc.m_iBaud_Rate = 921600;
    // Port and rate come from the engine's own fields. The remaining line settings of Thr_Com are
    // not set by this test, so they are values that the engine supplies.
    qc.Load_Com_Params();
    EXPECT_EQ(qc.Sync_Com.m_iCom_Port, 17);
    EXPECT_EQ(qc.Sync_Com.m_iBaud_Rate, 921600);
    EXPECT_EQ(qc.Thr_Com.m_iCom_Port, 17);
    EXPECT_EQ(qc.Thr_Com.m_iBaud_Rate, 921600);
    EXPECT_EQ(qc.Thr_Com.m_iFlow_Ctrl, 0);
    EXPECT_EQ(qc.Thr_Com.m_iByte_Size, 8);
    EXPECT_EQ(qc.Thr_Com.m_iParity, 0);
    EXPECT_EQ(qc.Thr_Com.m_iStop_Bits, 0);
    EXPECT_EQ(qc.Thr_Com.m_iDtr_On, 1);
    EXPECT_EQ(qc.Thr_Com.m_iRts_On, 1);
}

TEST_F(Engine_Test, ToolPathEnablesTemporariesOnlyForChip9X15) {
    // The chip type must be set before the tool path: Set_Tool_Path looks at it to decide whether
    // the two temporaries are enabled.
    qc.QC_CHIP_TYPE = CHIP_9X15;
    qc.Set_Tool_Path("/opt/tool");
    EXPECT_EQ(qc.Tool_Folder, "/opt/tool");
    EXPECT_TRUE(qc.Sbl2_Tmp.Enabled);
    EXPECT_EQ(qc.Sbl2_Tmp.Name, "SBL2");
    EXPECT_EQ(qc.Sbl2_Tmp.Path, "/opt/tool/QCMM/sbl2_tmp.mbn");
    EXPECT_TRUE(qc.Appsbl_Tmp.Enabled);
    EXPECT_EQ(qc.Appsbl_Tmp.Name, "APPSBL");
    EXPECT_EQ(qc.Appsbl_Tmp.Path, "/opt/tool/QCMM/appsboot_tmp.mbn");

    // A second call on the same engine has to clear the flags left by the first one. The old paths
    // stay, so a path says nothing unless Enabled is set.
    qc.QC_CHIP_TYPE = CHIP_6695;
    qc.Set_Tool_Path("/other");
    EXPECT_EQ(qc.Tool_Folder, "/other");
    EXPECT_FALSE(qc.Sbl2_Tmp.Enabled);
    EXPECT_FALSE(qc.Appsbl_Tmp.Enabled);
    EXPECT_EQ(qc.Sbl2_Tmp.Path, "/opt/tool/QCMM/sbl2_tmp.mbn");  // kept, only disabled
}

TEST_F(Engine_Test, TheTemporariesOfTheToolFolderAreFoundWhateverTheCaseOfTheirNames) {
    // A writable array, because mkdtemp puts the final name into it in place of the X characters.
    char pattern[] = "/tmp/nalvio_qcmm_tmp_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path tool = pattern;
    std::filesystem::create_directories(tool / "QCMM");
    std::ofstream(tool / "QCMM" / "SBL2_TMP.MBN") << "s";
    std::ofstream(tool / "QCMM" / "Appsboot_Tmp.mbn") << "a";
    qc.QC_CHIP_TYPE = CHIP_9X15;
    qc.Set_Tool_Path(tool);
    // The stored path carries the spelling found on disk; on a file system that minds case, the
    // usual lower-case name would not open.
    EXPECT_EQ(qc.Sbl2_Tmp.Path, tool / "QCMM" / "SBL2_TMP.MBN");
    EXPECT_EQ(qc.Appsbl_Tmp.Path, tool / "QCMM" / "Appsboot_Tmp.mbn");
    std::filesystem::remove_all(tool);
}

// Points the device table at a file named after the process id, so that test processes running
// side by side do not share one.
struct Zura_Test : Engine_Test {
    std::filesystem::path table;
    void SetUp() override {
        Engine_Test::SetUp();
        table = std::filesystem::temp_directory_path() /
                ("qc_zura_" + std::to_string(getpid()) + ".txt");
        setenv("NALVIO_DEVICE_TABLE", table.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NALVIO_DEVICE_TABLE");
        std::filesystem::remove(table);
        // Writing the table can leave a lock file beside it; removing a file that does not exist
        // is no error here.
        std::filesystem::remove(table.string() + ".lock");
        Engine_Test::TearDown();
    }
    // Writes a table with one entry per pair, numbering the ports from 1 in list order. All
    // entries share one device path, as these cases differ only in description and presence.
    void Devices(const std::vector<std::pair<std::string, bool>>& list) {
        std::vector<plat::Device_Entry> entries;
        int com = 1;
        for (const auto& [description, present] : list) {
            plat::Device_Entry e;
            e.com_port = com++;
            e.device_path = "/dev/null";
            e.description = description;
            e.present = present;
            entries.push_back(e);
        }
        ASSERT_TRUE(plat::Write_Device_Table_File(table, entries));
    }
};

// Both parts of the name must occur in the same description: "Tervane USB Modem" next to "Other
// PCI Express" gives 0. Longer descriptions match and case does not count.
TEST_F(Zura_Test, FindsDescriptionInAnyCase) {
    struct {
        std::vector<std::pair<std::string, bool>> devices;
        int found;
    } cases[] = {
        {{{"", true}, {"Tervane PCI Express Root Port", true}}, 1},
        {{{"TERVANE PCI EXPRESS", true}}, 1},
        {{{"Tervane USB Modem", true}, {"Other PCI Express", true}}, 0},
        {{{"Tervane PCI Express", false}}, 0},  // gone devices are not listed
        {{}, 0},
    };
    for (const auto& c : cases) {
        Devices(c.devices);
        owner.Clear();
        EXPECT_EQ(qc.Find_ZURA_Device(), c.found);
        // The heading is logged exactly once per search, even when the table is empty.
        EXPECT_EQ(Texts(WM_DL_LOG_LINE),
                  std::vector<std::string>{"Displaying the Installed Devices\r\n"});
    }
}

}  // namespace
