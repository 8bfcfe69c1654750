// Whole station runs of a LOD package: every channel's LOD engine prepares the package at Load
// FW Files and writes it into the simulated LOD module on its own port; a channel without a
// module fails alone.
#include <fstream>

#include "sim/modules/lod/lod_module.h"
#include "sim/modules/lod/lod_package.h"
#include "tests/station/station_run_fixture.h"

namespace {

namespace fs = std::filesystem;

// Describes the firmware that is written to the package and, in the first test, also compared with
// the module's flash. Both uses rely on Lod_Words giving the same words for the same arguments.
sim::Lod_File_Spec Fw_8809() {
    sim::Lod_File_Spec spec;
    spec.header = {"#$MODE=FLSH_SPI32M", "#$XCV_MODEL=XCV_8809", "#$FS_ROOT_BASE=0x0",
                   "#$FS_ROOT_SIZE=0x0", "#$BOOT_SECTOR=0x0"};
    spec.blocks = {{0x08000000, sim::Lod_Words(3000, 7), ""}};
    return spec;
}

struct Station_Lod_Test : Station_Run_Test {
    std::vector<std::unique_ptr<sim::Lod_Module>> lod;

    void TearDown() override {
        // Order matters: the station goes first because its engines talk to the modules, then the
        // modules, which hold references to the ports, and last the base class, which owns the
        // ports.
        station.reset();
        lod.clear();
        Station_Run_Test::TearDown();
    }
    // Channels 1..count on COM 41..; a LOD module on the first `with_module` of them.
    void Add_Ports(int count, int with_module) {
        for (int n = 1; n <= count; ++n) {
            plat::Device_Entry id;
            id.com_port = kFirst_Com + n - 1;
            id.description = "Simulated LOD port";
            ports.push_back(std::make_unique<sim::Pty_Port>(id));
            ASSERT_TRUE(ports.back()->Appear());
            // A port beyond with_module exists but nothing answers on it, so its channel can start
            // and then fails on its own.
            if (n <= with_module) {
                lod.push_back(std::make_unique<sim::Lod_Module>(*ports.back()));
            }
        }
        Write_Settings(count, "Conn_Sql_Server=0\n");
    }
    fs::path Package() {
        // The section name equals the MODE value in the firmware's header, and the ramrun key
        // names the file without folder or extension: rr_8809 becomes ramrun/rr_8809.lod, as the
        // first test checks.
        std::ofstream(dir / "Params_Main.ini") << "[FLSH_SPI32M]\nramrun=rr_8809\n";
        sim::Lod_File_Spec ramrun;
        ramrun.blocks = {{0x81C00000, sim::Lod_Words(600, 5), ""}};
        EXPECT_TRUE(sim::Write_Lod_File(dir / "ramrun/rr_8809.lod", ramrun));
        EXPECT_TRUE(sim::Write_Lod_File(dir / "lod/fw_8809.lod", Fw_8809()));
        return dir / "lod/fw_8809.lod";
    }
};

TEST_F(Station_Lod_Test, Each_Channel_Writes_The_Package_Into_Its_Module_And_One_Without_Fails) {
    Add_Ports(2, 1);
    const fs::path fw = Package();
    Open_Station();
    chosen_files = {fw};
    station->OnBnClickedLoadFwFiles();
    ASSERT_EQ(station->Station_Platform_Code, 3);
    ASSERT_TRUE(station->m_bINIT_FW) << Status(1);
    // Channel 2's engine is prepared too: loading the package doesn't depend on a module
    // answering.
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(station->m_Engines[n - 1].m_RDA.m_Lod_Ramrun.csPath,
                  dir / "ramrun" / "rr_8809.lod");
    }
    station->OnBnClickedStart(1);
    station->OnBnClickedStart(2);
    ASSERT_TRUE(Wait_Finished(2, std::chrono::seconds(120))) << Main_Log();

    EXPECT_EQ(Status(1), "PASS") << Log(1);
    EXPECT_EQ(station->m_iPASS_Num[0], 1);
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_1", "pass"), "1");
    for (const sim::Lod_Block& block : Fw_8809().blocks) {
        const std::vector<uint8_t> want = sim::Lod_Block_Bytes(block);
        // The mask turns the block's address into an offset in flash: 0x08000000 & 0xFFFFFF is 0,
        // so the block is expected at the start.
        EXPECT_EQ(lod[0]->Flash(block.address & 0xFFFFFF, static_cast<uint32_t>(want.size())),
                  want);
    }
    EXPECT_EQ(station->m_iFAIL_Num[1], 1) << Log(2);
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_2", "fail"), "1");
}

TEST_F(Station_Lod_Test, A_Package_That_Cannot_Be_Upgraded_Is_Refused_At_Load) {
    Add_Ports(1, 0);
    // Called for the files it writes. With the settings and the ramrun file in place, the refusal
    // below can only come from the changed header.
    Package();
    sim::Lod_File_Spec spec = Fw_8809();
    // The indexes follow the order of the header list in Fw_8809: 2 is FS_ROOT_BASE and 4 is
    // BOOT_SECTOR, both 0x0 there. A line inserted in that list would shift them.
    spec.header[2] = "#$FS_ROOT_BASE=0x100";
    spec.header[4] = "#$BOOT_SECTOR=0x200";
    ASSERT_TRUE(sim::Write_Lod_File(dir / "lod/boot.lod", spec));
    Open_Station();
    chosen_files = {dir / "lod/boot.lod"};
    station->OnBnClickedLoadFwFiles();
    EXPECT_FALSE(station->m_bINIT_FW);
    EXPECT_EQ(Status(1), "This lod file cannot be upgraded");
}

}  // namespace
