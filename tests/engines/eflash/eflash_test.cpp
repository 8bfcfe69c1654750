#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "common/channel_messages.h"
#include "engines/eflash/dl_eflash.h"
#include "engines/eflash/eflash_output.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "sim/tools/standin_install.h"
#include "tests/support/file_lines.h"
#include "tests/support/fresh_folder.h"
#include "tests/support/pipe_fault.h"
#include "tests/support/recorded_texts.h"

namespace {

namespace fs = std::filesystem;

// The engine points to the target, so target is declared first and destroyed last. The tool folder
// is named after the channel: channel 1 uses EFlashTool/1 and FlashToolCLI1.exe.
class EFlash_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Dir = test_support::Fresh_Folder("nalvio_eflash");
        // Only the firmware folder is made here. The tool folder is left out, because one test
        // needs it to be missing.
        fs::create_directories(m_Dir / "fw");
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
        target.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        engine.m_hWnd_Owner = &target;
        engine.m_iClass_Idx = 1;
        engine.m_iCom_Port = 7;
        engine.m_iAgent_Baud = 921600;
        engine.m_csTool_Dir = m_Dir;
        // The channel number is part of this path, so a test that changes m_iClass_Idx has to set
        // the path again too.
        engine.m_csConfig_Ini = m_Dir / "EFlashTool" / "1" / "config.ini";
    }
    void TearDown() override {
        plat::Set_Time_Scale(m_Old_Scale);
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    // Takes a name relative to the test folder and makes its parent folders. The content is the
    // same for each file; the tests tell the images apart by name.
    fs::path Touch(const fs::path& name) {
        const fs::path path = m_Dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "image";
        return path;
    }
    // Makes a complete package and returns the bootloader's path, which the tests hand over as the
    // chosen file; the other two have to be found beside it.
    fs::path Package() {
        Touch("fw/AGENTBOOT.BIN");
        Touch("fw/system_NV725.bin");
        return Touch("fw/bootloader_NV725.bin");
    }
    // The words set how single steps behave, for example "burn=failed". A step that is not named
    // runs normally, so no words at all give a successful run.
    void Install_Flasher(const std::string& words = "") {
        standin::Install(m_Dir / "EFlashTool" / "1", "FlashToolCLI1.exe",
                         "behaviour FlashToolCLI.exe " + words + "\n");
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        return test_support::Texts_Of(target, msg);
    }
    // Compares whole texts, but accepts a match at any place in the list.
    bool Has_Text(uint32_t msg, const std::string& text) const {
        for (const std::string& t : Texts(msg)) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> Record_Lines() const {
        return test_support::File_Lines(m_Dir / "EFlashTool" / "1" / "FlashToolCLI.record");
    }

    fs::path m_Dir;
    plat::Recording_Target target;
    CDL_EFlash engine;

  private:
    double m_Old_Scale = 1.0;
};

TEST_F(EFlash_Test, Loading_Takes_The_Two_Images_And_Names_What_Is_Missing) {
    struct Case {
        std::vector<std::string> files;
        bool ok;
        std::string bootloader, system, error;
    };
    // The extension may be in either case, as app_NV725.BIN shows. A name with _HEAD before the
    // extension is not taken as the system image, nor is a text file, so the third case still
    // lacks one.
    const Case cases[] = {
        {{"bootloader_NV725.bin", "app_NV725.BIN"},
         true,
         "bootloader_NV725.bin",
         "app_NV725.BIN",
         ""},
        {{"app_NV725.bin"},
         false,
         "",
         "",
         "error,load_fw_file,There is no bootloader bin file.file!"},
        {{"bootloader_NV725.bin", "app_NV725_HEAD.bin", "notes_NV725.txt"},
         false,
         "",
         "",
         "error,load_fw_file,There is no system bin file.file!"},
        // A later file of the same kind wins, in listing order.
        {{"bootloader_NV725.bin", "a_NV725.bin", "b_NV725.bin"},
         true,
         "bootloader_NV725.bin",
         "b_NV725.bin",
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, since the search takes in the files lying beside the
        // chosen one and would find those of earlier cases.
        const fs::path folder = m_Dir / plat::Format("case%d", n++);
        for (const std::string& f : c.files) {
            // Touch puts m_Dir in front itself, so it gets only the last part of the folder, such
            // as "case0".
            Touch(folder.filename() / f);
        }
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(engine.LOAD_FW_FILE(folder / c.files.front()), c.ok);
        if (c.ok) {
            EXPECT_EQ(engine.m_Files.m_csBootloader, folder / c.bootloader);
            EXPECT_EQ(engine.m_Files.m_csSystem, folder / c.system);
            EXPECT_TRUE(engine.m_Files.m_bFound);
            // The agent boot image is optional: without it the loading succeeds and its path stays
            // empty.
            EXPECT_TRUE(engine.m_Files.m_csAgent_Boot.empty());
        } else {
            EXPECT_EQ(engine.m_csError_Info, c.error);
            EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), c.error);
        }
    }
    EXPECT_FALSE(engine.LOAD_FW_FILE("no_folder.bin"));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, Get fls file directory fail!");
}

// A file named "..\\bootloader_NV725.bin" lies in its package folder; read as a Windows path it
// would send the search to the folder above, whose images must stay unread.
TEST_F(EFlash_Test, A_Chosen_Name_With_A_Backslash_Never_Leads_The_Search_To_Another_Folder) {
    // Both images lie in the upper folder, so a search led there would succeed and be noticed.
    Touch("bootloader_NV725.bin");
    Touch("app_NV725.bin");
    EXPECT_FALSE(engine.LOAD_FW_FILE(Touch("pkg/..\\bootloader_NV725.bin")));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, Get fls file directory fail!");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), engine.m_csError_Info);
    EXPECT_TRUE(engine.m_Files.m_csBootloader.empty());
    EXPECT_TRUE(engine.m_Files.m_csSystem.empty());
    EXPECT_FALSE(engine.m_Files.m_bFound);
}

TEST_F(EFlash_Test, The_Configuration_Names_The_Channel_Line_Port_Baud_And_Images) {
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    EXPECT_EQ(engine.m_Files.m_csAgent_Boot, m_Dir / "fw" / "AGENTBOOT.BIN");
    // The lines in the file count from 0 and the channels from 1, so channel 3 is expected to
    // write line_2_com.
    engine.m_iClass_Idx = 3;
    engine.m_csConfig_Ini = m_Dir / "EFlashTool" / "3" / "config.ini";
    fs::create_directories(engine.m_csConfig_Ini.parent_path());
    ASSERT_TRUE(engine.Write_Config_Ini());
    const fs::path& ini = engine.m_csConfig_Ini;
    EXPECT_EQ(plat::Get_Profile_String(ini, "config", "line_2_com"), "COM7");
    EXPECT_EQ(plat::Get_Profile_String(ini, "config", "line_0_com", "none"), "none");
    EXPECT_EQ(plat::Get_Profile_String(ini, "config", "agbaud"), "921600");
    EXPECT_EQ(plat::Get_Profile_String(ini, "bootloader", "blpath"),
              (m_Dir / "fw" / "bootloader_NV725.bin").string());
    EXPECT_EQ(plat::Get_Profile_String(ini, "system", "syspath"),
              (m_Dir / "fw" / "system_NV725.bin").string());
    // The default "x" would come back if the key were missing; the empty result shows that the key
    // is written, with an empty value.
    EXPECT_EQ(plat::Get_Profile_String(ini, "flexfile0", "filepath", "x"), "");
    EXPECT_EQ(plat::Get_Profile_String(ini, "flexfile1", "filepath", "x"), "");
    EXPECT_EQ(engine.m_csBL_Name, "bootloader_NV725.bin");
    EXPECT_EQ(engine.m_csSys_Name, "system_NV725.bin");
    EXPECT_EQ(engine.Tool_Exe("FlashToolCLI3.exe"),
              m_Dir / "EFlashTool" / "3" / "FlashToolCLI3.exe");
}

TEST_F(EFlash_Test, A_Whole_Run_Probes_Burns_And_Erases_With_Progress_To_The_End) {
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    Install_Flasher();
    // DO_FW_DOWNLOAD returns 0 for success and 1 for failure.
    ASSERT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    EXPECT_FALSE(engine.m_bDL_Busy);

    const std::vector<std::string> runs = Record_Lines();
    ASSERT_EQ(runs.size(), 3u);
    const std::string images = " agbaud=921600 bl=" + (m_Dir / "fw/bootloader_NV725.bin").string() +
                               " sys=" + (m_Dir / "fw/system_NV725.bin").string();
    // The port is recorded twice, as port and as config_port, and both must name the engine's
    // COM7. The agent baud rate and both image paths must match as well.
    EXPECT_EQ(runs[0], "probe port=COM7 config_port=COM7" + images + " args=--port=COM7 probe");
    // Burn and erase pass "--skipconnect 1"; the probe, which comes first, does not.
    EXPECT_EQ(runs[1], "burn port=COM7 config_port=COM7" + images +
                           " args=--skipconnect 1 --port=COM7 burn");
    EXPECT_EQ(runs[2], "erase port=COM7 config_port=COM7" + images +
                           " args=--skipconnect 1 --port=COM7 flasherase 0x350000 0x54000");

    const std::string dir = m_Dir.string();
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "Probe ......"));
    // The log shows the command line as the engine composed it, with quotes round the port and a
    // space before the closing quote. The record above shows the arguments as the flasher received
    // them, without those quotes.
    EXPECT_TRUE(Has_Text(
        WM_DL_LOG_FILE,
        "cmd.exe /c \"" + dir + "/EFlashTool/1/FlashToolCLI1.exe --port=\"COM7\" probe \""));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "cmd.exe /c \"" + dir +
                                             "/EFlashTool/1/FlashToolCLI1.exe --skipconnect 1 "
                                             "--port=\"COM7\" burn \""));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "cmd.exe /c \"" + dir +
                                             "/EFlashTool/1/FlashToolCLI1.exe --skipconnect 1 "
                                             "--port=\"COM7\" flasherase 0x350000  0x54000 \""));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "erase flash NV......"));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL_BOOTLOADER_SYSTEM(50%), bootloader_NV725.bin"));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL_BOOTLOADER_SYSTEM(100%), system_NV725.bin"));

    // The bootloader fills the bar to a fifth, the system image the rest.
    std::vector<intptr_t> positions;
    for (const auto& r : target.Records_Of(WM_DL_PROGRESS_POS)) {
        positions.push_back(static_cast<intptr_t>(r.wParam));
    }
    // The bar has 1000 units, 200 for the bootloader and 800 for the system image. The bootloader
    // at 50% gives 100; the system image at 50% gives 200 + 400 = 600. The positions must never go
    // back between the two images.
    EXPECT_EQ(positions, (std::vector<intptr_t>{50, 100, 150, 200, 400, 600, 800, 1000}));
}

TEST_F(EFlash_Test, Each_Failure_Ends_The_Run_With_Its_Text_And_Code) {
    // The last field is the number of flasher runs expected: 1 when the probe ends the run, 2 for
    // the burn and 3 for the erase. It shows that no later step starts after a failure.
    struct Case {
        std::string words;
        std::string error;
        int code;
        int runs;
    };
    // A code of 0 means that the failure leaves m_iError_Code as it was; this holds for a probe
    // that reports error info and for both erase failures. For reported errors the flasher's
    // detail " port busy" is put between "Fail, " and a space, which gives the two spaces in the
    // expected text.
    const Case cases[] = {
        {"probe=failed", "FAIL, DL_Probe fail!", EFLASH_ERR_PROBE_FAIL, 1},
        {"probe=error", "Fail,  port busy ", 0, 1},
        {"probe=silent", "FAIL, DL_Probe Time out!", EFLASH_ERR_PROBE_TIMEOUT, 1},
        // A flasher that leaves without a verdict is judged at the limit, like a silent one.
        {"probe=exit", "FAIL, DL_Probe Time out!", EFLASH_ERR_PROBE_TIMEOUT, 1},
        {"burn=failed", "FAIL, DL_BOOTLOADER_SYSTEM fail!", EFLASH_ERR_BURN_FAIL, 2},
        {"burn=error", "Fail,  port busy ", EFLASH_ERR_BURN_ERROR_INFO, 2},
        {"burn=nobl", "Fail,  image file not found ", EFLASH_ERR_BURN_ERROR_INFO, 2},
        {"burn=silent", "FAIL, DL_BOOTLOADER_SYSTEM Time out!", EFLASH_ERR_BURN_TIMEOUT, 2},
        {"erase=failed", "FAIL, DL_EraseNV fail!", 0, 3},
        {"erase=silent", "FAIL, DL_EraseNV Time out!", 0, 3},
    };
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The record grows from run to run, so it is removed first; otherwise the count below
        // would include the earlier cases.
        fs::remove(m_Dir / "EFlashTool" / "1" / "FlashToolCLI.record");
        Install_Flasher(c.words);
        // Some failures do not set a code, so the one left by the case before has to be cleared.
        engine.m_iError_Code = 0;
        target.Clear();
        EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
        EXPECT_FALSE(engine.m_bDL_Busy);
        EXPECT_EQ(engine.m_csError_Info, c.error);
        EXPECT_EQ(engine.m_iError_Code, c.code);
        // The error must be the last text in both the status and the log, so nothing may be
        // reported after it.
        EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), c.error);
        EXPECT_EQ(Texts(WM_DL_LOG_FILE).back(), c.error);
        EXPECT_EQ(static_cast<int>(Record_Lines().size()), c.runs);
    }
}

TEST_F(EFlash_Test, Phrases_Split_Between_Reads_Are_Found) {
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    // The phrases of all three steps arrive in pieces, so a search within single reads would miss
    // them and the steps would not pass.
    Install_Flasher("probe=split burn=split erase=split");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
}

TEST_F(EFlash_Test, A_Missing_Flasher_Or_Its_Folder_Fails_Before_Anything_Runs) {
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    // No folder for the configuration: the flasher would read an old one or none.
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info,
              "FAIL, Write_Config_Ini, Write " + engine.m_csConfig_Ini.string() + " fail!");
    fs::create_directories(engine.m_csConfig_Ini.parent_path());
    // The configuration can be written now, but the folder holds no flasher, so the run gets one
    // step further and fails on starting the probe.
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, DL_Probe, Create process fail");
}

// A step whose output pipe cannot be made ends with the step's own pipe text; the code stays.
TEST_F(EFlash_Test, Each_Step_Without_Its_Pipe_Says_So) {
    // The three steps share one signature, so the table can hold them as member pointers. Each is
    // called directly, without the run around it.
    struct Case {
        bool (CDL_EFlash::*step)(const std::string&);
        const char* error;
    };
    const Case cases[] = {
        {&CDL_EFlash::DL_Probe, "FAIL, DL_Probe, Create pipe fail!"},
        {&CDL_EFlash::DL_BOOTLOADER_SYSTEM, "FAIL, DL_BOOTLOADER_SYSTEM, Create pipe fail!"},
        {&CDL_EFlash::DL_EraseNV, "FAIL, DL_EraseNV, Create pipe fail!"},
    };
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    Install_Flasher();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        target.Clear();
        // Any value other than 0 would do; it only has to be the same after the step has failed.
        engine.m_iError_Code = 5;
        // Lives for one pass of the loop, so each step meets its own fault and the fault ends
        // before the next pass.
        test_support::Pipe_Fault fault;
        EXPECT_FALSE((engine.*c.step)("FlashToolCLI1.exe"));
        EXPECT_EQ(engine.m_csError_Info, c.error);
        EXPECT_EQ(engine.m_iError_Code, 5);
        EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), c.error);
        EXPECT_EQ(Texts(WM_DL_LOG_FILE).back(), c.error);
    }
}

TEST(EFlash_Output, Error_Info_Is_Read_Per_Line_And_Phrases_Across_Reads) {
    // The detail is everything after the colon, with its leading space; callers put it into their
    // text as it is.
    EXPECT_EQ(EFlash_Error_Info_Detail("[Error Info]: port busy"), " port busy");
    EXPECT_EQ(EFlash_Error_Info_Detail("x [Error Info]:"), "");
    // Each bracket in the detail becomes a space: " [a]b" turns into two spaces, "a", a space and
    // "b".
    EXPECT_EQ(EFlash_Error_Info_Detail("[Error Info]: [a]b"), "  a b");

    std::vector<std::string> lines;
    // The failure phrase comes first and the pass phrase second. Take returns a verdict for the
    // text so far and adds finished lines to the vector.
    EFlash_Output_Reader reader("failed", "Burn OK");
    // The label arrives first; its detail only with the rest of the line.
    EXPECT_EQ(reader.Take("ok\n[Error Info]: po", &lines), EFlash_Output_Reader::Verdict::Running);
    // Only the finished line is handed out; the cut error line waits in the reader for its end.
    EXPECT_EQ(lines, std::vector<std::string>{"ok"});
    EXPECT_EQ(reader.Take("rt busy\r\n", &lines), EFlash_Output_Reader::Verdict::Error_Info);
    EXPECT_EQ(reader.Error_Detail(), " port busy");

    EFlash_Output_Reader split("failed", "Burn OK");
    EXPECT_EQ(split.Take("Bur", &lines), EFlash_Output_Reader::Verdict::Running);
    // The pass phrase counts as soon as it is complete, even without a line end.
    EXPECT_EQ(split.Take("n OK", &lines), EFlash_Output_Reader::Verdict::Passed);

    // A last line without its end is read when the output ends.
    EFlash_Output_Reader last("failed", "Burn OK");
    EXPECT_EQ(last.Take("[Error Info]: gone", &lines), EFlash_Output_Reader::Verdict::Running);
    // Finish treats the waiting text as a whole line. It has to be called once the output has
    // ended, or an error in an unfinished last line would be lost.
    EXPECT_EQ(last.Finish(&lines), EFlash_Output_Reader::Verdict::Error_Info);
    EXPECT_EQ(last.Error_Detail(), " gone");

    // The failure phrase is tested before the pass phrase.
    EFlash_Output_Reader both("Burn Failed", "Burn OK");
    EXPECT_EQ(both.Take("Burn OK\nBurn Failed\n", &lines), EFlash_Output_Reader::Verdict::Failed);
}

TEST(EFlash_Output, Percent_Lines) {
    // The line has to name the image asked for, so the progress of one image is not credited to
    // the other. The result is optional, which keeps "no percent line" apart from 0%.
    EXPECT_EQ(EFlash_Percent_Of("{bl.bin-percent files transferred 50%}", "bl.bin"), 50.0);
    // Fractions are read, and the closing brace is not needed.
    EXPECT_EQ(EFlash_Percent_Of("{bl.bin-percent files transferred 12.5%", "bl.bin"), 12.5);
    // Without the percent sign the number may be cut short, as "50" could be, so it is not used.
    EXPECT_FALSE(EFlash_Percent_Of("{bl.bin-percent files transferred 50", "bl.bin"));
    EXPECT_FALSE(EFlash_Percent_Of("{sys.bin-percent files transferred 50%", "bl.bin"));
    // An empty image name gives no result, even when the line has nothing before "-percent"
    // either.
    EXPECT_FALSE(EFlash_Percent_Of("{-percent files transferred 50%", ""));
}

}  // namespace
