// The AT operations against the simulated NB-IoT module: one that answers, one that answers
// ERROR, one that never answers, and a port held by another program.
#include "tests/engines/hisilicon/hisi_fixture.h"

namespace {

using hisi_test::Hisi_Test;

using At_Ops_Test = Hisi_Test;

TEST_F(At_Ops_Test, ReadsTheImeiAndTheRevision) {
    sim::NbIot_Module_Config config;
    config.imei = " 8612 3456 7890 123";
    Start_Module(config);
    ASSERT_TRUE(engine->Open_Com_Port_Retry(9600));
    ASSERT_TRUE(engine->Read_IMEI());
    EXPECT_EQ(engine->m_csIMEI, "861234567890123");
    EXPECT_TRUE(Has(Logs(), "AT_IMEI:1=+CGSN: 8612 3456 7890 123"));
    EXPECT_TRUE(Has(Logs(), "AT_IMEI:2=861234567890123"));
    ASSERT_TRUE(engine->Read_Revision());
    EXPECT_EQ(engine->m_csRevision, "V150R100C10B300SP5");
    engine->m_comSync.Close_Com_Port();
    EXPECT_EQ(module->Commands(), (std::vector<std::string>{"AT+CGSN=1", "ATI"}));
}

TEST_F(At_Ops_Test, ModulesThatDoNotAnswerAsExpected) {
    struct Case {
        const char* name;
        sim::NbIot_Module_Config config;
    };
    sim::NbIot_Module_Config error;
    error.error_all = true;
    sim::NbIot_Module_Config silent;
    silent.silent = true;
    sim::NbIot_Module_Config mixed_case;
    mixed_case.revision_line = "Revision: V150";
    for (const Case& c :
         {Case{"ERROR", error}, Case{"silent", silent}, Case{"mixed", mixed_case}}) {
        SCOPED_TRACE(c.name);
        module.reset();
        port.reset();
        Start_Module(c.config);
        ASSERT_TRUE(engine->Open_Com_Port_Retry(9600));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(engine->Read_Revision());
        if (!c.config.revision_line.starts_with("REVISION")) {
            EXPECT_TRUE(engine->Read_IMEI());
            engine->m_comSync.Close_Com_Port();
            continue;
        }
        EXPECT_FALSE(engine->Read_IMEI());
        EXPECT_EQ(engine->m_csIMEI, "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        engine->m_comSync.Close_Com_Port();
    }
}

TEST_F(At_Ops_Test, WritesTheImeiWithTheFallbackCommand) {
    sim::NbIot_Module_Config config;
    config.accept_yusetid = false;
    Start_Module(config);
    engine->m_csIMEI = "359876543210987";
    engine->Write_IMEI();
    EXPECT_TRUE(Has(Statuses(), "Write IMEI Start..."));
    EXPECT_TRUE(Has(Statuses(), "359876543210987 Write Sucess"));
    EXPECT_EQ(module->Id_Writes(), (std::vector<std::string>{"AT+YUSETID=1,359876543210987",
                                                             "AT+NTSETID=1,359876543210987"}));
    EXPECT_EQ(module->Imei(), "359876543210987");
    EXPECT_FALSE(engine->m_comSync.m_bOpen);
}

TEST_F(At_Ops_Test, ImeiWriteThatNoCommandTakesEmptiesTheImei) {
    sim::NbIot_Module_Config config;
    config.accept_yusetid = false;
    config.accept_ntsetid = false;
    Start_Module(config);
    engine->m_csIMEI = "359876543210987";
    engine->Write_IMEI();
    EXPECT_TRUE(Has(Statuses(), "359876543210987 Write Fail"));
    EXPECT_EQ(engine->m_csIMEI, "");
}

TEST_F(At_Ops_Test, OnlyFifteenDigitsAreWritten) {
    Start_Module();
    for (const char* imei :
         {"35987654321098", "3598765432109870", "35987654321098x", "359876543210\r\nAT", ""}) {
        engine->m_csIMEI = imei;
        owner.Clear();
        engine->Write_IMEI();
        EXPECT_EQ(Statuses(), (std::vector<std::string>{"IMEI Length Error"}));
    }
    EXPECT_TRUE(module->Commands().empty());
}

TEST_F(At_Ops_Test, PortHeldByAnotherProgram) {
    Start_Module();
    plat::Serial_Port holder;
    ASSERT_TRUE(holder.Open(kCom));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine->Open_Com_Port_Retry(9600));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    engine->m_csIMEI = "359876543210987";
    engine->Write_IMEI();
    EXPECT_TRUE(Has(Statuses(), "Port is using"));
    EXPECT_FALSE(engine->Erase_FW());
    EXPECT_EQ(Count(Statuses(), "Port is using"), 2u);
    holder.Close();
}

TEST_F(At_Ops_Test, PanelEraseRunsTheUpdatersErase) {
    Start_Module();
    Install_Updater("print Performing full chip erase\nprint Erase complete\n");
    EXPECT_TRUE(engine->Erase_FW());
    EXPECT_TRUE(Has(Statuses(), "Erase Start......"));
    EXPECT_EQ(Statuses().back(), "Erase Pass...");
    Install_Updater("print Performing full chip erase\n");
    EXPECT_FALSE(engine->Erase_FW());
    EXPECT_EQ(Statuses().back(), "Erase Fail...");
}

}  // namespace
