/*
 * Checks the access code comparison and the small prompts by driving real dialogs with Qt key and
 * mouse events. A dialog opened with show is worked directly from the test, while one opened with
 * DoModal blocks, so its clicks are queued on a timer beforehand. Some tests change the tool
 * folder or the working directory, which the whole process shares, and put it back at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "common/access_codes.h"
#include "gui/dlg_password.h"
#include "gui/work_num.h"
#include "gui/write_flash_id.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "tests/gui/dialog_children.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/screen_shots.h"

namespace fs = std::filesystem;

TEST(Access_Code, Entry_Is_Upper_Cased_And_Compared_Exactly) {
    struct Case {
        const char* expected;
        const char* entered;
        bool matches;
    } cases[] = {
        {"VARAVAD", "VARAVAD", true},
        {"VARAVAD", "varavad", true},
        {"VARAVAD", "VaRaVaD", true},
        {"VARAVAD", "VARAVA", false},
        {"VARAVAD", "VARAVAD ", false},
        {"VARAVAD", "", false},
        {"XJQSLHN_KW_XZ", "xjqslhn_kw_xz", true},
        {"lower", "lower", false},  // codes are kept upper case; the entry always is
        {"", "", false},            // no code set: the gate never opens
    };
    for (Case c : cases) {
        EXPECT_EQ(Access_Code_Matches(c.expected, c.entered), c.matches)
            << c.expected << " / " << c.entered;
    }
}

TEST(Access_Code, The_Station_Codes_Are_Settings_Of_The_Tool_Folder) {
    // The tool folder outlives this test, so it is saved here and restored in the last line. The
    // checks between are EXPECT, not ASSERT, so a failure still reaches that line.
    fs::path old = plat::Tool_Dir();
    plat::Set_Tool_Dir(NALVIO_SOURCE_DIR "/res/ini");
    EXPECT_EQ(Access_Code(Access_Code_Kind::Station), "VARAVAD");
    EXPECT_EQ(Access_Code(Access_Code_Kind::Flash_List), "XFJGTOF_PU");
    EXPECT_EQ(Access_Code(Access_Code_Kind::DL_Unlock), "XJQSLHN_KW_XZ");
    // A folder without settings gives an empty code, and the comparison refuses an empty code even
    // for an empty entry, so missing settings do not open the gate.
    plat::Set_Tool_Dir("/nonexistent-folder-of-nalvio");
    EXPECT_EQ(Access_Code(Access_Code_Kind::Station), "");
    plat::Set_Tool_Dir(old);
}

TEST(Dlg_Password, Right_Code_Closes_With_Ok_And_A_Wrong_One_Keeps_It_Open_And_Empty) {
    // Comes first because Qt cannot build a widget before the application object exists.
    Test_App();
    CDlg_Password dialog;
    dialog.m_csExpected = "VARAVAD";
    dialog.show();
    auto* edit = Child<QLineEdit>(&dialog, "edit_Password");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    QTest::keyClicks(edit, "wrong");
    Button(&dialog, QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.isVisible());
    // Rejected is also the result of a dialog that has not closed yet, so it is the visibility
    // check above that shows the prompt stayed open.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(edit->text().isEmpty());

    QTest::keyClicks(edit, "varavad");
    QTest::keyClick(edit, Qt::Key_Return);  // Enter is OK here
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(edit->text().isEmpty());

    CDlg_Password cancelled;
    cancelled.m_csExpected = "VARAVAD";
    // Queued before DoModal, which returns only once the dialog closes; the click fires inside its
    // event loop.
    QTimer::singleShot(0, &cancelled,
                       [&] { Button(&cancelled, QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(cancelled.DoModal(), plat::ID_CANCEL);
}

TEST(Work_Num, Enter_Never_Closes_And_Ok_Writes_Both_Numbers) {
    Test_App();
    fs::path old_cwd = fs::current_path();
    fs::path dir = fs::temp_directory_path() / plat::Format("nalvio_worknum_%d", getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The dialog finds this file through the working directory. The key Other is there to show
    // that saving leaves foreign entries alone.
    std::ofstream(dir / "Multi_Config.ini") << "[Main]\nWorkNum=A100\nLineNum=L7\nOther=1\n";
    fs::current_path(dir);

    CWorkNum dialog;
    // Called by hand because show is used in place of DoModal; the fields are expected to hold the
    // file's values afterwards.
    dialog.OnInitDialog();
    dialog.show();
    auto* work = Child<QLineEdit>(&dialog, "edit_Work_Num");
    auto* line = Child<QLineEdit>(&dialog, "edit_Line_Num");
    EXPECT_EQ(work->text().toStdString(), "A100");
    EXPECT_EQ(line->text().toStdString(), "L7");

    QPushButton* ok = Button(&dialog, QDialogButtonBox::Ok);
    // Return is the main key and Enter the one on the keypad. The OK button is tried too, as a
    // focused button could take the key as a click.
    for (QWidget* target :
         {static_cast<QWidget*>(work), static_cast<QWidget*>(line), static_cast<QWidget*>(ok)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible()) << target->objectName().toStdString();
    }
    // Only the Enter key is swallowed: typing, and a click with modifiers held, still work.
    line->clear();
    work->clear();
    QTest::mouseClick(ok, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    fs::path ini = dir / "Multi_Config.ini";
    // The default "?" tells the two cases apart: an empty result means the key was written empty,
    // while "?" would mean it is missing.
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "WorkNum", "?"), "");
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "LineNum", "?"), "");
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "Other", "?"), "1");

    // Both numbers are now stored empty, so the typed text becomes the whole value of each field.
    CWorkNum again;
    again.OnInitDialog();
    again.show();
    QTest::keyClicks(Child<QLineEdit>(&again, "edit_Work_Num"), "E42");
    QTest::keyClicks(Child<QLineEdit>(&again, "edit_Line_Num"), "Line 3");
    Button(&again, QDialogButtonBox::Ok)->click();
    EXPECT_EQ(again.m_csWork_Num, "E42");
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "LineNum", "?"), "Line 3");

    // The working directory is left before the folder under it is deleted.
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}

TEST(Small_Dialogs, Write_Flash_Id_Text) {
    Test_App();
    CWriteFlashId flash;
    EXPECT_EQ(flash.windowTitle().toStdString(), "Write Flash ID");
    QTimer::singleShot(0, &flash, [&] { Button(&flash, QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(flash.DoModal(), plat::ID_OK);
}

// The prompt as a person meets it: opened modal, drawn on the screen (not one colour, also on a
// real X server), and a code typed into it is taken.
TEST(Password_Prompt, Draws_When_Opened_And_Takes_A_Typed_Code) {
    Test_App();
    CDlg_Password dialog;
    dialog.m_csExpected = "VARAVAD";
    QImage picture;
    bool typed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // The driver fires every 20 ms and waits until the prompt is the active modal window and
        // exposed, since a picture taken earlier could miss its contents. After that typed turns
        // the later ticks into no-ops.
        if (typed || QApplication::activeModalWidget() != &dialog ||
            dialog.windowHandle() == nullptr || !dialog.windowHandle()->isExposed()) {
            return;
        }
        typed = true;
        // Taken before the typing, because the right code closes the prompt.
        picture = shots::Save(dialog, "dlg_password_shown.png");
        QWidget* focus = QApplication::focusWidget();
        // ASSERT leaves only this lambda, not the test. The prompt then stays open until the
        // ten-second timer rejects it.
        ASSERT_EQ(focus, Child<QLineEdit>(&dialog, "edit_Password"));
        QTest::keyClicks(focus, "varavad");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    driver.start(20);
    // Keeps a prompt that is never exposed or never takes the code from blocking the run: it is
    // rejected after ten seconds and the ID_OK check fails.
    QTimer::singleShot(10000, &dialog, [&] { dialog.reject(); });
    EXPECT_EQ(dialog.DoModal(), plat::ID_OK);
    driver.stop();
    EXPECT_TRUE(typed);
    // Each fault found in the picture is reported as a failure of its own; an empty list passes.
    for (const std::string& fault : shots::Faults(picture)) {
        ADD_FAILURE() << "the prompt on the screen: " << fault;
    }
}
