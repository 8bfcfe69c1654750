// Firmware loading on the single-port page: the checks of the chosen path, the platform of
// each kind of package, the Qualcomm preparation with its file list and options, and the
// platforms whose engines this build does not carry.
#include <QComboBox>
#include <QPushButton>

#include "common/channel_messages.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
using page_test::Row;
namespace fs = std::filesystem;

// Prepares firmware packages of several kinds on the single-port page and checks what the page
// makes of each, without starting a download. The fixture writes a package into the test folder,
// saves its path in MainConfig.ini, builds the page and lets it prepare the package. The tests
// then compare the platform code, status text, file rows, buttons and the options handed to the
// engine. Later changes of a control reach the engine only after Controls_To_Members and then
// Init_FW_File, or through the handler of that control.
struct Load_Test : Page_Test {
    sim::Qc_Hex_Package package;

    // The generated package is also kept in the member, so package.chosen_file names the one
    // written last; a second call replaces it. The returned file is the one a user would choose,
    // and the other images lie in its folder.
    fs::path Hex_Package(const std::string& folder = "pkg") {
        sim::Qc_Hex_Package_Options options;
        options.image_size = 600;
        EXPECT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / folder, options, &package));
        return package.chosen_file;
    }
    // A page whose saved firmware path is the given file, prepared as at start-up.
    void Start_Up_With(const fs::path& fw_path, const std::string& more = "") {
        // Each call writes the settings anew and builds another page, so nothing of an earlier
        // page's choices carries over except the files in the test folder.
        Write_File("MainConfig.ini",
                   "[Main]\nScat_Cfg_File_Path=" + fw_path.string() + "\n" + more);
        Make_Page();
        page->Load_Module_Types();
        page->Init_FW_File();
    }
    // The files are given by full path, and 7z stores such files under their bare names, so
    // src/pkg.json ends up at the top of the archive. A failing 7z is reported with its output,
    // and the path is returned all the same.
    std::string Zip(const std::string& name, const std::vector<std::string>& files) {
        std::vector<std::string> args = {"a", "-tzip", (m_Dir / name).string()};
        for (const std::string& file : files) {
            args.push_back((m_Dir / file).string());
        }
        plat::Run_Result run = plat::Run_Tool("/usr/bin/7z", args, 20000);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return (m_Dir / name).string();
    }
};

TEST_F(Load_Test, A_Hex_Package_Is_Prepared_With_Its_Files_Options_And_Progress_Range) {
    const fs::path chosen = Hex_Package();
    Start_Up_With(chosen);
    const fs::path folder = chosen.parent_path();

    EXPECT_EQ(page->Platform_Code, 2);
    EXPECT_EQ(page->m_DL_QCMM.QC_CHIP_TYPE, CHIP_6695);
    EXPECT_EQ(Status(),
              "Do not remove USB or terminate the downloading process before it completes.");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_IDLE);
    EXPECT_TRUE(Start_Enabled());
    EXPECT_FALSE(Widget<QPushButton>("btn_Stop")->isVisibleTo(page.get()));
    EXPECT_EQ(Widget<QPushButton>("btn_Load_FW")->text().toStdString(), "Load FW Files");
    EXPECT_EQ(page->Progress_Bar()->maximum(), 1000);
    EXPECT_EQ(Widget<QComboBox>("combo_Option")->count(), 5);

    // The order counts, since whole vectors are compared: the two loaders come first, then the
    // partition table, the boot images, AMSS and the EFS image.
    const std::vector<Row> expected = {
        {"ENPRG6695", (folder / "ENPRG6695.hex").string(), true},
        {"NPRG6695", (folder / "NPRG6695.hex").string(), true},
        {"PARTITION", (folder / "partition.mbn").string(), true},
        {"DBL", (folder / "DBL.mbn").string(), true},
        {"FSBL", (folder / "FSBL.mbn").string(), true},
        {"OSBL", (folder / "OSBL.mbn").string(), true},
        {"AMSS", (folder / "AMSS.mbn").string(), true},
        {"EFS", (folder / "efs.mbn").string(), true},
    };
    EXPECT_EQ(Rows(), expected);

    // "Download MBN & QCN": the images and the package's EFS image, no NV backup or restore.
    const CDL_QCMM& qc = page->m_DL_QCMM;
    EXPECT_EQ(qc.OP_FLAG_DOWNLOAD, 1);
    EXPECT_EQ(qc.OP_FLAG_CEFS, 1);
    EXPECT_EQ(qc.OP_FLAG_RESTORE_QCN_A, 0);
    EXPECT_EQ(qc.OP_FLAG_BACKUP_QCN_B, 0);
    EXPECT_EQ(qc.OP_FLAG_RESTORE_QCN_B, 0);
    // The backup entry has a name but is not enabled, which is why the list above holds no row for
    // it.
    EXPECT_EQ(qc.Qcn_B.Name, "QCN-B");
    EXPECT_FALSE(qc.Qcn_B.Enabled);
    EXPECT_EQ(qc.Comm_Type, 0);
    // The folder of the settings is also the tool folder, and the two paths below are expected
    // directly inside it.
    EXPECT_EQ(qc.Tool_Folder, m_Dir);
    EXPECT_EQ(qc.Nv_Definition_Path, m_Dir / "NvDefinition.xml");
    EXPECT_EQ(qc.Params_Ini_Path, m_Dir / "Params_Main.ini");
    EXPECT_EQ(qc.m_iBaud_Rate, 460800);  // BR_Main defaults to 460800

    // A click on a check box does not change what the engine will use.
    QTableWidgetItem* first = page->File_List()->item(0, 0);
    first->setCheckState(Qt::Unchecked);
    EXPECT_EQ(first->checkState(), Qt::Checked);
}

TEST_F(Load_Test, Each_Package_Kind_Gets_Its_Platform_And_Unbuilt_Ones_Are_Refused_By_Name) {
    // One package and what the page must make of it; a code of -1 means that no platform was
    // recognised.
    struct Case {
        const char* file;
        int code;
        const char* status;
    };
    Write_File("ptable_dir/keep.txt", "x");
    // Each file holds only the word "image", so the platform is told by the path. The first three
    // are recognised and then refused for their contents. The two .bin files show that the
    // extension alone does not decide: BOOTLOADER_NV725.bin gives 10, plain.bin gives -1.
    const Case cases[] = {
        {"rda/fw.lod", 3, "FAIL, Load_Lod_File_Params, No flash mode data!"},
        {"intel/fw.fls", 5, "FAIL, Get FW.fls file index error!"},
        // The engine's own load refuses a package without its system image.
        {"eflash/BOOTLOADER_NV725.bin", 10, "error,load_fw_file,There is no system bin file.file!"},
        {"other/fw.doc", -1, "Error, Tool can not detect platform name!"},
        {"other/plain.bin", -1, "Error, Tool can not detect platform name!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Start_Up_With(Write_File(c.file, "image"));
        EXPECT_EQ(page->Platform_Code, c.code);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
        EXPECT_TRUE(Rows().empty());
        EXPECT_FALSE(Start_Enabled());
        // Load FW must stay usable after a refusal, or the user could not choose another package.
        EXPECT_TRUE(Widget<QPushButton>("btn_Load_FW")->isEnabled());
    }
    // These refusals go to the status line alone; none of the five opens a message box.
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Load_Test, An_Asr_Package_Is_Unpacked_And_Told_By_Its_Key_File) {
    Write_File("src/pkg.json", "{}");
    Write_File("src/image.bin", "data");
    Write_File("src/readme.txt", "no key");
    // The three files fail at different stages: this one is unpacked and recognised, the next is
    // unpacked but holds no key file, and the last cannot be unpacked at all.
    const fs::path with_key = Zip("asr.zip", {"src/pkg.json", "src/image.bin"});
    const fs::path without_key = Zip("nokey.zip", {"src/readme.txt"});
    const fs::path broken = Write_File("broken.zip", "this is no archive");

    Start_Up_With(with_key);
    EXPECT_EQ(page->Platform_Code, 7);
    EXPECT_EQ(page->m_iASR_Package_Kind, 1);  // aboot: a .json package
    // This tool folder has no aboot engine library.
    EXPECT_EQ(Status(), "LoadLibrary for aboot.dll failed");
    // The folder for unpacking must be gone even though the preparation ended in an error after it
    // was used.
    EXPECT_FALSE(fs::exists(m_Dir / "TempPackage"));

    Start_Up_With(without_key);
    EXPECT_EQ(Status(), "Find Key Fail!");
    Start_Up_With(broken);
    EXPECT_EQ(Status(), "ExactZipPackage Fail!");
    EXPECT_FALSE(Start_Enabled());
}

TEST_F(Load_Test, Paths_That_Cannot_Be_Used_Leave_Only_Load_Enabled) {
    Make_Page();
    // No settings file was written, so there is no saved path. This gives a different text from a
    // saved path that has since vanished, which follows.
    page->Init_FW_File();
    EXPECT_EQ(Status(), "Please choose download firmware.");
    EXPECT_FALSE(Start_Enabled());
    EXPECT_TRUE(Widget<QPushButton>("btn_Load_FW")->isEnabled());

    Start_Up_With(m_Dir / "gone" / "NPRG6695.hex");
    EXPECT_EQ(Status(), "Old path not exist,please choose download firmware.");
    EXPECT_FALSE(Start_Enabled());
    EXPECT_TRUE(Widget<QPushButton>("btn_Load_FW")->isEnabled());

    // The package itself is complete; the blank in the folder name is the one reason left for the
    // refusal.
    const fs::path blank = Hex_Package("with blank");
    Start_Up_With(blank);
    EXPECT_EQ(Status(), "Fail,Tool And Firmware Path Have Space!");
    EXPECT_TRUE(Box_Shown("Fail,Tool And Firmware Path Have Space!"));
    EXPECT_FALSE(Start_Enabled());
    EXPECT_NE(page->Platform_Code, 2);  // refused before any recognition
}

TEST_F(Load_Test, A_Package_Without_What_The_Operation_Needs_Is_Refused_With_The_Engine_Text) {
    const fs::path chosen = Hex_Package();
    // The file is removed after the whole package was written, so it is the only thing lacking.
    // The chosen hex file is intact, hence the platform is still recognised as 2 before the engine
    // refuses.
    fs::remove(chosen.parent_path() / "partition.mbn");
    Start_Up_With(chosen);
    EXPECT_EQ(page->Platform_Code, 2);
    EXPECT_EQ(Status(), "ERROR, FW does not contain partition file!");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
    EXPECT_FALSE(Start_Enabled());
}

TEST_F(Load_Test, The_Com_Port_List_Shows_The_Present_Ports_And_Keeps_The_Index_In_It) {
    std::vector<std::unique_ptr<sim::Pty_Port>> ports;
    for (int com : {3, 5, 9}) {
        plat::Device_Entry id;
        id.com_port = com;
        id.description = "Simulated port";
        ports.push_back(std::make_unique<sim::Pty_Port>(id));
        ASSERT_TRUE(ports.back()->Appear());
    }
    // Com_Main and BR_Main are list indexes, not a port number and a rate. Index 7 lies beyond the
    // three ports 3, 5 and 9, so the page falls back to the last index, 2, which is port 9; index
    // 4 of the baud rates is 115200.
    Start_Up_With(Hex_Package(), "Com_Main=7\nBR_Main=4\n");
    QComboBox* list = Widget<QComboBox>("combo_Com");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(page->m_iCom_Idx, 2);
    EXPECT_EQ(list->currentText().toStdString(), "9");
    EXPECT_EQ(page->m_DL_QCMM.m_iCom_Port, 9);
    EXPECT_EQ(page->m_DL_QCMM.m_iBaud_Rate, 115200);

    // A new choice is saved and goes into the engine at once.
    list->setCurrentIndex(0);
    // The handler is called directly, as for a choice made by the user. Index 0 is port 3: the
    // engine gets the port number, while the settings file gets the index.
    page->OnCbnSelchangeComBaud();
    EXPECT_EQ(page->m_DL_QCMM.m_iCom_Port, 3);
    EXPECT_EQ(plat::Get_Profile_Int(m_Dir / "MainConfig.ini", "Main", "Com_Main", -1), 0);
}

TEST_F(Load_Test, Backup_Qcn_Keeps_The_Chosen_Name_Without_Its_Own_Extension) {
    Start_Up_With(Hex_Package());
    ASSERT_TRUE(Start_Enabled());
    // The Option panel shows the list; "Backup QCN" is chosen.
    page->m_ucPanel_M = 1;
    Widget<QComboBox>("combo_Option")->setCurrentIndex(1);
    page->Controls_To_Members();
    page->Init_FW_File();
    EXPECT_EQ(Widget<QPushButton>("btn_Load_FW")->text().toStdString(), "Set Backup File");

    // The folder name contains ".qcn" as well. Only the file's own extension may go, giving
    // nv.qcn.d/nv; cutting at the first ".qcn" would spoil the folder.
    page->Load_FW_Path(m_Dir / "nv.qcn.d" / "nv.qcn");
    EXPECT_EQ(page->m_csQCN_Path, m_Dir / "nv.qcn.d" / "nv");
    EXPECT_EQ(plat::Get_Profile_String(m_Dir / "MainConfig.ini", "Main", "QCN_Temp_File_Path"),
              (m_Dir / "nv.qcn.d" / "nv").string());
    // The package stays; only the backup runs.
    EXPECT_EQ(page->m_csFW_Path, package.chosen_file);
    // This is a reference to the page's engine, so the checks after the second preparation below
    // read the new values through it.
    const CDL_QCMM& qc = page->m_DL_QCMM;
    EXPECT_EQ(qc.OP_FLAG_DOWNLOAD, 0);
    EXPECT_EQ(qc.OP_FLAG_BACKUP_QCN_B, 1);
    EXPECT_EQ(qc.Qcn_B.Name, "QCN-BACKUP");
    EXPECT_EQ(qc.Qcn_B.Path, m_Dir / "nv.qcn.d" / "nv");
    // The list is replaced as a whole: the images of the package, which stays chosen, no longer
    // appear in it.
    const std::vector<Row> expected = {{"QCN-BACKUP", (m_Dir / "nv.qcn.d" / "nv").string(), true}};
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(Start_Enabled());

    // "Backup & Restore QCN + Download MBN": images, EFS, backup and restore of qcn_backup.
    Widget<QComboBox>("combo_Option")->setCurrentIndex(3);
    page->Controls_To_Members();
    page->Init_FW_File();
    EXPECT_EQ(qc.OP_FLAG_DOWNLOAD, 1);
    EXPECT_EQ(qc.OP_FLAG_CEFS, 1);
    EXPECT_EQ(qc.OP_FLAG_RESTORE_QCN_A, 0);
    EXPECT_EQ(qc.OP_FLAG_BACKUP_QCN_B, 1);
    EXPECT_EQ(qc.OP_FLAG_RESTORE_QCN_B, 1);
    // This option uses a fixed name in the tool folder and not the backup name chosen before.
    EXPECT_EQ(qc.Qcn_B.Path, m_Dir / "qcn_backup");
    ASSERT_FALSE(Rows().empty());
    // The backup entry comes after the images of the package.
    EXPECT_EQ(Rows().back(), (Row{"QCN-B", (m_Dir / "qcn_backup").string(), true}));
}

}  // namespace
