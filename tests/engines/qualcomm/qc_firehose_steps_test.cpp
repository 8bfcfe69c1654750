// The firehose steps against stand-in tools: arguments, phrases, limits, codes, percentages.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/engines/qualcomm/qc_tool_fixture.h"

namespace {

FW_FILE_ITEM Item(const std::string& name, const std::filesystem::path& path) {
    FW_FILE_ITEM item;
    item.Name = name;
    item.Path = path;
    item.Enabled = true;
    return item;
}

class Firehose_Steps : public Qc_Tool_Test {
  protected:
    // The error code starts at 0, so a failure that sets no code of its own can be told from one
    // that does.
    void SetUp() override {
        Qc_Tool_Test::SetUp();
        qc.FW_Folder = root / "pkg";
        qc.QC_ERROR_CODE = 0;
    }
};

// ---- QSaharaServer ----

TEST_F(Firehose_Steps, FirehoseSendsTheProgrammerAndWaits) {
    // Spaces, a semicolon, a dollar sign, an ampersand and quotes are all in the path, so it
    // arrives as one argument only if no shell takes it apart.
    const std::filesystem::path programmer = root / "pkg dir;$x&y \"q\"/prog_firehose.mbn";
    // The tool hangs after its second phrase, so the step can succeed only by reading the output
    // and not by waiting for the tool to exit.
    Install("QSaharaServer.exe",
            "log args.txt\nprint Sahara start\nsleep 300\nprint File transferred successfully\n"
            "print Sahara protocol completed\nhang\n");
    qc.m_iClass_Idx = 1;
    ASSERT_TRUE(qc.DL_Firehose(7, Item("prog_firehose.mbn", programmer)));
    const std::vector<std::string> args = Logged_Args();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "-p");
    EXPECT_EQ(args[1], "\\\\.\\COM7");
    EXPECT_EQ(args[2], "-s");
    // The tool receives the path without added quotes. The quotes around it appear only in the
    // logged command line checked next.
    EXPECT_EQ(args[3], "13:" + programmer.string());
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "cmd.exe /c " + tool.string() +
                                             "/QCMM/CH1/QSaharaServer.exe -p \\\\.\\COM7 -s 13:\"" +
                                             programmer.string() + "\""));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "Download firehose file ......"));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, "Download firehose file ..."));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL-Firehose Sahara start"));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL-Firehose, wait for 3 seconds ......"));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "DL-Firehose, wait for 1 seconds ......"));
    // The values fit 100 + 100 * n / 3 in whole numbers for n = 1, 2, 3, in line with the wait
    // that counts from 3 seconds: 100 + 33, 100 + 66 and 100 + 100.
    EXPECT_EQ(Progress(), (std::vector<int>{133, 166, 200}));
}

TEST_F(Firehose_Steps, FirehoseFailures) {
    struct Case {
        const char* what;
        const char* scenario;  // empty: no tool at all
        const char* error;
        int code;
    };
    // An error wins even when both success phrases follow it in the same read, which is why that
    // case uses one write. One phrase of the two is not enough, and a tool that exits with 0 or 1
    // still ends as a time out. A tool that cannot be started leaves the code at 0.
    const Case cases[] = {
        {"an error line", "print Sending\nprint ERROR: bad image\nhang\n",
         "FAIL, DL_Firehose error!", 1084},
        {"an error before the success phrases in one read",
         "write error: x\\nFile transferred successfully\\nSahara protocol completed\\n\n",
         "FAIL, DL_Firehose error!", 1084},
        {"only one of the two success phrases", "print File transferred successfully\nexit 0\n",
         "FAIL, DL_Firehose, Time out!", 1085},
        {"a silent tool", "hang\n", "FAIL, DL_Firehose, Time out!", 1085},
        {"a tool that exits at once", "exit 1\n", "FAIL, DL_Firehose, Time out!", 1085},
        {"no tool", "", "FAIL, DL_Firehose, Create process fail!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.Clear();
        qc.QC_ERROR_CODE = 0;
        // Removes the tool of the case before, without which the "no tool" case would find it and
        // start it.
        std::filesystem::remove_all(Channel_Dir(1));
        if (*c.scenario != '\0') {
            Install("QSaharaServer.exe", c.scenario);
        }
        EXPECT_FALSE(qc.DL_Firehose(3, Item("p.mbn", root / "p.mbn")));
        EXPECT_EQ(qc.m_csError_Info, c.error);
        EXPECT_EQ(qc.QC_ERROR_CODE, c.code);
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, c.error));
        EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, c.error));
        EXPECT_TRUE(Progress().empty());
        // Some of the tools hang on purpose, so this holds only if the step ends its tool on the
        // failing roads too.
        EXPECT_FALSE(plat::Find_Tracked_By_Name("QSaharaServer.exe"));
    }
}

TEST_F(Firehose_Steps, ASilentToolEndsAtTheLimit) {
    Install("QSaharaServer.exe", "hang\n");
    const uint64_t begin = plat::Tick_Ms();
    EXPECT_FALSE(qc.DL_Firehose(3, Item("p.mbn", root / "p.mbn")));
    const uint64_t spent = plat::Tick_Ms() - begin;  // program time
    // The lower bound shows that the step sits out its limit with a silent tool, and the wide
    // upper bound leaves room for a slow machine.
    EXPECT_GE(spent, 24000u);
    EXPECT_LT(spent, 60000u);
}

TEST_F(Firehose_Steps, AStopRequestEndsAStep) {
    Install("QSaharaServer.exe", "hang\n");
    // Set before the step starts. The tool hangs, so without the stop request the step would end
    // with the time out text instead.
    qc.m_iStop_Flag = 1;
    EXPECT_FALSE(qc.DL_Firehose(3, Item("p.mbn", root / "p.mbn")));
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped!");
}

// ---- fh_loader: the steps that show lines and append them ----

struct Loader_Case {
    const char* what;
    std::function<bool(CDL_QCMM&)> run;
    int channel;  // the tool copy the step must use
    // As the tool receives them, one entry for each argument and without the quotes that the
    // logged command line shows.
    std::vector<std::string> args;
    std::string command_line;  // after "cmd.exe ", with TOOL for the tool folder
    std::string announce;
    std::string prefix;
    std::string error;  // "error:" in the output
    // 0 means that the step leaves the code as it was, which the test has set to 0 beforehand. The
    // same goes for the time out code.
    int error_code;
    std::string time_out;
    int time_out_code;
    std::string wait;  // the first post-wait status, or empty
};

// Works on its own copy, so the row keeps its placeholder. With the folder /t/tool, "/c TOOL/QCMM"
// becomes "/c /t/tool/QCMM". The search starts again from the front after each replacement, so it
// ends only if the folder's path does not itself contain TOOL.
std::string With_Tool(std::string text, const std::filesystem::path& tool) {
    for (size_t pos; (pos = text.find("TOOL")) != std::string::npos;) {
        text.replace(pos, 4, tool.string());
    }
    return text;
}

// The package folder is part of the expected arguments, so it has to be the one the engine holds
// when the rows run. The calls capture by copy because the items are locals that are gone once the
// rows are returned.
std::vector<Loader_Case> Loader_Cases(const std::filesystem::path& pkg) {
    const FW_FILE_ITEM patch = Item("patch0.xml", pkg / "patch0.xml");
    const FW_FILE_ITEM prov = Item("provision_samsung.xml", pkg / "provision_samsung.xml");
    std::array<FW_FILE_ITEM, 6> six;
    for (int i = 0; i < 6; ++i) {
        // The names carry the order: the step has to join them with commas from patch0 to patch5.
        six[i] = Item("patch" + std::to_string(i) + ".xml", pkg);
    }
    const std::string p = pkg.string();
    // Begins with a space because it is appended straight after a closing quote or an argument.
    const std::string tail = " --noprompt --showpercentagecomplete --zlpawarehost=1";
    return {
        {"patch, eMMC",
         [=](CDL_QCMM& qc) {
             // The memory type decides two things here: the value of --memoryname, and the form of
             // the logged line. For eMMC the line changes to the tool folder and names the tool
             // relative to it, while for NAND it gives the whole path.
             qc.QC_MEM_TYPE = MEM_EMMC;
             return qc.DL_Patch(5, patch);
         },
         2,
         {"--port=\\\\.\\COM5", "--sendxml=patch0.xml", "--search_path=" + p, "--noprompt",
          "--showpercentagecomplete", "--zlpawarehost=1", "--memoryname=eMMC"},
         "cd TOOL /c QCMM/CH2/fh_loader.exe --port=\\\\.\\COM5 --sendxml=patch0.xml "
         "--search_path=\"" +
             p + "\"" + tail + " --memoryname=eMMC",
         "Download patch file ......",
         "DL-Patch ",
         "FAIL, DL_Patch error!",
         1089,
         "FAIL, DL_Patch, Time out!",
         1088,
         "DL-Patch, wait for 1 seconds ......"},
        {"patch, NAND",
         [=](CDL_QCMM& qc) {
             qc.QC_MEM_TYPE = MEM_NAND;
             return qc.DL_Patch(5, patch);
         },
         2,
         {"--port=\\\\.\\COM5", "--sendxml=patch0.xml", "--search_path=" + p, "--noprompt",
          "--showpercentagecomplete", "--zlpawarehost=1", "--memoryname=nand"},
         "/c TOOL/QCMM/CH2/fh_loader.exe --port=\\\\.\\COM5 --sendxml=patch0.xml --search_path=\"" +
             p + "\"" + tail + " --memoryname=nand",
         "Download patch file ......",
         "DL-Patch ",
         "FAIL, DL_Patch error!",
         1089,
         "FAIL, DL_Patch, Time out!",
         1088,
         "DL-Patch, wait for 1 seconds ......"},
        {"six patches",
         [=](CDL_QCMM& qc) { return qc.DL_Patch_Ext(5, six); },
         2,
         {"--port=\\\\.\\COM5",
          "--sendxml=patch0.xml,patch1.xml,patch2.xml,patch3.xml,patch4.xml,patch5.xml",
          "--search_path=" + p, "--noprompt", "--showpercentagecomplete", "--zlpawarehost=1",
          "--memoryname=ufs"},
         "cd TOOL /c QCMM/CH2/fh_loader.exe --port=\\\\.\\COM5 "
         "--sendxml=patch0.xml,patch1.xml,patch2.xml,patch3.xml,patch4.xml,patch5.xml "
         "--search_path=\"" +
             p + "\"" + tail + " --memoryname=ufs",
         "Download patch file ......",
         "DL-Patch ",
         "FAIL, DL_Patch error!",
         0,
         "FAIL, DL_Patch, Time out!",
         0,
         "DL-Patch, wait for 1 seconds ......"},
        {"active partition, always the first channel's tool",
         [=](CDL_QCMM& qc) { return qc.QFIL_DL_SetactivePartition(5); },
         1,
         {"--port=\\\\.\\COM5", "--setactivepartition=1", "--noprompt", "--showpercentagecomplete",
          "--zlpawarehost=1", "--memoryname=ufs"},
         "/c TOOL/QCMM/CH1/fh_loader.exe --port=\\\\.\\COM5 --setactivepartition=1" + tail +
             " --memoryname=ufs",
         "Download SetactivePartition Prepare......",
         "QFIL_DL_SetactivePartition ",
         "FAIL, QFIL_DL_SetactivePartition error!",
         1092,
         "FAIL, QFIL_DL_SetactivePartition, Time out!",
         1093,
         ""},
        {"reset, NAND",
         [=](CDL_QCMM& qc) {
             qc.QC_MEM_TYPE = MEM_NAND;
             return qc.DL_Reset(5);
         },
         2,
         {"--port=\\\\.\\COM5", "--reset", "--noprompt", "--showpercentagecomplete",
          "--zlpawarehost=1", "--memoryname=nand"},
         "/c TOOL/QCMM/CH2/fh_loader.exe --port=\\\\.\\COM5 --reset" + tail + " --memoryname=nand",
         "Download reset ......",
         "DL-Reset ",
         "FAIL, DL_Reset error!",
         0,
         "FAIL, DL_Reset, Time out!",
         0,
         ""},
        {"reset, UFS",
         [=](CDL_QCMM& qc) {
             // The comparison is exact, so the case of the memory name matters: this step expects
             // emmc where the patch step expects eMMC and the provisioning step UFS.
             qc.QC_MEM_TYPE = MEM_UFS;
             return qc.DL_Reset(5);
         },
         2,
         {"--port=\\\\.\\COM5", "--reset", "--noprompt", "--showpercentagecomplete",
          "--zlpawarehost=1", "--memoryname=emmc"},
         "/c TOOL/QCMM/CH2/fh_loader.exe --port=\\\\.\\COM5 --reset" + tail + " --memoryname=emmc",
         "Download reset ......",
         "DL-Reset ",
         "FAIL, DL_Reset error!",
         0,
         "FAIL, DL_Reset, Time out!",
         0,
         ""},
        {"UFS provisioning, always the first channel's tool",
         [=](CDL_QCMM& qc) { return qc.DL_UFS_Provision(5, prov); },
         1,
         {"--port=\\\\.\\COM5", "--sendxml=provision_samsung.xml", "--search_path=" + p,
          "--noprompt", "--showpercentagecomplete", "--zlpawarehost=1", "--memoryname=UFS",
          "--skipstorageinit"},
         "/c TOOL/QCMM/CH1/fh_loader.exe --port=\\\\.\\COM5 --sendxml=\"provision_samsung.xml\" "
         "--search_path=\"" +
             p + "\"" + tail + " --memoryname=UFS --skipstorageinit",
         "Download UFS Provision......",
         "DL_UFS_Provision ",
         "FAIL, DL_UFS_Provision error!",
         0,
         "FAIL, DL_UFS_Provision, Time out!",
         0,
         ""},
    };
}

TEST_F(Firehose_Steps, LoaderStepsAgainstTheirTool) {
    // A package folder whose name a shell would take apart.
    qc.FW_Folder = root / "my pkg;$HOME&x \"y\"";
    // Makes CH2 the engine's own channel. A row that expects channel 1 thereby shows that its step
    // ignores the index.
    qc.m_iClass_Idx = 2;
    for (const Loader_Case& c : Loader_Cases(qc.FW_Folder)) {
        SCOPED_TRACE(c.what);
        // Clears both channels, so neither a tool nor an argument log of the row before is left.
        // Install then puts the right and the wrong copy in place again.
        std::filesystem::remove_all(tool / "QCMM");
        const int other = c.channel == 1 ? 2 : 1;
        // The wrong copy fails loudly, so that a step running it is seen.
        Install("fh_loader.exe", "print ERROR: wrong copy\n", other);

        // Success: lines shown with the prefix, arguments as one each, the command line logged.
        owner.Clear();
        Install("fh_loader.exe",
                "log args.txt\nprint Sending\nsleep 200\nprint {All Finished Successfully}\n",
                c.channel);
        // The row before ends with a time out code still set. The row with six patches, for
        // example, expects 0 after its error but follows the NAND row, which leaves 1088.
        qc.QC_ERROR_CODE = 0;
        EXPECT_TRUE(c.run(qc)) << qc.m_csError_Info;
        EXPECT_EQ(Logged_Args(c.channel), c.args);
        EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "cmd.exe " + With_Tool(c.command_line, tool)));
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, c.announce));
        EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, c.announce));
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, c.prefix + "Sending"));
        if (!c.wait.empty()) {
            EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, c.wait));
        }

        // A success phrase split between two reads is found (the text is appended).
        owner.Clear();
        Install("fh_loader.exe", "write {all finis\nsleep 300\nprint hed successfully}\n",
                c.channel);
        EXPECT_TRUE(c.run(qc)) << qc.m_csError_Info;

        // "Error:" in any case fails, even beside the success phrase.
        owner.Clear();
        Install("fh_loader.exe", "print Error: storage\nprint {All Finished Successfully}\n",
                c.channel);
        EXPECT_FALSE(c.run(qc));
        EXPECT_EQ(qc.m_csError_Info, c.error);
        // The code is not reset between the successful runs and this one, so a step that set a
        // code on success would show up here in the rows that expect 0.
        EXPECT_EQ(qc.QC_ERROR_CODE, c.error_code);
        EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, c.error));

        // A tool that ends at once or without the phrase, and a silent one, fail by the limit.
        for (const char* scenario :
             {"exit 3\n", "print All Finished Successfully\nexit 0\n", "hang\n"}) {
            // The second scenario prints the phrase without its braces and still times out, so the
            // braces are part of what the step looks for. The exit codes 3 and 0 make no
            // difference either.
            owner.Clear();
            // Without this the code of the "Error:" run, 1089 for a patch, would still be there in
            // a step that sets none.
            qc.QC_ERROR_CODE = 0;
            Install("fh_loader.exe", scenario, c.channel);
            EXPECT_FALSE(c.run(qc));
            EXPECT_EQ(qc.m_csError_Info, c.time_out);
            EXPECT_EQ(qc.QC_ERROR_CODE, c.time_out_code);
            EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, c.time_out));
        }
    }
    EXPECT_FALSE(plat::Find_Tracked_By_Name("fh_loader.exe"));
}

TEST_F(Firehose_Steps, PatchLogsItsTextAndPhrase) {
    qc.QC_MEM_TYPE = MEM_EMMC;
    Install("fh_loader.exe", "print line one\nprint ERROR: no storage\n");
    EXPECT_FALSE(qc.DL_Patch(5, Item("patch0.xml", qc.FW_Folder / "patch0.xml")));
    // The tool prints ERROR in capitals and the log holds it in small letters: the step lowers the
    // text it has read before it searches it, which is how any spelling of the phrase is matched.
    EXPECT_TRUE(Has_Text_Holding(WM_DL_LOG_FILE, "error: no storage"));
    owner.Clear();
    Install("fh_loader.exe", "print {All Finished Successfully}\n");
    EXPECT_TRUE(qc.DL_Patch(5, Item("patch0.xml", qc.FW_Folder / "patch0.xml")));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "{all finished successfully}"));
    // The countdown runs down to 0 and does not stop at 1.
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "DL-Patch, wait for 0 seconds ......"));
}

// ---- fh_loader: the rawprogram steps ----

TEST_F(Firehose_Steps, RawprogramArgumentsByMemory) {
    const FW_FILE_ITEM xml = Item("rawprogram_unsparse.xml", qc.FW_Folder / "x");
    const std::string p = qc.FW_Folder.string();
    const std::string tail = " --noprompt --showpercentagecomplete --zlpawarehost=1";
    Install("fh_loader.exe", "log args.txt\nprint {All Finished Successfully}\n");
    qc.QC_MEM_TYPE = MEM_EMMC;
    ASSERT_TRUE(qc.DL_Rawprogram(9, xml));
    EXPECT_EQ(Logged_Args(), (std::vector<std::string>{
                                 "--port=\\\\.\\COM9", "--sendxml=rawprogram_unsparse.xml",
                                 "--search_path=" + p, "--noprompt", "--showpercentagecomplete",
                                 "--zlpawarehost=1", "--memoryname=eMMC"}));
    // This step puts quotes around the tool folder and the XML name in the logged line, which the
    // patch step does not do. The arguments checked above carry no quotes in either case.
    EXPECT_TRUE(
        Has_Text(WM_DL_LOG_FILE, "cmd.exe cd \"" + tool.string() +
                                     "\" /c QCMM/CH1/fh_loader.exe --port=\\\\.\\COM9 "
                                     "--sendxml=\"rawprogram_unsparse.xml\" --search_path=\"" +
                                     p + "\"" + tail + " --memoryname=eMMC"));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL-Rawprogram, wait for 0 seconds ......"));
    // Takes the log of the first run away, so the next check can only read what the next run
    // writes.
    std::filesystem::remove(Channel_Dir(1) / "args.txt");
    qc.QC_MEM_TYPE = MEM_NAND;
    ASSERT_TRUE(qc.DL_Rawprogram(9, xml));
    EXPECT_EQ(Logged_Args().back(), "--memoryname=nand");

    std::array<FW_FILE_ITEM, 6> six;
    for (int i = 0; i < 6; ++i) {
        six[i] = Item("rawprogram" + std::to_string(i) + ".xml", qc.FW_Folder);
    }
    std::filesystem::remove(Channel_Dir(1) / "args.txt");
    // The extended step wants the 100 % line as well as the final phrase, so this tool prints
    // both.
    Install("fh_loader.exe",
            "log args.txt\nprint {percent files transferred 100.00%}\n"
            "print {All Finished Successfully}\n");
    ASSERT_TRUE(qc.DL_Rawprogram_Ext(9, six));
    EXPECT_EQ(Logged_Args()[1],
              "--sendxml=rawprogram0.xml,rawprogram1.xml,rawprogram2.xml,rawprogram3.xml,"
              "rawprogram4.xml,rawprogram5.xml");
    // The two spaces before --noprompt belong to the expected text, since the comparison is exact.
    EXPECT_TRUE(Has_Text_Holding(WM_DL_LOG_FILE, "--search_path=\"" + p +
                                                     "\"  --noprompt --showpercentagecomplete "
                                                     "--zlpawarehost=1 --memoryname=ufs"));
}

TEST_F(Firehose_Steps, RawprogramPercentagesReachTheProgress) {
    // 10 %, then 5 % of a second file, then 50 %: only the new highs are shown.
    Install("fh_loader.exe",
            "print {percent files transferred  10.00%}\nsleep 100\n"
            "print {percent files transferred   5.00%}\nsleep 100\n"
            "print {percent files transferred  50.00%}\nsleep 100\n"
            "print {percent files transferred 100.00%}\nprint {All Finished Successfully}\n");
    ASSERT_TRUE(qc.DL_Rawprogram(9, Item("rawprogram_unsparse.xml", qc.FW_Folder)));
    // The values fit 200 + 6 * percent: 10 % gives 260, 50 % gives 500 and 100 % gives 800. The 5
    // % line would give 230, below the 260 already shown, and is left out so that the bar does not
    // run backwards.
    EXPECT_EQ(Progress(), (std::vector<int>{260, 500, 800}));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL-Rawprogram( 10.00% )"));
    EXPECT_FALSE(Has_Text(WM_DL_STATUS_TEXT, "DL-Rawprogram( 5.00% )"));
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT, "DL-Rawprogram( 50.00% )"));
    // A percentage that is not shown still reaches the log.
    EXPECT_TRUE(Has_Text_Holding(WM_DL_LOG_FILE, "{percent files transferred   5.00%}"));

    owner.Clear();
    Install("fh_loader.exe",
            "print {percent files transferred  20.00%}\nsleep 100\n"
            "print {percent files transferred 100.00%}\nprint {All Finished Successfully}\n");
    // The items stay empty because only the tool's output matters here.
    std::array<FW_FILE_ITEM, 6> six;
    ASSERT_TRUE(qc.DL_Rawprogram_Ext(9, six));
    // The extended step uses the same scale: 200 + 6 * 20 = 320.
    EXPECT_EQ(Progress(), (std::vector<int>{320, 800}));
    // Unlike the plain step, this one adds the tool's own line to the status text, with the braces
    // taken off.
    EXPECT_TRUE(Has_Text(WM_DL_STATUS_TEXT,
                         "DL-Rawprogram( 20.00% ),  percent files transferred  20.00% "));
    EXPECT_TRUE(
        Has_Text(WM_DL_LOG_FILE, "DL-Rawprogram( 20.00% ),  percent files transferred  20.00% "));
}

TEST_F(Firehose_Steps, RawprogramFindsAPhraseSplitBetweenReads) {
    // Below 98 % each chunk replaces the text; the phrase cut in two is still found.
    for (const char* scenario :
         {"print {percent files transferred  50.00%}\nwrite {All Finished Succ\nsleep 300\n"
          "print essfully}\n",
          "write {All Finished Succ\nsleep 300\nprint essfully}\n"}) {
        SCOPED_TRACE(scenario);
        // The first scenario has a percentage line before the cut and the second has nothing
        // before it, so the carried-over piece has to work from an empty start too.
        Install("fh_loader.exe", scenario);
        EXPECT_TRUE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder))) << qc.m_csError_Info;
    }
    // An error cut in two fails as well.
    Install("fh_loader.exe", "write ERR\nsleep 300\nprint OR: write failed\nhang\n");
    // The tool hangs after the second piece, so this text can come only from joining ERR and OR:
    // and not from the limit.
    EXPECT_FALSE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Rawprogram fail!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1080);
}

TEST_F(Firehose_Steps, RawprogramToleratedErrors) {
    // The two steps forgive different errors, so each case states a result for both.
    struct Case {
        int chip;
        const char* output;
        bool rawprogram_passes;
        bool ext_passes;
    };
    // Whether an error is forgiven depends on the chip and the text together. The 1318 error
    // passes in both steps on CHIP_9X65 and in neither on CHIP_9X07. An error beside an erase word
    // passes on CHIP_9X05 and CHIP_SDX55 but not on CHIP_SDM660. The two bootable errors pass in
    // the plain step only.
    const Case cases[] = {
        {CHIP_9X65, "ERROR: [1320] bootable", true, false},
        {CHIP_9X65, "ERROR: [1318] x", true, true},
        {CHIP_9X05, "Erasing ... ERROR: busy", true, true},
        {CHIP_SDX55, "erase ERROR: x", true, true},
        {CHIP_SDX55, "ERROR: Set bootable fail", true, false},
        {CHIP_SDX55, "ERROR: other", false, false},
        {CHIP_9X07, "ERROR: [1318] x", false, false},
        {CHIP_SDM660, "Erasing ERROR: x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " chip " + std::to_string(c.chip));
        qc.QC_CHIP_TYPE = c.chip;
        qc.QC_MEM_TYPE = MEM_EMMC;
        // The error comes first and a full success follows after a pause. A step that forgives the
        // error has to read on to the final phrase, and one that does not has to stop before it.
        const std::string scenario = std::string("print ") + c.output +
                                     "\nsleep 100\nprint {percent files transferred 100.00%}\n"
                                     "print {All Finished Successfully}\nhang\n";
        Install("fh_loader.exe", scenario);
        owner.Clear();
        EXPECT_EQ(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder)), c.rawprogram_passes);
        if (!c.rawprogram_passes) {
            EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Rawprogram fail!");
        }
        std::array<FW_FILE_ITEM, 6> six;
        // Runs against the same installed tool, so both steps are judged on the same output.
        EXPECT_EQ(qc.DL_Rawprogram_Ext(9, six), c.ext_passes);
    }
}

TEST_F(Firehose_Steps, RawprogramLimits) {
    // The limit counts from the last output: 8 s between lines never ends a 10 s limit.
    Install("fh_loader.exe",
            "print {percent files transferred  10.00%}\nsleep 8000\n"
            "print {percent files transferred  60.00%}\nsleep 8000\n"
            "print {All Finished Successfully}\n");
    // The whole run lasts about 16 s, well past 10 s, and passes because each line starts the
    // limit anew.
    EXPECT_TRUE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder)));

    // 30 s of quiet: only chip type 14 on NAND waits that long.
    const char* quiet =
        "print {percent files transferred  10.00%}\nsleep 30000\n"
        "print {All Finished Successfully}\n";
    Install("fh_loader.exe", quiet);
    qc.QC_CHIP_TYPE = CHIP_SDX55;
    qc.QC_MEM_TYPE = MEM_NAND;
    EXPECT_TRUE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder))) << qc.m_csError_Info;
    // Only the memory type changes, with the same chip and tool, so the different result comes
    // from it alone.
    qc.QC_MEM_TYPE = MEM_EMMC;
    qc.QC_ERROR_CODE = 0;
    owner.Clear();
    EXPECT_FALSE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Rawprogram, Time out!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1081);
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "FAIL, DL_Rawprogram, Time out!"));

    // A tool that ends at once: the idle limit counts from the start.
    Install("fh_loader.exe", "exit 1\n");
    // Clears the 1081 of the run before, which would otherwise satisfy the check below without
    // this run setting it.
    qc.QC_ERROR_CODE = 0;
    EXPECT_FALSE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Rawprogram, Time out!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1081);

    // The extended step wants the 100 % line as well as the final phrase.
    Install("fh_loader.exe", "print {All Finished Successfully}\nhang\n");
    std::array<FW_FILE_ITEM, 6> six;
    // The tool prints the final phrase and hangs, so the step times out for want of the 100 %
    // line.
    EXPECT_FALSE(qc.DL_Rawprogram_Ext(9, six));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Rawprogram, Time out!");
}

TEST_F(Firehose_Steps, ToolCreationFailures) {
    // No tool is installed in this test, so each step fails when it starts its process. The plain
    // rawprogram step leaves the code at 0, while the patch step sets 1087 and the active
    // partition step then replaces it with 1091.
    qc.QC_ERROR_CODE = 0;
    EXPECT_FALSE(qc.DL_Rawprogram(9, Item("r.xml", qc.FW_Folder)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Rawprogram, Create process fail!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 0);
    EXPECT_FALSE(qc.DL_Patch(9, Item("p.xml", qc.FW_Folder)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, DL_Patch, Create process fail!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1087);
    EXPECT_FALSE(qc.QFIL_DL_SetactivePartition(9));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1091);
}

}  // namespace
