// Cost of the HDLC framing of stream writes against the time the framed bytes take to cross a
// pseudo-terminal, measured in the same run.
//
//   build   Make_Stream_Write_Pkt: escaping and CRC of each 1024-byte block
//   check   Unescape_Pkt and the CRC check of each frame, as the module side or a reader does
//   cross   the framed bytes written to the pty one frame per write and read on the other end
//
// Usage: bench_qc_framing [MiB]   (64 by default)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "platform/serial_port.h"
#include "sim/modules/pty_port.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint32_t kBlock = 1024;

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const uint64_t payload = mib << 20;
    const uint64_t blocks = payload / kBlock;

    // 1 MiB of random data, reused round-robin: the escaping sees random bytes (about one in
    // 128 needs escaping), as in real images.
    std::vector<uint8_t> data(1 << 20);
    std::mt19937 rng(1);
    for (auto& b : data) {
        b = static_cast<uint8_t>(rng());
    }
    const uint64_t data_blocks = data.size() / kBlock;

    CDL_QCMM qc;
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(kBlock + 5) + 1, &qc.Tx_Pkt_Buff);

    // Build: every frame, kept for the other two measurements (one MiB of frames, reused).
    std::vector<std::vector<uint8_t>> frames(data_blocks);
    uint64_t framed_bytes = 0;
    auto start = Clock::now();
    for (uint64_t i = 0; i < blocks; ++i) {
        const uint8_t* block = data.data() + (i % data_blocks) * kBlock;
        if (!qc.Make_Stream_Write_Pkt(static_cast<uint32_t>(i * kBlock), block, kBlock)) {
            std::fprintf(stderr, "build failed: %s\n", qc.m_csError_Info.c_str());
            return 1;
        }
        framed_bytes += qc.Tx_Pkt_Buff.Data_Length;
        if (i < data_blocks) {
            frames[i].assign(qc.Tx_Pkt_Buff.ucp_Buff,
                             qc.Tx_Pkt_Buff.ucp_Buff + qc.Tx_Pkt_Buff.Data_Length);
        }
    }
    const double build_s = Seconds_Since(start);

    // Check: unescape and CRC, as a reader does with each received frame.
    PKT_BUFF out;
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(kBlock + 5) + 16, &out);
    uint64_t bad = 0;
    start = Clock::now();
    for (uint64_t i = 0; i < blocks; ++i) {
        const std::vector<uint8_t>& frame = frames[i % data_blocks];
        out.Data_Length = 0;
        Unescape_Pkt(&out, frame.data(), static_cast<uint32_t>(frame.size()));
        bad += Hdlc_Crc_Ok(out.ucp_Buff, out.Data_Length) ? 0 : 1;
    }
    const double check_s = Seconds_Since(start);
    PKT_BUFF_FREE(&out);
    if (bad != 0) {
        std::fprintf(stderr, "%llu frames failed their CRC\n",
                     static_cast<unsigned long long>(bad));
        return 1;
    }

    // Cross: the same framed bytes through a pseudo-terminal, one frame per write.
    plat::Device_Entry identity;
    identity.com_port = 99;
    sim::Pty_Port pty(identity, std::filesystem::path());
    if (!pty.Appear()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    plat::Serial_Port port;
    if (!port.Open_Path(pty.Slave_Path()) || !port.Configure(plat::Serial_Settings{})) {
        std::fprintf(stderr, "cannot open %s\n", pty.Slave_Path().c_str());
        return 1;
    }
    std::thread reader([&] {
        std::vector<uint8_t> buffer(64 * 1024);
        uint64_t got = 0;
        while (got < framed_bytes) {
            int n = pty.Read(buffer.data(), buffer.size(), 2000);
            if (n <= 0) {
                break;
            }
            got += static_cast<uint64_t>(n);
        }
    });
    start = Clock::now();
    for (uint64_t i = 0; i < blocks; ++i) {
        const std::vector<uint8_t>& frame = frames[i % data_blocks];
        if (port.Write(frame.data(), frame.size(), 5000) != static_cast<int>(frame.size())) {
            std::fprintf(stderr, "pty write failed\n");
            break;
        }
    }
    reader.join();
    const double cross_s = Seconds_Since(start);
    port.Close();

    const double mb = static_cast<double>(payload) / 1e6;
    std::printf(
        "payload            %llu MiB in %llu frames of %u bytes (%.1f%% escaping overhead)\n",
        static_cast<unsigned long long>(mib), static_cast<unsigned long long>(blocks), kBlock,
        100.0 * (static_cast<double>(framed_bytes) / payload - 1.0));
    std::printf("build frames       %8.1f MB/s  (%.3f s)\n", mb / build_s, build_s);
    std::printf("check frames       %8.1f MB/s  (%.3f s)\n", mb / check_s, check_s);
    std::printf("cross the pty      %8.1f MB/s  (%.3f s)\n", mb / cross_s, cross_s);
    std::printf("framing / transfer %8.1f %%     (target <= 10 %%)\n",
                100.0 * (build_s + check_s) / cross_s);
    return 0;
}
