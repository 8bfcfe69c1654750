// Vendor libraries, loaded at run time with dlopen from the tool folder under the DLL's base
// name with ".so" ("brom.dll" -> "brom.so"). A missing library or function is the caller's "not
// found" error path.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

// The tool folder: the working directory at start-up unless set.
std::filesystem::path Tool_Dir();
void Set_Tool_Dir(const std::filesystem::path& dir);

// "brom.dll" -> "brom.so"; "IFL_SWD.dll" -> "IFL_SWD.so".
std::string Shared_Object_Name(const std::string& dll_name);

class Vendor_Library {
  public:
    Vendor_Library() = default;
    ~Vendor_Library();
    Vendor_Library(const Vendor_Library&) = delete;
    Vendor_Library& operator=(const Vendor_Library&) = delete;

    // Loads dll_name from dir (the tool folder when empty); false with Error() when missing.
    bool Load(const std::string& dll_name, const std::filesystem::path& dir = {});
    void Unload();
    bool Loaded() const { return m_Handle != nullptr; }

    void* Symbol(const char* name);  // nullptr with Error() when missing
    template <class F>
    F* Function(const char* name) {
        return reinterpret_cast<F*>(Symbol(name));
    }
    const std::string& Error() const { return m_Error; }

  private:
    void* m_Handle = nullptr;
    std::string m_Error;
};

}  // namespace plat
