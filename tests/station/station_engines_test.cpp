// The engines of every channel: construction and wiring, what the channel settings put into each
// family, Write Flash over the MediaTek engines, and the station's end with the libraries'
// teardown calls as the stand-in libraries log them.
#include <QComboBox>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "station/station_ini.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

namespace fs = std::filesystem;

// Pairs a label for failure messages with a function that reaches one engine of a channel as its
// DL_OBJ_HEAD part, so that one loop can check the shared fields of different engine types. m_QCMM
// is not in the table built from this type; tests that need it check it by name.
struct Head_Family {
    const char* name;
    std::function<DL_OBJ_HEAD&(Channel_Engines&)> head;
};

// The list is built at the first call and shared after that. Each lambda spells out its
// DL_OBJ_HEAD& return type because a lambda without one would return a copy, and a check or a
// message would then work on that copy instead of the channel's engine.
const std::vector<Head_Family>& Head_Families() {
    static const std::vector<Head_Family> families = {
        {"MTK", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_MTK; }},
        {"KVR", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_KVR; }},
        {"KVR_Spare", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_KVR_Spare; }},
        {"EFlash", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_EFlash; }},
        {"Port_Info", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_Port_Info; }},
        {"RDA", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_RDA; }},
        {"Intel", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_Intel; }},
        {"HiSi", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_HiSi; }},
        {"ASR", [](Channel_Engines& e) -> DL_OBJ_HEAD& { return e.m_ASR; }},
    };
    return families;
}

// One integer field of one family.
struct Int_Field {
    const char* name;
    // Returns a reference to the member itself. The same table row can therefore be read again
    // after the settings change and shows the engine's current value.
    std::function<int&(Channel_Engines&)> field;
};

// A file that does not exist gives an empty list, because the first getline fails at once. A test
// that expects an empty log therefore also passes when the library was never called and wrote no
// log.
std::vector<std::string> Lines_Of(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The function names of a stand-in's log ("<function> <argument>").
std::vector<std::string> Calls_Of(const fs::path& file) {
    std::vector<std::string> calls;
    for (const std::string& line : Lines_Of(file)) {
        // Cuts the line at its first space, so a line such as "ReleaseFlashToolObject 0x7f10"
        // gives "ReleaseFlashToolObject". Without a space, find returns npos and substr keeps the
        // whole line.
        calls.push_back(line.substr(0, line.find(' ')));
    }
    return calls;
}

struct Station_Engines_Test : Station_Test {
    void SetUp() override {
        Station_Test::SetUp();
        setenv("NALVIO_WTPTP_LOG", (dir / "wtptp.log").c_str(), 1);
        setenv("NALVIO_ABOOT_LOG", (dir / "aboot.log").c_str(), 1);
        // The same file as the BLF helper's, so that the order across the two shows.
        setenv("NALVIO_UFLASHTOOL_LOG", (dir / "wtptp.log").c_str(), 1);
        // The stream is a temporary that closes at the end of the statement. The scenario file is
        // thus complete on disk before its path goes into the environment.
        std::ofstream(dir / "brom.scenario") << "log " << (dir / "brom.log").string() << "\n";
        std::ofstream(dir / "meta.scenario") << "log " << (dir / "meta.log").string() << "\n";
        setenv("NALVIO_BROM_SCENARIO", (dir / "brom.scenario").c_str(), 1);
        setenv("NALVIO_META_SCENARIO", (dir / "meta.scenario").c_str(), 1);
    }
    void TearDown() override {
        // The base class destroys the station, which may still call the libraries, so the log
        // variables must stay set until it returns. They are cleared afterwards because the
        // environment belongs to the process, and the next test would otherwise inherit paths into
        // a removed folder.
        Station_Test::TearDown();
        for (const char* name : {"NALVIO_WTPTP_LOG", "NALVIO_ABOOT_LOG", "NALVIO_UFLASHTOOL_LOG",
                                 "NALVIO_BROM_SCENARIO", "NALVIO_META_SCENARIO"}) {
            unsetenv(name);
        }
    }
    void Set(const char* section, const std::string& key, const std::string& value) {
        // A failed ASSERT leaves only this helper, not the test that called it. The test is marked
        // as failed but runs on with the setting missing.
        ASSERT_TRUE(plat::Write_Profile_String(Ini(), section, key, value));
    }
};

TEST_F(Station_Engines_Test, Every_Family_Of_Every_Channel_Is_Wired_To_The_Window_At_Start_Up) {
    // Making the station without opening it shows the constructor's values: no owner, index 0, and
    // -1 as the stop flag of m_Port_Info. Wiring comes only with Open_Station, so the same engines
    // are checked a second time below.
    Make_Station();
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        Channel_Engines& e = station->m_Engines[n - 1];
        for (const Head_Family& family : Head_Families()) {
            EXPECT_EQ(family.head(e).m_hWnd_Owner, nullptr) << family.name << " " << n;
            EXPECT_EQ(family.head(e).m_iClass_Idx, 0) << family.name << " " << n;
            EXPECT_FALSE(family.head(e).m_bDL_Busy) << family.name << " " << n;
        }
        EXPECT_EQ(e.m_Port_Info.m_iStop_Flag, -1) << n;
        EXPECT_EQ(e.m_QCMM.m_iClass_Idx, 0) << n;
    }

    Open_Station();
    plat::Msg_Target* owner = &station->Msg_Target();
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        Channel_Engines& e = station->m_Engines[n - 1];
        for (const Head_Family& family : Head_Families()) {
            EXPECT_EQ(family.head(e).m_hWnd_Owner, owner) << family.name << " " << n;
            // Channel numbers count from 1 and array places from 0, so m_Engines[0] must carry
            // index 1 and m_Engines[9] index 10. A mix-up of the two would send a channel's
            // reports to its neighbour's row.
            EXPECT_EQ(family.head(e).m_iClass_Idx, n) << family.name << " " << n;
        }
        EXPECT_EQ(e.m_QCMM.m_hWnd_Owner, owner) << n;
        EXPECT_EQ(e.m_QCMM.m_iClass_Idx, n) << n;
    }
}

TEST_F(Station_Engines_Test, A_Channel_Report_Reaches_Its_Own_Row_From_Every_Family) {
    Open_Station();
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        Channel_Engines& e = station->m_Engines[n - 1];
        for (const Head_Family& family : Head_Families()) {
            // The text differs for each pair of family and channel, for example "RDA on 4". Text
            // left over from the previous family therefore cannot satisfy the check. The row is
            // read straight after the send, with no turn of the event loop between them, so
            // delivery has to be immediate.
            const std::string text = std::string(family.name) + " on " + std::to_string(n);
            Send_Status_Msg(family.head(e), text);
            EXPECT_EQ(station->m_csStatus_Text[n - 1], text);
        }
    }
}

TEST_F(Station_Engines_Test, The_Port_Setting_Reaches_The_Families_The_Channel_Has) {
    // The keys must be in the file before Open_Station, which reads them and applies them to the
    // engines. Channel 3 has a port, a second port and a QDLoader port, channel 7 only a port, and
    // channel 1 only a second port, so the three columns below cover three different mixes.
    Set("Multi", "PORT_3", "7");
    Set("Multi", "PORT_7", "9");
    Set("Main", "Second_Port3", "21");
    Set("Main", "QDload_Port3", "31");
    Set("Main", "Second_Port1", "22");  // channel 1 has no port: its engines get -1
    Open_Station();
    struct Row {
        Int_Field field;
        int channel_3;
        int channel_7;
        int channel_1;
    };
    // The columns are the values expected for channels 3, 7 and 1. A missing PORT_1 gives -1,
    // while channel 1's second port still arrives as 22. m_EFlash and m_Port_Info keep 0 on
    // channel 7 although its port is 9, and m_ASR takes no number on any of the three.
    const std::vector<Row> rows = {
        {{"MTK", [](Channel_Engines& e) -> int& { return e.m_MTK.m_iCom_Port; }}, 7, 9, -1},
        {{"KVR", [](Channel_Engines& e) -> int& { return e.m_KVR.m_iCom_Port; }}, 7, 9, -1},
        {{"QCMM", [](Channel_Engines& e) -> int& { return e.m_QCMM.m_iCom_Port; }}, 7, 9, -1},
        {{"QCMM second", [](Channel_Engines& e) -> int& { return e.m_QCMM.m_iCom_Port_2; }},
         21,
         0,
         22},
        {{"QCMM QDLoader", [](Channel_Engines& e) -> int& { return e.m_QCMM.m_iQDLoader_Port; }},
         31,
         0,
         0},
        {{"KVR_Spare", [](Channel_Engines& e) -> int& { return e.m_KVR_Spare.m_iCom_Port; }},
         21,
         0,
         22},
        {{"EFlash", [](Channel_Engines& e) -> int& { return e.m_EFlash.m_iCom_Port; }}, 7, 0, -1},
        {{"Port_Info", [](Channel_Engines& e) -> int& { return e.m_Port_Info.m_iCom_Port; }},
         7,
         0,
         -1},
        {{"RDA", [](Channel_Engines& e) -> int& { return e.m_RDA.m_iCom_Port; }}, 7, 9, -1},
        {{"HiSi", [](Channel_Engines& e) -> int& { return e.m_HiSi.m_iCom_Port; }}, 7, 9, -1},
        {{"ASR", [](Channel_Engines& e) -> int& { return e.m_ASR.m_iCom_Port; }}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.field.field(station->m_Engines[2]), row.channel_3) << row.field.name;
        EXPECT_EQ(row.field.field(station->m_Engines[6]), row.channel_7) << row.field.name;
        EXPECT_EQ(row.field.field(station->m_Engines[0]), row.channel_1) << row.field.name;
    }

    // The USB platforms take no port: every family of the channel gets 0.
    station->Station_Platform_Code = 5;
    // Channel 7 held 9 in several families until now. Applying the settings again must overwrite
    // those values with 0, so a port from the previous platform cannot stay behind.
    station->Apply_Channel_Settings(7);
    for (const Row& row : rows) {
        EXPECT_EQ(row.field.field(station->m_Engines[6]), 0) << row.field.name;
    }
    // A channel outside the ten changes no engine.
    station->Set_Channel_Port(11, 5);
    // 11 and 0 are the nearest numbers outside the valid range of 1 to 10. Channel 3 is the probe:
    // it still holds 7, 21 and 31, and none of them may turn into 5.
    station->Set_Channel_Port(0, 5);
    for (const Row& row : rows) {
        EXPECT_EQ(row.field.field(station->m_Engines[2]), row.channel_3) << row.field.name;
    }
}

TEST_F(Station_Engines_Test, The_Baud_Rate_Reaches_Every_Family_That_Has_One) {
    // m_KVR_Spare and m_MTK are left out because they behave differently. The first keeps 0 at
    // every setting, and the second takes a code instead of a rate, so both are checked separately
    // in the loop.
    const std::vector<Int_Field> bauds = {
        {"KVR", [](Channel_Engines& e) -> int& { return e.m_KVR.m_iBaud_Rate; }},
        {"QCMM", [](Channel_Engines& e) -> int& { return e.m_QCMM.m_iBaud_Rate; }},
        {"EFlash", [](Channel_Engines& e) -> int& { return e.m_EFlash.m_iAgent_Baud; }},
        {"RDA", [](Channel_Engines& e) -> int& { return e.m_RDA.m_iBaud_Rate; }},
    };
    Open_Station();
    struct Case {
        int index;
        int baud;
        int mtk_code;
    };
    for (const Case& c :
         {Case{6, 460800, 2}, Case{0, 9600, 8}, Case{7, 921600, 1}, Case{3, 57600, 5}}) {
        for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
            // The rate is set for one channel at a time and checked on that channel, so the index
            // and the channel number must be passed in this order. Both are plain ints and the
            // compiler would not notice a swap.
            station->Set_Baud_Rate_Cla_Numb(c.index, n);
            Channel_Engines& e = station->m_Engines[n - 1];
            for (const Int_Field& field : bauds) {
                EXPECT_EQ(field.field(e), c.baud) << field.name << " " << n << " " << c.index;
            }
            EXPECT_EQ(e.m_MTK.m_iBaud_Code, c.mtk_code) << n << " " << c.index;
            EXPECT_EQ(e.m_KVR_Spare.m_iBaud_Rate, 0) << n;
        }
    }
    // A wrong index or channel changes nothing.
    station->Set_Baud_Rate_Cla_Numb(8, 2);
    // Index 7 was accepted above, so 8 is the first one past the end and -1 the first one before
    // the start. The third call pairs a valid index with channel 11. If a call got through to
    // channel 2, its rate would no longer be the 57600 left by the last case.
    station->Set_Baud_Rate_Cla_Numb(-1, 2);
    station->Set_Baud_Rate_Cla_Numb(0, 11);
    for (const Int_Field& field : bauds) {
        EXPECT_EQ(field.field(station->m_Engines[1]), 57600) << field.name;
    }
    EXPECT_EQ(station->m_Engines[1].m_MTK.m_iBaud_Code, 5);
}

TEST_F(Station_Engines_Test, Applying_The_Settings_Switches_The_MediaTek_Logging_Off_Per_Channel) {
    Set("Multi", "BR_Multi", "4");
    Open_Station();
    // Start-up applied all ten channels.
    auto count = [](const fs::path& log, const std::string& call) {
        // The log is read afresh at each call, so the counts add up over the whole test: 10 after
        // start-up, then 11 after one more channel. Later expectations have to include everything
        // logged before them.
        const std::vector<std::string> calls = Calls_Of(log);
        return std::count(calls.begin(), calls.end(), call);
    };
    EXPECT_EQ(count(dir / "brom.log", "Brom_Debug_Log_Off"), 10);
    EXPECT_EQ(count(dir / "meta.log", "META_Debug_Log_Off"), 10);
    EXPECT_EQ(count(dir / "brom.log", "Brom_Debug_Log_On"), 0);
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        // BR_Multi is a list index, not a rate. Index 4 gives the engines with a rate 115200, and
        // gives the MediaTek engine code 8 - 4 = 4.
        EXPECT_EQ(station->m_Engines[n - 1].m_MTK.m_iBaud_Code, 4) << n;
        EXPECT_EQ(station->m_Engines[n - 1].m_RDA.m_iBaud_Rate, 115200) << n;
    }
    station->Apply_Channel_Settings(4);
    EXPECT_EQ(count(dir / "brom.log", "Brom_Debug_Log_Off"), 11);
    EXPECT_EQ(count(dir / "meta.log", "META_Debug_Log_Off"), 11);
    // Channel 0 lies outside the ten, so the call must not reach the library and the count stays
    // at 11.
    station->Set_Debug_Log_Cla_Enable(0);
    EXPECT_EQ(count(dir / "brom.log", "Brom_Debug_Log_Off"), 11);
}

TEST_F(Station_Engines_Test,
       A_MediaTek_Usb_Connection_Leaves_Only_The_Usb_Entry_In_The_Port_Lists) {
    Open_Station();
    QComboBox* combo = station->Wnd().ch[2].port;
    station->Station_Platform_Code = 1;
    station->Station_Platform_Sub_Type = 0;
    // The connection method is set on channel 1's engine although channel 3's list is the one
    // dropped down. Channel 1 decides for the whole station here.
    station->m_Engines[0].m_MTK.m_iCom_Method = 1;
    // A choice made earlier, while the list still held ports. Index 3 would point past the single
    // "USB" entry, so the drop-down has to put it back to 0.
    station->m_iCom_Idx[2] = 3;
    station->OnCbnDropdownCom(3);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "USB");
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(station->m_iCom_Idx[2], 0);

    // The NB-IoT sub-type and the UART connection list the ports.
    for (auto [sub_type, method] : {std::pair{24, 1}, std::pair{0, 0}}) {
        // The first pair keeps the USB method and changes only the sub-type to 24; the second
        // keeps sub-type 0 and changes only the method. Each condition is thus shown to bring the
        // port list back by itself. The number of ports is left open, and only the leading "No
        // Use" entry is certain.
        station->Station_Platform_Sub_Type = sub_type;
        station->m_Engines[0].m_MTK.m_iCom_Method = method;
        station->OnCbnDropdownCom(3);
        ASSERT_GE(combo->count(), 1) << sub_type;
        EXPECT_EQ(combo->itemText(0).toStdString(), "No Use") << sub_type;
    }
}

// ---- Write Flash over the MediaTek engines ----

struct Station_Write_Flash_Test : Station_Engines_Test {
    // The same path that Make_Station puts into m_csParams_Main_Ini. What a test writes here is
    // what the station reads, and what the station writes can be read back here.
    fs::path Params() const { return dir / "Params_Main.ini"; }
    // Stores a list the way the station expects it: the count in FLASH_NUM and the ids in keys
    // that count from 1. Two ids give FLASH_NUM=2, FLASH1 and FLASH2. When a test wants the
    // engines to know the list from the start, it must call this before Open_Station.
    void Write_List(const std::vector<std::string>& ids) {
        ASSERT_TRUE(
            plat::Write_Profile_String(Params(), "FLASH", "FLASH_NUM", std::to_string(ids.size())));
        for (size_t i = 0; i < ids.size(); ++i) {
            ASSERT_TRUE(plat::Write_Profile_String(Params(), "FLASH",
                                                   "FLASH" + std::to_string(i + 1), ids[i]));
        }
    }
    // Takes the channel number from 1 to 10, not the array place. The reference is valid only
    // while the station exists.
    CDL_MTK& Mtk(int channel) { return station->m_Engines[channel - 1].m_MTK; }
};

TEST_F(Station_Write_Flash_Test, Start_Up_Gives_Every_MediaTek_Engine_The_Stored_List) {
    Write_List({"0x00C86016", "0x00EF4018"});
    Open_Station();
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        EXPECT_EQ(Mtk(n).m_iAllowed_Flash_Count, 2) << n;
        // Memory counts from 0 and the file from 1, so place 1 holds the id stored as FLASH2.
        EXPECT_EQ(Mtk(n).m_csAllowed_Flash_Id[1], "0x00EF4018") << n;
    }
}

TEST_F(Station_Write_Flash_Test, Two_Channels_With_New_Ids_Both_Keep_Their_Own_Key) {
    Write_List({"0x00C86016"});
    Open_Station();
    // Channels are gone through in order, which fixes the keys: channel 1's id becomes FLASH2 and
    // channel 2's becomes FLASH3. Channel 5 repeats an id just added and channel 9 one that was
    // stored before, so the count goes from 1 to 3 and not to 5.
    Mtk(1).m_csIllegal_Flash_Id = "0x00EF4018";
    Mtk(2).m_csIllegal_Flash_Id = "0x00C22017";
    Mtk(5).m_csIllegal_Flash_Id = "0x00EF4018";  // met by two channels: added once
    Mtk(9).m_csIllegal_Flash_Id = "0x00C86016";  // accepted already
    station->OnBnClickedWriteFlash();
    EXPECT_EQ(Ini_Read_Int(Params(), ini::FLASH_NUM), 3);
    EXPECT_EQ(Ini_Read_Text(Params(), ini::FLASH_n, 1), "0x00C86016");
    EXPECT_EQ(Ini_Read_Text(Params(), ini::FLASH_n, 2), "0x00EF4018");
    EXPECT_EQ(Ini_Read_Text(Params(), ini::FLASH_n, 3), "0x00C22017");
    // Memory follows the file: every engine accepts the new ids at once.
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        EXPECT_EQ(Mtk(n).m_iAllowed_Flash_Count, 3) << n;
        EXPECT_EQ(Mtk(n).m_csAllowed_Flash_Id[2], "0x00C22017") << n;
        // The accepted ids are kept as text, but the check takes a number. This line shows that an
        // id added as "0x00EF4018" is recognised when it comes back as 0x00EF4018.
        EXPECT_TRUE(Mtk(n).Flash_Id_Accepted(0x00EF4018)) << n;
    }
    // A second press finds nothing new.
    station->OnBnClickedWriteFlash();
    EXPECT_EQ(Ini_Read_Int(Params(), ini::FLASH_NUM), 3);
}

TEST_F(Station_Write_Flash_Test, An_Id_The_File_Holds_Is_Not_Written_Twice) {
    // From the menu without a window: the engines never loaded the file's list.
    Make_Station();
    // Written after Make_Station and with no window opened, so the file holds two ids while the
    // engines still accept none. The duplicate check has to look at the file, because memory would
    // report 0x00EF4018 as new.
    Write_List({"0x00C86016", "0x00EF4018"});
    Mtk(4).m_csIllegal_Flash_Id = "0x00EF4018";
    Mtk(6).m_csIllegal_Flash_Id = "0x00C22017";
    station->OnBnClickedWriteFlash();
    EXPECT_EQ(Ini_Read_Int(Params(), ini::FLASH_NUM), 3);
    EXPECT_EQ(Ini_Read_Text(Params(), ini::FLASH_n, 3), "0x00C22017");
    EXPECT_EQ(Ini_Read_Text(Params(), ini::FLASH_n, 4), "");
    // The file ends with three ids but the engine with two, so the press did not simply reload the
    // file into memory. 0x00EF4018 must still be accepted at once, although it needed no new key.
    EXPECT_EQ(Mtk(4).m_iAllowed_Flash_Count, 2);
    EXPECT_TRUE(Mtk(4).Flash_Id_Accepted(0x00EF4018));
}

TEST_F(Station_Write_Flash_Test, A_Wrong_Code_Or_A_Cancel_Writes_Nothing) {
    // No list is written first, so Params_Main.ini does not exist. Its absence after each press
    // proves that nothing was stored, not even a count.
    Open_Station();
    Mtk(3).m_csIllegal_Flash_Id = "0x00EF4018";
    // The code prompt reads this field each time it is asked, so it can be changed while the
    // station is running. The first press fails at the code; the second passes it and is turned
    // down at the confirmation.
    code_answer = false;
    station->OnBnClickedWriteFlash();
    EXPECT_FALSE(fs::exists(Params()));
    code_answer = true;
    // Has to come after Open_Station, because Make_Station installs a prompt that agrees.
    station->m_Prompts.confirm_flash_ids = [](QWidget*) { return false; };
    station->OnBnClickedWriteFlash();
    EXPECT_FALSE(fs::exists(Params()));
    EXPECT_EQ(Mtk(3).m_iAllowed_Flash_Count, 0);
}

TEST_F(Station_Write_Flash_Test, With_Every_Slot_Taken_A_New_Id_Goes_To_The_File_Alone) {
    // Eight ids fill every slot an engine has. The ninth has room only in the file, and the last
    // slot must still hold "A8" afterwards, which shows that nothing was overwritten.
    Write_List({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"});
    Open_Station();
    Mtk(1).m_csIllegal_Flash_Id = "0x00EF4018";
    station->OnBnClickedWriteFlash();
    EXPECT_EQ(Ini_Read_Int(Params(), ini::FLASH_NUM), 9);
    EXPECT_EQ(Ini_Read_Text(Params(), ini::FLASH_n, 9), "0x00EF4018");
    EXPECT_EQ(Mtk(1).m_iAllowed_Flash_Count, 8);
    EXPECT_EQ(Mtk(1).m_csAllowed_Flash_Id[7], "A8");
}

// ---- The station's end ----

TEST_F(Station_Engines_Test, The_End_Stops_The_Blf_Library_Before_Its_Record_Goes_Back) {
    Open_Station();
    // The record was obtained when the window opened, which is why MallocInstanceParams stands
    // first in the log although the test never asks for it.
    ASSERT_NE(station->m_pInstance_Params, nullptr);
    ASSERT_TRUE(station->m_hWtptp_Dll.Load());
    // Set by hand, as if a download had started the library. This flag is what makes the end call
    // TerminateBL; the next test leaves it unset and sees no such call.
    station->m_bBL_Started = true;
    station->Wnd().close();
    station.reset();
    // The whole list is compared, so the check covers the order and also that closing the window
    // and then destroying the station do not make any call twice.
    EXPECT_EQ(
        Calls_Of(dir / "wtptp.log"),
        (std::vector<std::string>{"MallocInstanceParams", "TerminateBL", "FreeInstanceParams"}));
    // Nothing of the JSON engine was used: it is not called.
    EXPECT_TRUE(Calls_Of(dir / "aboot.log").empty());
}

TEST_F(Station_Engines_Test, Without_A_Started_Blf_Library_Only_The_Record_Goes_Back) {
    Open_Station();
    ASSERT_TRUE(station->m_hWtptp_Dll.Load());
    fs::create_directories(dir / "TempPackage");
    station.reset();
    EXPECT_EQ(Calls_Of(dir / "wtptp.log"),
              (std::vector<std::string>{"MallocInstanceParams", "FreeInstanceParams"}));
    // Channel 1's ASR engine never used the JSON library: the unpack folder stays.
    EXPECT_TRUE(fs::exists(dir / "TempPackage"));
}

TEST_F(Station_Engines_Test, A_Json_Package_Ends_The_Engine_And_Removes_What_Was_Unpacked) {
    Open_Station();
    ASSERT_TRUE(station->m_Aboot.Load());
    station->m_Aboot.Engine_Init();
    // On channel 1's engine, mode 1 marks the last package as JSON. The end removes the unpacked
    // files because of this mode, while the release of the library depends on its being loaded;
    // the two tests that follow separate these conditions.
    station->m_Engines[0].m_ASR.m_iAboot_Mode = 1;
    fs::create_directories(dir / "TempPackage" / "sub");
    std::ofstream(dir / "TempPackage" / "sub" / "pkg.json") << "{}";
    const fs::path package = dir / "unpacked.bin";
    std::ofstream(package) << "data";
    fs::permissions(package, fs::perms::owner_read);  // read-only, as unpacked files can be
    // The package lies beside TempPackage, not inside it. Removing the folder would leave it
    // behind, so the end has to delete it by this path.
    station->m_csASR_Package_File = package;
    station.reset();
    EXPECT_EQ(Calls_Of(dir / "aboot.log"),
              (std::vector<std::string>{"aboot_engine_init", "aboot_download_stop",
                                        "aboot_engine_deinit", "aboot_engine_release"}));
    EXPECT_FALSE(fs::exists(dir / "TempPackage"));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(Calls_Of(dir / "wtptp.log"),
              (std::vector<std::string>{"MallocInstanceParams", "FreeInstanceParams"}));
}

TEST_F(Station_Engines_Test, A_Loaded_Json_Engine_Is_Released_Though_The_Last_Package_Was_Blf) {
    Open_Station();
    ASSERT_TRUE(station->m_Aboot.Load());
    station->m_Aboot.Engine_Init();
    // Mode 0 with the library loaded: the engine still goes through stop, deinit and release, but
    // TempPackage stays. The mode decides only about the files.
    station->m_Engines[0].m_ASR.m_iAboot_Mode = 0;
    fs::create_directories(dir / "TempPackage");
    station.reset();
    EXPECT_EQ(Calls_Of(dir / "aboot.log"),
              (std::vector<std::string>{"aboot_engine_init", "aboot_download_stop",
                                        "aboot_engine_deinit", "aboot_engine_release"}));
    EXPECT_TRUE(fs::exists(dir / "TempPackage"));
}

TEST_F(Station_Engines_Test, A_Json_Package_Without_The_Library_Loaded_Still_Cleans_Up) {
    Open_Station();
    // The opposite mix: mode 1 without the library. No engine function may be called, yet
    // TempPackage has to go.
    station->m_Engines[0].m_ASR.m_iAboot_Mode = 1;
    fs::create_directories(dir / "TempPackage");
    station.reset();
    EXPECT_TRUE(Calls_Of(dir / "aboot.log").empty());
    EXPECT_FALSE(fs::exists(dir / "TempPackage"));
}

TEST_F(Station_Engines_Test, The_End_Lets_Go_Only_The_Channels_That_Wait) {
    Open_Station();
    station->m_bASR_Waiting[1] = true;
    station->m_bASR_Waiting[3] = true;
    // Called directly instead of through the destructor, so that the events and handles can still
    // be looked at afterwards. Only places 1 and 3 are waiting, and their neighbours 0 and 2 must
    // stay unset.
    station->Release_Vendor_Libraries();
    EXPECT_FALSE(station->m_hASR_Event[0].Is_Set());
    EXPECT_TRUE(station->m_hASR_Event[1].Is_Set());
    EXPECT_FALSE(station->m_hASR_Event[2].Is_Set());
    EXPECT_TRUE(station->m_hASR_Event[3].Is_Set());
    EXPECT_EQ(station->m_pInstance_Params, nullptr);
    EXPECT_FALSE(station->m_hIFL_SWD.Loaded());
    // Once is enough: the destructor's second round calls nothing again.
    station.reset();
    EXPECT_EQ(Calls_Of(dir / "wtptp.log"),
              (std::vector<std::string>{"MallocInstanceParams", "FreeInstanceParams"}));
}

TEST_F(Station_Engines_Test, A_Flash_Tool_Object_Goes_Back_To_Its_Library_After_The_Records) {
    Open_Station();
    int object = 0;
    station->m_pFlash_Tool = &object;
    station->Release_Vendor_Libraries();
    EXPECT_EQ(station->m_pFlash_Tool, nullptr);
    station.reset();  // given back once
    const std::vector<std::string> lines = Lines_Of(dir / "wtptp.log");
    EXPECT_EQ(Calls_Of(dir / "wtptp.log"),
              (std::vector<std::string>{"MallocInstanceParams", "FreeInstanceParams",
                                        "ReleaseFlashToolObject"}));
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%p", static_cast<void*>(&object));
    // Stops the test before lines[2] is read from a shorter list. The third line must carry the
    // very pointer that was stored in m_pFlash_Tool, written in the same %p form.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], std::string("ReleaseFlashToolObject ") + expected);
}

TEST_F(Station_Engines_Test, A_Station_Never_Opened_Calls_No_Library_At_Its_End) {
    // The record is obtained only when the window opens. Without that step there is nothing to
    // give back, and neither log may contain a call.
    Make_Station();
    station.reset();
    EXPECT_TRUE(Calls_Of(dir / "wtptp.log").empty());
    EXPECT_TRUE(Calls_Of(dir / "aboot.log").empty());
}

}  // namespace
