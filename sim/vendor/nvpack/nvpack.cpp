// Stand-in for the maker's NV helper library: the tool calls only its initialiser, once at
// start-up. The call count lets tests see that it happened exactly once.
#include <atomic>

namespace {
std::atomic<int> g_Init_Calls{0};
}

extern "C" {

__attribute__((visibility("default"))) int NVPACK_INIT_FIRST() {
    g_Init_Calls.fetch_add(1);
    return 0;
}

__attribute__((visibility("default"))) int NVPACK_STANDIN_INIT_CALLS() {
    return g_Init_Calls.load();
}
}
