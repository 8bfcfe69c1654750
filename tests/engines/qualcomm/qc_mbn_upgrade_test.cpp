// The carrier configuration upgrade over a simulated 9x06 module's AT port: the list parser and
// the hex conversion, the whole phase (deletes, paced uploads compared byte for byte, adds, the
// operator check, automatic selection), its refusals and the skip of a module in emergency
// download; the carrier files collected from a package's mbn folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "engines/qualcomm/qc_mbn_list.h"
#include "engines/qualcomm/qc_port_pair.h"
#include "platform/text.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_mbn_at.h"
#include "tests/support/recorded_texts.h"

namespace {

using qc_test::Bytes;

// The name is the fifth comma-separated field of a +YMBNCFG line, returned without its quotes. The
// table fixes which lines count as entries and what happens when that field is absent.
TEST(Mbn_Cfg_List_Parse, Table) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        int missing;
    };
    std::string twenty;
    // Four lines more than the array of sixteen can take. The parser has to stop at the limit,
    // because the array's size is not passed to it as a number.
    for (int i = 0; i < 20; ++i) {
        twenty += "\r\n+YMBNCFG: " + std::to_string(i) + ",0,1,\"0x01\",\"CFG" + std::to_string(i) +
                  "\"\r\n";
    }
    std::vector<std::string> sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen.push_back("CFG" + std::to_string(i));
    }
    // A line without a fifth field still takes its place as an empty entry and calls the callback
    // once, so later names keep their position in the reply. In 0,,1,1,"0x1","A" the double comma
    // separates once, which leaves "A" as the fifth field.
    const std::vector<Case> cases = {
        {"three lines in reply order",
         "\r\n+YMBNCFG: 0,1,1,\"0x1\",\"ROW\"\r\n+YMBNCFG: 1,0,1,\"0x2\",\"CMCC\"\r\n"
         "+YMBNCFG: 2,0,1,\"0x3\",\"VZW\"\r\n\r\nOK\r\n",
         {"ROW", "CMCC", "VZW"},
         0},
        {"twenty lines fill sixteen entries", twenty + "\r\nOK\r\n", sixteen, 0},
        {"a missing fifth field is an empty entry",
         "+YMBNCFG: 0,1,1\r\n+YMBNCFG: 1,0,1,\"0x2\",\"B\"\r\nOK\r\n",
         {"", "B"},
         1},
        {"a last line without CR LF is not read",
         "+YMBNCFG: 0,1,1,\"0x1\",\"A\"\r\n+YMBNCFG: 1,0,1,\"0x2\",\"B\"",
         {"A"},
         0},
        {"a run of commas counts as one", "+YMBNCFG: 0,,1,1,\"0x1\",\"A\"\r\n", {"A"}, 0},
        {"other lines and the echo are no entries",
         "at+ymbncfg=\"list\"\r\nNOISE\r\n+YMBNCFG: 0,1,1,\"1\",\"X\"\r\n",
         {"X"},
         0},
        {"an empty reply", "", {}, 0},
    };
    for (const Case& c : cases) {
        std::string out[16];
        // Starts at -1 so that a parser which left the count untouched on an empty reply would
        // fail.
        int count = -1;
        int missing = 0;
        Parse_Mbn_Cfg_List(c.text, out, &count, [&] { ++missing; });
        ASSERT_EQ(count, static_cast<int>(c.names.size())) << c.what;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(out[i], c.names[i]) << c.what << " entry " << i;
        }
        EXPECT_EQ(missing, c.missing) << c.what;
    }
}

TEST(Hex_Text_To_Bytes, Table) {
    struct Case {
        const char* text;
        int result;
        Bytes bytes;
    };
    // Characters that are not hex digits are skipped: "0a ff-1\r\n0" leaves 0a ff 10, with the
    // last pair joined across the line break. An odd number of digits, as in "abc", is refused
    // with -3 and no bytes. "xyz" has no digits at all and counts as an empty success.
    const std::vector<Case> cases = {
        {"", 0, {}},
        {"0aFF10", 0, {0x0A, 0xFF, 0x10}},
        {"0a ff-1\r\n0", 0, {0x0A, 0xFF, 0x10}},
        {"abc", -3, {}},
        {"xyz", 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        int count = -1;
        EXPECT_EQ(Hex_Text_To_Bytes(c.text, &out, &count), c.result) << c.text;
        EXPECT_EQ(count, static_cast<int>(c.bytes.size())) << c.text;
        // The vector must have room for one zero byte behind the data, also when the conversion is
        // refused or yields nothing. Callers must use the count, not the vector's size, as the
        // length.
        ASSERT_GE(out.size(), c.bytes.size() + 1) << c.text;
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), out.begin())) << c.text;
        EXPECT_EQ(out[c.bytes.size()], 0) << c.text;  // the byte after the last
    }
}

// A 9x06 module's DM port and its AT port, two interfaces of one USB device.
struct Mbn_Test : ::testing::Test {
    static constexpr int kDm = 51;
    static constexpr int kAt = 53;

    void SetUp() override {
        // The process id separates test programs running at the same time, the counter separates
        // the tests within one.
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("qc_mbn_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        table = dir / "devices.txt";
        // Names the same table that the two simulated ports are given, so the code under test
        // looks up its ports there and not among the machine's real ones.
        setenv("NALVIO_DEVICE_TABLE", table.c_str(), 1);
        // The time scale is shared by the whole process, so the old value is kept and put back in
        // TearDown.
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.05);
        // The two ports share vendor, product and USB path and differ in the interface number, 0
        // against 2. That is what the search for the AT port goes by.
        dm = std::make_unique<sim::Pty_Port>(Usb_Port(kDm, 0x0125, 0, "Simulated DM Port"), table);
        at = std::make_unique<sim::Pty_Port>(Usb_Port(kAt, 0x0125, 2, "Simulated AT Port"), table);
        ASSERT_TRUE(dm->Appear());
        ASSERT_TRUE(at->Appear());
        module = std::make_unique<sim::Qc_Mbn_At_Module>(*at);
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 1;
        qc.m_iCom_Port = kDm;
        qc.m_iBaud_Rate = 115200;
        qc.QC_CHIP_TYPE = CHIP_9X06;
        // The phase runs as part of a download that is already under way. The tests rely on this
        // start value: a failure has to clear the flag, a success has to leave it set.
        qc.m_bDL_Busy = 1;
        mbn = dir / "mbn";
        std::filesystem::create_directories(mbn);
    }
    void TearDown() override {
        // The module works on the AT port through a reference, so it has to go before the port
        // does.
        module.reset();
        at.reset();
        dm.reset();
        plat::Set_Time_Scale(old_scale);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static plat::Device_Entry Usb_Port(int com, uint16_t pid, int interface_no,
                                       const std::string& description) {
        plat::Device_Entry e;
        e.com_port = com;
        e.vid = 0x6D3B;
        e.pid = pid;
        e.interface_no = interface_no;
        e.usb_path = "1-4";
        e.description = description;
        return e;
    }

    // Returns the written bytes for comparison with what the module received. The stream is a
    // temporary and closes at the end of its statement, so the file is complete on return. A size
    // of 0 makes an empty file.
    Bytes Write_Mbn(const std::filesystem::path& path, size_t size, uint32_t seed) {
        std::filesystem::create_directories(path.parent_path());
        Bytes data = qc_test::Random_Bytes(size, seed);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        return data;
    }

    std::vector<std::string> Texts(uint32_t msg) const {
        return test_support::Texts_Of(owner, msg);
    }
    // Lists the owner's messages and the commands the module got. It is streamed into assertions,
    // so it is built only when one fails.
    std::string Dump() const {
        std::string out;
        for (const auto& r : owner.Records()) {
            out += std::to_string(r.msg) + " " + r.text + "\n";
        }
        for (const std::string& c : module->Record().commands) {
            out += "> " + c + "\n";
        }
        return out;
    }
    bool Has(uint32_t msg, const std::string& text) const {
        const auto all = Texts(msg);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::vector<std::string> Commands_Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : module->Record().commands) {
            // Matches at position 0 only and is case-sensitive: a prefix in capitals does not find
            // commands sent in small letters.
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    std::filesystem::path dir;
    std::filesystem::path table;
    std::filesystem::path mbn;
    double old_scale = 1.0;
    std::unique_ptr<sim::Pty_Port> dm;
    std::unique_ptr<sim::Pty_Port> at;
    std::unique_ptr<sim::Qc_Mbn_At_Module> module;
    plat::Recording_Message_Box boxes;
    plat::Recording_Target owner;
    CDL_QCMM qc;
};

TEST_F(Mbn_Test, PortPairFindsTheSiblingInterface) {
    std::string name;
    // The lookup takes the USB path of COM51 and searches the same device for the wanted
    // interface. It finds nothing for an interface the device lacks, for a port that is not in the
    // table, or for a name without its COM prefix.
    EXPECT_TRUE(get_ports_underlying_net_adpter_Ext("COM51", &name, 2));
    EXPECT_EQ(name, "COM53");
    EXPECT_FALSE(get_ports_underlying_net_adpter_Ext("COM51", &name, 3));
    EXPECT_FALSE(get_ports_underlying_net_adpter_Ext("COM99", &name, 2));
    EXPECT_FALSE(get_ports_underlying_net_adpter_Ext("51", &name, 2));
    // The interface number is a setting.
    const auto ini = dir / "Params_Main.ini";
    std::ofstream(ini) << "[PORT_PAIR]\nAT_Interface=3\n";
    EXPECT_EQ(Port_Pair_At_Interface(ini), 3);
    // Without a settings file the AT port is taken to be interface 2, as on the simulated module.
    EXPECT_EQ(Port_Pair_At_Interface(dir / "missing.ini"), 2);
}

TEST_F(Mbn_Test, WholePhaseReplacesTheConfigurations) {
    module->Add_Config("OLD_A");
    module->Add_Config("OLD_B");
    module->Add_Config("OLD_C");
    const Bytes row = Write_Mbn(mbn / "ROW_Commercial.mbn", 700, 1);
    const Bytes cmcc = Write_Mbn(mbn / "sub" / "CMCC.mbn", 1234, 2);
    const Bytes empty = Write_Mbn(mbn / "Zero.mbn", 0, 3);
    // The folder is given with a slash at its end here and without one in the other tests; both
    // must work.
    ASSERT_TRUE(qc.Collect_Mbn_Files(mbn.string() + "/"));
    ASSERT_EQ(qc.Mbn_File_Cnt, 3);
    // Differs from the file ROW_Commercial.mbn in case and has no ending, yet it has to be found:
    // no message box may appear below.
    qc.MBN_USER_NAME = "row_commercial";
    qc.AUTOSEL_MBN = 1;

    ASSERT_EQ(qc.Mbn_Upgrade_Phase(), 0) << Dump();

    const sim::Qc_Mbn_Record record = module->Record();
    EXPECT_EQ(Commands_Starting("AT+YMBNCFG=\"Delete\""),
              (std::vector<std::string>{"AT+YMBNCFG=\"Delete\",\"OLD_A\"",
                                        "AT+YMBNCFG=\"Delete\",\"OLD_B\"",
                                        "AT+YMBNCFG=\"Delete\",\"OLD_C\""}));
    // Files of the folder itself come before those of its subfolders, so CMCC.mbn is last although
    // its name sorts first. The module gets the bare file name and the exact size.
    EXPECT_EQ(Commands_Starting("AT+YFUPL"),
              (std::vector<std::string>{"AT+YFUPL=\"ROW_Commercial.mbn\",700",
                                        "AT+YFUPL=\"Zero.mbn\",0", "AT+YFUPL=\"CMCC.mbn\",1234"}));
    ASSERT_EQ(record.files.size(), 3u);
    EXPECT_EQ(record.files.at("ROW_Commercial.mbn"), row);
    EXPECT_EQ(record.files.at("CMCC.mbn"), cmcc);
    EXPECT_TRUE(record.files.at("Zero.mbn").empty());
    // Only the new files are left, in upload order; the three old configurations are gone.
    EXPECT_EQ(record.configs,
              (std::vector<std::string>{"ROW_Commercial.mbn", "Zero.mbn", "CMCC.mbn"}));
    EXPECT_EQ(record.autosel, 1);
    EXPECT_TRUE(boxes.Texts().empty());

    // 700 bytes go in two chunks; an empty file shows its end, never 0 of 0.
    const auto status = Texts(WM_DL_STATUS_TEXT);
    auto at = std::find(status.begin(), status.end(), "Send MBN File 50.0%");
    ASSERT_NE(at, status.end());
    EXPECT_EQ(*(at + 1), "Send MBN File 100.0%");
    for (const std::string& s : status) {
        EXPECT_EQ(s.find("nan"), std::string::npos) << s;
    }
    EXPECT_TRUE(Has(WM_DL_LOG_FILE, "DM Port:51"));
    EXPECT_TRUE(Has(WM_DL_LOG_FILE, "53"));
    EXPECT_TRUE(Has(WM_DL_LOG_LINE, "AT+YMBNCFG=\"Deactivate\" PASS"));
    EXPECT_TRUE(Has(WM_DL_LOG_LINE, "AT+YFUPL=\"CMCC.mbn\",1234  PASS"));
    EXPECT_TRUE(Has(WM_DL_LOG_LINE, "at+ymbncfg=\"add\",\"CMCC.mbn\"  PASS"));
    EXPECT_TRUE(Has(WM_DL_STATUS_TEXT, "DownLoad MBN(CMCC.mbn) PASS"));
    EXPECT_TRUE(Has(WM_DL_LOG_LINE, "AT+YMBNCFG=\"autosel\",1 PASS"));
    EXPECT_FALSE(qc.AT_Com.m_bOpen);
    EXPECT_EQ(qc.m_bDL_Busy, 1);  // the download goes on
}

TEST_F(Mbn_Test, SlowListReplyIsReadWhole) {
    for (int i = 0; i < 5; ++i) {
        module->Add_Config("CFG" + std::to_string(i));
    }
    module->Set_List_Line_Pause(300);  // the whole reply takes longer than its first line
    Write_Mbn(mbn / "NEW.mbn", 5, 1);
    ASSERT_TRUE(qc.Collect_Mbn_Files(mbn));
    qc.MBN_USER_NAME = "NEW";
    ASSERT_EQ(qc.Mbn_Upgrade_Phase(), 0) << Dump();
    // Five deletes show that all five lines were read. A reader that stopped after the first line
    // or at the first pause would leave old configurations in place.
    EXPECT_EQ(Commands_Starting("AT+YMBNCFG=\"Delete\"").size(), 5u);
    EXPECT_EQ(module->Record().configs, std::vector<std::string>{"NEW.mbn"});
    EXPECT_EQ(module->Record().autosel, 0);
    EXPECT_TRUE(boxes.Texts().empty());  // the operator's line came late, but it came
}

TEST_F(Mbn_Test, ConfigurationNameWithALineBreakIsNotSentBack) {
    // The name holds a lone CR, which does not end the list line but would end a command. Sent
    // back inside a Delete, it would cut that command short and make the module run the rest as a
    // command of its own.
    module->Add_Raw_List_Line("+YMBNCFG: 9,0,1,\"0x9\",\"BAD\rAT+YFDEL=\"x\"\"");
    module->Add_Config("GOOD");
    Write_Mbn(mbn / "NEW.mbn", 5, 1);
    ASSERT_TRUE(qc.Collect_Mbn_Files(mbn));
    ASSERT_EQ(qc.Mbn_Upgrade_Phase(), 0) << Dump();
    EXPECT_EQ(Commands_Starting("AT+YMBNCFG=\"Delete\""),
              std::vector<std::string>{"AT+YMBNCFG=\"Delete\",\"GOOD\""});
    // The only AT+YFDEL is the phase's own, for the file it uploads; none carries the "x" from the
    // list line.
    EXPECT_EQ(Commands_Starting("AT+YFDEL"), std::vector<std::string>{"AT+YFDEL=\"NEW.mbn\""});
}

TEST_F(Mbn_Test, OperatorMissingWarnsAndGoesOn) {
    Write_Mbn(mbn / "ROW.mbn", 10, 1);
    ASSERT_TRUE(qc.Collect_Mbn_Files(mbn));
    qc.MBN_USER_NAME = "VZW";
    ASSERT_EQ(qc.Mbn_Upgrade_Phase(), 0) << Dump();
    // A missing operator is only reported in a message box; the return value stays 0 and the job
    // continues.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Input Operator Name can't find in Moudle"});
}

TEST_F(Mbn_Test, NameWithQuoteIsRefusedBeforeAnyCommand) {
    // A quote would end the quoted file name early in AT+YFUPL. Collection still accepts the file;
    // it is the phase that refuses it, before any delete or upload command is sent, and it also
    // clears the busy flag and closes the port.
    Write_Mbn(mbn / "bad\".mbn", 10, 1);
    ASSERT_TRUE(qc.Collect_Mbn_Files(mbn));
    ASSERT_EQ(qc.Mbn_File_Cnt, 1);
    EXPECT_EQ(qc.Mbn_Upgrade_Phase(), 1);
    EXPECT_TRUE(Commands_Starting("AT+YFDEL").empty());
    EXPECT_TRUE(Commands_Starting("AT+YFUPL").empty());
    EXPECT_EQ(qc.m_bDL_Busy, 0);
    EXPECT_FALSE(qc.AT_Com.m_bOpen);
    EXPECT_NE(Texts(WM_DL_STATUS_TEXT).back().find("not allowed"), std::string::npos);
}

TEST_F(Mbn_Test, FailuresEndTheJob) {
    struct Case {
        const char* silent;
        const char* text;
    };
    // Each case silences one step, in the order the phase runs them, so every case gets one step
    // further than the one before. The texts are compared exactly, including the two spaces before
    // FAIL in the upload and add lines.
    const std::vector<Case> cases = {
        {"AT+YMBNCFG=\"Deactivate\"", "AT+YMBNCFG=\"Deactivate\" FAIL"},
        {"AT+YFUPL", "AT+YFUPL=\"ROW.mbn\",10  FAIL"},
        {"AT+YMBNCFG=\"add\"", "at+ymbncfg=\"add\",\"ROW.mbn\"  FAIL"},
        {"AT+YMBNCFG=\"autosel\"", "AT+YMBNCFG=\"autosel\",0 FAIL"},
    };
    Write_Mbn(mbn / "ROW.mbn", 10, 1);
    for (const Case& c : cases) {
        // Set back to zero so that each case starts with ROW.mbn as its one file.
        qc.Mbn_File_Cnt = 0;
        ASSERT_TRUE(qc.Collect_Mbn_Files(mbn));
        // Texts of the previous case are dropped, so a match can only come from the current one.
        owner.Clear();
        module->Set_Silent_Prefix(c.silent);
        // The failure of the previous case cleared the flag, so it must be set again for the check
        // below to mean anything.
        qc.m_bDL_Busy = 1;
        EXPECT_EQ(qc.Mbn_Upgrade_Phase(), 1) << c.silent;
        EXPECT_TRUE(Has(WM_DL_STATUS_TEXT, c.text)) << c.silent;
        EXPECT_TRUE(Has(WM_DL_LOG_FILE, c.text)) << c.silent;
        EXPECT_EQ(qc.m_bDL_Busy, 0);
        EXPECT_FALSE(qc.AT_Com.m_bOpen);
    }
}

TEST_F(Mbn_Test, NoAtPortFailsAndEdlModuleSkips) {
    at->Vanish();
    EXPECT_EQ(qc.Mbn_Upgrade_Phase(), 1);
    EXPECT_TRUE(Has(WM_DL_LOG_LINE, "AT Port Get Fail\r\n"));
    EXPECT_TRUE(Has(WM_DL_LOG_FILE, "AT Port Get Fail"));

    // A module already on its QDLoader port takes no AT commands.
    owner.Clear();
    sim::Pty_Port edl(Usb_Port(57, 0x0600, 0x0c, "Simulated QDLoader 9008"), table);
    ASSERT_TRUE(edl.Appear());
    qc.m_iCom_Port = 57;
    // The skip counts as success, so the download itself can go on. The AT port is still gone at
    // this point, and the empty log lines show that the phase did not get as far as complaining
    // about it.
    EXPECT_EQ(qc.Mbn_Upgrade_Phase(), 0);
    EXPECT_EQ(Texts(WM_DL_LOG_FILE), std::vector<std::string>{"EDL MODE-NOT UPGRADE MBN"});
    EXPECT_TRUE(Texts(WM_DL_LOG_LINE).empty());
}

TEST_F(Mbn_Test, MissingDmPortFailsAfterItsWait) {
    // No entry of the device table has this number, so the DM port never turns up. The status text
    // ends with a full stop, the log file text does not.
    qc.m_iCom_Port = 59;
    EXPECT_EQ(qc.Mbn_Upgrade_Phase(), 1);
    EXPECT_TRUE(Has(WM_DL_STATUS_TEXT, "FAIL,PORT NOT FIND FAIL."));
    EXPECT_TRUE(Has(WM_DL_LOG_FILE, "FAIL,PORT NOT FIND FAIL"));
}

TEST_F(Mbn_Test, CollectionKeepsFortyNineAndFollowsNoLinks) {
    // The zero-padded numbers make name order equal to number order, which the index checks below
    // depend on.
    for (int i = 0; i < 30; ++i) {
        Write_Mbn(mbn / plat::Format("a%02d.mbn", i), 1, i);
    }
    for (int i = 0; i < 30; ++i) {
        Write_Mbn(mbn / "b_sub" / plat::Format("b%02d.mbn", i), 1, i);
    }
    const auto outside = dir / "outside";
    Write_Mbn(outside / "x.mbn", 1, 1);
    // The link and the hidden folder both sort before b_sub. If either were entered, its file
    // would take index 30 and push b00.mbn back.
    std::filesystem::create_directory_symlink(outside, mbn / "a_link");
    Write_Mbn(mbn / ".hidden" / "h.mbn", 1, 1);
    ASSERT_TRUE(qc.Collect_Mbn_Files(mbn));
    // Of the 60 eligible files 49 are kept: all 30 of the folder itself at indexes 0 to 29, then
    // b00 to b18 at 30 to 48. The rest is dropped and the call still returns true; only a missing
    // folder gives false.
    ASSERT_EQ(qc.Mbn_File_Cnt, 49);
    EXPECT_EQ(qc.Mbn_File[0].Name, "a00.mbn");
    EXPECT_EQ(qc.Mbn_File[30].Name, "b00.mbn");
    EXPECT_EQ(qc.Mbn_File[48].Name, "b18.mbn");
    for (int i = 0; i < 49; ++i) {
        EXPECT_NE(qc.Mbn_File[i].Name, "x.mbn");
        EXPECT_NE(qc.Mbn_File[i].Name, "h.mbn");
    }
    EXPECT_FALSE(qc.Collect_Mbn_Files(dir / "none"));
}

TEST_F(Mbn_Test, UploadModes) {
    const auto path = mbn / "f.mbn";
    Write_Mbn(path, 10, 1);
    // The phase is not run here, so the test opens the AT port itself before it calls the upload
    // directly.
    qc.AT_Com.m_iCom_Port = kAt;
    qc.AT_Com.m_iBaud_Rate = 115200;
    ASSERT_TRUE(qc.AT_Com.Open_Com_Port(500));
    // Mode 0 sends the file's bytes as they are.
    EXPECT_TRUE(qc.Send_Mbn_Pkt_Data_Ext(path, 0));
    // Mode 1: hex text to bytes.
    std::ofstream(mbn / "h.txt") << "0a0B 0c";
    // Seven characters of text become the three bytes 0A 0B 0C; the space is skipped.
    EXPECT_TRUE(qc.Send_Mbn_Pkt_Data_Ext(mbn / "h.txt", 1));
    std::ofstream(mbn / "odd.txt") << "0a0";
    // Three digits do not form whole bytes, so the conversion refuses them and the upload returns
    // false, as it does for a file that does not exist.
    EXPECT_FALSE(qc.Send_Mbn_Pkt_Data_Ext(mbn / "odd.txt", 1));
    EXPECT_FALSE(qc.Send_Mbn_Pkt_Data_Ext(mbn / "missing.mbn", 0));
    qc.AT_Com.Close_Com_Port();
}

}  // namespace
