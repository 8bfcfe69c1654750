// The boot-ROM and download-agent library of the MediaTek engine ("brom.dll", brom.so here): the
// records exchanged with it and its functions, as this program uses them. The library is our
// own interface: every function is exported under the name given here (docs/mediatek.md maps
// them to the vendor library's ordinals and record offsets). Callbacks receive the context pointer
// they were registered with as their last argument; a non-zero result asks the library to stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "engines/mediatek/mtk_sla_api.h"

namespace mtk {

constexpr int kMax_Rom_Entries = 35;
constexpr int kRom_Name_Size = 80;
constexpr int kRom_Path_Size = 512;

using Init_Callback = int (*)(void* context);
// Percentage first; the two words are the library's (sent bytes, total bytes) and are ignored.
using Sized_Progress_Callback = int (*)(uint8_t percent, uint32_t done, uint32_t total,
                                        void* context);
using Progress_Callback = int (*)(uint8_t percent, void* context);
// Storage type 0 NOR, 1 NAND, 2 eMMC (length in 512-byte blocks).
using Format_Init_Callback = int (*)(int storage_type, uint64_t address, uint64_t length,
                                     void* context);
using Boot_Meta_Callback = int (*)(uint32_t first, uint32_t second, void* context);

struct Callback_Pair {
    Init_Callback init = nullptr;
    void* init_context = nullptr;
};

// The port and line settings of one download.
struct Com_Setting {
    int com_port = 0;
    int baud_code = 0;  // 921600 -> 1 ... 9600 -> 8
    uint32_t connect_timeout = 0x0FFFFFFF;
    uint32_t read_timeout = 0x0FFFFFFF;
};

// What the download agent reports about the module once it runs on it.
struct DA_Report {
    uint16_t flash_id[4] = {};    // the first word is the manufacturer code
    uint16_t flash_id_2[4] = {};  // second set; its first word decides vendor code 8
    uint32_t flash_size = 0;
    char chip_name[32] = {};
};
using DA_Report_Callback = int (*)(const DA_Report* report, void* context);

// The scatter-dependent part of the flash-tool argument, filled by Fill_Flashtool_Scatter.
struct Flashtool_Scatter_Part {
    char platform[32] = {};
    uint32_t storage_type = 0;
    uint32_t reserved[8] = {};
    // Written by the engine: 1 before the fill, the rest 0 after it.
    uint32_t enable_da_check = 0;
    uint32_t keep[10] = {};
};

struct Flashtool_Arg {
    int bb_chip = 0;
    int ext_clock = 0;
    uint32_t boot_timeout_ms = 0;
    uint32_t boot_retry = 0;
    uint32_t sync_on = 0;
    Sla_Challenge_Fn* sla_challenge = nullptr;
    Sla_Challenge_End_Fn* sla_challenge_end = nullptr;
    int da_handle = 0;
    Init_Callback on_da_init = nullptr;
    void* da_init_context = nullptr;
    Sized_Progress_Callback on_da_progress = nullptr;
    void* da_progress_context = nullptr;
    int usb = 0;
    Flashtool_Scatter_Part scatter;
    uint32_t report_on = 0;
    DA_Report_Callback on_da_report = nullptr;
    void* da_report_context = nullptr;
    uint8_t da_report_enabled = 0;
    uint32_t da_report_retries = 0;
    int usb_high_speed = 0;
};

struct Flashtool_Result {
    uint32_t da_version = 0;
    char chip_name[64] = {};
};

struct Download_Arg {
    int dl_handle = 0;
    Init_Callback on_image_init = nullptr;
    void* image_init_context = nullptr;
    Sized_Progress_Callback on_image_progress = nullptr;
    void* image_progress_context = nullptr;
    Init_Callback on_conn_image_init = nullptr;
    void* conn_image_init_context = nullptr;
    Sized_Progress_Callback on_conn_image_progress = nullptr;
    void* conn_image_progress_context = nullptr;
    Init_Callback on_conn_da_init = nullptr;
    void* conn_da_init_context = nullptr;
    Sized_Progress_Callback on_conn_da_progress = nullptr;
    void* conn_da_progress_context = nullptr;
    Init_Callback on_boot_loader_init = nullptr;
    void* boot_loader_init_context = nullptr;
    Sized_Progress_Callback on_boot_loader_progress = nullptr;
    void* boot_loader_progress_context = nullptr;
    Init_Callback on_update_params_init = nullptr;
    void* update_params_init_context = nullptr;
    Progress_Callback on_update_params_progress = nullptr;
    void* update_params_progress_context = nullptr;
    int format_before = 0;       // 1 and 1 for "Download FW and Format"
    int format_whole_flash = 0;  //
    Format_Init_Callback on_format_init = nullptr;
    void* format_init_context = nullptr;
    Progress_Callback on_format_progress = nullptr;
    void* format_progress_context = nullptr;
    Init_Callback on_post_process_init = nullptr;
    void* post_process_init_context = nullptr;
    Progress_Callback on_post_process_progress = nullptr;
    void* post_process_progress_context = nullptr;
    int enable_checksum = 0;
    int keep_user_data = 0;          // 1 for "Upgrade FW and Clear User Data"
    uint16_t user_data_timeout = 0;  // 5000 for the same
    Init_Callback on_pre_format_init = nullptr;
    void* pre_format_init_context = nullptr;
    Progress_Callback on_pre_format_progress = nullptr;
    void* pre_format_progress_context = nullptr;
    int erase_mode = 0;  // 2 for the same
};

struct Download_Result {
    uint32_t written_images = 0;
    uint32_t reserved[8] = {};
};

// The scatter file as the library read it; version 0 means unread.
struct Rom_Setting {
    uint32_t version = 0;
    char scatter_path[kRom_Path_Size] = {};
    uint32_t region_count = 0;
};

// One image of the scatter file.
struct Rom_Info_Ex {
    uint32_t index = 0;
    uint32_t enable = 0;  // 1 enabled
    uint32_t status = 0;  // 512 loaded; 0x10000000..0x100000FF error
    char name[kRom_Name_Size] = {};
    char file_path[kRom_Path_Size] = {};
    uint64_t begin_address = 0;
    uint64_t file_size = 0;
};

// The image list of the version-1 interface.
struct Rom_Entry {
    uint32_t index = 0;
    uint32_t enable = 0;
    char name[kRom_Name_Size] = {};
    char file_path[kRom_Path_Size] = {};
};

struct Boot_Loader_Info {
    uint8_t flags = 0;  // bit 0: the scatter holds a boot loader
    char name[kRom_Name_Size] = {};
};

struct DL_Info {
    uint32_t version = 0;
    char platform[32] = {};
    uint32_t rom_count = 0;
};

extern "C" {
using Brom_Debug_Log_Fn = void();
using Brom_Download_Fn = int(const Com_Setting* com, Flashtool_Arg* flashtool,
                             Flashtool_Result* flashtool_result, Download_Arg* download,
                             Download_Result* download_result, const std::atomic<int>* stop);
using Brom_Handle_Fn = int(int* handle);
using Brom_Handle_Value_Fn = int(int handle);
using Brom_Get_Count_Fn = int(int handle, uint16_t* count);
using Brom_DA_Load_Fn = int(int handle, const char* path, int validate);
using Brom_Set_Packet_Length_Fn = int(int handle, int length);
using Brom_Rom_Set_Enable_Fn = int(int handle, int index, int enable);
using Brom_Rom_Get_List_Fn = int(int handle, Rom_Entry* entries, int max_entries);
using Brom_Auto_Load_By_Region_Fn = int(int handle, const char* path, int mode, int enable);
using Brom_Result_Text_Fn = const char*(int result);
using Brom_DA_Report_Text_Fn = int(const DA_Report* report, char* chip, int chip_size, char* flash,
                                   int flash_size, char* detail, int detail_size);
using Brom_BL_Set_Enable_Fn = int(int handle, int enable);
using Brom_BL_Get_Info_Fn = int(int handle, Boot_Loader_Info* info);
using Brom_Get_Rom_Setting_Fn = int(const char* path, Rom_Setting* setting, int flags);
using Brom_Fill_Flashtool_Scatter_Fn = int(const char* path, Flashtool_Scatter_Part* part,
                                           int flags);
using Brom_Create_Rom_Entries_Fn = int(int handle, const Rom_Setting* setting);
using Brom_Get_Info_Ex_Fn = int(int handle, DL_Info* info);
using Brom_Rom_Get_Info_All_Ex_Fn = int(int handle, Rom_Info_Ex* entries, int max_entries);
}

}  // namespace mtk
