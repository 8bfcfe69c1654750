/*
 * Gives each exchange input a fresh engine with its port open. Init_Exchange_Target registers a
 * device table whose one entry has the port number that the Engine constructor opens later. While
 * the engine runs, its texts arrive at Reading_Owner, and the destructor closes the port.
 */
#include "tests/fuzz/exchange/exchange_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/channel_messages.h"
#include "platform/device_table.h"

namespace fuzz {

namespace {

constexpr int kPort = 7;

}  // namespace

plat::LRESULT Reading_Owner::Send_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM) {
    if (::Is_Text_Message(msg)) {
        const std::string& text = plat::Param_Text(wParam);
        for (char c : text) {
            bytes_seen += static_cast<unsigned char>(c) != 0 ? 1 : 0;
        }
        // NALVIO_FUZZ_TRACE=1 shows what the engine says while one input runs.
        static const bool trace = std::getenv("NALVIO_FUZZ_TRACE") != nullptr;
        if (trace) {
            std::fprintf(stderr, "  [engine] %s\n", text.c_str());
        }
    }
    return 0;
}

bool Reading_Owner::Post_Message(uint32_t, plat::WPARAM, plat::LPARAM) {
    return true;
}

void Init_Exchange_Target() {
    Silence_Message_Boxes();
    plat::Set_Device_Table_Provider([] {
        plat::Device_Entry entry;
        entry.com_port = kPort;
        entry.device_path = "/dev/in-memory-module";
        return std::vector<plat::Device_Entry>{entry};
    });
}

Engine::Engine() {
    module::Reset();
    // The owner is declared before qc in Engine, so it is destroyed after it and this pointer
    // holds for the engine's whole life.
    qc.m_hWnd_Owner = &owner;
    qc.m_iClass_Idx = 1;
    qc.m_iCom_Port = kPort;
    qc.m_iBaud_Rate = 115200;
    qc.Load_Com_Params();
    qc.Comm_Type = 0;
    qc.COM_PORT_OPEN();
}

Engine::~Engine() {
    if (std::getenv("NALVIO_FUZZ_TRACE") != nullptr) {
        std::fprintf(stderr, "  [engine error text] %s (writes %zu)\n", qc.m_csError_Info.c_str(),
                     module::Writes());
    }
    qc.COM_PORT_CLOSE();
}

std::filesystem::path Scratch_File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = Scratch_Dir() / name;
    // The stream is a temporary, so the file is closed before the path is returned; truncating
    // drops the bytes an earlier input left under the same name.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace fuzz
