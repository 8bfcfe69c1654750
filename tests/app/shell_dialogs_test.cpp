// The shell's own small dialogs: the MBN autoselect question and the about box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/about_dlg.h"
#include "app/activate_mbn_op_name.h"
#include "platform/message_box.h"
#include "tests/gui/dialog_children.h"
#include "tests/gui/qt_test_app.h"

TEST(Activate_Mbn_Op_Name, Ok_Takes_The_Check_And_Cancel_Leaves_It) {
    Test_App();
    CActivateMbnOpName dialog;
    EXPECT_EQ(dialog.m_iCheck, 0);
    EXPECT_EQ(dialog.windowTitle().toStdString(),
              " Do you need MBN autosel feature enabled by default?");
    // DoModal does not return until the dialog is closed, so the clicks are queued beforehand; the
    // zero timer fires once the dialog's event loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        Child<QCheckBox>(&dialog, "check_Mbn_Autosel")->setChecked(true);
        Button(&dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialog.DoModal(), plat::ID_OK);
    EXPECT_EQ(dialog.m_iCheck, 1);

    // The same dialog runs again and its box is cleared, but Cancel must not copy that: m_iCheck
    // keeps the 1 from the first run.
    QTimer::singleShot(0, &dialog, [&] {
        Child<QCheckBox>(&dialog, "check_Mbn_Autosel")->setChecked(false);
        Button(&dialog, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialog.DoModal(), plat::ID_CANCEL);
    EXPECT_EQ(dialog.m_iCheck, 1);
}

TEST(Small_Dialogs, About_Text) {
    Test_App();
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle().toStdString(), "About This Tool");
    // The title in the box carries the version, unlike the window title above.
    EXPECT_EQ(about.Title_Label()->text().toStdString(), "Nalvio_ZURA_V1.0");
}
