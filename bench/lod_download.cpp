// A LOD download over a pseudo-terminal into the simulated LOD module at time scale 1, measured
// against its floor in the same run: the same frames written raw to the same kind of
// pseudo-terminal with no waits, plus the sleeps and poll periods the protocol prescribes (the
// bring-up's fixed pauses, two 100 ms polls per answered request, one 10 ms poll per event wait,
// the closing second). Also the FCS throughput and the parse time of the largest LOD file the
// format allows (200 blocks, 300 FCS values), and how fast a 300-block file is refused.
//
// Usage: bench_lod_download [MiB]   (4 by default)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "engines/rda/dl_rda.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "sim/modules/lod/lod_module.h"
#include "sim/modules/lod/lod_package.h"
#include "sim/modules/pty_port.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Counting_Target : public plat::Msg_Target {
  public:
    plat::LRESULT Send_Message(uint32_t, plat::WPARAM, plat::LPARAM) override {
        ++count;
        return 0;
    }
    bool Post_Message(uint32_t, plat::WPARAM, plat::LPARAM) override { return true; }
    uint64_t count = 0;
};

// The frames of the firmware and ramrun steps as the engine builds them, in order.
std::vector<std::vector<uint8_t>> Frames_Of(CDL_RDA& builder, const sim::Lod_File_Spec& fw,
                                            const sim::Lod_File_Spec& ramrun, uint32_t piece) {
    std::vector<std::vector<uint8_t>> frames;
    auto add = [&](uint32_t address, const uint32_t* words, uint32_t n) {
        builder.PKT_CMD_LOAD_DWORD(words, n, address, 0x83);
        frames.emplace_back(builder.m_Tx_Pkt.ucp_Buff,
                            builder.m_Tx_Pkt.ucp_Buff + builder.m_Tx_Pkt.Data_Length);
    };
    for (const sim::Lod_Block& block : ramrun.blocks) {
        for (size_t done = 0; done < block.words.size(); done += 1024) {
            const uint32_t n =
                static_cast<uint32_t>(std::min<size_t>(1024, block.words.size() - done));
            add(block.address + 4 * static_cast<uint32_t>(done), block.words.data() + done, n);
        }
    }
    const uint32_t record[5] = {0, 0, 0, 0, 0};
    const uint32_t command = 1;
    for (const sim::Lod_Block& block : fw.blocks) {
        add(0x81C20004, record, 5);  // erase
        add(0x81C20004, &command, 1);
        for (size_t done = 0; done < block.words.size(); done += piece) {
            const uint32_t n =
                static_cast<uint32_t>(std::min<size_t>(piece, block.words.size() - done));
            add(0x82000000, block.words.data() + done, n);
            add(0x81C20004, record, 5);
            add(0x81C20004, &command, 1);
        }
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t mib = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 4;
    const fs::path dir =
        fs::temp_directory_path() / ("nalvio_bench_lod_" + std::to_string(getpid()));
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("NALVIO_DEVICE_TABLE", (dir / "devices.txt").c_str(), 1);
    plat::Set_Time_Scale(1.0);

    // The firmware: blocks of 65,536 words (256 KiB) up to the size asked for.
    sim::Lod_File_Spec fw;
    fw.header = {"#$MODE=FLSH_SPI32M", "#$XCV_MODEL=XCV_8809"};
    const uint32_t blocks = mib * 4;
    for (uint32_t k = 0; k < blocks; ++k) {
        fw.blocks.push_back(
            {0x08000000 + k * 0x40000, sim::Lod_Words(65536, k + 1), k > 0 ? "#block\n" : ""});
    }
    sim::Lod_File_Spec ramrun;
    ramrun.blocks = {{0x81C00000, sim::Lod_Words(6000, 99), ""}};
    sim::Write_Lod_File(dir / "fw.lod", fw);
    sim::Write_Lod_File(dir / "ramrun.lod", ramrun);

    Counting_Target owner;
    CDL_RDA engine;
    engine.m_hWnd_Owner = &owner;
    engine.m_iClass_Idx = 1;
    engine.m_Lod_Fw.csPath = dir / "fw.lod";
    engine.m_Lod_Ramrun.csPath = dir / "ramrun.lod";
    if (!engine.Load_Lod_File(&engine.m_Lod_Fw) || !engine.Load_Lod_File(&engine.m_Lod_Ramrun)) {
        std::fprintf(stderr, "parse failed: %s\n", engine.m_csError_Info.c_str());
        return 1;
    }
    engine.m_uDL_Bytes_Total = engine.m_Lod_Fw.uFile_Size + engine.m_Lod_Ramrun.uFile_Size;

    // The download.
    plat::Device_Entry id;
    id.com_port = 61;
    sim::Pty_Port port(id);
    port.Appear();
    double download = 0;
    bool flash_ok = true;
    {
        sim::Lod_Module module(port);
        engine.m_iCom_Port = 61;
        engine.m_iBaud_Rate = 921600;
        const auto start = Clock::now();
        const int result = engine.DO_FW_DOWNLOAD();
        download = Seconds_Since(start);
        if (result != 0) {
            std::fprintf(stderr, "download failed: %s\n", engine.m_csError_Info.c_str());
            return 1;
        }
        for (const sim::Lod_Block& block : fw.blocks) {
            const std::vector<uint8_t> want = sim::Lod_Block_Bytes(block);
            flash_ok = flash_ok && module.Flash(block.address & 0xFFFFFF,
                                                static_cast<uint32_t>(want.size())) == want;
        }
    }

    // The floor: the same frames written raw, each in one write, with a reader draining them.
    CDL_RDA builder;
    const auto frames = Frames_Of(builder, fw, ramrun, 8192);
    plat::Device_Entry raw_id;
    raw_id.com_port = 62;
    sim::Pty_Port raw_port(raw_id);
    raw_port.Appear();
    std::atomic<bool> stop{false};
    std::thread drain([&]() {
        std::vector<uint8_t> buffer(1 << 16);
        while (!stop) {
            raw_port.Read(buffer.data(), buffer.size(), 20);
        }
    });
    plat::Serial_Port raw;
    raw.Open(62);
    plat::Serial_Settings settings;
    settings.baud = 921600;
    settings.flow = plat::Flow_Control::Xon_Xoff;
    raw.Configure(settings);
    uint64_t frame_bytes = 0;
    const auto raw_start = Clock::now();
    for (const auto& frame : frames) {
        raw.Write(frame.data(), frame.size(), 10000);
        frame_bytes += frame.size();
    }
    const double raw_seconds = Seconds_Since(raw_start);
    stop = true;
    raw_port.Wake();
    drain.join();
    raw.Close();
    // Prescribed: 2 s + 1 s + 1 s of bring-up, 1 s at the end; 14 answered requests (probe,
    // lock, host mode and its event, two EBC words, chip id, seven FPC words) of two 100 ms polls
    // each: the first finds the reply, the second that nothing more came. The 10 ms polls of the
    // event waits are left out: an event that is already there costs none.
    const double prescribed = 5.0 + 14 * 0.2;
    const double floor = raw_seconds + prescribed;

    // FCS throughput.
    std::vector<uint8_t> chunk(LOD_FCS_CHUNK_BYTES, 0x5A);
    const auto fcs_start = Clock::now();
    uint32_t sink = 0;
    const int rounds = 4096;  // 128 MiB
    for (int i = 0; i < rounds; ++i) {
        chunk[0] = static_cast<uint8_t>(i);
        sink ^= Lod_Chunk_FCS(chunk.data(), chunk.size());
    }
    const double fcs_mb_s = rounds * (LOD_FCS_CHUNK_BYTES / 1e6) / Seconds_Since(fcs_start);

    // The largest file the format allows: 200 blocks, 300 FCS values.
    sim::Lod_File_Spec big;
    for (uint32_t k = 0; k < 200; ++k) {
        big.blocks.push_back({k * 0x10000, sim::Lod_Words(k < 100 ? 16384 : 8192, k), "#\n"});
    }
    sim::Write_Lod_File(dir / "big.lod", big);
    LOD_FILE_INFO info;
    info.csName = "BIG";
    info.csPath = dir / "big.lod";
    const auto parse_start = Clock::now();
    const bool parsed = engine.Load_Lod_File(&info);
    const double parse = Seconds_Since(parse_start);
    const uint32_t big_fcs = info.uFCS_Quan;
    sim::Lod_File_Spec too_many;
    for (uint32_t k = 0; k < 300; ++k) {
        too_many.blocks.push_back({k * 0x100, {k}, ""});
    }
    sim::Write_Lod_File(dir / "300.lod", too_many);
    info.csName = "B300";
    info.csPath = dir / "300.lod";
    const auto refuse_start = Clock::now();
    const bool refused = !engine.Load_Lod_File(&info);
    const double refuse = Seconds_Since(refuse_start);

    std::printf("LOD download of %u MiB of words (a %u-byte LOD file): %.3f s, flash %s\n", mib,
                engine.m_Lod_Fw.uFile_Size, download, flash_ok ? "equal to the file" : "WRONG");
    std::printf(
        "  floor %.3f s = raw frames %.3f s (%llu bytes, %.1f MB/s) + prescribed waits %.3f s\n",
        floor, raw_seconds, static_cast<unsigned long long>(frame_bytes),
        frame_bytes / 1e6 / raw_seconds, prescribed);
    std::printf("  download / floor = %.3f (target at most 1.3)\n", download / floor);
    std::printf("FCS: %.1f MB/s (%x)\n", fcs_mb_s, sink);
    std::printf("Parse of 200 blocks, %u FCS values, %.1f MB: %.3f s (%s)\n", big_fcs,
                fs::file_size(dir / "big.lod") / 1e6, parse, parsed ? "taken" : "REFUSED");
    std::printf("Refusal of a 300-block file: %.4f s (%s)\n", refuse,
                refused ? engine.m_csError_Info.c_str() : "TAKEN");
    fs::remove_all(dir);
    return flash_ok && parsed && refused ? 0 : 1;
}
