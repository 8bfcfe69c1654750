// The C functions of the vendor flashing library (fplink.dll, fplink.so here) as this system
// defines them: each object of the library is an opaque handle made and destroyed by a pair of
// functions, and every int result is 0 for success. The engine calls them only through the
// typed classes of fplink.h; this header exists so that the library and its stand-in agree.
#pragma once

extern "C" {

using FPLINK_HANDLE = void*;
// Called during a flash program with the percentage done and the caller's user value.
using FPLINK_Progress_Fn = void(int percent, void* user);

// "COM5" in the ANSI code page; null when no connection could be made.
using FPLINK_CreateTargetConnection_Fn = FPLINK_HANDLE(const char* port_name);
using FPLINK_DeleteTargetConnection_Fn = void(FPLINK_HANDLE connection);

using FPLINK_ChipInfo_New_Fn = FPLINK_HANDLE(FPLINK_HANDLE connection);
using FPLINK_ChipInfo_Delete_Fn = void(FPLINK_HANDLE chip);
using FPLINK_ChipInfo_probeDevice_Fn = int(FPLINK_HANDLE chip);
using FPLINK_ChipInfo_hostPrepareRamRun_Fn = int(FPLINK_HANDLE chip, bool first, bool second);

using FPLINK_FlashProgram_New_Fn = FPLINK_HANDLE(FPLINK_HANDLE connection, FPLINK_HANDLE chip);
using FPLINK_FlashProgram_Delete_Fn = void(FPLINK_HANDLE program);
using FPLINK_FlashProgram_setWaitEventTimeout_Fn = void(FPLINK_HANDLE program, unsigned ms);
using FPLINK_FlashProgram_checkStart_Fn = int(FPLINK_HANDLE program);
using FPLINK_FlashProgram_program_Fn = int(FPLINK_HANDLE program, FPLINK_HANDLE lod,
                                           FPLINK_Progress_Fn* progress, void* user);
using FPLINK_FlashProgram_verify_Fn = int(FPLINK_HANDLE program, FPLINK_HANDLE lod, bool first,
                                          bool second);
using FPLINK_FlashProgram_erase_Fn = int(FPLINK_HANDLE program, unsigned base, unsigned size);

using FPLINK_LodData_New_Fn = FPLINK_HANDLE();
using FPLINK_LodData_Delete_Fn = void(FPLINK_HANDLE lod);
// The path in the ANSI code page; true when the file was loaded.
using FPLINK_LodData_load_Fn = bool(FPLINK_HANDLE lod, const char* path);
// The header of the loaded file (owned by the LOD data); null before a load.
using FPLINK_LodData_getHeader_Fn = FPLINK_HANDLE(FPLINK_HANDLE lod);
using FPLINK_LodData_mergeForFlash_Fn = void(FPLINK_HANDLE lod);

using FPLINK_FlashInfo_New_Fn = FPLINK_HANDLE();
using FPLINK_FlashInfo_Delete_Fn = void(FPLINK_HANDLE info);
using FPLINK_FlashInfo_loadFromLodHeader_Fn = int(FPLINK_HANDLE info, FPLINK_HANDLE header);

using FPLINK_RamRun_New_Fn = FPLINK_HANDLE();
using FPLINK_RamRun_Delete_Fn = void(FPLINK_HANDLE ramrun);
using FPLINK_RamRun_init_Fn = bool(FPLINK_HANDLE ramrun, FPLINK_HANDLE chip, FPLINK_HANDLE lod,
                                   FPLINK_HANDLE connection);
using FPLINK_RamRun_run_Fn = int(FPLINK_HANDLE ramrun);
}
