// Stand-in of the BLF download helper library: it only hands out and takes back the
// instance-parameter record that the station keeps for its BLF download path, and counts the
// records alive so that tests can see the station give back what it took.
#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_Live{0};
struct Instance_Params {
    char bytes[256];
};
}  // namespace

extern "C" {

void* MallocInstanceParams() {
    auto* record = new Instance_Params;
    std::memset(record, 0, sizeof(*record));
    ++g_Live;
    return record;
}

void FreeInstanceParams(void* record) {
    if (record != nullptr) {
        delete static_cast<Instance_Params*>(record);
        --g_Live;
    }
}

int IFL_SWD_Standin_Live_Records() {
    return g_Live.load();
}
}
