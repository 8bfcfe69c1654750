// Every tool run of the engine whose output pipe cannot be made ends with the run's own pipe
// texts and codes, never with those of a tool that could not be started.
#include <functional>

#include "tests/engines/hisilicon/hisi_fixture.h"
#include "tests/support/pipe_fault.h"

namespace {

using hisi_test::Hisi_Test;

struct Pipe_Test : Hisi_Test {
    void SetUp() override {
        Hisi_Test::SetUp();
        Start_Module();
    }
};

TEST_F(Pipe_Test, EachRunEndsWithItsOwnPipeTexts) {
    struct Case {
        const char* name;
        std::function<bool()> run;  // true when the run passed
        const char* error;
        int code;  // 0: the run sets none
        bool box;  // the "Create pipe fail" box
    };
    const std::vector<Case> cases = {
        {"single pass",
         [this] {
             Load_Package();
             return engine->DO_FW_DOWNLOAD() == 0;
         },
         "Create pipe fail", 0x3002033, true},
        {"full erase", [this] { return engine->ERASE_FLS_FILE_IN_EXE(1); }, "Create pipe fail", 0,
         false},
        {"SSB loader", [this] { return engine->Run_SsbLoader_Cmd("") == 0; }, "Create pipe fail",
         0x3002033, true},
        {"legacy updater", [this] { return engine->Run_UEUpdater_Cmd("") == 0; },
         "Create pipe fail", 0x3002033, true},
        {"burner",
         [this] {
             Write_File(dir / "imgs" / "boot.bin");
             engine->m_iSub_Type = 46;
             EXPECT_TRUE(engine->Load_FW_By_Platform(Write_File(dir / "imgs" / "burn.bat")));
             return engine->DO_FW_DOWNLOAD() == 0;
         },
         "FAIL, DL_HiBurn, Create pipe fail!", 0x3002040, false},
    };
    Install_Updater();
    Install_Loader();
    Install_Burner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.Clear();
        boxes.Clear();
        engine->m_iError_Code = 0;
        test_support::Pipe_Fault fault;
        EXPECT_FALSE(c.run());
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_EQ(engine->m_iError_Code, c.code);
        EXPECT_EQ(boxes.Texts(), c.box ? std::vector<std::string>{"Create pipe fail"}
                                       : std::vector<std::string>{});
        EXPECT_FALSE(engine->m_bDL_Busy);
    }
}

}  // namespace
