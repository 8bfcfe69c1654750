// Export and import of the settings, the code-gated actions, Load FW Files and Settings.
#include <unistd.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <fstream>

#include "common/channel_messages.h"
#include "gui/dlg_password.h"
#include "platform/profile.h"
#include "station/flash_id_list.h"
#include "station/station_ini.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Commands_Test = Station_Test;

// Channel 1 has index 0; the station's own messages are read from its log.
std::string Log1(CDlg_FW_Multi& s) {
    return s.Wnd().ch[0].log->toPlainText().toStdString();
}

TEST_F(Station_Commands_Test, Export_Copies_The_Settings_File_Exactly_And_Says_So) {
    Make_Station();
    // No settings file yet: the export fails and leaves only its header line.
    const std::filesystem::path out = dir / "exported.ini";
    // The file prompt answers from this list and uses the entry up, so it is filled again before
    // each choice. An empty list stands for Cancel.
    chosen_files = {out};
    station->Export_Config_Ini();
    EXPECT_EQ(Read_File(out), "##########################\n");
    EXPECT_NE(Log1(*station).find(out.string() + " Export Fail"), std::string::npos);

    // Writing one key creates the settings file, so the next export has something to copy.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "MO_Name", "MO-9"));
    chosen_files = {out};
    station->Export_Config_Ini();
    // The export is an exact copy: the header line left by the failed try must be gone.
    EXPECT_EQ(Read_File(out), Read_File(Ini()));
    EXPECT_NE(Log1(*station).find(out.string() + " Export Success"), std::string::npos);

    // Cancel: nothing at all.
    const std::string before = Log1(*station);
    station->Export_Config_Ini();
    EXPECT_EQ(Log1(*station), before);
}

TEST_F(Station_Commands_Test, Import_Copies_Any_File_Over_The_Settings_File) {
    Make_Station();
    const std::filesystem::path in = dir / "not_ini.txt";
    // The import does not look at the format, so even plain text replaces the settings.
    std::ofstream(in) << "just some text\n";
    chosen_files = {in};
    station->Import_Config_Ini();
    EXPECT_EQ(Read_File(Ini()), "just some text\n");
    EXPECT_NE(Log1(*station).find(Ini().string() + " Import Success"), std::string::npos);
    EXPECT_EQ(station->m_clrFW_Caption, 0x7F0000u);

    chosen_files = {dir / "missing.ini"};
    station->Import_Config_Ini();
    EXPECT_NE(Log1(*station).find(Ini().string() + " Import Fail"), std::string::npos);
    // A failed import must leave the settings file as the last good import made it.
    EXPECT_EQ(Read_File(Ini()), "just some text\n");
}

TEST_F(Station_Commands_Test, Code_Gated_Actions_Act_Only_After_Their_Own_Code) {
    Make_Station();
    // The fixture's prompt returns this value as the verdict on the code and notes which kind was
    // asked for.
    code_answer = false;
    station->OnBnClickedDlUnlock();
    EXPECT_FALSE(station->m_bDL_Unlock);
    station->Manual_Load_Firmware();
    EXPECT_TRUE(station->Cfg_Dlg().Auto_DL_Flag);
    // Two actions were refused, but one message box is expected in all.
    EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"Password Input Error"}));
    // The order shows that each action asks for its own kind of code: the unlock first, then the
    // manual load.
    EXPECT_EQ(asked_codes, (std::vector<Access_Code_Kind>{Access_Code_Kind::DL_Unlock,
                                                          Access_Code_Kind::Station}));

    code_answer = true;
    station->OnBnClickedDlUnlock();
    EXPECT_TRUE(station->m_bDL_Unlock);
    station->Manual_Load_Firmware();
    EXPECT_FALSE(station->Cfg_Dlg().Auto_DL_Flag);
    EXPECT_NE(Log1(*station).find(" <--> Manual Load Firmware"), std::string::npos);
    // The next save of the settings writes the switch.
    station->Cfg_Dlg().Save_Config_Ini();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "Auto_DL_Flag"), "0");
}

// The real prompt with the codes of the tool folder's settings: a wrong code keeps it open, a
// right one in lower case opens the gate.
TEST_F(Station_Commands_Test, The_Password_Prompt_Takes_The_Dl_Unlock_Code_From_The_Settings) {
    Make_Station();
    // Puts the real prompt in place of the fixture's ready answer, so a dialog really opens below.
    station->m_Prompts.access_code = Default_Station_Prompts().access_code;
    // The code typed later is this one in lower case; if the settings gave another, the dialog
    // would not close.
    ASSERT_EQ(Access_Code(Access_Code_Kind::DL_Unlock), "XJQSLHN_KW_XZ");
    std::vector<std::string> steps;
    // Returns false while no password dialog is up, so the timer simply tries again on its next
    // tick.
    auto type_and_ok = [&](const char* entry) {
        auto* dialog = qobject_cast<CDlg_Password*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return false;
        }
        dialog->findChild<QLineEdit*>()->setText(QString::fromUtf8(entry));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    };
    // OnBnClickedDlUnlock does not return until the dialog closes, so the typing has to come from
    // a timer that fires inside the dialog's own event loop.
    QTimer driver;
    // Stage 0 types a wrong code, 1 checks that the dialog is still there, 2 types the right code
    // and 3 is done.
    int stage = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (stage == 0 && type_and_ok("wrong")) {
            stage = 1;
        } else if (stage == 1) {
            // Looked up again on a later tick, after the click has been handled. Had the wrong
            // code closed the dialog, steps would stay empty and the check at the end would fail.
            auto* dialog = QApplication::activeModalWidget();
            if (dialog != nullptr && dialog->isVisible()) {
                steps.push_back("still open");
                stage = 2;
            }
        } else if (stage == 2 && type_and_ok("xjqslhn_kw_xz")) {
            stage = 3;
        }
    });
    driver.start(20);
    station->OnBnClickedDlUnlock();
    driver.stop();
    EXPECT_EQ(steps, (std::vector<std::string>{"still open"}));
    EXPECT_TRUE(station->m_bDL_Unlock);
}

TEST_F(Station_Commands_Test, Load_Fw_Files_Keeps_The_Path_Or_Says_It_Failed) {
    Open_Station();
    code_answer = false;
    station->OnBnClickedLoadFwFiles();
    // A refused code ends the action before a file is asked for, so no path is kept.
    EXPECT_TRUE(station->m_csScat_Cfg_File_Path.empty());
    code_answer = true;
    station->OnBnClickedLoadFwFiles();  // cancelled
    EXPECT_EQ(station->Wnd().fw_caption->text().toStdString(), "SetScatFile Fail");
    chosen_files = {dir / "fw" / "update.zip"};
    station->OnBnClickedLoadFwFiles();
    EXPECT_EQ(station->m_csScat_Cfg_File_Path, dir / "fw" / "update.zip");
    // The path is also written to the settings file at once, without a separate save.
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Scat_Cfg_File_Path"),
              (dir / "fw" / "update.zip").string());
    EXPECT_EQ(station->m_clrFW_Caption, 0x7F0000u);
    // Round brackets give three copies of one kind: each press asked for the code again, including
    // the cancelled one.
    EXPECT_EQ(asked_codes, (std::vector<Access_Code_Kind>(3, Access_Code_Kind::Station)));
}

TEST(Station_Flash_Ids, Every_New_Id_Gets_Its_Own_Key_And_Joins_Every_List) {
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("flash_ids_" + std::to_string(getpid()) + ".ini");
    std::filesystem::remove(ini);
    std::string id1 = "EF4018";
    std::string id2 = "C84017";
    std::string id3 = "EF4018";  // met by two channels
    // A channel without an id adds nothing, but its list must still receive the ids of the others.
    std::string none;
    using Slots = std::array<std::string, 8>;
    Slots list1 = {"AA", "BB"};
    Slots list2 = {"AA", "BB"};
    Slots list3 = {"AA", "BB"};
    Slots list4 = {"AA", "BB"};
    int counts[4] = {2, 2, 2, 2};
    // The holders refer to the locals above, so the results are read back from those lists and
    // counts.
    std::vector<Flash_Id_Holder> holders = {{&id1, list1, &counts[0]},
                                            {&id2, list2, &counts[1]},
                                            {&id3, list3, &counts[2]},
                                            {&none, list4, &counts[3]}};
    // Three ids are present but EF4018 appears twice, so two are new.
    EXPECT_EQ(Add_New_Flash_Ids(holders, ini), 2);
    EXPECT_EQ(Ini_Read_Int(ini, ini::FLASH_NUM), 4);
    // With two known ids the new ones take keys 3 and 4, in the order of the holders.
    EXPECT_EQ(Ini_Read_Text(ini, ini::FLASH_n, 3), "EF4018");
    EXPECT_EQ(Ini_Read_Text(ini, ini::FLASH_n, 4), "C84017");
    for (int i = 0; i < 4; ++i) {
        const Slots& list = *std::array<const Slots*, 4>{&list1, &list2, &list3, &list4}[i];
        EXPECT_EQ(counts[i], 4) << i;
        EXPECT_EQ(list, (Slots{"AA", "BB", "EF4018", "C84017"})) << i;
    }
    // Known now: nothing more.
    EXPECT_EQ(Add_New_Flash_Ids(holders, ini), 0);
    EXPECT_EQ(Ini_Read_Int(ini, ini::FLASH_NUM), 4);
    std::filesystem::remove(ini);
}

TEST_F(Station_Commands_Test, Write_Flash_Asks_Its_Own_Code_And_Writes_Nothing_Without_New_Ids) {
    Make_Station();
    station->OnBnClickedWriteFlash();
    EXPECT_EQ(asked_codes, (std::vector<Access_Code_Kind>{Access_Code_Kind::Flash_List}));
    // The code was accepted, yet without new ids the list file must not even be created.
    EXPECT_FALSE(std::filesystem::exists(dir / "Params_Main.ini"));
}

}  // namespace
