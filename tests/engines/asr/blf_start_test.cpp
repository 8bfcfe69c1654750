#include "engines/asr/blf_start.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/fresh_folder.h"
#include "tests/support/scoped_env.h"

namespace {

void Status_Sink(void*, int, const ASR_STATUS_REC*) {}

}  // namespace

// The erase choice reaches the helper library unless it is 2, and a refusal is a failure with
// its text, never a start that would leave a window waiting for records.
TEST(Blf_Start_Test, ArmsTheLibraryOrSaysWhyNot) {
    const std::filesystem::path dir = test_support::Fresh_Folder("blf_start");
    const std::filesystem::path scenario = dir / "wtptp.scenario";
    test_support::Scoped_Env scenario_env("NALVIO_WTPTP_SCENARIO", scenario.string());
    test_support::Scoped_Env log_env("NALVIO_WTPTP_LOG", (dir / "wtptp.log").string());
    Ifl_Swd_Library ifl;
    Wtptp_Library wtptp;
    ASSERT_TRUE(ifl.Load(NALVIO_TOOL_DIR));
    ASSERT_TRUE(wtptp.Load(NALVIO_TOOL_DIR));
    struct Case {
        int erase_option;
        const char* erase_result;
        const char* refused;
    } cases[] = {
        {0, "1", ""},
        {1, "1", ""},
        {1, "0", "SetEraseFlashStatus failed"},
        {2, "0", ""},  // the library's own choice: never asked
    };
    int user = 0;
    for (const Case& c : cases) {
        std::ofstream(scenario) << "erase_result=" << c.erase_result << "\n";
        ASR_INSTANCE_PARAMS* params = ifl.Malloc_Instance_Params();
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(Arm_Blf_Download(ifl, wtptp, params, c.erase_option, &Status_Sink, &user),
                  c.refused)
            << c.erase_option << " " << c.erase_result;
        EXPECT_EQ(params->pfnStatus, &Status_Sink);
        EXPECT_EQ(params->pUser, &user);
        ifl.Free_Instance_Params(params);
    }
    std::filesystem::remove_all(dir);
}
