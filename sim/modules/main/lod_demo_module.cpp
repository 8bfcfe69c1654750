// A simulated LOD module for demos: its boot ROM on a pseudo-terminal registered in the device
// table file named by NALVIO_DEVICE_TABLE under the given COM number, runs until it is ended
// (SIGTERM or SIGINT). With a folder it also writes a demo package there: a firmware LOD for the
// chip 8809 and the ramrun loader under ramrun/ (copy that folder into the tool folder and name
// the loader in Params_Main.ini: section [FLSH_SPI32M], ramrun=demo_ramrun).
//
//   lod_demo_module <com> [<package folder>]
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/device_table.h"
#include "sim/modules/lod/lod_module.h"
#include "sim/modules/lod/lod_package.h"
#include "sim/modules/pty_port.h"

namespace {

std::atomic<bool> g_Stop{false};

void On_Signal(int) {
    g_Stop = true;
}

bool Write_Demo_Package(const std::filesystem::path& folder) {
    sim::Lod_File_Spec fw;
    fw.header = {"#$MODE=FLSH_SPI32M", "#$XCV_MODEL=XCV_8809", "#$FS_ROOT_BASE=0x0",
                 "#$FS_ROOT_SIZE=0x0", "#$BOOT_SECTOR=0x0"};
    fw.blocks = {{0x08000000, sim::Lod_Words(20000, 1), ""},
                 {0x08100000, sim::Lod_Words(3000, 2), "#user data\n"}};
    sim::Lod_File_Spec ramrun;
    ramrun.blocks = {{0x81C00000, sim::Lod_Words(2000, 3), ""}};
    return sim::Write_Lod_File(folder / "fw_8809.lod", fw) &&
           sim::Write_Lod_File(folder / "ramrun" / "demo_ramrun.lod", ramrun);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: %s <com> [<package folder>]\n", argv[0]);
        return 2;
    }
    if (plat::Device_Table_File().empty()) {
        std::fprintf(stderr, "NALVIO_DEVICE_TABLE names no device table file\n");
        return 2;
    }
    if (argc > 2 && !Write_Demo_Package(argv[2])) {
        std::fprintf(stderr, "cannot write the demo package into %s\n", argv[2]);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = On_Signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    plat::Device_Entry identity;
    identity.com_port = std::atoi(argv[1]);
    identity.description = "Simulated LOD port";
    sim::Pty_Port port(identity);
    port.Appear();
    {
        sim::Lod_Module module(port);
        std::printf("COM%d %s\n", identity.com_port, port.Slave_Path().c_str());
        std::fflush(stdout);
        while (!g_Stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return 0;
}
