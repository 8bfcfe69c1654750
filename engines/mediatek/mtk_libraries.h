// The three MediaTek libraries, loaded once per process from the tool folder and kept loaded:
// the engine reaches every function through a named member. A library or function that is
// missing leaves the error text that the engine reports in place of the library's result.
#pragma once

#include <mutex>
#include <string>

#include "engines/mediatek/mtk_brom_api.h"
#include "engines/mediatek/mtk_meta_api.h"
#include "engines/mediatek/mtk_sla_api.h"
#include "platform/vendor_library.h"

namespace mtk {

struct Brom_Functions {
    Brom_Debug_Log_Fn* Debug_Log_On = nullptr;
    Brom_Debug_Log_Fn* Debug_Log_Off = nullptr;
    Brom_Download_Fn* Download = nullptr;
    Brom_Handle_Fn* DL_Create = nullptr;
    Brom_Handle_Fn* DL_Destroy = nullptr;
    Brom_Get_Count_Fn* DL_GetCount = nullptr;
    Brom_Handle_Value_Fn* DL_Rom_UnloadAll = nullptr;
    Brom_Handle_Fn* DA_Create = nullptr;
    Brom_Handle_Fn* DA_Destroy = nullptr;
    Brom_DA_Load_Fn* DA_Load = nullptr;
    Brom_Handle_Value_Fn* DA_Unload = nullptr;
    Brom_Set_Packet_Length_Fn* DL_SetPacketLength = nullptr;
    Brom_Rom_Set_Enable_Fn* DL_Rom_SetEnableAttr = nullptr;
    Brom_Rom_Get_List_Fn* DL_Rom_GetList = nullptr;
    Brom_Auto_Load_By_Region_Fn* DL_AutoLoadByScatRegionName = nullptr;
    Brom_Result_Text_Fn* Result_Text = nullptr;
    Brom_DA_Report_Text_Fn* DA_Report_Text = nullptr;
    Brom_BL_Set_Enable_Fn* DL_BL_SetEnableAttr = nullptr;
    Brom_BL_Get_Info_Fn* DL_BL_GetInfo = nullptr;
    Brom_Get_Rom_Setting_Fn* GetROMSetting = nullptr;
    Brom_Fill_Flashtool_Scatter_Fn* Fill_Flashtool_Scatter = nullptr;
    Brom_Create_Rom_Entries_Fn* DL_CreateROMEntries = nullptr;
    Brom_Handle_Value_Fn* DL_AutoLoadROMFiles = nullptr;
    Brom_Get_Count_Fn* DL_GetCount_Ex = nullptr;
    Brom_Get_Info_Ex_Fn* DL_GetInfo_Ex = nullptr;
    Brom_Rom_Get_Info_All_Ex_Fn* DL_Rom_GetInfoAll_Ex = nullptr;
    Brom_Rom_Set_Enable_Fn* DL_Rom_SetEnableAttr_Ex = nullptr;
};

struct Meta_Functions {
    Meta_Debug_Log_Fn* Debug_Log_On = nullptr;
    Meta_Debug_Log_Fn* Debug_Log_Off = nullptr;
    Meta_Get_Available_Handle_Fn* GetAvailableHandle = nullptr;
    Meta_Init_Fn* Init_r = nullptr;
    Meta_Release_Handle_Fn* Release_Handle = nullptr;
    Meta_Connect_Uart_Fn* ConnectWithTarget_r = nullptr;
    Meta_Connect_Usb_Fn* ConnectWithTargetByUSB = nullptr;
    Meta_Disconnect_Fn* DisconnectInMetaMode_r = nullptr;
    Meta_Find_Start_Fn* FAT_Find_Start_r = nullptr;
    Meta_Find_Get_File_Info_Fn* FAT_Find_GetFileInfo = nullptr;
    Meta_Find_Next_Fn* FAT_Find_Next = nullptr;
    Meta_Find_Close_Fn* FAT_Find_Close = nullptr;
    Meta_Delete_Fn* FAT_Delete_r = nullptr;
    Meta_Result_Text_Fn* Result_Text = nullptr;
};

struct Sla_Functions {
    Sla_Challenge_Fn* Challenge = nullptr;
    Sla_Challenge_End_Fn* Challenge_End = nullptr;
};

class Libraries {
  public:
    static constexpr const char* kBrom = "brom.dll";
    static constexpr const char* kMeta = "META_DLL.dll";
    static constexpr const char* kSla = "SLA_Challenge.dll";

    // The loaded libraries, or nullptr with *error naming what is missing ("FAIL, Load brom.dll
    // failed! <loader text>", "FAIL, brom.dll has no DA_Load!"). A failed load is tried again
    // on the next call, so a library put in place later is found.
    static Libraries* Get(std::string* error);

    Brom_Functions brom;
    Meta_Functions meta;
    Sla_Functions sla;

  private:
    Libraries() = default;
    bool Load(std::string* error);

    plat::Vendor_Library m_Brom;
    plat::Vendor_Library m_Meta;
    plat::Vendor_Library m_Sla;
};

}  // namespace mtk
