// The burner flow: its percentage and phrase readers, the command line, the port wait, and the
// runs of the stand-in burner.
#include "engines/hisilicon/hisi_hiburn_reader.h"
#include "tests/engines/hisilicon/hisi_fixture.h"

namespace {

using hisi_test::Hisi_Test;
namespace fs = std::filesystem;

TEST(HiBurn_Reader, PercentageOfAWorkText) {
    struct Case {
        const char* work;
        bool shown;
        int percent;
    };
    const Case cases[] = {
        {"[100%] done", true, 100},
        {"burn [45%] app.bin", true, 45},
        {"[ 45%] app.bin", false, 0},
        {"[ 45%] [ 50%] [60%]", true, 60},
        {"%] before [", true, 0},
        {"[abc%]", true, 0},
        {"[999999999999%]", true, 100},
        {"[-5%]", true, 0},
        {"no percentage", false, 0},
        {"[ 4", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        int percent = -1;
        EXPECT_EQ(HiBurn_Percent(c.work, &percent), c.shown);
        if (c.shown) {
            EXPECT_EQ(percent, c.percent);
        }
    }
    EXPECT_EQ(HiBurn_Work_Text("Image File\r\nDownload PASS"), "image file  download pass");
    EXPECT_TRUE(HiBurn_Passed("image file download pass"));
    for (const char* failure : {"failed:1", "not scanned", "failed to be written", "oserror",
                                "image file download fail"}) {
        EXPECT_TRUE(HiBurn_Failed(HiBurn_Work_Text(plat::To_Upper(failure)))) << failure;
    }
    EXPECT_FALSE(HiBurn_Failed("failed:0 image file download pass"));
}

struct HiBurn_Test : Hisi_Test {
    fs::path images;
    void SetUp() override {
        Hisi_Test::SetUp();
        images = dir / "imgs";
        Write_File(images / "boot.bin");
        Write_File(images / "app.bin");
        const fs::path bat = Write_File(images / "burn.bat");
        engine->m_iSub_Type = 46;
        ASSERT_TRUE(engine->Load_FW_By_Platform(bat));
        // The module's port, present from the start.
        Start_Module();
    }
};

TEST_F(HiBurn_Test, CommandLinesByChipAndPortKind) {
    const std::string tool = engine->m_csTool_Dir.string();
    const std::string folder = images.string();
    struct Case {
        int sub_type, kind;
        const char* middle;
    };
    const Case cases[] = {
        {46, 0, "v711 burn  115200 \"Tervane DLoader Port\""},
        {46, 1, "v711 burn  115200 \"HUAWEI Mobile Connect - DownLoad port\""},
        {46, 2, "v711 update  115200 \"HUAWEI Mobile Connect - PC UI Interface\""},
        {51, 0, "b5000 burn  115200 \"Tervane DLoader Port\""},
    };
    for (const Case& c : cases) {
        engine->m_iSub_Type = c.sub_type;
        engine->m_iPort_Kind = c.kind;
        EXPECT_EQ(engine->HiBurn_Line(),
                  plat::Format("cmd.exe /c %s/HIS/1/hiburn1.exe %s  %s COM23", tool.c_str(),
                               c.middle, folder.c_str()));
    }
    engine->m_iPort_Kind = 3;
    EXPECT_EQ(engine->HiBurn_Line(), "");
}

TEST_F(HiBurn_Test, DefaultBurnerRunPassesWithItsPercentages) {
    Install_Burner();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_TRUE(Has(Statuses(), "Get Port Pass"));
    EXPECT_TRUE(Has(Statuses(), "Download Firwmare Pass"));
    EXPECT_TRUE(Has(Statuses(), "DL_HiBurn [33%] app.bin"));
    const std::vector<intptr_t> progress = Progress();
    EXPECT_NE(std::find(progress.begin(), progress.end(), 330), progress.end());
    EXPECT_EQ(progress.back(), 1000);
    EXPECT_TRUE(Has(File_Logs(), engine->HiBurn_Line()));
    EXPECT_FALSE(engine->m_bDL_Busy);
}

TEST_F(HiBurn_Test, BurnerOutcomes) {
    struct Case {
        const char* name;
        const char* scenario;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"failure phrase", "print [10%] boot\nprint OSError: port gone\nhang\n", 0x3002042,
         "FAIL, DL_HiBurn error!"},
        {"pass and failure in one chunk", "print image file download pass oserror\n", 0x3002042,
         "FAIL, DL_HiBurn error!"},
        {"ends without the pass phrase", "print [100%] boot\nexit 0\n", 0x3002042,
         "FAIL, DL_HiBurn error! (hiburn ended without its pass phrase)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install_Burner(c.scenario);
        owner.Clear();
        EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(engine->m_iError_Code, c.code);
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_TRUE(Has(Statuses(), c.error));
        EXPECT_EQ(Progress().back(), 1000);
    }
    plat::Set_Time_Scale(0.004);
    Install_Burner("print [1%] boot\nhang\n");
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DL_HiBurn, Time out!");
    EXPECT_EQ(engine->m_iError_Code, 0x3002032);
}

// A phrase cut in the middle by the end of a read is found with the next read: the pass at once,
// the failure before the burner ends.
TEST_F(HiBurn_Test, PhrasesSplitBetweenReadsAreFound) {
    struct Case {
        const char* name;
        const char* scenario;
        int result;
        const char* error;
    };
    const Case cases[] = {
        {"pass phrase",
         "write [100%] boot Image File Downl\nsleep 300\nprint oad Pass\nsleep 3000\n", 0, ""},
        {"failure phrase", "write [10%] boot OSEr\nsleep 300\nprint ror: port gone\nsleep 3000\n",
         1, "FAIL, DL_HiBurn error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install_Burner(c.scenario);
        owner.Clear();
        engine->m_csError_Info.clear();
        EXPECT_EQ(engine->DO_FW_DOWNLOAD(), c.result);
        EXPECT_EQ(engine->m_csError_Info, c.error);
    }
}

TEST_F(HiBurn_Test, FolderAndPortNameReachTheBurnerUnchanged) {
    images = dir / "im'g $x;\"y";
    const fs::path bat = Write_File(images / "burn.bat");
    ASSERT_TRUE(engine->Load_FW_By_Platform(bat));
    engine->m_iPort_Kind = 1;
    Install_Burner("log args.txt\nprint image file download pass\n");
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(Read_File(engine->m_csTool_Dir / "HIS" / "1" / "args.txt"),
              "v711\nburn\n115200\nHUAWEI Mobile Connect - DownLoad port\n" + images.string() +
                  "\nCOM23\n");
}

TEST_F(HiBurn_Test, UnknownChipOrPortKindStartsNothing) {
    Install_Burner("log args.txt\nprint image file download pass\n");
    engine->m_iPort_Kind = 3;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DL_HiBurn, Create process fail!");
    EXPECT_EQ(engine->m_iError_Code, 0x3002041);
    engine->m_iPort_Kind = 0;
    engine->m_iSub_Type = 52;
    EXPECT_EQ(engine->DL_Usbloader(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, DL_HiBurn,BB chip Error!");
    EXPECT_TRUE(Has(boxes.Texts(), "BB chip Error,Please Check"));
    EXPECT_FALSE(fs::exists(engine->m_csTool_Dir / "HIS" / "1" / "args.txt"));
}

TEST_F(HiBurn_Test, PortWaitGivesUpOrStops) {
    port->Vanish();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine->Confirm_Dynamic_Com_Port(kCom));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Confirm dynamic com port 23 timeout!");
    EXPECT_TRUE(Has(Statuses(), "Detect dynamic com port 23 ."));
    EXPECT_TRUE(Has(Statuses(), "Detect dynamic com port 23 . . . . . . . . . ."));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    engine->m_iStop_Flag = DL_STOP_REQUEST;
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Confirm dynamic com port:23");
    EXPECT_TRUE(Has(Statuses(), "Operation has been stopped!"));
    EXPECT_TRUE(Has(Statuses(), "Check Port Fail"));
}

TEST_F(HiBurn_Test, PortThatFlickersIsWaitedForUntilItStays) {
    Install_Burner();
    port->Vanish();
    std::thread flicker([this] {
        plat::Sleep_Ms(2000);
        port->Appear();
        plat::Sleep_Ms(1000);
        port->Vanish();
        plat::Sleep_Ms(6000);
        port->Appear();
    });
    EXPECT_TRUE(engine->Confirm_Dynamic_Com_Port(kCom));
    flicker.join();
    EXPECT_TRUE(Has(Statuses(), "Get Port Pass"));
}

}  // namespace
