// Pictures of the "Upgrade FW" page in the main window before and after a package is loaded,
// for review of the look (build/screenshots/upgrade_fw_*.png).
#include <QImage>

#include "app/main_frame.h"
#include "app/mt_view.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "tests/app/dlg_example_fixture.h"
#include "tests/support/screen_shots.h"

namespace {

namespace fs = std::filesystem;

struct Page_Screenshot_Test : page_test::Page_Test {
    void Save(QWidget& widget, const char* name) { shots::Save(widget, name); }
};

TEST_F(Page_Screenshot_Test, Before_And_After_A_Package_Is_Loaded) {
    plat::Device_Entry id;
    id.com_port = 12;
    id.description = "Simulated DM port";
    // Declared before the frame, so it is destroyed after the window that may list it.
    sim::Pty_Port port(id);
    ASSERT_TRUE(port.Appear());
    const fs::path old_cwd = fs::current_path();
    // The working directory belongs to the whole process, so the old one is kept and put back
    // after the block; a later test would otherwise start in this test's folder.
    fs::current_path(m_Dir);
    {
        CMainFrame frame;
        frame.setWindowTitle(QStringLiteral("Nalvio_ZURA_V1.0"));
        frame.View()->OnInitialUpdate();
        CDlg_Example& dlg = frame.View()->Dlg_Example();
        // The package is written only after the first picture, so these steps find none in the
        // test's folder and the picture shows the page with nothing loaded.
        dlg.Start_Up_Steps();
        Save(frame, "upgrade_fw_empty.png");

        sim::Qc_Hex_Package package;
        ASSERT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / "pkg", {}, &package));
        dlg.Load_FW_Path(package.chosen_file);
        EXPECT_EQ(dlg.Platform_Code, 2);
        Save(frame, "upgrade_fw_loaded.png");
    }
    fs::current_path(old_cwd);
}

}  // namespace
