#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "common/channel_messages.h"
#include "engines/intel/dl_intel.h"
#include "engines/intel/intel_output.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/messages.h"
#include "platform/registry_file.h"
#include "platform/text.h"
#include "sim/tools/standin_install.h"
#include "tests/support/fresh_folder.h"
#include "tests/support/pipe_fault.h"
#include "tests/support/recorded_texts.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHw = "VID_058B&PID_0041";

// The channel name the system gives one device, changed by a thread after a pause (program
// time), as when the module comes up again in download mode.
class Usb_Channel_Fake {
  public:
    // Writes the starting name at once, so the registry file chosen in SetUp must be in place
    // before a fake is made.
    Usb_Channel_Fake(std::string instance, const std::string& initial)
        : m_Instance(std::move(instance)) {
        Set(initial);
    }
    // Waits for a pending change, because the thread uses this object and destroying a joinable
    // std::thread ends the program. A fake local to a test is destroyed before TearDown, so even a
    // late write still lands in the test's own registry file.
    ~Usb_Channel_Fake() {
        if (m_Thread.joinable()) {
            m_Thread.join();
        }
    }
    void Set(const std::string& value) {
        plat::Reg_Write_String(CDL_Intel::Usb_Dev_Param_Key(kHw, m_Instance), "CreateFileName",
                               value);
    }
    // Good for one call per object: assigning a new thread while m_Thread is still joinable would
    // end the program. The pause is scaled, so 3000 at a time scale of 0.05 lasts about 150 ms of
    // real time.
    void Change_After(int64_t ms, const std::string& value) {
        m_Thread = std::thread([this, ms, value] {
            plat::Sleep_Ms(ms);
            Set(value);
        });
    }
    std::string Value() const {
        std::string v;
        plat::Reg_Read_String(CDL_Intel::Usb_Dev_Param_Key(kHw, m_Instance), "CreateFileName", &v);
        return v;
    }

  private:
    std::string m_Instance;
    std::thread m_Thread;
};

class Intel_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Dir = test_support::Fresh_Folder("nalvio_intel");
        fs::create_directories(m_Dir / "fw");
        // Read before the next line overwrites it, so that TearDown can put back the scale the
        // process had.
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
        plat::Set_Registry_File(m_Dir / "Registry.txt");
        Set_Devices({"6&1a2b&0&1", "6&1a2b&0&2"});
        // Names the messages whose text is recorded. WM_DL_PROGRESS_POS is not among them because
        // Positions reads its number from wParam.
        target.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        engine.m_hWnd_Owner = &target;
        // The tests lean on this 1 twice: the tool is started from INT/CH1, where Install_Tool
        // puts it, and with the scan off the channel name is USB1.
        engine.m_iClass_Idx = 1;
        engine.m_csTool_Dir = m_Dir;
    }
    // Runs when the locals of the test body are already gone. A provider may refer to such locals,
    // so it is dropped before anything else happens.
    void TearDown() override {
        plat::Set_Device_Table_Provider(nullptr);
        plat::Set_Registry_File({});
        plat::Set_Time_Scale(m_Old_Scale);
        // With an error_code remove_all reports trouble instead of throwing, so a folder that
        // cannot be deleted does not fail the test.
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    // The provider keeps its own copy of the list, so the table can be asked for long after this
    // call has returned. Instance 6&1a2b&0&1 becomes the id USB\VID_058B&PID_0041\6&1a2b&0&1; an
    // empty list means that no device is connected.
    void Set_Devices(std::vector<std::string> instances) {
        plat::Set_Device_Table_Provider([instances] {
            std::vector<plat::Device_Entry> table;
            for (const std::string& instance : instances) {
                plat::Device_Entry e;
                e.vid = 0x058B;
                e.pid = 0x0041;
                e.instance_id = std::string("USB\\") + kHw + "\\" + instance;
                table.push_back(e);
            }
            return table;
        });
    }
    fs::path Touch(const fs::path& name) {
        const fs::path path = m_Dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "image";
        return path;
    }
    // Creates one image of each kind and returns the path of APP_FW.fls. LOAD_FW_FILE needs just
    // one path and collects the rest from the same folder.
    fs::path Package() {
        for (const char* f : {"PSI.fls", "SLB.fls", "MOD_X.fls", "X_MSY.fls"}) {
            Touch(fs::path("fw") / f);
        }
        return Touch("fw/APP_FW.fls");
    }
    // The words go on the tool's behaviour line: expect=USB4, for one, makes a run on another
    // channel name end in a download error. No words give a plain successful run. A further call
    // changes the behaviour for the next run.
    void Install_Tool(const std::string& words = "") {
        standin::Install(m_Dir / "INT" / "CH1", "DownloadTool.exe",
                         "behaviour DownloadTool.exe " + words + "\n");
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        return test_support::Texts_Of(target, msg);
    }
    // Positions in the order they were sent, in thousandths of the whole run, so a finished run
    // ends at 1000.
    std::vector<intptr_t> Positions() const {
        std::vector<intptr_t> out;
        for (const auto& r : target.Records_Of(WM_DL_PROGRESS_POS)) {
            out.push_back(static_cast<intptr_t>(r.wParam));
        }
        return out;
    }
    // The arguments as the tool received them, with the quoting of the command line already
    // resolved. Empty if there is no record file.
    std::string Record() const {
        std::ifstream in(m_Dir / "INT" / "CH1" / "DownloadTool.record");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_Dir;
    plat::Recording_Target target;
    CDL_Intel engine;

  private:
    double m_Old_Scale = 1.0;
};

TEST_F(Intel_Test, Files_Are_Sorted_Into_The_Five_Kinds) {
    struct Case {
        const char* name;
        int kind;  // -1 refused
    };
    // MOD_MSY shows that the ending _MSY wins over the beginning MOD_, and SAM_X that SAM_ counts
    // as the MOD kind too. PSI_1 is refused although it begins with a known name, and so is FW
    // with nothing in front of it.
    const Case cases[] = {{"PSI", FLS_PSI},     {"SLB", FLS_SLB},   {"APP_FW", FLS_FW},
                          {"MOD_X", FLS_MOD},   {"SAM_X", FLS_MOD}, {"X_MSY", FLS_MSY},
                          {"MOD_MSY", FLS_MSY}, {"PSI_1", -1},      {"FW", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value outside the kinds, so a call that returns true without setting the kind is
        // caught.
        int kind = -9;
        EXPECT_EQ(engine.Get_Fls_File_Index(c.name, &kind), c.kind >= 0);
        if (c.kind >= 0) {
            EXPECT_EQ(kind, c.kind);
        } else {
            EXPECT_EQ(engine.m_csError_Info,
                      plat::Format("FAIL, Get %s.fls file index error!", c.name));
        }
    }
}

TEST_F(Intel_Test, Loading_Needs_Every_Kind_And_Refuses_An_Unknown_File) {
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    EXPECT_EQ(engine.m_Fls[FLS_PSI].m_csPath, m_Dir / "fw/PSI.fls");
    EXPECT_EQ(engine.m_Fls[FLS_FW].m_csName, "APP_FW");
    EXPECT_EQ(engine.m_Fls[FLS_MSY].m_csPath, m_Dir / "fw/X_MSY.fls");

    fs::remove(m_Dir / "fw/SLB.fls");
    // The path now names PSI.fls instead of APP_FW.fls: the folder is what counts, and the missing
    // SLB.fls is noticed whichever image was chosen.
    EXPECT_FALSE(engine.LOAD_FW_FILE(m_Dir / "fw/PSI.fls"));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, LOAD_FW_FILE, There is no SLB.file!");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), engine.m_csError_Info);
    // Puts the missing image back, so the next refusal can come only from PSI_1. Its extension is
    // in capitals to show that the folder search ignores case, while the error text still says
    // .fls.
    Touch("fw/SLB.fls");
    Touch("fw/PSI_1.FLS");
    EXPECT_FALSE(engine.LOAD_FW_FILE(m_Dir / "fw/PSI.fls"));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Get PSI_1.fls file index error!");
    // A bare file name has no folder part to search, which is an error of its own.
    EXPECT_FALSE(engine.LOAD_FW_FILE("PSI.fls"));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, Get fls file directory fail!");
}

// A file named "..\\PSI.fls" lies in its package folder; read as a Windows path it would send the
// search to the folder above, whose .fls files must stay unread.
TEST_F(Intel_Test, A_Chosen_Name_With_A_Backslash_Never_Leads_The_Search_To_Another_Folder) {
    // A complete set in the upper folder as bait: if the search went there, loading would succeed
    // and the test would notice.
    for (const char* f : {"PSI.fls", "SLB.fls", "MOD_X.fls", "X_MSY.fls", "APP_FW.fls"}) {
        Touch(f);
    }
    EXPECT_FALSE(engine.LOAD_FW_FILE(Touch("pkg/..\\PSI.fls")));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, Get fls file directory fail!");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), engine.m_csError_Info);
    for (int k = 0; k < FLS_KINDS; ++k) {
        EXPECT_FALSE(engine.m_Fls[k].m_bPresent) << k;
    }
}

TEST_F(Intel_Test, Channel_Names_Are_Read_And_Reset_Per_Device) {
    const std::string instances[] = {"6&1a2b&0&1", "6&1a2b&0&2"};
    int channels[2] = {-1, -1};
    EXPECT_FALSE(CDL_Intel::Get_Usb_Dev_Ch(kHw, instances, 2, channels));  // no value yet
    Usb_Channel_Fake one(instances[0], "USB3");
    // A name without a USB number reads as channel 0 and does not make the whole call fail, unlike
    // a missing value above or a count of 0 below.
    Usb_Channel_Fake two(instances[1], "COMX");
    ASSERT_TRUE(CDL_Intel::Get_Usb_Dev_Ch(kHw, instances, 2, channels));
    EXPECT_EQ(channels[0], 3);
    EXPECT_EQ(channels[1], 0);
    EXPECT_FALSE(CDL_Intel::Get_Usb_Dev_Ch(kHw, instances, 0, channels));
    EXPECT_TRUE(CDL_Intel::Reset_Usb_Dev_Ch(kHw, instances[0]));
    EXPECT_EQ(one.Value(), "USB0");
    EXPECT_EQ(two.Value(), "COMX");
    // A device the system does not know has no key.
    EXPECT_FALSE(CDL_Intel::Reset_Usb_Dev_Ch(kHw, "7&ffff&0&9"));
}

TEST_F(Intel_Test, The_Scan_Finds_The_Device_Whose_Channel_Changes) {
    plat::Set_Time_Scale(0.05);  // room for the changing name on a busy machine
    Usb_Channel_Fake one("6&1a2b&0&1", "USB0");
    Usb_Channel_Fake two("6&1a2b&0&2", "USB2");
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    // Scan_Active_Usb_Ch works from this list. In a whole run DO_FW_DOWNLOAD fills it from the
    // device table; here the test has to do so itself.
    engine.m_iUsb_Instance_Count = 2;
    engine.m_csUsb_Instance[0] = "6&1a2b&0&1";
    engine.m_csUsb_Instance[1] = "6&1a2b&0&2";
    // The scan compares later looks with the channels it saw first, so the change must come after
    // it has started and before its 14 s are over. The start at 2 makes both sides of "2 => 5"
    // visible.
    two.Change_After(3000, "USB5");
    int channel = 0;
    std::string instance;
    ASSERT_TRUE(engine.Scan_Active_Usb_Ch(&channel, &instance)) << engine.m_csError_Info;
    EXPECT_EQ(channel, 5);
    EXPECT_EQ(instance, "6&1a2b&0&2");
    const std::vector<std::string> status = Texts(WM_DL_STATUS_TEXT);
    EXPECT_EQ(status.back(), "Scan active usb dev( 6&1a2b&0&2 ), ch( 2 => 5 )");
    // One line per device and second, not one per look: no line comes twice, however long a
    // busy machine makes the scan.
    const std::set<std::string> distinct(status.begin(), status.end());
    EXPECT_EQ(distinct.size(), status.size());
    EXPECT_EQ(status.front(), "Scan active usb dev( 6&1a2b&0&1 ), ch( 0 ), 0S");

    // No change: the scan gives up after 14 s.
    target.Clear();
    // The names now stand at USB0 and USB5. The second scan must take these as its new starting
    // point, or the old change from 2 to 5 would count again.
    EXPECT_FALSE(engine.Scan_Active_Usb_Ch(&channel, &instance));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Scan_Active_Usb_Ch, Time out fail!");
}

TEST_F(Intel_Test, A_Whole_Run_Scans_The_Channel_Downloads_And_Resets_The_Name) {
    plat::Set_Time_Scale(0.05);  // room for the changing name on a busy machine
    Usb_Channel_Fake one("6&1a2b&0&1", "USB0");
    Usb_Channel_Fake two("6&1a2b&0&2", "USB0");
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    engine.m_iErase_Mode = 1;
    engine.m_bLog_To_File = true;
    // The tool accepts nothing but USB4, so the run can pass only if the scanned channel reaches
    // its command line.
    Install_Tool("expect=USB4");
    one.Change_After(2000, "USB4");
    ASSERT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    EXPECT_EQ(engine.m_iUsb_Instance_Count, 2);
    EXPECT_FALSE(engine.m_bDL_Busy);
    // The thread had set USB4, so USB0 here proves that the reset ran after the download.
    EXPECT_EQ(one.Value(), "USB0");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), "FW upgrade success.");
    const std::string fw = (m_Dir / "fw").string();
    // The images go out in the order PSI, SLB, FW, MOD, MSY, whatever order the folder lists them
    // in. The record has no quotes, while the logged command line below puts them around the
    // paths.
    EXPECT_EQ(Record(), "-c USB4 --boot-timeout 10000 --erase-mode 1 " + fw + "/PSI.fls " + fw +
                            "/SLB.fls " + fw + "/APP_FW.fls " + fw + "/MOD_X.fls " + fw +
                            "/X_MSY.fls\n");
    const std::vector<std::string> log = Texts(WM_DL_LOG_FILE);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "cmd.exe /c " + m_Dir.string() +
                               "/INT/CH1/DownloadTool.exe -c USB4 --boot-timeout 10000 "
                               "--erase-mode 1 \"" +
                               fw + "/PSI.fls\" \"" + fw + "/SLB.fls\" \"" + fw +
                               "/APP_FW.fls\" \"" + fw + "/MOD_X.fls\" \"" + fw + "/X_MSY.fls\"");
    // The boot loader, then each image weighted: a tenth each, half for the MOD image.
    EXPECT_EQ(Positions(), (std::vector<intptr_t>{50, 50, 100, 150, 150, 200, 250, 250, 300, 350,
                                                  350, 600, 850, 850, 900, 950, 1000}));
}

TEST_F(Intel_Test, The_Channel_Number_Serves_When_The_Scan_Is_Off) {
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    // Type 1 takes the channel from m_iClass_Idx. No channel name exists in this registry, so a
    // scan would have nothing to read.
    engine.m_iDL_Type = 1;
    engine.m_iClass_Idx = 1;
    Install_Tool("expect=USB1 reverse");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    EXPECT_EQ(Positions().back(), 1000);
}

TEST_F(Intel_Test, Image_Paths_Reach_The_Tool_Unchanged) {
    // Quotes, a dollar sign, a semicolon and blanks would each change the command if a shell read
    // them unprotected: $HOME would be expanded and the semicolon would end the command.
    const fs::path folder = m_Dir / "fw \"a\" $HOME; x";
    for (const char* f : {"PSI.fls", "SLB.fls", "MOD_X.fls", "X_MSY.fls", "APP_FW.fls"}) {
        fs::create_directories(folder);
        std::ofstream(folder / f) << "image";
    }
    ASSERT_TRUE(engine.LOAD_FW_FILE(folder / "PSI.fls"));
    engine.m_iDL_Type = 1;
    Install_Tool();
    ASSERT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    const std::string f = folder.string();
    EXPECT_EQ(Record(), "-c USB1 --boot-timeout 10000 --erase-mode 0 " + f + "/PSI.fls " + f +
                            "/SLB.fls " + f + "/APP_FW.fls " + f + "/MOD_X.fls " + f +
                            "/X_MSY.fls\n");
}

TEST_F(Intel_Test, Each_Failure_Has_Its_Text_And_Code) {
    struct Case {
        std::string words;
        std::string error;
        int code;
    };
    // The tool ending without success shares INTEL_ERR_TIMEOUT with the real timeouts, so only the
    // text tells these cases apart.
    const Case cases[] = {
        {"error", "FAIL, DL_FLS_FILE_IN_EXE, Download error!", INTEL_ERR_DOWNLOAD},
        {"expect=USB7", "FAIL, DL_FLS_FILE_IN_EXE, Download error!", INTEL_ERR_DOWNLOAD},
        {"silent", "FAIL, DL_FLS_FILE_IN_EXE, Timeout!", INTEL_ERR_TIMEOUT},
        {"quiet", "FAIL, DL_FLS_FILE_IN_EXE, Timeout!", INTEL_ERR_TIMEOUT},
        {"noverdict", "FAIL, DL_FLS_FILE_IN_EXE, DownloadTool ended without success!",
         INTEL_ERR_TIMEOUT},
        // Success reported before every image was through is no pass.
        {"early noverdict", "FAIL, DL_FLS_FILE_IN_EXE, DownloadTool ended without success!",
         INTEL_ERR_TIMEOUT},
    };
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    engine.m_iDL_Type = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Install_Tool(c.words);
        // Clears the code of the case before, which could otherwise pass for this one's.
        engine.m_iError_Code = 0;
        EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(engine.m_csError_Info, c.error);
        EXPECT_EQ(engine.m_iError_Code, c.code);
        EXPECT_FALSE(engine.m_bDL_Busy);
    }
    // An early success is ignored but does no harm: the same word that fails together with
    // noverdict passes alone. These runs also show that the failures above leave nothing behind in
    // the engine.
    Install_Tool("early");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    Install_Tool("together");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;

    {
        // No pipe for the tool's output: the step's own text, and the code stays.
        test_support::Pipe_Fault fault;
        // Any value would do as a marker; it must still be there afterwards, because a failed pipe
        // sets a text but no code. The fault ends with this block, so later runs get their pipe
        // again.
        engine.m_iError_Code = 5;
        EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(engine.m_csError_Info, "FAIL, DL_FLS_FILE_IN_EXE, Create pipe fail!");
        EXPECT_EQ(engine.m_iError_Code, 5);
    }

    fs::remove(m_Dir / "INT" / "CH1" / "DownloadTool.exe");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, DL_FLS_FILE_IN_EXE, Create process fail!");
    EXPECT_EQ(engine.m_iError_Code, INTEL_ERR_START);

    // The tool is still missing at this point, yet the device error is the one reported: the
    // devices are looked up before the tool is started.
    Set_Devices({});
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Scan_Usb_Dev, Get usb(VID_058B&PID_0041) dev fail!");
    EXPECT_EQ(engine.m_iError_Code, INTEL_ERR_NO_USB_DEV);
}

TEST_F(Intel_Test, A_Failed_Reset_After_The_Download_Fails_The_Run) {
    plat::Set_Time_Scale(0.05);  // room for the changing name on a busy machine
    Usb_Channel_Fake one("6&1a2b&0&1", "USB0");
    Usb_Channel_Fake two("6&1a2b&0&2", "USB0");
    ASSERT_TRUE(engine.LOAD_FW_FILE(Package()));
    Install_Tool();
    one.Change_After(1000, "USB1");
    // The device goes from the system's list once the tool has started.
    std::atomic<bool> gone{false};
    plat::Set_Device_Table_Provider([&] {
        std::vector<plat::Device_Entry> table;
        for (const char* instance : {"6&1a2b&0&1", "6&1a2b&0&2"}) {
            plat::Device_Entry e;
            e.vid = 0x058B;
            e.pid = 0x0041;
            e.instance_id = std::string("USB\\") + kHw + "\\" + instance;
            // Only the device that was scanned disappears. Resetting a name fails for a device the
            // system does not know, so the download itself passes and the run fails at its last
            // step.
            if (!gone || std::string(instance) != "6&1a2b&0&1") {
                table.push_back(e);
            }
        }
        return table;
    });
    target.Set_Handler([&](uint32_t msg, plat::WPARAM, plat::LPARAM) {
        if (msg == WM_DL_LOG_FILE) {
            gone = true;  // the command line is logged once the tool runs
        }
        return 0;
    });
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, DL_FLS_FILE_IN_EXE, Reset usb dev ch fail!");
    EXPECT_EQ(engine.m_iError_Code, INTEL_ERR_RESET_CH);
}

TEST(Intel_Output, Progress_Is_Weighted_And_The_Verdict_Waits_For_Every_Image) {
    Intel_Output_Reader reader(
        {"/p/psi.fls", "/p/slb.fls", "/p/A_FW.fls", "/p/MOD_X.fls", "/p/x_msy.fls"});
    std::vector<double> progress;
    bool booted = false;
    // The boot loader's phrase is split over two calls, so the reader has to keep unfinished text
    // until the rest arrives.
    EXPECT_EQ(reader.Take("Boot-loader is ", &progress, &booted),
              Intel_Output_Reader::Verdict::Running);
    EXPECT_FALSE(booted);
    // The text stops inside "50%". A number without its percent sign must not be reported as 5
    // percent, so the boot loader's 0.05 is the only progress. The path is in other letter case
    // than the one given to the reader and must still match.
    reader.Take("active\r\n/P/MOD_X.FLS sending data. (USB raw mode) progress: 5", &progress,
                &booted);
    EXPECT_TRUE(booted);
    EXPECT_EQ(progress, std::vector<double>{0.05});
    progress.clear();
    reader.Take("0% progress: 100%", &progress, &booted);
    ASSERT_EQ(progress.size(), 2u);
    // MOD weighs 0.50 and starts at 0.05: half of it gives 0.05 + 0.25 = 0.30, the whole 0.55,
    // which becomes the base for the next image.
    EXPECT_DOUBLE_EQ(progress[0], 0.30);
    EXPECT_DOUBLE_EQ(progress[1], 0.55);
    EXPECT_DOUBLE_EQ(reader.Base(), 0.55);
    // Success before the last images is no pass yet.
    EXPECT_EQ(reader.Take(" download success! verify ok", &progress, &booted),
              Intel_Output_Reader::Verdict::Running);
    for (const char* f : {"/p/psi.fls", "/p/slb.fls", "/p/a_fw.fls", "/p/x_msy.fls"}) {
        reader.Take(std::string(" ") + f + " sending data. (usb raw mode) progress: 100%",
                    &progress, &booted);
    }
    // The other images add 0.10 each: 0.55 + 4 * 0.10 = 0.95. The remaining 0.05 is left for the
    // verdict.
    EXPECT_DOUBLE_EQ(reader.Base(), Intel_Output_Reader::kAll_Done);
    // The success text has to come again after the last image; the one taken too early is not
    // remembered.
    EXPECT_EQ(reader.Take(" success! verify ok", &progress, &booted),
              Intel_Output_Reader::Verdict::Pass);

    // "erro" anywhere in the tool's words fails; in an image's own path it does not.
    Intel_Output_Reader paths(
        {"/errol/psi.fls", "/p/slb.fls", "/p/a_fw.fls", "/p/mod_x.fls", "/p/x_msy.fls"});
    EXPECT_EQ(paths.Take("boot-loader is active /errol/psi.fls", &progress, &booted),
              Intel_Output_Reader::Verdict::Running);
    EXPECT_EQ(paths.Take(" some error", &progress, &booted), Intel_Output_Reader::Verdict::Error);
}

}  // namespace
