// The streaming road of a 9x55 package without a firehose programmer, through DO_FW_DOWNLOAD
// against the simulated Sahara loader and streaming programmer: every status line also in the
// log file, and a failed reset does not fail the written module.
#include <gtest/gtest.h>

#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;

struct Sa_Stream_9x55_Test : qc_test::Sim_Test {
    Bytes programmer = qc_test::Random_Bytes(20'000, 15);
    Bytes modem = qc_test::Random_Bytes(5000, 17);
    Bytes table = qc_test::Random_Bytes(300, 18);

    void SetUp() override {
        Sim_Test::SetUp();
        plat::Set_Time_Scale(0.06);
        qc.QC_CHIP_TYPE = CHIP_9X55;
        qc.Firehose_Mode = 0;
        qc.Enprg = Item("ENPRG9x55", programmer);
        qc.Nprg = Item("NPRG9x55", programmer);
        qc.Partition = Item("partition", table);
        qc.Image_Slot[4] = Item("0:MODEM", modem);
        sim::Qc_Module_Config config;
        config.sahara_image_size = programmer.size();
        module = std::make_unique<sim::Qc_Module>(*pty, config, sim::Qc_Mode::Sahara);
    }
    bool Filed(const std::string& text) const {
        const auto lines = Texts(WM_DL_LOG_FILE);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

TEST_F(Sa_Stream_9x55_Test, StatusLinesGoToTheLogFileToo) {
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    const sim::Qc_Module_Record record = module->Record();
    EXPECT_EQ(record.sahara_image, programmer);
    bool written = false;
    for (const sim::Qc_Image_Record& image : record.images) {
        written = written || image.data == modem;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(record.resets, 1);
    EXPECT_TRUE(Texts(WM_DL_LOG_LINE).size() >= 2u);  // "Find Port(41)..." and its Pass
    for (const char* text : {"Open com port......", "Open com port 41......",
                             "DL Emerg Switching ......", "FW download success."}) {
        EXPECT_TRUE(Filed(text)) << text;
    }
    EXPECT_TRUE(Status_Shown("FW download success."));
    EXPECT_FALSE(qc.Sync_Com.m_bOpen);
}

TEST_F(Sa_Stream_9x55_Test, FailedResetStillEndsInSuccess) {
    // The port goes instead of the reset's answer and never comes back.
    module->Add_Fault({sim::Qc_Fault_Kind::Vanish, 0x0B, 0, 1, -1});
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    EXPECT_TRUE(Status_Shown("FW download success."));
    EXPECT_FALSE(qc.m_csError_Info.empty());  // the reset's text stays, in the log file
    EXPECT_TRUE(Filed(qc.m_csError_Info));
}

}  // namespace
