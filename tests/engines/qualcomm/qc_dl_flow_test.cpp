// The serial download flow in its UART form and the preset checks of the fastboot passes.
#include <gtest/gtest.h>

#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_hex_package.h"

namespace {

struct Dl_Flow_Test : qc_test::Sim_Test {
    sim::Qc_Hex_Package package;

    void SetUp() override {
        Sim_Test::SetUp();
        // The UART flow waits 2 s (scaled) for the close of a whole image: room for a slow
        // sanitizer build on a busy machine.
        plat::Set_Time_Scale(0.1);
        sim::Qc_Hex_Package_Options options;
        options.image_size = 1500;
        options.with_efs = false;
        ASSERT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / "pkg", options, &package));
        ASSERT_TRUE(qc.Detect_BB_Chip_Info(package.chosen_file));
        ASSERT_TRUE(qc.LOAD_FW_FILE(package.chosen_file));
        qc.OP_FLAG_DOWNLOAD = 1;
        ASSERT_TRUE(qc.Check_FW_File_Load()) << qc.m_csError_Info;
    }
};

TEST_F(Dl_Flow_Test, UartModuleIsSwitchedByTheAtCommand) {
    sim::Qc_Module_Config config;
    config.usb = false;
    config.loader = sim::Qc_Loader::Osbl;
    module = std::make_unique<sim::Qc_Module>(*pty, config, sim::Qc_Mode::Firmware);
    qc.CTRL_DLOAD_PORT = 2;
    qc.m_iBaud_Rate = 921600;
    ASSERT_EQ(qc.DL_FW_V1(), 0) << qc.m_csError_Info;
    EXPECT_TRUE(Status_Shown("FW upgrade success."));  // a normal download
    EXPECT_EQ(qc.DL_Emerg_Norm_TYPE, 2);
    const sim::Qc_Module_Record record = module->Record();
    EXPECT_EQ(record.at_lines, std::vector<std::string>{"AT+YDL=921600"});
    EXPECT_EQ(module->Ram_Image(), package.normal_programmer);
    EXPECT_EQ(record.resets, 1);
    std::string pause = "Waitting Module Normal";  // the UART pause before the reset
    for (int i = 0; i < 30; ++i) {
        pause += " .";
    }
    EXPECT_TRUE(Status_Shown(pause));
    EXPECT_EQ(qc.Sync_Com.m_iBaud_Rate, 921600);  // the configured rate is back
}

TEST_F(Dl_Flow_Test, FastbootPassesCheckTheirPresets) {
    module =
        std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
    struct Case {
        int dl_type, dload_port;
        std::string status, text;
        int code;
    };
    const Case cases[] = {
        {3, 1, "Error, Ctrl dl type is wrong!", "Ctrl dl type is wrong", 1002},
        {0, 3, "ERROR, Ctrl dload port is wrong!", "Ctrl dload port is wrong", 1004},
        {0, 2, "ERROR, dload port does not use uart port!", "Dload port does not use uart port",
         1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        qc.CTRL_DL_TYPE = c.dl_type;
        qc.CTRL_DLOAD_PORT = c.dload_port;
        qc.QC_ERROR_CODE = 0;
        EXPECT_EQ(qc.DL_FW_V1_Pre_FB(), 1);
        EXPECT_EQ(qc.QC_ERROR_CODE, c.code);
        EXPECT_EQ(qc.m_csError_Info, c.text);
        EXPECT_TRUE(Status_Shown(c.status));
        EXPECT_FALSE(qc.Sync_Com.m_bOpen);
        qc.QC_ERROR_CODE = 0;
        EXPECT_FALSE(qc.DL_FW_V1_Post_FB());
        EXPECT_EQ(qc.QC_ERROR_CODE, 0);  // the pass after fastboot leaves the code alone
    }
}

}  // namespace
