// The tool runner under a tool that prints percentage lines as fast as it can: the stand-in
// fh_loader prints N lines "{percent files transferred  x.xx%}" (10,000 by default, each a new
// highest value) and the final phrase.
//
//   1. The runner alone: every chunk read, converted, cut into lines and parsed for percentages,
//      and the accumulated text kept as the rawprogram step keeps it. Reported: lines per second
//      handled, and the tool's own CPU time per line (user + system of the reaped child).
//   2. The whole rawprogram step (DL_Rawprogram) with its status, log and progress messages sent
//      to an owner that only counts them, at a time scale that shrinks its 20 ms pause after
//      each new percentage (the pause is what sets the pace at scale 1: N × 20 ms).
//
// Usage: bench_qc_tool_runner [lines] [scale]   (10000 and 0.01 by default; a scale much below
// 0.01 makes the step's 10 s idle limit shorter than the stand-in's own start-up)
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_tool_output.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/tool_runner.h"
#include "sim/tools/standin_install.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Child_Cpu_Seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

std::string Scenario(int lines) {
    std::string scenario;
    for (int i = 1; i <= lines; ++i) {
        scenario += plat::Format("print {percent files transferred %6.2f%%}\n", 100.0 * i / lines);
    }
    return scenario + "print {All Finished Successfully}\n";
}

class Counting_Owner : public plat::Msg_Target {
  public:
    plat::LRESULT Send_Message(uint32_t, plat::WPARAM, plat::LPARAM) override {
        ++count;
        return 0;
    }
    bool Post_Message(uint32_t, plat::WPARAM, plat::LPARAM) override { return true; }
    std::atomic<long> count{0};
};

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    const double scale = argc > 2 ? std::atof(argv[2]) : 0.01;
    if (lines <= 0 || scale <= 0) {
        std::fprintf(stderr, "usage: bench_qc_tool_runner [lines] [scale]\n");
        return 2;
    }
    char tmpl[] = "/tmp/bench_tool_runner.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const fs::path tool = tmpl;
    const fs::path exe = standin::Install(tool / "QCMM" / "CH1", "fh_loader.exe", Scenario(lines));

    // 1. The runner and the parsing alone, at scale 1.
    plat::Tool_Step step;
    step.exe = exe;
    step.read_size = 1024;
    step.limit_s = 60;
    step.limit_kind = plat::Limit_Kind::Idle;
    plat::Tool_Runner runner;
    const double cpu_before = Child_Cpu_Seconds();
    const Clock::time_point start = Clock::now();
    if (!runner.Start(step)) {
        std::fprintf(stderr, "cannot start the stand-in: %s\n", runner.Error().c_str());
        return 1;
    }
    Fh_Output_Text text;
    double highest = 0;
    long parsed = 0;
    long reads = 0;
    std::string chunk;
    for (;;) {
        const plat::Tool_Runner::Read_Result r = runner.Read(&chunk, 1000);
        if (r == plat::Tool_Runner::Read_Result::Ended) {
            break;
        }
        if (r != plat::Tool_Runner::Read_Result::Data) {
            continue;
        }
        ++reads;
        for (const Fh_Percent_Line& line : Fh_Percent_Lines(chunk)) {
            ++parsed;
            highest = std::max(highest, line.percent);
        }
        if (highest > 98) {
            text.Append(chunk);
        } else {
            text.Put_In_Place(chunk);
        }
        (void)text.Has_New("error:");
        (void)text.Has("all finished successfully");
    }
    const double runner_s = Seconds_Since(start);
    int code = -1;
    runner.Exited(&code);
    const double tool_cpu = Child_Cpu_Seconds() - cpu_before;
    const bool done = text.Has("all finished successfully");

    // A line cut by the end of a read is not taken as a percentage (each chunk is parsed on its
    // own); only the display misses it.
    std::printf(
        "runner: %d lines in %.3f s (%ld reads of up to 1024 bytes, %ld lines read whole): "
        "%.0f lines/s%s\n",
        lines, runner_s, reads, parsed, lines / runner_s, done ? "" : "  (FINAL PHRASE MISSED)");
    std::printf("tool:   %.1f us of CPU per line (user + system)\n", tool_cpu / lines * 1e6);

    // 2. The whole step at a shrunk time scale.
    plat::Set_Time_Scale(scale);
    Counting_Owner owner;
    CDL_QCMM qc;
    qc.m_hWnd_Owner = &owner;
    qc.m_iClass_Idx = 1;
    qc.Tool_Folder = tool;
    qc.FW_Folder = tool;
    qc.QC_MEM_TYPE = MEM_NAND;
    FW_FILE_ITEM xml;
    xml.Name = "rawprogram_nand.xml";
    const Clock::time_point step_start = Clock::now();
    const bool ok = qc.DL_Rawprogram(5, xml);
    const double step_s = Seconds_Since(step_start);
    // The step's own pauses: 20 ms per new percentage and two post-waits of 800 ms.
    const double pauses_s = (lines * 0.020 + 1.6) * scale;
    std::printf(
        "step:   %s, %d lines in %.3f s at time scale %g (%.3f s of it the scaled pauses), "
        "%ld messages: %.0f lines/s\n",
        ok ? "passed" : qc.m_csError_Info.c_str(), lines, step_s, scale, pauses_s,
        owner.count.load(), lines / step_s);
    std::printf("at time scale 1 the 20 ms pause alone takes %.1f s for these lines\n",
                lines * 0.020);
    plat::Kill_Tracked_By_Name("fh_loader.exe");
    std::error_code ec;
    fs::remove_all(tool, ec);
    return done && ok ? 0 : 1;
}
