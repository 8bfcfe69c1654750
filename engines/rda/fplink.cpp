/*
 * Loads the vendor flashing library on first use and wraps its C functions in classes that own the
 * library's objects. Get_Api fills one table of function pointers under a lock, and the
 * constructors, destructors and calls below fetch that table through Api_Or_Null before they touch
 * a handle. A constructor that gets no table leaves its handle null, and later calls on that
 * object then report failure without entering the library. Objects build on one another: a
 * connection comes first, then the chip made from it, then the flash program made from both, while
 * LOD data and ramrun objects start on their own.
 */
#include "engines/rda/fplink.h"

#include <mutex>

namespace fplink {

// One pointer for each library function the wrappers use. A table is handed out only when every
// pointer was found, so callers test the table itself and not its single entries.
struct Api {
    FPLINK_CreateTargetConnection_Fn* CreateTargetConnection = nullptr;
    FPLINK_DeleteTargetConnection_Fn* DeleteTargetConnection = nullptr;
    FPLINK_ChipInfo_New_Fn* ChipInfo_New = nullptr;
    FPLINK_ChipInfo_Delete_Fn* ChipInfo_Delete = nullptr;
    FPLINK_ChipInfo_probeDevice_Fn* ChipInfo_probeDevice = nullptr;
    FPLINK_ChipInfo_hostPrepareRamRun_Fn* ChipInfo_hostPrepareRamRun = nullptr;
    FPLINK_FlashProgram_New_Fn* FlashProgram_New = nullptr;
    FPLINK_FlashProgram_Delete_Fn* FlashProgram_Delete = nullptr;
    FPLINK_FlashProgram_setWaitEventTimeout_Fn* FlashProgram_setWaitEventTimeout = nullptr;
    FPLINK_FlashProgram_checkStart_Fn* FlashProgram_checkStart = nullptr;
    FPLINK_FlashProgram_program_Fn* FlashProgram_program = nullptr;
    FPLINK_FlashProgram_verify_Fn* FlashProgram_verify = nullptr;
    FPLINK_FlashProgram_erase_Fn* FlashProgram_erase = nullptr;
    FPLINK_LodData_New_Fn* LodData_New = nullptr;
    FPLINK_LodData_Delete_Fn* LodData_Delete = nullptr;
    FPLINK_LodData_load_Fn* LodData_load = nullptr;
    FPLINK_LodData_getHeader_Fn* LodData_getHeader = nullptr;
    FPLINK_LodData_mergeForFlash_Fn* LodData_mergeForFlash = nullptr;
    FPLINK_FlashInfo_New_Fn* FlashInfo_New = nullptr;
    FPLINK_FlashInfo_Delete_Fn* FlashInfo_Delete = nullptr;
    FPLINK_FlashInfo_loadFromLodHeader_Fn* FlashInfo_loadFromLodHeader = nullptr;
    FPLINK_RamRun_New_Fn* RamRun_New = nullptr;
    FPLINK_RamRun_Delete_Fn* RamRun_Delete = nullptr;
    FPLINK_RamRun_init_Fn* RamRun_init = nullptr;
    FPLINK_RamRun_run_Fn* RamRun_run = nullptr;
};

namespace {

// Once loaded the library stays for the life of the process: its objects may outlive any one
// engine call.
struct Loaded {
    // Held beside the pointers taken from it, so that the library and its function table share one
    // lifetime.
    plat::Vendor_Library library;
    Api api;
    // Set only after the library was loaded and all functions were bound; a partly filled table
    // keeps it false.
    bool ok = false;
    std::string error;
};

// Looks up one function and stores it straight in the caller's table field, whose type F gives the
// signature. The error text is written only while it is still empty, so after several misses it
// tells of the first one.
template <class F>
bool Bind(plat::Vendor_Library& library, const char* name, F*& out, std::string* error) {
    out = library.Function<F>(name);
    if (out == nullptr && error->empty()) {
        *error = library.Error();
    }
    return out != nullptr;
}

}  // namespace

// Returns the shared table, loading the library if no earlier call succeeded. On failure the
// stored text is copied to *error if error is not null; on success *error is left as it was.
const Api* Get_Api(std::string* error) {
    static std::mutex lock;
    // A plain pointer to a heap object, so no destructor runs at process exit and objects
    // destroyed late can still reach the library. The returned table is used after the lock is
    // released, which works because a successful Loaded is neither changed nor deleted.
    static Loaded* loaded = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // A failed attempt is not final: the next call starts again with a fresh Loaded, so a library
    // that becomes available later is picked up without a restart.
    if (loaded == nullptr || !loaded->ok) {
        // Nobody can hold a pointer into this object, because a failed Loaded was answered with
        // nullptr. On the first call the pointer is null and delete does nothing.
        delete loaded;
        loaded = new Loaded;
        Loaded& l = *loaded;
        if (!l.library.Load(kLibrary_Name)) {
            l.error = l.library.Error();
        } else {
            Api& a = l.api;
            std::string& e = l.error;
            bool ok = true;
// The field name gives both the table entry and the exported name: ChipInfo_New is looked up as
// "FPLINK_ChipInfo_New". Bind stands before "&& ok" so that it still runs after an earlier miss;
// with the order swapped, the first miss would skip all later lookups.
#define NALVIO_FPLINK_BIND(field) ok = Bind(l.library, "FPLINK_" #field, a.field, &e) && ok
            NALVIO_FPLINK_BIND(CreateTargetConnection);
            NALVIO_FPLINK_BIND(DeleteTargetConnection);
            NALVIO_FPLINK_BIND(ChipInfo_New);
            NALVIO_FPLINK_BIND(ChipInfo_Delete);
            NALVIO_FPLINK_BIND(ChipInfo_probeDevice);
            NALVIO_FPLINK_BIND(ChipInfo_hostPrepareRamRun);
            NALVIO_FPLINK_BIND(FlashProgram_New);
            NALVIO_FPLINK_BIND(FlashProgram_Delete);
            NALVIO_FPLINK_BIND(FlashProgram_setWaitEventTimeout);
            NALVIO_FPLINK_BIND(FlashProgram_checkStart);
            NALVIO_FPLINK_BIND(FlashProgram_program);
            NALVIO_FPLINK_BIND(FlashProgram_verify);
            NALVIO_FPLINK_BIND(FlashProgram_erase);
            NALVIO_FPLINK_BIND(LodData_New);
            NALVIO_FPLINK_BIND(LodData_Delete);
            NALVIO_FPLINK_BIND(LodData_load);
            NALVIO_FPLINK_BIND(LodData_getHeader);
            NALVIO_FPLINK_BIND(LodData_mergeForFlash);
            NALVIO_FPLINK_BIND(FlashInfo_New);
            NALVIO_FPLINK_BIND(FlashInfo_Delete);
            NALVIO_FPLINK_BIND(FlashInfo_loadFromLodHeader);
            NALVIO_FPLINK_BIND(RamRun_New);
            NALVIO_FPLINK_BIND(RamRun_Delete);
            NALVIO_FPLINK_BIND(RamRun_init);
            NALVIO_FPLINK_BIND(RamRun_run);
#undef NALVIO_FPLINK_BIND
            l.ok = ok;
        }
    }
    if (!loaded->ok) {
        if (error != nullptr) {
            *error = loaded->error;
        }
        return nullptr;
    }
    return &loaded->api;
}

namespace {

// For callers that can only report failure and have no place for the text; whoever needs the
// reason calls Get_Api directly.
const Api* Api_Or_Null() {
    std::string ignored;
    return Get_Api(&ignored);
}

// A library call that fails for want of the library or of an object.
constexpr int kNo_Library = -1;

}  // namespace

// A factory instead of a public constructor, so that a TargetConnection object exists only with a
// non-null handle. A missing library and a refused port both come back as null and cannot be told
// apart here.
std::unique_ptr<TargetConnection> TargetConnection::Create(const std::string& port_name) {
    const Api* api = Api_Or_Null();
    if (api == nullptr) {
        return nullptr;
    }
    FPLINK_HANDLE handle = api->CreateTargetConnection(port_name.c_str());
    if (handle == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TargetConnection>(new TargetConnection(handle));
}

TargetConnection::~TargetConnection() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->DeleteTargetConnection(m_Handle);
    }
}

// Without the table the handle keeps its null default; the constructor itself reports nothing, so
// the failure shows at the first call, such as probeDevice returning kNo_Library.
ChipInfo::ChipInfo(TargetConnection& connection) {
    if (const Api* api = Api_Or_Null()) {
        m_Handle = api->ChipInfo_New(connection.Handle());
    }
}

// A null handle means that no library object was made, so there is nothing to delete.
ChipInfo::~ChipInfo() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->ChipInfo_Delete(m_Handle);
    }
}

// Passes on the library's code, 0 for success. kNo_Library is not 0 either, so a caller that tests
// for non-zero catches a missing object as well.
int ChipInfo::probeDevice() {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr ? api->ChipInfo_probeDevice(m_Handle)
                                                 : kNo_Library;
}

int ChipInfo::hostPrepareRamRun(bool first, bool second) {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr
               ? api->ChipInfo_hostPrepareRamRun(m_Handle, first, second)
               : kNo_Library;
}

LodData::~LodData() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->LodData_Delete(m_Handle);
    }
}

// The library object is made once and used again by later loads. It also stays after a failed
// load, so a non-null Handle() does not prove that a file was loaded; the result of this call
// does.
bool LodData::load(const std::string& ansi_path) {
    const Api* api = Api_Or_Null();
    if (api == nullptr) {
        return false;
    }
    if (m_Handle == nullptr) {
        m_Handle = api->LodData_New();
    }
    return m_Handle != nullptr && api->LodData_load(m_Handle, ansi_path.c_str());
}

// The returned header belongs to this object's library data and must not be used after the LodData
// is destroyed.
FPLINK_HANDLE LodData::getHeader() {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr ? api->LodData_getHeader(m_Handle) : nullptr;
}

void LodData::mergeForFlash() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->LodData_mergeForFlash(m_Handle);
    }
}

FlashInfo::FlashInfo() {
    if (const Api* api = Api_Or_Null()) {
        m_Handle = api->FlashInfo_New();
    }
}

FlashInfo::~FlashInfo() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->FlashInfo_Delete(m_Handle);
    }
}

// A null header is refused here, so the result of getHeader can be passed on unchecked and its
// failure appears as a non-zero code.
int FlashInfo::loadFromLodHeader(FPLINK_HANDLE header) {
    const Api* api = Api_Or_Null();
    if (api == nullptr || m_Handle == nullptr || header == nullptr) {
        return kNo_Library;
    }
    return api->FlashInfo_loadFromLodHeader(m_Handle, header);
}

// The program is made from the handles of both arguments, so the connection and the chip should be
// destroyed after it.
FlashProgram::FlashProgram(TargetConnection& connection, ChipInfo& chip) {
    if (const Api* api = Api_Or_Null()) {
        m_Handle = api->FlashProgram_New(connection.Handle(), chip.Handle());
    }
}

FlashProgram::~FlashProgram() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->FlashProgram_Delete(m_Handle);
    }
}

void FlashProgram::setWaitEventTimeout(unsigned ms) {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->FlashProgram_setWaitEventTimeout(m_Handle, ms);
    }
}

int FlashProgram::checkStart() {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr ? api->FlashProgram_checkStart(m_Handle)
                                                 : kNo_Library;
}

// Refuses a LOD whose library object was never made. The progress function and the user value go
// to the library unchanged, so user must stay valid for the whole call.
int FlashProgram::program(LodData& lod, FPLINK_Progress_Fn* progress, void* user) {
    const Api* api = Api_Or_Null();
    if (api == nullptr || m_Handle == nullptr || lod.Handle() == nullptr) {
        return kNo_Library;
    }
    return api->FlashProgram_program(m_Handle, lod.Handle(), progress, user);
}

int FlashProgram::verify(LodData& lod, bool first, bool second) {
    const Api* api = Api_Or_Null();
    if (api == nullptr || m_Handle == nullptr || lod.Handle() == nullptr) {
        return kNo_Library;
    }
    return api->FlashProgram_verify(m_Handle, lod.Handle(), first, second);
}

// The range goes to the library as given, without a check here; the caller makes sure that base
// and size are meaningful.
int FlashProgram::erase(unsigned base, unsigned size) {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr ? api->FlashProgram_erase(m_Handle, base, size)
                                                 : kNo_Library;
}

RamRun::RamRun() {
    if (const Api* api = Api_Or_Null()) {
        m_Handle = api->RamRun_New();
    }
}

RamRun::~RamRun() {
    if (const Api* api = Api_Or_Null(); api != nullptr && m_Handle != nullptr) {
        api->RamRun_Delete(m_Handle);
    }
}

// False stands both for a missing library or ramrun object and for a refusal by the library, since
// this call has a bool result and no code.
bool RamRun::init(ChipInfo& chip, LodData& lod, TargetConnection& connection) {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr &&
           api->RamRun_init(m_Handle, chip.Handle(), lod.Handle(), connection.Handle());
}

int RamRun::run() {
    const Api* api = Api_Or_Null();
    return api != nullptr && m_Handle != nullptr ? api->RamRun_run(m_Handle) : kNo_Library;
}

}  // namespace fplink
