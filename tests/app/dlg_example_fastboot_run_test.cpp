// Whole downloads of the fastboot family (9x15) from the single-port page: a module already in
// fastboot (the direct road) and a running module whose boot images go over its DM port before
// a streaming reset sends it into fastboot (the DM road). Both end on the DM port with PASS, the
// fastboot stand-in's arguments and the flashed images checked.
#include <chrono>
#include <fstream>

#include "platform/process.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_mode_ports.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "sim/tools/standin_install.h"
#include "tests/app/dlg_example_fixture.h"
#include "tests/support/file_lines.h"

namespace {

using page_test::Page_Test;
namespace fs = std::filesystem;

constexpr int kDm = 41;

struct Fastboot_Run_Test : Page_Test {
    void SetUp() override {
        Page_Test::SetUp();
        plat::Set_Time_Scale(0.05);
        channel = m_Dir / "QCMM" / "CH1";
        standin::Install(channel, "fastboot.exe");
        // A 9x15 package: two programmers, the partition table, boot images and the images
        // that fastboot flashes.
        auto bytes = [](size_t n, int seed) {
            std::vector<uint8_t> data(n);
            for (size_t i = 0; i < n; ++i) {
                data[i] = static_cast<uint8_t>(i * 31 + seed);
            }
            return data;
        };
        // The temporary boot images that the DM road writes before fastboot.
        Write_File("QCMM/sbl2_tmp.mbn", std::string(300, 'S'));
        Write_File("QCMM/appsboot_tmp.mbn", std::string(300, 'A'));
        Write_File("pkg/ENPRG9X15.hex", sim::Qc_Intel_Hex(bytes(600, 1), 0x00100000));
        Write_File("pkg/NPRG9X15.hex", sim::Qc_Intel_Hex(bytes(600, 2), 0x00100000));
        for (const char* name : {"partition.mbn", "sbl1.mbn", "sbl2.mbn", "rpm.mbn", "appsboot.mbn",
                                 "mdm9615-boot.img", "mdm9615-sysfs-rootfs.yaffs2"}) {
            const auto data = bytes(700 + std::string(name).size(), static_cast<int>(name[1]));
            Write_File(fs::path("pkg") / name, std::string(data.begin(), data.end()));
        }
    }
    void TearDown() override {
        page.reset();
        module.reset();
        device.reset();
        dm.reset();
        plat::Kill_Tracked_By_Name("fastboot.exe");
        Page_Test::TearDown();
    }
    void Start_Module(sim::Qc_Module_Config config) {
        plat::Device_Entry id;
        id.com_port = kDm;
        id.vid = 0x05C6;
        id.pid = 0x9215;
        id.interface_no = 0;
        id.description = "Simulated DM port";
        dm = std::make_unique<sim::Pty_Port>(id);
        device = std::make_unique<sim::Qc_Fastboot_Device>(*dm, channel, "mdm9615_sim01", 500);
        config.firmware = sim::Qc_Firmware::Diag_9x15;
        config.loader = sim::Qc_Loader::Mdm9x15;
        config.switch_hook = device->Hook();
        module = std::make_unique<sim::Qc_Module>(*dm, std::move(config), sim::Qc_Mode::Firmware);
        device->Set_Module(module.get());
        ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));
    }
    void Run_Page() {
        Write_File("MainConfig.ini", "[Main]\nBR_Main=4\nScat_Cfg_File_Path=" +
                                         (m_Dir / "pkg" / "ENPRG9X15.hex").string() + "\n");
        Make_Page();
        page->Init_FW_File();
        ASSERT_EQ(page->m_DL_QCMM.QC_CHIP_TYPE, CHIP_9X15);
        ASSERT_TRUE(Start_Enabled()) << Status();
        page->OnBnClickedStart();
        ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(90)));
        ASSERT_TRUE(page->Wait_Run_End(5000));
    }
    std::vector<std::string> Runs() const {
        std::vector<std::string> lines = test_support::File_Lines(channel / sim::QC_FB_ARGS_FILE);
        std::erase(lines, "devices");
        return lines;
    }
    void Expect_Flashed() {
        const fs::path pkg = m_Dir / "pkg";
        EXPECT_EQ(Runs(), (std::vector<std::string>{
                              "flash sbl2 " + (pkg / "sbl2.mbn").string(),
                              "flash aboot " + (pkg / "appsboot.mbn").string(),
                              "flash system " + (pkg / "mdm9615-sysfs-rootfs.yaffs2").string(),
                              "flash boot " + (pkg / "mdm9615-boot.img").string(), "erase misc",
                              "reboot"}));
        EXPECT_TRUE(Read_File("QCMM/CH1/fastboot_flashed/aboot") == Read_File("pkg/appsboot.mbn"));
        EXPECT_TRUE(Read_File("QCMM/CH1/fastboot_flashed/system") ==
                    Read_File("pkg/mdm9615-sysfs-rootfs.yaffs2"));
        EXPECT_EQ(device->Reboots(), 1);
    }

    fs::path channel;
    std::unique_ptr<sim::Pty_Port> dm;
    std::unique_ptr<sim::Qc_Fastboot_Device> device;
    std::unique_ptr<sim::Qc_Module> module;
};

TEST_F(Fastboot_Run_Test, A_Module_In_Fastboot_Is_Flashed_By_The_Direct_Road) {
    Start_Module({});
    // The page sees the DM port, then the module is found in fastboot when the run starts.
    Write_File("MainConfig.ini", "[Main]\nBR_Main=4\nScat_Cfg_File_Path=" +
                                     (m_Dir / "pkg" / "ENPRG9X15.hex").string() + "\n");
    Make_Page();
    page->Init_FW_File();
    ASSERT_TRUE(Start_Enabled()) << Status();
    device->Enter_Fastboot();
    page->OnBnClickedStart();
    ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(90)));
    ASSERT_TRUE(page->Wait_Run_End(5000));
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    Expect_Flashed();
    EXPECT_EQ(page->m_DL_QCMM.m_iCom_Port, kDm);
}

TEST_F(Fastboot_Run_Test, A_Running_Module_Takes_The_Dm_Road_Into_Fastboot) {
    Start_Module({});
    Run_Page();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    Expect_Flashed();
    // The boot images went over the DM port before fastboot, the rest after it.
    const sim::Qc_Module_Record record = module->Record();
    EXPECT_GE(record.resets, 1);
    EXPECT_FALSE(record.images.empty());
}

}  // namespace
