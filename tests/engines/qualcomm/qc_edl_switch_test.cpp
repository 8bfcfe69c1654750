// The switch of a running module to emergency download against the simulated module: the switch
// frame echoed, the DM port leaving, the QDLoader port found and claimed in Params_Main.ini, and
// the ports other channels hold passed over.
#include <gtest/gtest.h>

#include <fstream>

#include "engines/qualcomm/qc_edl_ports.h"
#include "platform/profile.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_mode_ports.h"
#include "sim/tools/standin_install.h"

namespace {

constexpr int kQDLoader = 45;

// These tests call Switch_EDL_Mode directly and not the whole download. The claim in QD_1
// therefore stays visible after a good switch, where the full flow would have set it back to 0.
struct Edl_Switch_Test : qc_test::Sim_Test {
    void SetUp() override {
        Sim_Test::SetUp();
        ini = m_Dir / "Params_Main.ini";
        std::ofstream(ini) << "[FIREHOSE]\nQD_1=0\nQD_2=0\nQD_3=0\nQD_4=0\n";
        qc.Params_Ini_Path = ini;
        qc.QC_CHIP_TYPE = CHIP_9X05;
        qc.Tool_Folder = m_Dir / "tool";
        standin::Install(qc.Tool_Folder / "QCMM" / "CH1", "Imgpush.exe");
        qc.FW_File_Path = Write_Text("prog_firehose.mbn", "boot image");
        // The list is global, so entries are cleared before and after each test.
        for (auto& entry : g_Edl_Port_List) {
            entry = 0;
        }
        edl = std::make_unique<sim::Qc_Edl_Ports>(*pty, kQDLoader, m_Table, 500);
    }
    void TearDown() override {
        // The module holds a hook taken from edl and so goes first.
        module.reset();
        edl.reset();
        for (auto& entry : g_Edl_Port_List) {
            entry = 0;
        }
        Sim_Test::TearDown();
    }
    void Start_Firmware() {
        sim::Qc_Module_Config config;
        config.switch_hook = edl->Hook();
        module = std::make_unique<sim::Qc_Module>(*pty, std::move(config), sim::Qc_Mode::Firmware);
        ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));
    }
    int Key(int channel) const {
        return plat::Get_Profile_Int(ini, "FIREHOSE", "QD_" + std::to_string(channel), -1);
    }
    // Lets a test pose as another channel that has claimed a port, or give channel 1 an earlier
    // claim of its own.
    void Set_Key(int channel, int port) {
        plat::Write_Profile_String(ini, "FIREHOSE", "QD_" + std::to_string(channel),
                                   std::to_string(port));
    }
    // Counts exact matches, for checks on how often a text came, which Status_Shown does not tell.
    int Count_Status(const std::string& text) const {
        int n = 0;
        for (const std::string& t : Texts(WM_DL_STATUS_TEXT)) {
            n += t == text;
        }
        return n;
    }

    std::filesystem::path ini;
    std::unique_ptr<sim::Qc_Edl_Ports> edl;
};

TEST_F(Edl_Switch_Test, CleanSwitchClaimsTheNewQDLoaderPort) {
    Start_Firmware();
    int port = -1;
    ASSERT_TRUE(qc.Switch_EDL_Mode(&port)) << qc.m_csError_Info;
    EXPECT_EQ(port, kQDLoader);
    EXPECT_EQ(Key(1), kQDLoader);
    EXPECT_EQ(edl->Switches(), 1);
    EXPECT_FALSE(pty->Present());
    const auto commands = module->Record().commands;
    // Shows that the switch command reached the module; its place among the other commands is not
    // checked.
    EXPECT_NE(std::find(commands.begin(), commands.end(), 0x4B), commands.end());
    for (const char* text :
         {"Switch EDL mode(Port41) ......", "Send_EDL_Mode Pass", "Close DM Port",
          "DM Port not exist", "Find QDLoader Port Success(First)", "check port(QDLoader45) ......",
          "Switch EDL mode completely"}) {
        EXPECT_TRUE(Status_Shown(text)) << text;
    }
    EXPECT_EQ(Count_Status("Open Port Pass"), 0);  // it opened at the first attempt
    EXPECT_FALSE(qc.Sync_Com.m_bOpen);
}

TEST_F(Edl_Switch_Test, ModuleThatNeverEchoesFailsAfterTwoTries) {
    Start_Firmware();
    module->Add_Fault({sim::Qc_Fault_Kind::Silent, 0x4B, 0, -1, 0});
    int port = -1;
    EXPECT_FALSE(qc.Switch_EDL_Mode(&port));
    // On failure the caller's variable keeps the value it had before the call.
    EXPECT_EQ(port, -1);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port 41 timeout(N)!");
    // One text per try, so two texts mean that the switch was tried twice and then given up.
    EXPECT_EQ(Count_Status("Open Port41 ......"), 2);
    EXPECT_EQ(Key(1), 0);
    EXPECT_EQ(edl->Switches(), 0);
    EXPECT_FALSE(qc.Sync_Com.m_bOpen);
}

TEST_F(Edl_Switch_Test, PortThatAnotherChannelHoldsIsPassedOver) {
    // Channel 2 holds the only QDLoader port in the table and in its key; channel 1 has no key
    // of its own to fall back on.
    g_Edl_Port_List[1] = kQDLoader;
    Set_Key(2, kQDLoader);
    Start_Firmware();
    int port = -1;
    EXPECT_FALSE(qc.Switch_EDL_Mode(&port));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Update_USB_QDLoader_Port, No right port!");
    EXPECT_TRUE(Status_Shown("Find QDLoader Port(Second)"));
    EXPECT_EQ(Key(1), 0);
    // The failed search must leave the other channel's claim as it was.
    EXPECT_EQ(Key(2), kQDLoader);
}

TEST_F(Edl_Switch_Test, CrossCheckFallsBackToTheOwnKeyOrFails) {
    struct Case {
        int own_key;
        bool ok;
        int port;
    };
    // Both rounds find port 45 and then see that channel 2 claims it. With an own key of 0 there
    // is nothing to fall back on and the port stays -1; with 47 the switch succeeds and returns
    // 47, although no port 47 was plugged in.
    for (const Case c : {Case{0, false, -1}, Case{47, true, 47}}) {
        SCOPED_TRACE(c.own_key);
        owner.Clear();
        // The old module goes before edl is replaced, because it still holds the old object's
        // hook.
        module.reset();
        edl = std::make_unique<sim::Qc_Edl_Ports>(*pty, kQDLoader, m_Table, 500);
        // The switch of the first round took the DM port away, so the second has to bring it back
        // before the firmware can start.
        if (!pty->Present()) {
            ASSERT_TRUE(pty->Appear());
        }
        // Channel 2's key names the port, but its table entry does not: the first search takes
        // it and only the final check sees the claim.
        Set_Key(1, c.own_key);
        Set_Key(2, kQDLoader);
        Start_Firmware();
        int port = -1;
        EXPECT_EQ(qc.Switch_EDL_Mode(&port), c.ok);
        EXPECT_EQ(port, c.port);
        if (!c.ok) {
            EXPECT_EQ(qc.m_csError_Info,
                      "FAIL, Switch_EDL_Mode, QDLoader port 45 is claimed by channel 2!");
            EXPECT_EQ(Key(1), 0);
        } else {
            EXPECT_EQ(Key(1), 47);
        }
        EXPECT_EQ(Key(2), kQDLoader);
    }
}

TEST_F(Edl_Switch_Test, QDLoaderPortsOfTheDeviceTable) {
    sim::Pty_Port a(sim::Qc_Edl_Ports::QDLoader_Identity(61), m_Table);
    sim::Pty_Port b(sim::Qc_Edl_Ports::QDLoader_Identity(63), m_Table);
    ASSERT_TRUE(a.Appear());
    ASSERT_TRUE(b.Appear());
    int list[QC_PORT_LIST_CNT] = {};
    // Starting at -1 exposes a call that returns true without setting the count.
    int count = -1;
    ASSERT_TRUE(qc.Read_Reg_QDLoader_Of_QUD(list, &count));
    ASSERT_EQ(count, 2);
    // The sum, 124, is the same in either order, so the test does not depend on how the table
    // lists the ports.
    EXPECT_EQ(list[0] + list[1], 61 + 63);
}

}  // namespace
