// The Sahara and streaming runners of the NAND families through DO_FW_DOWNLOAD, against the
// simulated Sahara loader and streaming programmer.
#include <gtest/gtest.h>

#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;

struct Sa_Stream_Test : qc_test::Sim_Test {
    Bytes programmer = qc_test::Random_Bytes(20'000, 5);
    Bytes sbl = qc_test::Random_Bytes(3000, 6);
    Bytes modem = qc_test::Random_Bytes(5000, 7);
    Bytes table = qc_test::Random_Bytes(300, 8);

    void SetUp() override {
        Sim_Test::SetUp();
        plat::Set_Time_Scale(0.03);
        qc.QC_CHIP_TYPE = CHIP_9X07;
        qc.Enprg = Item("ENPRG9x07", programmer);
        qc.Nprg = Item("NPRG9x07", programmer);
        qc.Partition = Item("partition", table);
        qc.Image_Slot[9] = Item("0:SBL", sbl);
        qc.Image_Slot[4] = Item("0:MODEM", modem);
    }
    void Start_Module(sim::Qc_Mode mode) {
        sim::Qc_Module_Config config;
        config.sahara_image_size = programmer.size();
        module = std::make_unique<sim::Qc_Module>(*pty, config, mode);
    }
};

TEST_F(Sa_Stream_Test, ModuleWaitingInSaharaIsWrittenAndReset) {
    // A Sahara chunk whose answer misses its limit is sent again and taken for the next one: a
    // scale with room for a module thread that wakes up late.
    plat::Set_Time_Scale(0.06);
    Start_Module(sim::Qc_Mode::Sahara);
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    EXPECT_TRUE(Status_Shown("FW download success."));

    sim::Qc_Module_Record record = module->Record();
    EXPECT_TRUE(record.sahara_done);
    EXPECT_EQ(record.sahara_image, programmer);
    ASSERT_EQ(record.partition_tables.size(), 1u);
    EXPECT_EQ(record.partition_tables[0].second, table);
    std::erase_if(record.images,
                  [](const sim::Qc_Image_Record& r) { return r.size == 0 && !r.closed; });
    ASSERT_EQ(record.images.size(), 2u);
    EXPECT_EQ(record.images[0].name, "0:MODEM");  // slot 4 before slot 9
    EXPECT_EQ(record.images[0].data, modem);
    EXPECT_EQ(record.images[1].name, "0:SBL");
    EXPECT_EQ(record.images[1].data, sbl);
    // A request whose reply comes after the reader's one-second limit (which may end at once,
    // at the next tick of the clock) is sent again; every copy asked for mode 1.
    ASSERT_FALSE(record.security_modes.empty());
    EXPECT_EQ(record.security_modes, Bytes(record.security_modes.size(), 1));
    EXPECT_EQ(record.resets, 1);

    // The logged form brackets its steps with log lines.
    const std::vector<std::string> lines = Texts(WM_DL_LOG_LINE);
    for (const char* line : {"Send_Stream_Cmd_Hello Pass", "DL_Partition_Table_File Pass",
                             "DL_Mbn_All_File Pass", "Send_Stream_Cmd_Reset Pass"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_FALSE(qc.Sync_Com.m_bOpen);
    EXPECT_EQ(qc.Rx_Pkt_Buff.ucp_Buff, nullptr);
}

TEST_F(Sa_Stream_Test, ModuleInDmssDownloadModeIsNotUsable) {
    Start_Module(sim::Qc_Mode::Dmss_Loader);
    EXPECT_FALSE(qc.DL_FW_SA_Stream());
    EXPECT_EQ(qc.m_csError_Info, "ERROR, Status(2) no defined!");
    EXPECT_TRUE(Status_Shown("ERROR, Status(2) no defined!"));
    EXPECT_FALSE(qc.Sync_Com.m_bOpen);
}

TEST_F(Sa_Stream_Test, MissingPortFailsTheJob) {
    // No module at all: the 25 s wait of the runner ends with its own text and code.
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port 41 timeout!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1094);
    EXPECT_EQ(qc.m_bDL_Busy, 0);
}

TEST_F(Sa_Stream_Test, ChipType8RunnerTakesTheSecondPortThatComesUp) {
    qc.QC_CHIP_TYPE = CHIP_9X06;
    // Nothing on either port: the 70 s wait ends with the runner's code.
    qc.m_iCom_Port_2 = kCom + 1;
    EXPECT_EQ(qc.DL_FW_SA_Entry(), 1);
    EXPECT_EQ(qc.QC_ERROR_CODE, 1016);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com  41-42  timeout!");

    plat::Device_Entry id;
    id.com_port = kCom + 1;
    id.description = "Simulated DM port";
    sim::Pty_Port second(id, m_Table);
    sim::Qc_Module_Config config;
    config.sahara_image_size = programmer.size();
    auto on_second = std::make_unique<sim::Qc_Module>(second, config, sim::Qc_Mode::Sahara);
    EXPECT_EQ(qc.DL_FW_SA_Entry(), 0) << qc.m_csError_Info;
    EXPECT_EQ(qc.m_iCom_Port, kCom + 1);
    EXPECT_EQ(on_second->Record().resets, 1);
    qc.COM_PORT_CLOSE();
    on_second.reset();
}

}  // namespace
