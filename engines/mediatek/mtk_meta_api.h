// The META-mode library of the MediaTek engine ("META_DLL.dll", META_DLL.so here): the connect
// records and the module file-system functions this program uses. Functions are exported under
// the names given here (docs/mediatek.md). The file-system functions also report 39 for
// success ("no more entries" of a listing that did deliver its entries).
#pragma once

#include <atomic>
#include <cstdint>

#include "engines/mediatek/mtk_brom_api.h"
#include "engines/mediatek/mtk_sla_api.h"

namespace mtk {

// A check of a find or delete call has to accept this value beside the library's ordinary success
// code. Otherwise a listing that delivered all its entries would be taken as a failure.
constexpr int kMeta_Result_Ok_Too = 39;

// Passed by pointer to Meta_Connect_Uart_Fn, so the library reads it by layout. The order, types
// and sizes of the fields are a binary contract, and inserting or moving one shifts everything
// behind it.
struct Meta_Uart_Connect {
    int com_port = 0;
    // The twelve slots lie inside the record and count towards its layout. Slots the caller does
    // not fill stay 0.
    int baud_codes[12] = {};
    int flow_control = 0;
    int bb_chip = 0;
    int ext_clock = 0;
    uint32_t ms_boot_timeout = 0;
    int boot_stop = 0;
    void* context = nullptr;
    Boot_Meta_Callback on_boot_meta = nullptr;
    void* boot_meta_context = nullptr;
    int auth_enabled = 0;
    // The library calls this during the connect, with the context below as its first argument. Set
    // it together with sla_challenge_end from the same challenge library, since the one frees what
    // the other allocated.
    Sla_Challenge_Fn* sla_challenge = nullptr;
    void* sla_challenge_context = nullptr;
    Sla_Challenge_End_Fn* sla_challenge_end = nullptr;
    void* sla_challenge_end_context = nullptr;
    // Starts at 0, so the caller has to set the timeout itself.
    uint32_t connect_timeout_ms = 0;  // 40000
};

// The USB counterpart has a layout of its own: no baud codes or flow control, but two USB fields
// before the timeout. The two records cannot be cast into each other.
struct Meta_Usb_Connect {
    int com_port = 0;
    int bb_chip = 0;
    int ext_clock = 0;
    uint32_t ms_boot_timeout = 0;
    int boot_stop = 0;
    void* context = nullptr;
    Boot_Meta_Callback on_boot_meta = nullptr;
    void* boot_meta_context = nullptr;
    int auth_enabled = 0;
    Sla_Challenge_Fn* sla_challenge = nullptr;
    void* sla_challenge_context = nullptr;
    Sla_Challenge_End_Fn* sla_challenge_end = nullptr;
    void* sla_challenge_end_context = nullptr;
    int usb_port_search = 0;
    int usb_high_speed = 0;
    uint32_t connect_timeout_ms = 0;  // 20000
};

// Written by the library through the non-const pointer of either connect call.
struct Meta_Connect_Result {
    int boot_result = 0;
    // Starts zeroed, so it reads as an empty string when nothing was written. Keep reads within 64
    // bytes.
    char chip_name[64] = {};
};

extern "C" {
using Meta_Debug_Log_Fn = void();
using Meta_Get_Available_Handle_Fn = int(int* handle);
using Meta_Init_Fn = int(int handle, void* callbacks);
using Meta_Release_Handle_Fn = int(int* handle);
using Meta_Connect_Uart_Fn = int(int handle, const Meta_Uart_Connect* connect,
                                 const std::atomic<int>* stop, Meta_Connect_Result* result);
using Meta_Connect_Usb_Fn = int(int handle, const Meta_Usb_Connect* connect,
                                const std::atomic<int>* stop, Meta_Connect_Result* result);
using Meta_Disconnect_Fn = int(int handle);
using Meta_Find_Start_Fn = int(int handle, const char* folder, const char* pattern, int files_only,
                               int* find_handle, int* status);
using Meta_Find_Get_File_Info_Fn = int(int find_handle, char* name, int name_size, int* info);
using Meta_Find_Next_Fn = int(int find_handle);
using Meta_Find_Close_Fn = int(int* find_handle);
using Meta_Delete_Fn = int(int handle, const char* path, int* status);
using Meta_Result_Text_Fn = const char*(int result);
}

}  // namespace mtk
