/*
 * Exercises the ASR download engine, from finding the package and recognising its AT port to
 * sending the download mode command, together with the free functions that build and parse aboot
 * texts, check BLF files and handle status records. The fixture connects the engine to a recording
 * target, so a result can be read both from m_csError_Info and from the texts the engine sent.
 * Devices come from a provider function or, for the simulated port, from a table file named by an
 * environment variable. The package and BLF tests write their input into a fresh folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/channel_messages.h"
#include "engines/asr/aboot_texts.h"
#include "engines/asr/blf_checks.h"
#include "engines/asr/dl_asr.h"
#include "engines/asr/wtptp_library.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "sim/modules/pty_port.h"
#include "tests/support/fresh_folder.h"
#include "tests/support/recorded_texts.h"

namespace {

namespace fs = std::filesystem;

// The engine holds a plain pointer to the target. As target is declared before engine, it is
// destroyed after it, and the pointer stays valid for the engine's whole life; keep that order.
class Asr_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Dir = test_support::Fresh_Folder("nalvio_asr");
        // The time scale outlives the test object, so the old value is saved before it is changed
        // and put back in TearDown.
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
        target.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        engine.m_hWnd_Owner = &target;
        engine.m_iClass_Idx = 1;
    }
    // A provider set by a test would otherwise go on serving its devices to the next one. The
    // error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        plat::Set_Device_Table_Provider(nullptr);
        plat::Set_Time_Scale(m_Old_Scale);
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    // Makes the parent folders first, since opening a stream does not create them. Binary mode
    // keeps "\r\n" as written, and the temporary stream is closed at the end of its statement, so
    // the file is complete when the path is returned.
    fs::path Write(const fs::path& name, const std::string& text) {
        const fs::path path = m_Dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        return test_support::Texts_Of(target, msg);
    }
    // The COM number is given twice, as com_port and usually again inside the friendly name,
    // because the AT port check looks at the name. COM 12 gets the path "/dev/null12".
    static plat::Device_Entry Port(int com, const std::string& friendly) {
        plat::Device_Entry e;
        e.com_port = com;
        e.device_path = plat::Format("/dev/null%d", com);
        e.vid = 0x2ECC;
        e.pid = 0x3012;
        e.friendly_name = friendly;
        e.service = "usbser";
        return e;
    }

    fs::path m_Dir;
    plat::Recording_Target target;
    CDL_ASR engine;

  private:
    double m_Old_Scale = 1.0;
};

TEST_F(Asr_Test, The_Package_Is_The_File_Whose_Name_The_Chosen_Path_Holds) {
    const fs::path zip = Write("FW/PKG.zip", "zip");
    ASSERT_TRUE(engine.LOAD_FW_FILE(zip));
    EXPECT_EQ(engine.m_csPkg_Name, "PKG");
    EXPECT_EQ(engine.m_csPkg_Path, m_Dir / "FW" / "PKG.zip");
    EXPECT_TRUE(engine.m_bPkg_Found);

    // A file named like a folder of the path also matches; the one listed last wins.
    Write("FW/FW", "x");
    // The path holds both "FW" and "PKG.zip", so both files match; PKG.zip is expected to be the
    // later one and to stay the result.
    ASSERT_TRUE(engine.LOAD_FW_FILE(zip));
    EXPECT_EQ(engine.m_csPkg_Name, "PKG");
    Write("FW/ZZ.zip", "x");
    // PKG.zip is still in the folder, but this path does not hold its name, so only FW and ZZ.zip
    // compete.
    ASSERT_TRUE(engine.LOAD_FW_FILE(m_Dir / "FW" / "ZZ.zip"));
    EXPECT_EQ(engine.m_csPkg_Name, "ZZ");

    // A later search that finds nothing fails, whatever an earlier one found.
    Write("other/x.zip", "x");
    // The folder exists and holds x.zip, but the chosen path names gone.zip. The found flag and
    // the name of the earlier success must both be reset.
    EXPECT_FALSE(engine.LOAD_FW_FILE(m_Dir / "other" / "gone.zip"));
    EXPECT_FALSE(engine.m_bPkg_Found);
    EXPECT_TRUE(engine.m_csPkg_Name.empty());
    EXPECT_EQ(engine.m_csError_Info, "ERROR, LOAD_FW_FILE, There is no zip.file!");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), engine.m_csError_Info);
    // A bare name has no folder part to search, which is reported with a text of its own.
    EXPECT_FALSE(engine.LOAD_FW_FILE("PKG.zip"));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, Get fls file directory fail!");
}

// A file named "..\\PKG.zip" lies in its package folder; read as a Windows path it would send the
// search to the folder above, whose package must stay unfound.
TEST_F(Asr_Test, A_Chosen_Name_With_A_Backslash_Never_Leads_The_Search_To_Another_Folder) {
    // The bait: a search that went one folder up would find this package and set m_bPkg_Found.
    Write("PKG.zip", "zip");
    EXPECT_FALSE(engine.LOAD_FW_FILE(Write("pkg/..\\PKG.zip", "zip")));
    EXPECT_EQ(engine.m_csError_Info, "ERROR, Get fls file directory fail!");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), engine.m_csError_Info);
    EXPECT_FALSE(engine.m_bPkg_Found);
    EXPECT_TRUE(engine.m_csPkg_Path.empty());
}

TEST_F(Asr_Test, An_At_Port_Is_Matched_On_Its_Whole_Com_Number) {
    struct Case {
        const char* text;
        int port;
        bool found;
    };
    // Port 1 must not be found in "COM12", although "COM1" is its beginning. In "COM1 COM12" the
    // first number is the wrong one for port 12, so the search has to go on to the next. "COM"
    // without digits matches no port.
    const Case cases[] = {{"ASR AT PORT (COM12)", 12, true},
                          {"ASR AT PORT (COM12)", 1, false},
                          {"COM1 COM12", 12, true},
                          {"COM1", 1, true},
                          {"COM10", 1, false},
                          {"COM", 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Has_Com_Number(c.text, c.port), c.found) << c.text << " " << c.port;
    }
    plat::Set_Device_Table_Provider([] {
        return std::vector<plat::Device_Entry>{Port(12, "ASR USB AT Port (COM12)"),
                                               Port(3, "ASR USB Diag Port (COM3)")};
    });
    EXPECT_TRUE(engine.Is_AT_Port(12));
    EXPECT_FALSE(engine.Is_AT_Port(1));
    // COM3 is in the table, but its name says Diag and not AT, so being present is not enough.
    EXPECT_FALSE(engine.Is_AT_Port(3));
}

TEST_F(Asr_Test, The_Port_Wait_Accepts_Only_A_Port_That_Stays) {
    // Present from the start: accepted after its 5 s check.
    plat::Set_Device_Table_Provider(
        [] { return std::vector<plat::Device_Entry>{Port(12, "ASR USB AT Port (COM12)")}; });
    EXPECT_TRUE(engine.Confirm_Dynamic_Com_Port(12));
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).front(), "Wait port(12) is normal...");
    EXPECT_EQ(Texts(WM_DL_LOG_FILE).back(), "Get Port Pass");

    // Present only now and then (never across a 5 s check): the wait runs out.
    const uint64_t start = plat::Tick_Ms();
    // The provider computes its answer from the clock at each call. The port is there for the
    // first 1000 ms of every 10000, so if it is seen at 200 ms it is gone at 5200 ms, when a 5 s
    // check would look again.
    plat::Set_Device_Table_Provider([start] {
        const uint64_t t = (plat::Tick_Ms() - start) % 10000;  // far from a 5 s check apart
        return t < 1000 ? std::vector<plat::Device_Entry>{Port(12, "x")}
                        : std::vector<plat::Device_Entry>{};
    });
    // Drops the texts of the successful wait, so that the progress line looked for below can only
    // come from this one.
    target.Clear();
    EXPECT_FALSE(engine.Confirm_Dynamic_Com_Port(12));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Confirm dynamic com port 12 timeout!");
    const std::vector<std::string> status = Texts(WM_DL_STATUS_TEXT);
    // Searched for anywhere in the list, since further progress lines may follow the one with two
    // dots.
    EXPECT_NE(std::find(status.begin(), status.end(), "Detect dynamic com port 12 . ."),
              status.end());

    // A stop request ends the wait.
    plat::Set_Device_Table_Provider([] { return std::vector<plat::Device_Entry>{}; });
    // Set before the call, with no port present: the wait must end with the stop text and not with
    // the timeout text seen above.
    engine.m_iStop_Flag = DL_STOP_REQUEST;
    EXPECT_FALSE(engine.Confirm_Dynamic_Com_Port(12));
    EXPECT_EQ(engine.m_csError_Info, "Operation has been stopped!");
}

TEST_F(Asr_Test, The_Download_Mode_Command_Reaches_The_Module) {
    plat::Device_Entry id;
    id.com_port = 44;
    id.description = "ASR USB AT Port";
    // The variable and the simulated port name the same table file, so the engine can find COM 44
    // in it.
    setenv("NALVIO_DEVICE_TABLE", (m_Dir / "devices.txt").c_str(), 1);
    sim::Pty_Port port(id, m_Dir / "devices.txt");
    ASSERT_TRUE(port.Appear());
    ASSERT_TRUE(engine.Set_DL_Mode_By_AT(44)) << engine.m_csError_Info;
    // Sixteen bytes is the exact length of the command: 14 characters and "\r\n".
    std::string got(16, '\0');
    const int n = port.Read_Exact(reinterpret_cast<uint8_t*>(got.data()), got.size(), 2000);
    // A negative count means a failed read. It becomes an empty string, so the comparison below
    // fails plainly instead of resize getting a huge size.
    got.resize(n < 0 ? 0 : static_cast<size_t>(n));
    EXPECT_EQ(got, "AT+YDOWNLOAD=1\r\n");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), "Send AT+YDOWNLOAD=1-Port44");
    // The engine must have closed the port again once the command was sent.
    EXPECT_FALSE(engine.m_comSync.m_bOpen);

    // COM 45 is not in the table, so the call fails while confirming the port.
    EXPECT_FALSE(engine.Set_DL_Mode_By_AT(45));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Confirm com port 45 fail!");
    unsetenv("NALVIO_DEVICE_TABLE");
}

TEST(Aboot_Texts, Paths_And_Devices_Are_Escaped_Once) {
    const std::string path = "C:\\FW\\a \"b\".zip";
    const std::string init = Aboot_Init_Text(path);
    // The text itself has to hold two backslashes for each one in the path, and a backslash before
    // each quote. Parsing it must then give back the plain path, which shows that nothing was
    // escaped twice.
    EXPECT_NE(init.find("C:\\\\FW\\\\a \\\"b\\\".zip"), std::string::npos) << init;
    EXPECT_EQ(nlohmann::json::parse(init).at("path"), path);
    EXPECT_EQ(nlohmann::json::parse(Aboot_Enable_Text("COM12")).at("path"), "COM12");
    const nlohmann::json config = nlohmann::json::parse(Aboot_Config_Text());
    EXPECT_EQ(config.at("baudRate"), 115200);
    for (const char* key : {"usbOnly", "usbAutoEnable", "enableOnce"}) {
        EXPECT_EQ(config.at(key), true) << key;
    }
    for (const char* key : {"reboot", "productionMode", "dumpEnable"}) {
        EXPECT_EQ(config.at(key), false) << key;
    }
    // The engine's buffer holds 999 bytes and the terminator.
    EXPECT_TRUE(Aboot_Init_Text(std::string(1000, 'x')).empty());
    // 900 characters leave 99 bytes for the JSON around the path, which is enough. 1000 characters
    // do not fit by themselves, and the result is then an empty text, not a shortened one.
    EXPECT_FALSE(Aboot_Init_Text(std::string(900, 'x')).empty());
}

TEST(Aboot_Texts, Each_Field_Is_Read_From_Its_Own_Value) {
    // The optional fields keep a missing value apart from an empty or zero one. The event has a
    // separate flag, because its number is a plain integer that reads 0 when absent.
    struct Case {
        const char* text;
        std::optional<std::string> status;
        std::optional<long long> progress;
        std::optional<std::string> path;
        bool has_event;
        long long event;
        std::optional<std::string> message;
    };
    // Status is upper-cased, so "failed" becomes "FAILED", while the message keeps its spelling.
    // Words inside a message must not count as a status: "SUCCEEDED before" leaves the status
    // FAILED. Of the path only the part after the last backslash is kept, so USB\1-2\COM12 gives
    // COM12. A progress of 1e300 does not fit a long long and is limited to 1000000000000000.
    const Case cases[] = {
        {"{\r\n\"status\" : \"SUCCEEDED\",\r\n\"message\" : \"retry after failed erase\"\r\n}",
         "SUCCEEDED",
         {},
         {},
         false,
         0,
         "retry after failed erase"},
        {"{\"status\" : \"failed\", \"message\" : \"SUCCEEDED before\"}",
         "FAILED",
         {},
         {},
         false,
         0,
         "SUCCEEDED before"},
        {"{\"progress\" : 40, \"path\" : \"USB\\\\1-2\\\\COM12\"}", {}, 40, "COM12", false, 0, {}},
        {"{\"event\" : 3}", {}, {}, {}, true, 3, {}},
        // Not JSON: read key by key.
        {"\"event\" : 1, \"message\" : \"all finished\"", {}, {}, {}, true, 1, "all finished"},
        {"\"progress\" : 7, \"status\" : \"online\" junk", "ONLINE", 7, {}, false, 0, {}},
        {"\"event\" :", {}, {}, {}, true, 0, {}},
        {"{\"progress\" : 1e300}", {}, 1000000000000000LL, {}, false, 0, {}},
        {"", {}, {}, {}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Aboot_Event e = Parse_Aboot_Event(c.text);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.progress, c.progress);
        EXPECT_EQ(e.path, c.path);
        EXPECT_EQ(e.has_event, c.has_event);
        EXPECT_EQ(e.event, c.event);
        EXPECT_EQ(e.message, c.message);
    }
    // A key without a value still counts as an event with number 0; event_empty is what tells it
    // from an event that carries a number.
    EXPECT_TRUE(Parse_Aboot_Event("\"event\" :").event_empty);
    EXPECT_FALSE(Parse_Aboot_Event("\"event\" : 2").event_empty);
}

TEST_F(Asr_Test, The_Blf_Version_Must_Match_The_Processor) {
    struct Case {
        const char* processor;
        const char* version;
        bool ok;
    };
    // The same version can be right for one processor and wrong for another: V3.0.0 passes for
    // PXA1826 and fails for PXA1908, and V2.2.0 the other way round. PXA1202 passes without a
    // version, but a file without a processor fails. Letter case does not matter.
    const Case cases[] = {
        {"PXA1826", "V3.0.0", true},  {"pxa1826", "v3.0.0", true},
        {"PXA1826", "V2.2.0", false}, {"PXA1802", "V1.0.0", true},
        {"PXA1202", "", true},        {"PXA1908", "V2.2.0", true},
        {"PXA1908", "V3.0.0", false}, {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.processor) + " " + c.version);
        // The same file is overwritten for each case. The version stands before the processor in
        // the text, so the arguments are in the opposite order to the struct's fields.
        const fs::path blf = Write("a.blf", plat::Format("[BLF_Version]\r\nBlf_Version_Number = "
                                                         "%s\r\n[TIM_Configuration]\r\n"
                                                         "Processor_Type = %s\r\n",
                                                         c.version, c.processor));
        EXPECT_EQ(Check_Blf_Version(blf), c.ok);
    }
    // A boot option of exactly 1 is switched off; any other value stays.
    for (const char* option : {"1", "01", "2"}) {
        const fs::path blf =
            Write("b.blf",
                  std::string("[TIM_Configuration]\r\nProcessor_Type = PXA1802\r\n[UE_Options]\r\n"
                              "UE_Boot_Option = ") +
                      option + "\r\n");
        EXPECT_TRUE(Check_Blf_Version(blf));
        // The check also writes to the file it reads: "1" comes back as "0". "01" stays as it is
        // although it is the same number, so the comparison is made on the text.
        EXPECT_EQ(plat::Get_Profile_String(blf, "UE_Options", "UE_Boot_Option"),
                  std::string(option) == "1" ? "0" : option);
    }
}

TEST_F(Asr_Test, The_Reliable_Data_Image_Is_Found_Once) {
    // Must exist before the first check, so that the box about the doubled image is recorded.
    plat::Recording_Message_Box boxes;
    struct Case {
        std::string images;
        bool ok;
        int enabled;
    };
    // Only an image named exactly "RBLI" counts; "rbli" is passed over. Without an Image_Enable
    // key the image counts as enabled, and with the value 0 it does not, though the check still
    // succeeds. Two such images make it fail.
    const Case cases[] = {
        {"", true, 0},
        {"1_Image_ID_Name = OBMI\r\n", true, 0},
        {"1_Image_ID_Name = OBMI\r\n2_Image_ID_Name = RBLI\r\n", true, 1},
        {"1_Image_ID_Name = RBLI\r\n1_Image_Enable = 0\r\n", true, 0},
        {"1_Image_ID_Name = rbli\r\n", true, 0},
        {"1_Image_ID_Name = RBLI\r\n2_Image_ID_Name = RBLI\r\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        const fs::path blf = Write("r.blf",
                                   "[TIM_Configuration]\r\nNumber_of_Images = 2\r\n"
                                   "[Image_List]\r\n" +
                                       c.images);
        // Starts at a value no case expects, so a successful check that forgot to set it would be
        // noticed. After a failed check the value is left open.
        int enabled = -1;
        EXPECT_EQ(Check_Reliable_Data(blf, &enabled), c.ok);
        if (c.ok) {
            EXPECT_EQ(enabled, c.enabled);
        }
    }
    // One text for all six cases: only the doubled image may open a box.
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "There are two ReliableData.bin file in BLF file.\nPlease check!"});
}

TEST(Asr_State, Names_And_The_Record_Copy) {
    // The trailing space belongs to the name.
    EXPECT_STREQ(ASR_State_Name(2), "BootRom Initialization ");
    // A state without a name gives an empty string and not a null pointer, which EXPECT_STREQ
    // would tell apart. The same holds for 18 and -1 below.
    EXPECT_STREQ(ASR_State_Name(7), "");
    EXPECT_STREQ(ASR_State_Name(17), "Fuse Info Error");
    EXPECT_STREQ(ASR_State_Name(18), "");
    EXPECT_STREQ(ASR_State_Name(-1), "");
    ASR_STATUS_REC a{};
    a.iState = 9;
    a.iValue = 0x3002;
    a.wszDevice[0] = u'U';
    a.iReserved[3] = 7;
    ASR_STATUS_REC b{};
    // The source comes first and the destination second. The checks cover a number, the device
    // text and a reserved element, so a copy that skipped the reserved part would fail.
    Copy_ASR_Status_Rec(a, b);
    EXPECT_EQ(b.iState, 9);
    EXPECT_EQ(b.wszDevice[0], u'U');
    EXPECT_EQ(b.iReserved[3], 7);
}

}  // namespace
