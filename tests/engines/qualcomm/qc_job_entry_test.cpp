// Whole Qualcomm download jobs through DO_FW_DOWNLOAD against the simulated module: a HEX-family
// package backed up, downloaded through the DIAG switch, the programmer and the streaming
// protocol, reset and restored; the dispatch of the other chip families.
#include <gtest/gtest.h>

#include "engines/qualcomm/qc_ykd.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_nv_table.h"

namespace {

using qc_test::Bytes;

struct Job_Test : qc_test::Sim_Test {
    sim::Qc_Nv_Table nv{30, 128};
    sim::Qc_Hex_Package package;
    std::atomic<bool> scrambled{false};

    void SetUp() override {
        Sim_Test::SetUp();
        plat::Set_Time_Scale(0.03);
    }

    void Load_Package(const std::string& chip) {
        sim::Qc_Hex_Package_Options options;
        options.chip = chip;
        options.image_size = 2500;
        ASSERT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / ("pkg_" + chip), options, &package));
        ASSERT_TRUE(qc.Detect_BB_Chip_Info(package.chosen_file)) << qc.m_csError_Info;
        ASSERT_TRUE(qc.LOAD_FW_FILE(package.chosen_file)) << qc.m_csError_Info;
        qc.OP_FLAG_DOWNLOAD = 1;
        qc.OP_FLAG_CEFS = 1;
        qc.OP_FLAG_BACKUP_QCN_B = 1;
        qc.OP_FLAG_RESTORE_QCN_B = 1;
        qc.Qcn_B.Name = "QCN-B";
        qc.Qcn_B.Path = m_Dir / "qcn_backup.ykd";
        qc.Qcn_B.Enabled = true;
        ASSERT_TRUE(qc.Check_FW_File_Option()) << qc.m_csError_Info;
        ASSERT_TRUE(qc.Check_FW_File_Load()) << qc.m_csError_Info;
    }

    // Running firmware with an NV table; the restore's first write finds every item spoilt, so
    // only a complete restore brings the table back.
    void Start_Module() {
        nv.Set_Plain(2, {1, 2, 3, 4});
        nv.Set_Plain(11, Bytes(128, 0x5A));
        nv.Set_Indexed(12, 3, {{1, 1, 1}, {2, 2, 2}});
        nv.Set_Plain(29, {9, 9});
        module =
            std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
        module->Set_At_Responder([this](const std::string& line) {
            if (line.rfind("AT+YNVW=", 0) == 0 && !scrambled.exchange(true)) {
                for (const auto& [item, entry] : nv.Items()) {
                    std::vector<Bytes> spoilt(entry.values.size(), Bytes(entry.length, 0xEE));
                    if (entry.indexed) {
                        nv.Set_Indexed(item, entry.length, spoilt);
                    } else {
                        nv.Set_Plain(item, spoilt[0]);
                    }
                }
            }
            return nv.Answer(line);
        });
    }

    // A whole job of chip type 0 or 1 and every check of what reached the module.
    void Run_Hex_Family_Job(const std::string& chip) {
        // The NV exchanges of a whole job have one-second limits that may end at the next tick
        // of the clock: a scale with room for a module thread that wakes up late.
        plat::Set_Time_Scale(0.06);
        Load_Package(chip);
        EXPECT_EQ(qc.QC_CHIP_TYPE, chip == "6695" ? CHIP_6695 : CHIP_6270);
        scrambled = false;
        Start_Module();
        const auto original_nv = nv.Items();

        ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
        EXPECT_EQ(qc.m_bDL_Busy, 0);
        EXPECT_EQ(qc.m_iStop_Flag, -1);
        EXPECT_EQ(qc.DL_Emerg_Norm_TYPE, 1);  // the loader answered as PBL
        EXPECT_TRUE(Status_Shown("FW download success."));

        sim::Qc_Module_Record record = module->Record();
        // An open whose reply came late is sent again; the first one then stays empty.
        std::erase_if(record.images,
                      [](const sim::Qc_Image_Record& r) { return r.size == 0 && !r.closed; });
        // The emergency programmer, loaded where its HEX file says and started there.
        uint32_t first = 0;
        EXPECT_EQ(module->Ram_Image(&first), package.emergency_programmer);
        EXPECT_EQ(first, 0x00100000u);
        EXPECT_TRUE(record.go);
        EXPECT_EQ(record.go_segment, 0x0010);
        // The partition table, then the images in slot order and the EFS image.
        ASSERT_EQ(record.partition_tables.size(), 1u);
        EXPECT_EQ(record.partition_tables[0].second, package.images.at("partition"));
        const std::pair<int, const char*> expected[] = {
            {0x0F, "DBL"}, {0x11, "FSBL"}, {0x10, "OSBL"}, {0x05, "AMSS"}, {0x09, "efs"}};
        ASSERT_EQ(record.images.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(expected[i].second);
            EXPECT_EQ(record.images[i].type, expected[i].first);
            EXPECT_EQ(record.images[i].data, package.images.at(expected[i].second));
            EXPECT_TRUE(record.images[i].in_order);
            EXPECT_TRUE(record.images[i].closed);
        }
        // A request whose reply comes after the reader's one-second limit (which may end at
        // once, at the next tick of the clock) is sent again; every copy asked for mode 0.
        ASSERT_FALSE(record.security_modes.empty());
        EXPECT_EQ(record.security_modes, Bytes(record.security_modes.size(), 0));
        EXPECT_EQ(record.dload_flags, (std::vector<uint8_t>{1, 0}));
        EXPECT_EQ(record.resets, 1);

        // The NV items were saved before and written back after, every one of them.
        EXPECT_TRUE(scrambled);
        const auto restored = nv.Items();
        for (const auto& [item, entry] : original_nv) {
            SCOPED_TRACE(item);
            EXPECT_EQ(restored.at(item).values, entry.values);
        }
        EXPECT_EQ(std::filesystem::file_size(qc.Qcn_B.Path), 5 * YKD_RECORD_SIZE);

        const std::vector<std::string> file_lines = Texts(WM_DL_LOG_FILE);
        for (const char* line : {"Pass,BACKUP_QCN", "Pass,DL_FW_V1", "Pass,RESTORE_QCN"}) {
            EXPECT_NE(std::find(file_lines.begin(), file_lines.end(), line), file_lines.end())
                << line;
        }
        module.reset();
    }
};

TEST_F(Job_Test, ChipType0DownloadWithNvBackupAndRestore) {
    Run_Hex_Family_Job("6695");
}

TEST_F(Job_Test, ChipType1DownloadWithNvBackupAndRestore) {
    Run_Hex_Family_Job("6270");
}

TEST_F(Job_Test, FlowFailuresLeaveTheirText) {
    Load_Package("6695");
    qc.OP_FLAG_BACKUP_QCN_B = 0;
    qc.OP_FLAG_RESTORE_QCN_B = 0;
    struct Case {
        const char* name;
        uint16_t dmss_block;
        int ctrl_dl_type;
        std::string text;
    };
    const Case cases[] = {
        {"block size the full flow refuses", 0x2000, 0,
         "ERROR, Flash block size [ 0x2000 ] is wrong!"},
        {"preset download type out of range", 0x1000, 3, "Error, Ctrl dl type is wrong!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Qc_Module_Config config;
        config.dmss_max_write = c.dmss_block;
        module = std::make_unique<sim::Qc_Module>(*pty, config, sim::Qc_Mode::Firmware);
        qc.CTRL_DL_TYPE = c.ctrl_dl_type;
        EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(qc.m_csError_Info, c.text);
        EXPECT_TRUE(Status_Shown(c.text));
        EXPECT_FALSE(qc.Sync_Com.m_bOpen);
        EXPECT_EQ(qc.Tx_Pkt_Buff.ucp_Buff, nullptr);
        EXPECT_EQ(qc.m_bDL_Busy, 0);
        module.reset();
    }
}

TEST_F(Job_Test, UnknownChipTypesFailWithAText) {
    struct Case {
        int chip;
        int firehose;
        std::string text;
    };
    const Case cases[] = {
        {16, 0, "ERROR, DO_FW_DOWNLOAD, Chip type (16) is wrong!"},
        {-1, 0, "ERROR, DO_FW_DOWNLOAD, Chip type (-1) is wrong!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        qc.QC_CHIP_TYPE = c.chip;
        qc.Firehose_Mode = c.firehose;
        qc.m_csError_Info = "stale text of an earlier job";
        EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(qc.m_csError_Info, c.text);
        EXPECT_TRUE(Status_Shown(c.text));
        EXPECT_EQ(qc.m_bDL_Busy, 0);
        EXPECT_EQ(qc.m_iStop_Flag, -1);
    }
}

}  // namespace
