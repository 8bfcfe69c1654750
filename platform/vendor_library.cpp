/*
 * Loads vendor shared objects with dlopen and looks up their functions, starting from DLL names.
 * Load maps the name to a .so file in the given folder or the mutex-guarded, process-wide tool
 * folder; Symbol then needs that handle, which lasts until Unload, the next Load or destruction.
 * Failures leave their text in m_Error.
 */
#include "platform/vendor_library.h"

#include <dlfcn.h>

#include <mutex>

namespace plat {
namespace {
std::mutex g_Dir_Lock;
std::filesystem::path g_Tool_Dir;
}  // namespace

std::filesystem::path Tool_Dir() {
    std::lock_guard<std::mutex> guard(g_Dir_Lock);
    // The working directory is taken by the first call that finds no folder set, then kept, so a
    // later chdir does not move it.
    if (g_Tool_Dir.empty()) {
        std::error_code ec;
        g_Tool_Dir = std::filesystem::current_path(ec);
    }
    return g_Tool_Dir;
}

void Set_Tool_Dir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> guard(g_Dir_Lock);
    g_Tool_Dir = dir;
}

std::string Shared_Object_Name(const std::string& dll_name) {
    std::string name = dll_name;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot);
        // Other endings stay part of the name: "lib/brom.dll" gives "brom.so", but "brom.v2" gives
        // "brom.v2.so".
        if (ext == ".dll" || ext == ".DLL" || ext == ".Dll") {
            name = name.substr(0, dot);
        }
    }
    return name + ".so";
}

Vendor_Library::~Vendor_Library() {
    Unload();
}

bool Vendor_Library::Load(const std::string& dll_name, const std::filesystem::path& dir) {
    Unload();
    std::filesystem::path folder = dir.empty() ? Tool_Dir() : dir;
    std::filesystem::path file = folder / Shared_Object_Name(dll_name);
    // An absolute path: dlopen must never search other folders for a vendor library.
    m_Handle = dlopen(std::filesystem::absolute(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_Handle == nullptr) {
        const char* e = dlerror();
        m_Error = e != nullptr ? e : ("cannot load " + file.string());
        return false;
    }
    m_Error.clear();
    return true;
}

void Vendor_Library::Unload() {
    if (m_Handle != nullptr) {
        dlclose(m_Handle);
        m_Handle = nullptr;
    }
}

void* Vendor_Library::Symbol(const char* name) {
    if (m_Handle == nullptr) {
        m_Error = "library not loaded";
        return nullptr;
    }
    // Drops an older error, so that the dlerror below can only tell of this lookup.
    dlerror();
    void* sym = dlsym(m_Handle, name);
    if (sym == nullptr) {
        const char* e = dlerror();
        m_Error = e != nullptr ? e : (std::string("symbol not found: ") + name);
    }
    return sym;
}

}  // namespace plat
