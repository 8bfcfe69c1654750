// Whole downloads of the firehose, fastboot-free EDL families from the single-port page and from
// console mode: a NAND module switched to emergency download and written through the QDLoader
// port, an eMMC module already in emergency download, and a 9x06 module whose carrier files go
// over its AT port first; each ends with PASS, the stand-ins' arguments and the uploaded files
// checked.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>

#include "app/activate_mbn_op_name.h"
#include "common/channel_messages.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_mbn_at.h"
#include "sim/modules/qualcomm/qc_mode_ports.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "sim/tools/standin_install.h"
#include "tests/app/dlg_example_fixture.h"
#include "tests/support/file_lines.h"

namespace {

using page_test::Page_Test;
namespace fs = std::filesystem;

constexpr int kDm = 41;
constexpr int kAt = 43;
constexpr int kQDLoader = 45;

// Both ports of a module come from here with the same ids and the same usb_path, so they read as
// two interfaces of one device. Only the COM number, interface number and description tell them
// apart.
plat::Device_Entry Usb_Port(int com, int interface_no, const std::string& description) {
    plat::Device_Entry e;
    e.com_port = com;
    e.vid = 0x6D3B;
    e.pid = 0x0125;
    e.interface_no = interface_no;
    e.usb_path = "1-4";
    e.description = description;
    return e;
}

struct Edl_Run_Test : Page_Test {
    void SetUp() override {
        Page_Test::SetUp();
        // Written before any page exists. Key() later tells a stored 0 from a missing key, which
        // reads as -1.
        Write_File("Params_Main.ini", "[FIREHOSE]\nQD_1=0\nQD_2=0\nQD_3=0\nQD_4=0\n");
        for (const char* tool :
             {"QSaharaServer.exe", "fh_loader.exe", "Imgpush.exe", "Portflip.exe"}) {
            // The script's log line names the file that Args() reads back, so fh_loader.exe logs
            // to fh_loader.exe.args in the same folder.
            standin::Install(m_Dir / "QCMM" / "CH1", tool,
                             std::string("log ") + tool + ".args\nbehaviour " + tool + "\n");
        }
    }
    void TearDown() override {
        // The page belongs to the base class and would otherwise outlive the members below, so it
        // is destroyed first by hand. After it go the modules, then the ports they were built on.
        page.reset();
        at_module.reset();
        module.reset();
        edl.reset();
        qdloader.reset();
        at.reset();
        dm.reset();
        for (const char* name :
             {"QSaharaServer.exe", "fh_loader.exe", "Imgpush.exe", "Portflip.exe"}) {
            plat::Kill_Tracked_By_Name(name);
        }
        Page_Test::TearDown();
    }
    std::vector<std::string> Args(const std::string& tool) const {
        return test_support::File_Lines(m_Dir / "QCMM" / "CH1" / (tool + ".args"));
    }
    // Matches one whole logged line, so a switch and its value must be given together. It does not
    // tell which run of the tool the argument came from, or in what order.
    bool Has_Arg(const std::string& tool, const std::string& arg) const {
        const auto all = Args(tool);
        return std::find(all.begin(), all.end(), arg) != all.end();
    }
    // A running module on its DM port that switches to a QDLoader port.
    void Start_Firmware(plat::Device_Entry id) {
        dm = std::make_unique<sim::Pty_Port>(id);
        // Built before the module because its hook goes into the config, which is moved into the
        // module below.
        edl = std::make_unique<sim::Qc_Edl_Ports>(*dm, kQDLoader, plat::Device_Table_File(), 500);
        sim::Qc_Module_Config config;
        config.switch_hook = edl->Hook();
        module = std::make_unique<sim::Qc_Module>(*dm, std::move(config), sim::Qc_Mode::Firmware);
        ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));
    }
    // Hides the fixture's version: this one first requires Start to be enabled and allows 60 s
    // instead of 30. A failed assertion leaves only this helper, so the test's own checks still
    // run after it.
    void Run_To_End() {
        ASSERT_TRUE(Start_Enabled()) << Status();
        page->OnBnClickedStart();
        ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(page->Wait_Run_End(5000));
    }
    int Key(int channel) const {
        return plat::Get_Profile_Int(m_Dir / "Params_Main.ini", "FIREHOSE",
                                     "QD_" + std::to_string(channel), -1);
    }

    // Declared with the ports ahead of what is built on them, so that even implicit destruction
    // takes the users down first.
    std::unique_ptr<sim::Pty_Port> dm;
    std::unique_ptr<sim::Pty_Port> at;
    std::unique_ptr<sim::Pty_Port> qdloader;
    std::unique_ptr<sim::Qc_Edl_Ports> edl;
    std::unique_ptr<sim::Qc_Module> module;
    std::unique_ptr<sim::Qc_Mbn_At_Module> at_module;
};

// The firehose folder under root must already exist, because opening an output stream creates no
// folders. Each file holds just its own name, and the programmer's path is returned as the file to
// open on the page.
fs::path Nand_9x05_Package(Page_Test& test, const fs::path& root) {
    for (const char* name : {"firehose/prog_firehose_9x05.elf", "firehose/rawprogram_nand.xml",
                             "firehose/patch0.xml", "efs2.mbn"}) {
        std::ofstream(root / name) << name;
    }
    (void)test;
    return root / "firehose" / "prog_firehose_9x05.elf";
}

TEST_F(Edl_Run_Test, A_Nand_Module_Is_Switched_And_Written_From_The_Page) {
    fs::create_directories(m_Dir / "fw" / "firehose");
    const fs::path chosen = Nand_9x05_Package(*this, m_Dir / "fw");
    // The module runs before the page opens, so its DM port is already there when the package is
    // loaded.
    Start_Firmware(Usb_Port(kDm, 0, "Simulated DM Port"));
    Start_Up_With(chosen);
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(edl->Switches(), 1);
    // Unescaped, the argument is --port=\\.\COM45. 45 is kQDLoader, so the loader must have
    // followed the module to its new port instead of staying on COM41.
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--port=\\\\.\\COM45"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=rawprogram_nand.xml"));
    // The search path is the programmer's own folder, not the package root above it where efs2.mbn
    // lies.
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--search_path=" + (m_Dir / "fw" / "firehose").string()));
    EXPECT_TRUE(Has_Arg("Imgpush.exe", "-pushimage"));
    EXPECT_EQ(Key(1), 0);
}

TEST_F(Edl_Run_Test, An_Emmc_Module_In_Emergency_Download_Is_Written_From_The_Page) {
    for (const char* name : {"prog_emmc_firehose_8909_ddr.mbn", "rawprogram_unsparse.xml",
                             "patch0.xml", "fs_image.img", "zero.bin"}) {
        Write_File(fs::path("emmc") / name, name);
    }
    // No module and no switching hook here: the port carries the QDLoader identity from the start,
    // so the run has nothing to switch.
    qdloader = std::make_unique<sim::Pty_Port>(sim::Qc_Edl_Ports::QDLoader_Identity(kQDLoader));
    ASSERT_TRUE(qdloader->Appear());
    Start_Up_With(m_Dir / "emmc" / "prog_emmc_firehose_8909_ddr.mbn");
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_TRUE(Has_Arg("QSaharaServer.exe", "\\\\.\\COM45"));
    // The prefix and the full path must arrive as one argument, which is why they are joined
    // before the comparison.
    EXPECT_TRUE(Has_Arg("QSaharaServer.exe",
                        "13:" + (m_Dir / "emmc" / "prog_emmc_firehose_8909_ddr.mbn").string()));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=rawprogram_unsparse.xml"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=patch0.xml"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--memoryname=eMMC"));
    // The NAND run expects this tool to be called; here an empty argument list shows that it was
    // not.
    EXPECT_TRUE(Args("Imgpush.exe").empty());
}

TEST_F(Edl_Run_Test, A_9x06_Module_Gets_Its_Carrier_Files_Then_Its_Firmware_From_The_Page) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\r\n<partitions>\r\n"
        "  <partition>\r\n    <name>0:SBL</name>\r\n    <img_name>sbl1.mbn</img_name>\r\n"
        "  </partition>\r\n"
        "  <partition>\r\n    <name>0:MIBIB</name>\r\n    <img_name>partition.mbn</img_name>\r\n"
        "  </partition>\r\n</partitions>\r\n";
    Write_File("pkg/partition_nand.xml", xml);
    for (const char* name :
         {"ENPRG9X06.mbn", "NPRG9X06.mbn", "sbl1.mbn", "partition.mbn",
          "firehose/prog_nand_firehose_9x06.mbn", "firehose/rawprogram_nand_p2K_b128K.xml",
          "firehose/patch_p2K_b128K.xml"}) {
        Write_File(fs::path("pkg") / name, name);
    }
    std::string carrier(1000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats. Index 1
    // gives 10, a line feed, index 38 gives 269 - 256 = 13, a carriage return, and index 219 gives
    // 1536, which wraps to 0. A transfer that treats the file as text would therefore damage it.
    for (size_t i = 0; i < carrier.size(); ++i) {
        carrier[i] = static_cast<char>(i * 7 + 3);
    }
    Write_File("pkg/mbn/ROW_Commercial.mbn", carrier);
    // One folder deeper than the other carrier file; the count of 2 below shows that subfolders
    // are searched too.
    Write_File("pkg/mbn/cmcc/CMCC_VoLTE.mbn", "cmcc");

    at = std::make_unique<sim::Pty_Port>(Usb_Port(kAt, 2, "Simulated AT Port"));
    ASSERT_TRUE(at->Appear());
    at_module = std::make_unique<sim::Qc_Mbn_At_Module>(*at);
    // A configuration already on the module, so that the run has something to delete.
    at_module->Add_Config("OLD_CFG");
    Start_Firmware(Usb_Port(kDm, 0, "Simulated DM Port"));
    Start_Up_With(m_Dir / "pkg" / "firehose" / "prog_nand_firehose_9x06.mbn");
    ASSERT_EQ(page->m_DL_QCMM.QC_CHIP_TYPE, CHIP_9X06);
    ASSERT_EQ(page->m_DL_QCMM.Mbn_File_Cnt, 2);
    page->m_DL_QCMM.m_iCom_Port = kDm;  // the DM port, not the AT port beside it
    // Start asks whether the module is to select its carrier configuration itself: yes.
    QTimer answer;
    // Without this flag a run that never showed the prompt could still pass.
    bool asked = false;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The timer ticks every 20 ms while the prompt is open. With no modal widget, or another
        // kind of one, the cast gives null and the tick does nothing.
        auto* prompt = qobject_cast<CActivateMbnOpName*>(QApplication::activeModalWidget());
        if (prompt == nullptr) {
            return;
        }
        asked = true;
        // Ticked before Ok is clicked, as the click ends the prompt; the choice comes back as
        // autosel 1 in the module's record.
        prompt->findChild<QCheckBox*>("check_Mbn_Autosel")->setChecked(true);
        prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    answer.start(20);
    Run_To_End();
    answer.stop();
    EXPECT_TRUE(asked);
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");

    const sim::Qc_Mbn_Record record = at_module->Record();
    ASSERT_EQ(record.files.size(), 2u);
    EXPECT_EQ(record.files.at("ROW_Commercial.mbn"),
              std::vector<uint8_t>(carrier.begin(), carrier.end()));
    EXPECT_EQ(record.files.at("CMCC_VoLTE.mbn"), (std::vector<uint8_t>{'c', 'm', 'c', 'c'}));
    // The vector comparison fixes the order as well: the file directly in mbn comes first, then
    // the one in cmcc. It also shows that OLD_CFG is gone and that names are stored without their
    // folder.
    EXPECT_EQ(record.configs, (std::vector<std::string>{"ROW_Commercial.mbn", "CMCC_VoLTE.mbn"}));
    EXPECT_NE(std::find(record.commands.begin(), record.commands.end(),
                        "AT+YMBNCFG=\"Delete\",\"OLD_CFG\""),
              record.commands.end());
    EXPECT_EQ(record.autosel, 1);
    EXPECT_EQ(edl->Switches(), 1);
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--port=\\\\.\\COM45"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=rawprogram_nand_p2K_b128K.xml"));
}

}  // namespace
