#include "platform/long_run_heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

long Rss_Anon_Kib() {
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status) != nullptr) {
            std::sscanf(line, "RssAnon: %ld", &kib);
        }
        std::fclose(status);
    }
    return kib;
}

}  // namespace

// A download frees blocks in the middle of the heap while later blocks stay: those pages are the
// ones the allocator keeps, and the ones given back.
TEST(Long_Run_Heap, The_Pages_Of_Freed_Blocks_Go_Back_To_The_System) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    constexpr size_t kBlock = 16 * 1024;  // below the size that gets pages of its own
    constexpr int kBlocks = 2048;         // 32 MiB
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), i & 0xff, kBlock);
    }
    // The last block holds the heap's top, so only a trim inside the heap can give pages back.
    std::unique_ptr<char[]> last(new char[kBlock]);
    std::memset(last.get(), 1, kBlock);
    blocks.clear();
    const long before = Rss_Anon_Kib();
    plat::Release_Free_Heap();
    const long after = Rss_Anon_Kib();
    EXPECT_LT(after, before - 16 * 1024) << before << " -> " << after;
    EXPECT_EQ(last[kBlock - 1], 1);
}
