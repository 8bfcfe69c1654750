// The fastboot road of the 9x15 family: what a device listing counts, the flash, erase and
// reboot steps against the fastboot stand-in and the system's fastboot, and the direct road of
// a module that is in fastboot already, back on its DM port at the end.
#include <gtest/gtest.h>

#include <fstream>

#include "engines/qualcomm/qc_fastboot_devices.h"
#include "platform/process.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_mode_ports.h"
#include "sim/tools/standin_install.h"
#include "tests/support/file_lines.h"

namespace {

using qc_test::Bytes;

TEST(Fb_Count_Devices, Listings) {
    struct Case {
        const char* what;
        const char* listing;
        int count;
        bool module;
    };
    const Case cases[] = {
        {"one module", "mdm9615_0001\tfastboot\n", 1, true},
        {"two devices", "mdm9615_0001\tfastboot\r\nABC123\tfastboot\r\n", 2, true},
        {"another maker's device", "ABC123\tfastboot\n", 1, false},
        {"none", "", 0, false},
        {"an error text", "fastboot: error: no devices/emulators found fastboot\n", 0, false},
        {"a shell's text", "sh: 1: fastboot.exe: not found\n", 0, false},
        {"no permissions", "mdm9615_0001\tno permissions; see [http://x]\n", 0, false},
        {"a word before the tab", "waiting for mdm fastboot\tfastboot\n", 0, false},
        {"a last line without line end", "mdm1\tfastboot", 1, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the check.
        bool module = !c.module;
        EXPECT_EQ(Fb_Count_Devices(c.listing, &module), c.count) << c.what;
        EXPECT_EQ(module, c.module) << c.what;
    }
}

struct Fastboot_Test : qc_test::Sim_Test {
    void SetUp() override {
        Sim_Test::SetUp();
        plat::Set_Time_Scale(0.03);
        tool = m_Dir / "tool";
        channel = tool / "QCMM" / "CH1";
        std::filesystem::create_directories(channel);
        qc.Tool_Folder = tool;
        qc.QC_CHIP_TYPE = CHIP_9X15;
    }
    // Running tools are killed first, so none still works in the channel folder while the rest is
    // taken down. The module and the device were both built on the base's pty and therefore go
    // before the base TearDown.
    void TearDown() override {
        plat::Kill_Tracked_By_Name("fastboot.exe");
        plat::Kill_Tracked_By_Name("fastboot");
        module.reset();
        device.reset();
        Sim_Test::TearDown();
    }
    void Install_Stand_In() { standin::Install(channel, "fastboot.exe"); }
    // Writes size random bytes to name.img and records the same size in the item, because the
    // progress is worked out from the sizes. Different seeds give the images different content, so
    // a mix-up shows when the flashed bytes are compared.
    FW_FILE_ITEM Image(const std::string& name, size_t size, uint32_t seed) {
        FW_FILE_ITEM item;
        item.Name = name;
        item.Path = Write_File(name + ".img", qc_test::Random_Bytes(size, seed));
        item.Size = static_cast<int64_t>(size);
        item.Enabled = true;
        return item;
    }
    Bytes Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Drops the "devices" polls, whose number depends on timing, and leaves the other commands in
    // the order they ran.
    std::vector<std::string> Runs() {
        std::vector<std::string> lines = test_support::File_Lines(channel / sim::QC_FB_ARGS_FILE);
        std::erase(lines, "devices");
        return lines;
    }

    std::filesystem::path tool;
    std::filesystem::path channel;
    std::unique_ptr<sim::Qc_Fastboot_Device> device;
};

TEST_F(Fastboot_Test, DirectRoadFlashesEveryImageAndFindsTheDmPortAgain) {
    Install_Stand_In();
    device = std::make_unique<sim::Qc_Fastboot_Device>(*pty, channel, "mdm9615_sim01", 500);
    ASSERT_TRUE(pty->Appear());
    module =
        std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
    device->Set_Module(module.get());
    device->Enter_Fastboot();
    qc.Image_Slot[1] = Image("APPSBL", 100, 1);
    qc.Image_Slot[3] = Image("Boot", 200, 2);
    qc.Partition = Image("partition", 50, 3);
    qc.Yaffs2_Item[0] = Image("system", 300, 4);
    qc.OP_FLAG_DOWNLOAD = 0;

    ASSERT_EQ(qc.DL_FW_Fastboot(), 0) << qc.m_csError_Info;

    // The partition name on the command line is not simply the item name: slot 1 arrives as APPSBL
    // and is flashed as aboot, and Boot becomes boot. The partition item gets no flash command of
    // its own, though its size counts in the total.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"flash aboot " + qc.Image_Slot[1].Path.string(),
                                                "flash boot " + qc.Image_Slot[3].Path.string(),
                                                "flash system " + qc.Yaffs2_Item[0].Path.string(),
                                                "erase misc", "reboot"}));
    EXPECT_EQ(Read(channel / sim::QC_FB_FLASHED_DIR / "aboot"), Read(qc.Image_Slot[1].Path));
    EXPECT_EQ(Read(channel / sim::QC_FB_FLASHED_DIR / "system"), Read(qc.Yaffs2_Item[0].Path));
    EXPECT_EQ(device->Reboots(), 1);
    EXPECT_EQ(qc.m_iCom_Port, kCom);  // found again after the reboot
    EXPECT_EQ(g_FB_Busy, 0);
    // 100 + 200 + 50 + 100 (slot 1 once more) + 300 in all; the bar ends at 600 of 750.
    const auto progress = owner.Records_Of(WM_DL_PROGRESS_POS);
    ASSERT_FALSE(progress.empty());
    // The flashed images are 100 + 200 + 300 = 600 bytes, and 600 * 1000 / 750 = 800.
    EXPECT_EQ(progress.back().wParam, 800u);
    for (const char* text : {"Wait for fastboot download ......", "Find fastboot mode ......",
                             "Start fastboot downloading ......", "FW download success.",
                             "Switch dm mode completely"}) {
        EXPECT_TRUE(Status_Shown(text)) << text;
    }
}

TEST_F(Fastboot_Test, StepFailures) {
    Install_Stand_In();
    device = std::make_unique<sim::Qc_Fastboot_Device>(*pty, channel);
    device->Enter_Fastboot();
    // The stream is a temporary that closes at the end of this statement, so the name is on disk
    // before the tool starts.
    std::ofstream(channel / sim::QC_FB_FAIL_FILE) << "boot\n";
    EXPECT_FALSE(qc.FB_DL_FILE(Image("Boot", 10, 1)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, FB_DL_FILE, Download boot fail!");

    FW_FILE_ITEM disabled = Image("recovery", 10, 2);
    disabled.Enabled = false;
    EXPECT_FALSE(qc.FB_DL_FILE(disabled));
    EXPECT_EQ(qc.m_csError_Info, "ERROR, FB_DL_FILE, No FB file!");

    // Nothing to divide by: no progress, no crash.
    qc.DL_Total_Bytes = 0;
    // Forgets the messages of the two failed steps, so the check below sees only what the empty
    // image causes.
    owner.Clear();
    EXPECT_TRUE(qc.FB_DL_FILE(Image("cache", 0, 3)));
    EXPECT_TRUE(owner.Records_Of(WM_DL_PROGRESS_POS).empty());

    // The locked transfer without a device of the module.
    std::ofstream(channel / sim::QC_FB_DEVICES_FILE, std::ios::trunc) << "ABC123\n";
    EXPECT_FALSE(qc.FB_DL_Wait(false));
    EXPECT_EQ(qc.m_csError_Info, "ERROR, FB_DL_2, Detect adb fail!");
    // The failing road has to give the busy count back as well, or it would stay raised for later
    // transfers.
    EXPECT_EQ(g_FB_Busy, 0);
    int count = -1;
    EXPECT_TRUE(qc.FB_DEVICE_QUAN(&count));
    // ABC123 is counted as a device although the transfer above refused it, so the count alone
    // does not say that the module is there.
    EXPECT_EQ(count, 1);
}

TEST_F(Fastboot_Test, SystemFastbootWithoutADeviceTimesOut) {
    // The test needs fastboot installed on the machine and no device in fastboot mode attached to
    // it.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/fastboot"));
    // No fastboot.exe in the tool folder: the system's fastboot runs, and finds no device.
    int count = -1;
    EXPECT_TRUE(qc.FB_DEVICE_QUAN(&count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(qc.FB_DEVICE());
    // The system's fastboot waits for a device when it has none to flash, so the step ends by its
    // own limit.
    EXPECT_FALSE(qc.FB_DL_FILE(Image("boot", 10, 1)));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, FB_DL_FILE, Time out!");
}

}  // namespace
