// One module taken through every state of a serial download, over one pseudo-terminal that
// goes away and comes back at each mode switch: running firmware, DMSS boot loader, the HEX
// programmer, the streaming exchange of several images, reset into the new firmware.
#include <gtest/gtest.h>

#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;
using sim::Qc_Mode;

// Walks the engine's single steps in the order a whole serial download needs, with the test itself
// as the runner that passes results from one step to the next. Pings find the module's state, a
// switch and a reopened port lead to the boot loader, and the HEX programmer sent there brings up
// the streaming protocol for the partition table and images. The module's record is then compared
// with the source data, which fixed seeds make repeatable.
struct Serial_Road_Test : qc_test::Sim_Test {};

TEST_F(Serial_Road_Test, FirmwareToNewFirmware) {
    plat::Set_Time_Scale(0.02);
    sim::Qc_Module_Config config;
    config.loader = sim::Qc_Loader::Osbl;
    config.dmss_max_write = 0x1000;
    config.stream_block = 4096;
    Start(Qc_Mode::Firmware, config);
    qc.QC_CHIP_TYPE = CHIP_6695;

    int type = -1;
    int port = -1;
    ASSERT_TRUE(qc.Ping_DLoad_Port(&type, &port)) << qc.m_csError_Info;
    ASSERT_EQ(port, 1);
    ASSERT_EQ(type, -1);
    // The ping hands the port back only through its parameter, so it is stored in the engine by
    // hand before the switch.
    qc.DLOAD_PORT = port;
    ASSERT_TRUE(qc.Switch_To_DL_Mode()) << qc.m_csError_Info;
    ASSERT_TRUE(qc.Reopen_Com_Port("DIAG Switching", 4500)) << qc.m_csError_Info;
    ASSERT_TRUE(qc.Ping_Downloader(&type)) << qc.m_csError_Info;
    EXPECT_EQ(type, 2);

    const std::vector<std::pair<std::string, size_t>> images = {
        {"DBL", 3000}, {"FSBL", 4096}, {"OSBL", 20000}, {"AMSS", 100000}};
    uint64_t total = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        // The slot index is also the seed, which lets the check at the end generate the same bytes
        // again instead of keeping copies.
        qc.Image_Slot[i] = Item(images[i].first,
                                qc_test::Random_Bytes(images[i].second, static_cast<uint32_t>(i)));
        total += images[i].second;
    }
    qc.Partition = Item("partition", qc_test::Random_Bytes(200, 99));
    const Bytes programmer = qc_test::Random_Bytes(30000, 42);
    const std::string hex_text = qc_test::Hex_Text(programmer);
    HEX_FILE_ITEM hex;
    hex.Name = "NPRG6695";
    hex.Path = Write_Text("NPRG6695.hex", hex_text);
    hex.Size = static_cast<int64_t>(hex_text.size());
    // The programmer counts with the length of its HEX text, not its 30,000 decoded bytes: 127,096
    // for the images + 200 + 72,245 = 199,541. A wrong total would fail the final progress checks.
    qc.DL_Total_Bytes = total + 200 + hex_text.size();

    uint32_t max_write = 0;
    ASSERT_TRUE(qc.READ_DMSS_HW_INFO(&max_write)) << qc.m_csError_Info;
    // The loader's limit is 0x1000, so the cap of 1017 decides the write size here.
    ASSERT_TRUE(qc.DL_Hex_File(hex, std::min<uint32_t>(max_write, 1017))) << qc.m_csError_Info;
    EXPECT_EQ(module->Ram_Image(), programmer);
    ASSERT_TRUE(qc.Reopen_Com_Port("Detect", 9000)) << qc.m_csError_Info;

    uint32_t block = 0;
    ASSERT_TRUE(qc.Send_Stream_Cmd_Hello(20, 2, &block)) << qc.m_csError_Info;
    // The module is set up with blocks of 4096, and the images are written in blocks of at most
    // 1024.
    block = std::min<uint32_t>(block, 1024);
    qc.Send_Stream_Cmd_Close(-1);
    ASSERT_TRUE(qc.Send_Stream_Cmd_Security_Mode(0)) << qc.m_csError_Info;
    // The flag is set before the first write and cleared only after the last image, ahead of the
    // reset. Neither result is checked.
    qc.Send_Write_DLoad_Flag(1);
    ASSERT_TRUE(qc.DL_Partition_Table_File(qc.Partition)) << qc.m_csError_Info;
    ASSERT_TRUE(qc.DL_Mbn_All_File(block)) << qc.m_csError_Info;
    qc.Send_Write_DLoad_Flag(0);
    ASSERT_TRUE(qc.Send_Stream_Cmd_Reset()) << qc.m_csError_Info;

    const sim::Qc_Module_Record record = module->Record();
    // The record must list the images in slot order, since they are compared by index.
    ASSERT_EQ(record.images.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(record.images[i].data,
                  qc_test::Random_Bytes(images[i].second, static_cast<uint32_t>(i)))
            << images[i].first;
    }
    EXPECT_EQ(record.partition_tables.size(), 1u);
    // Requests may be repeated within their limits; every copy asked for mode 0.
    ASSERT_FALSE(record.security_modes.empty());
    EXPECT_EQ(record.security_modes, Bytes(record.security_modes.size(), 0));
    EXPECT_EQ(record.resets, 1);
    EXPECT_EQ(qc.DL_Done_Bytes, qc.DL_Total_Bytes);
    EXPECT_EQ(owner.Records_Of(WM_DL_PROGRESS_POS).back().wParam, 1000u);
    // The module changes mode on its own after the reset is answered, so the test waits for the
    // firmware state instead of reading it at once.
    EXPECT_TRUE(module->Wait_Mode(Qc_Mode::Firmware, 3000));
}

}  // namespace
