// The ZURa boot tools against stand-ins: arguments, phrases, codes, limits and the log file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engines/qualcomm/qc_tool_fixture.h"

namespace {

// Drives three boot steps of the engine through scripted tools put in place of the real
// executables. Each table row names a step, the call that starts it and what its tool must receive
// and print. One test takes every row through a success, a list of scripted failures and a missing
// executable, resetting the error code before each failing run. The other follows how the log text
// of one tool grows.
struct Boot_Case {
    const char* step;
    const char* exe;
    std::function<bool(CDL_QCMM&)> run;
    std::vector<std::string> args;
    const char* success_output;
    // A base of 1097 gives 1097 to 1100; the two Portflip rows share 1102 to 1105.
    int code_base;  // process failure; then fail, error, time-out
};

std::vector<Boot_Case> Cases(const std::string& image) {
    return {
        {"DL_Imgpush",
         "Imgpush.exe",
         [](CDL_QCMM& qc) { return qc.DL_Imgpush(); },
         {"-pushimage", image},
         "Done sending the image",
         1097},
        {"Portflip_Open",
         "Portflip.exe",
         [](CDL_QCMM& qc) { return qc.Portflip_Open(); },
         {"-p", "831"},
         "looking good",
         1102},
        {"Portflip_Close",
         "Portflip.exe",
         [](CDL_QCMM& qc) { return qc.Portflip_Close(); },
         {"-p", "7"},
         "OK",
         1102},
    };
}

TEST_F(Qc_Tool_Test, BootToolsAgainstTheirStandIns) {
    qc.m_iClass_Idx = 2;
    // Blanks, quotes, semicolon, dollar and ampersand would split or change the argument in a
    // shell; the logged arguments match only if the path arrives whole.
    qc.FW_File_Path = root / "fw dir;$a&b \"c\"/update.bin";
    for (const Boot_Case& c : Cases(qc.FW_File_Path.string())) {
        SCOPED_TRACE(c.step);
        const std::string step = c.step;
        // Success, with the post-waits.
        owner.Clear();
        std::filesystem::remove_all(tool / "QCMM");
        // The tool hangs after its phrase, so success has to come from the text, not from the
        // process ending.
        Install(c.exe,
                std::string("log args.txt\nprint starting\nsleep 200\nprint ") + c.success_output +
                    "\nhang\n",
                2);
        ASSERT_TRUE(c.run(qc)) << qc.m_csError_Info;
        EXPECT_EQ(Logged_Args(2), c.args);
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "[INFO] " + step + " ......"));
        EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "[INFO] " + step + " ......"));
        EXPECT_TRUE(Has_Text_Holding(WM_DL_LOG_FILE,
                                     "cmd.exe /c " + tool.string() + "/QCMM/CH2/" + c.exe + " "));
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "[INFO] " + step + ", wait for 2 seconds ......"));
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "[INFO] " + step + ", wait for 1 seconds ......"));

        struct Failure {
            const char* scenario;
            std::string error;
            int code;
        };
        // Case is ignored, as Failed and ERROR show. With base 1097, "error: x fail" gives 1098,
        // not 1099, though error stands first. A tool that exits without a known phrase and one
        // that hangs both end as a time-out.
        const Failure failures[] = {
            // "fail" is looked for first, and before the success phrase.
            {"print Failed: no device\n", "[FAIL] " + step + ", Fail", c.code_base + 1},
            {"print error: x fail\n", "[FAIL] " + step + ", Fail", c.code_base + 1},
            {"write ERROR: x \\n\nprint Done sending the image OK\n", "[FAIL] " + step + ", error",
             c.code_base + 2},
            {"print nothing to say\nexit 0\n", "[FAIL] " + step + ", Time out", c.code_base + 3},
            {"hang\n", "[FAIL] " + step + ", Time out", c.code_base + 3},
        };
        for (const Failure& f : failures) {
            SCOPED_TRACE(f.scenario);
            owner.Clear();
            // The first two scenarios expect the same code, so a value left from the run before
            // could hide a missing one.
            qc.QC_ERROR_CODE = 0;
            Install(c.exe, f.scenario, 2);
            EXPECT_FALSE(c.run(qc));
            EXPECT_EQ(qc.m_csError_Info, f.error);
            EXPECT_EQ(qc.QC_ERROR_CODE, f.code);
            // The steps leave the reporting to their callers.
            EXPECT_FALSE(Has_Text(WM_DL_STATUS_TEXT, f.error));
        }
        // Without the folder there is no executable to start.
        std::filesystem::remove_all(tool / "QCMM");
        qc.QC_ERROR_CODE = 0;
        EXPECT_FALSE(c.run(qc));
        EXPECT_EQ(qc.m_csError_Info, "[FAIL] " + step + ", Create process fail");
        EXPECT_EQ(qc.QC_ERROR_CODE, c.code_base);
    }
}

TEST_F(Qc_Tool_Test, ImgpushLogsItsTextWhenItGrows) {
    qc.FW_File_Path = root / "update.bin";
    Install("Imgpush.exe", "print one\nsleep 2000\nprint two\nhang\n");
    EXPECT_FALSE(qc.DL_Imgpush());
    EXPECT_EQ(qc.m_csError_Info, "[FAIL] DL_Imgpush, Time out");
    std::vector<std::string> texts;
    for (const std::string& t : Texts(WM_DL_LOG_FILE)) {
        // Keeps only the tool's output; the step's [INFO] lines go to the same log.
        if (t.starts_with("one")) {
            texts.push_back(t);
        }
    }
    // Once per chunk and once with the failure, however long the tool stays quiet.
    EXPECT_EQ(texts, (std::vector<std::string>{"one ", "one two ", "one two "}));
}

}  // namespace
