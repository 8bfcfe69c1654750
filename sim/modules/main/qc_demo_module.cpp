// A simulated Qualcomm module for demos: running firmware on a pseudo-terminal registered in
// the device table file named by NALVIO_DEVICE_TABLE under the given COM number, with an NV
// table answering the maker's AT commands. It downloads like a module of the HEX-programmer
// families and runs until it is ended (SIGTERM or SIGINT).
//
//   qc_demo_module <com> [--uart]
#include <cstring>

#include "platform/device_table.h"
#include "sim/modules/main/demo_run.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "sim/modules/qualcomm/qc_nv_table.h"

namespace {

void Fill_Demo_Nv(sim::Qc_Nv_Table& table) {
    for (int item = 0; item < 60; item += 3) {
        std::vector<uint8_t> data(4 + item % 16);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(item * 7 + i);
        }
        table.Set_Plain(item, data);
    }
    table.Set_Indexed(10, 8, {std::vector<uint8_t>(8, 0x10), std::vector<uint8_t>(8, 0x11)});
}

}  // namespace

int main(int argc, char** argv) {
    const int com = sim_demo::Com_Port_Of(argc, argv, "<com> [--uart]");
    if (com == 0) {
        return 2;
    }
    sim::Qc_Module_Config config;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--uart") == 0) {
            config.usb = false;
        }
    }

    sim_demo::Catch_End_Signals();

    plat::Device_Entry identity;
    identity.com_port = com;
    identity.description = config.usb ? "Simulated DM Port" : "Simulated UART";
    sim::Pty_Port port(identity);
    sim::Qc_Nv_Table nv(99, 128);
    Fill_Demo_Nv(nv);
    {
        sim::Qc_Module module(port, config, sim::Qc_Mode::Firmware);
        module.Set_At_Responder([&nv](const std::string& line) { return nv.Answer(line); });
        sim_demo::Run_Until_Ended(com, port.Slave_Path());
    }
    return 0;
}
