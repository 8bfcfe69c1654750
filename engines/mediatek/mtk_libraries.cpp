/*
 * Loads three vendor DLLs and fills one table of function pointers for each, so that the engine
 * can call them through a single shared object. Get owns that object and runs Load under a mutex
 * until it has succeeded once. Load opens the DLLs first and then looks up their exports table by
 * table, and the first thing missing ends it with an error text. A caller gets the object only
 * after the whole load went through, so it never has to test a table member for null.
 */
#include "engines/mediatek/mtk_libraries.h"

#include "platform/text.h"

namespace mtk {

namespace {

// F is deduced from the table member that out points to, so the signature used in later calls
// comes from that member's type alone. The lookup goes by name and cannot check it, which makes
// the type in the API header the thing to get right.
template <class F>
bool Bind(plat::Vendor_Library& library, const char* dll, const char* name, F** out,
          std::string* error) {
    *out = library.Function<F>(name);
    if (*out == nullptr) {
        *error = plat::Format("FAIL, %s has no %s!", dll, name);
        return false;
    }
    return true;
}

bool Open(plat::Vendor_Library& library, const char* dll, std::string* error) {
    // A library that is already open counts as success, so no second load is issued for it.
    if (library.Loaded()) {
        return true;
    }
    if (!library.Load(dll)) {
        *error = plat::Format("FAIL, Load %s failed! %s", dll, library.Error().c_str());
        return false;
    }
    return true;
}

}  // namespace

Libraries* Libraries::Get(std::string* error) {
    static std::mutex lock;
    static Libraries* libraries = nullptr;
    // The lock covers the load itself, so two threads that ask first cannot both fill the tables.
    // After a success the tables are not refilled, and callers read them without the lock.
    std::lock_guard<std::mutex> guard(lock);
    if (libraries == nullptr) {
        libraries = new Libraries();
    }
    static bool loaded = false;
    if (!loaded) {
        std::string text;
        if (!libraries->Load(&text)) {
            // A load can fail halfway, for example with the first two libraries open and the third
            // one absent. Letting go of all three makes the next call start from the beginning,
            // and loaded stays false so that it does.
            libraries->m_Brom.Unload();
            libraries->m_Meta.Unload();
            libraries->m_Sla.Unload();
            if (error != nullptr) {
                *error = text;
            }
            return nullptr;
        }
        loaded = true;
    }
    return libraries;
}

bool Libraries::Load(std::string* error) {
    // Clears what an earlier failed attempt bound, because those addresses belong to libraries
    // that Get has unloaded since.
    brom = {};
    meta = {};
    sla = {};
    if (!Open(m_Brom, kBrom, error) || !Open(m_Meta, kMeta, error) || !Open(m_Sla, kSla, error)) {
        return false;
    }
    plat::Vendor_Library& b = m_Brom;
    const char* bn = kBrom;
    // The chain stops at the first export that is missing, so the error text names that one and
    // the members after it stay null. A member added to a table needs its own line here, or it
    // stays null although the load succeeds.
    const bool brom_ok =
        Bind(b, bn, "Brom_Debug_Log_On", &brom.Debug_Log_On, error) &&
        Bind(b, bn, "Brom_Debug_Log_Off", &brom.Debug_Log_Off, error) &&
        Bind(b, bn, "Brom_Download", &brom.Download, error) &&
        Bind(b, bn, "DL_Create", &brom.DL_Create, error) &&
        Bind(b, bn, "DL_Destroy", &brom.DL_Destroy, error) &&
        Bind(b, bn, "DL_GetCount", &brom.DL_GetCount, error) &&
        Bind(b, bn, "DL_Rom_UnloadAll", &brom.DL_Rom_UnloadAll, error) &&
        Bind(b, bn, "DA_Create", &brom.DA_Create, error) &&
        Bind(b, bn, "DA_Destroy", &brom.DA_Destroy, error) &&
        Bind(b, bn, "DA_Load", &brom.DA_Load, error) &&
        Bind(b, bn, "DA_Unload", &brom.DA_Unload, error) &&
        Bind(b, bn, "DL_SetPacketLength", &brom.DL_SetPacketLength, error) &&
        Bind(b, bn, "DL_Rom_SetEnableAttr", &brom.DL_Rom_SetEnableAttr, error) &&
        Bind(b, bn, "DL_Rom_GetList", &brom.DL_Rom_GetList, error) &&
        Bind(b, bn, "DL_AutoLoadByScatRegionName", &brom.DL_AutoLoadByScatRegionName, error) &&
        Bind(b, bn, "Brom_Result_Text", &brom.Result_Text, error) &&
        Bind(b, bn, "DA_Report_Text", &brom.DA_Report_Text, error) &&
        Bind(b, bn, "DL_BL_SetEnableAttr", &brom.DL_BL_SetEnableAttr, error) &&
        Bind(b, bn, "DL_BL_GetInfo", &brom.DL_BL_GetInfo, error) &&
        Bind(b, bn, "GetROMSetting", &brom.GetROMSetting, error) &&
        Bind(b, bn, "Fill_Flashtool_Scatter", &brom.Fill_Flashtool_Scatter, error) &&
        Bind(b, bn, "DL_CreateROMEntries", &brom.DL_CreateROMEntries, error) &&
        Bind(b, bn, "DL_AutoLoadROMFiles", &brom.DL_AutoLoadROMFiles, error) &&
        Bind(b, bn, "DL_GetCount_Ex", &brom.DL_GetCount_Ex, error) &&
        Bind(b, bn, "DL_GetInfo_Ex", &brom.DL_GetInfo_Ex, error) &&
        Bind(b, bn, "DL_Rom_GetInfoAll_Ex", &brom.DL_Rom_GetInfoAll_Ex, error) &&
        Bind(b, bn, "DL_Rom_SetEnableAttr_Ex", &brom.DL_Rom_SetEnableAttr_Ex, error);
    if (!brom_ok) {
        return false;
    }
    plat::Vendor_Library& m = m_Meta;
    const char* mn = kMeta;
    const bool meta_ok =
        Bind(m, mn, "META_Debug_Log_On", &meta.Debug_Log_On, error) &&
        Bind(m, mn, "META_Debug_Log_Off", &meta.Debug_Log_Off, error) &&
        Bind(m, mn, "META_GetAvailableHandle", &meta.GetAvailableHandle, error) &&
        Bind(m, mn, "META_Init_r", &meta.Init_r, error) &&
        Bind(m, mn, "META_Release_Handle", &meta.Release_Handle, error) &&
        Bind(m, mn, "META_ConnectWithTarget_r", &meta.ConnectWithTarget_r, error) &&
        Bind(m, mn, "META_ConnectWithTargetByUSB", &meta.ConnectWithTargetByUSB, error) &&
        Bind(m, mn, "META_DisconnectInMetaMode_r", &meta.DisconnectInMetaMode_r, error) &&
        Bind(m, mn, "META_FAT_Find_Start_r", &meta.FAT_Find_Start_r, error) &&
        Bind(m, mn, "META_FAT_Find_GetFileInfo", &meta.FAT_Find_GetFileInfo, error) &&
        Bind(m, mn, "META_FAT_Find_Next", &meta.FAT_Find_Next, error) &&
        Bind(m, mn, "META_FAT_Find_Close", &meta.FAT_Find_Close, error) &&
        Bind(m, mn, "META_FAT_Delete_r", &meta.FAT_Delete_r, error) &&
        Bind(m, mn, "META_Result_Text", &meta.Result_Text, error);
    if (!meta_ok) {
        return false;
    }
    return Bind(m_Sla, kSla, "SLA_Challenge", &sla.Challenge, error) &&
           Bind(m_Sla, kSla, "SLA_Challenge_END", &sla.Challenge_End, error);
}

}  // namespace mtk
