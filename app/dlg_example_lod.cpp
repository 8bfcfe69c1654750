// The LOD preparation of the single-port page: the chosen LOD's header read through the engine,
// the ramrun loader named by Params_Main.ini for the chip and flash model, and the package
// loaded for the road of its chip (the vendor library for "8955" and "8909", the engine's own
// host protocol for "8809").
#include <QPushButton>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/ini_helpers.h"
#include "platform/message_box.h"
#include "ui_dlg_example.h"

namespace {

// "Contains" as the preparation tests it: found after the first character.
bool Contains_After_First(const std::string& text, const char* part) {
    const size_t at = text.find(part);
    return at != std::string::npos && at > 0;
}

}  // namespace

bool CDlg_Example::Prepare_LOD() {
    CDL_RDA& rda = m_DL_RDA;
    rda.m_csTool_Dir = m_csTool_Dir;
    rda.m_Lod_Fw.csName = "FW";
    rda.m_Lod_Fw.csPath = m_csFW_Path;
    // Nothing of an earlier package may run with this one: its set, its counts, its road.
    rda.m_bFplink_Mode = 0;
    rda.m_iCfg_Lod_Quan = 0;
    rda.m_iSub_Lod_Count = 0;
    rda.m_uDL_Bytes_Total = 0;
    for (CFG_LOD_ITEM& item : rda.m_Cfg_Lod_List) {
        item = CFG_LOD_ITEM{};
    }
    auto engine_failed = [this, &rda]() {
        Show_Status_Text(rda.m_csError_Info);
        return false;
    };

    int base = 0;
    int boot = 0;
    if (!rda.Load_Lod_File_Params(m_csFW_Path) || !rda.Get_Lod_File_XCV_MODEL_Params(m_csFW_Path) ||
        !rda.Get_Lod_File_FS_ROOT_BASE_Params(m_csFW_Path, &base) ||
        !rda.Get_Lod_File_FS_ROOT_SIZE_Params(m_csFW_Path) ||
        !rda.Get_Lod_File_BOOT_SECTOR_Params(m_csFW_Path, &boot)) {
        return engine_failed();
    }
    if (base > 0 && boot > 0) {
        Show_Status_Text("This lod file cannot be upgraded");
        return false;
    }

    const std::string& chip = rda.m_csLod_Xcv_Model;
    const std::string& mode = rda.m_csLod_Mode;
    std::string section;
    if (Contains_After_First(chip, "8955")) {
        section = "ZV70_FLSH_SPI32M";
    } else if (Contains_After_First(chip, "8909") && Contains_After_First(mode, "32")) {
        section = "NV70_FLSH_SPI32M";
    } else if (Contains_After_First(chip, "8909") && Contains_After_First(mode, "64")) {
        section = "NV97_FLSH_SPI64M";
    } else if (Contains_After_First(chip, "8809")) {
        section = mode;
    } else {
        Show_Status_Text("Get XCV_MODEL Fail!");
        plat::Message_Box("Get XCV_MODEL Fail!", g_App_Title);
        return false;
    }
    const std::string ramrun = Read_Ini_String(m_csParams_Main_Ini, section, "ramrun");
    rda.m_Lod_Ramrun.csName = "RamRun";
    rda.m_Lod_Ramrun.csPath = m_csTool_Dir / "ramrun" / (ramrun + ".lod");

    Show_Bin_Path(rda.m_Lod_Ramrun.csName, rda.m_Lod_Ramrun.csPath.string(), true);
    Show_Bin_Path(rda.m_Lod_Fw.csName, rda.m_Lod_Fw.csPath.string(), true);
    bool loaded = false;
    if (Contains_After_First(chip, "8955")) {
        rda.Load_Cfg_Lod_List(m_csFW_Path);
        for (const CFG_LOD_ITEM& item : rda.m_Cfg_Lod_List) {
            if (item.bFind) {
                Show_Bin_Path(item.csName, item.csPath.string(), true);
            }
        }
        if (rda.m_iCfg_Lod_Quan > 0) {
            Write_Log_File("need dl multiple lod fils");
            loaded = rda.Fplink_Load_Multi_Lod_File();
        } else {
            loaded = rda.Fplink_Load_Lod_File(rda.m_Lod_Fw);
        }
    } else if (Contains_After_First(chip, "8909")) {
        loaded = rda.Fplink_Load_Lod_File(rda.m_Lod_Fw);
    } else {
        loaded = rda.Load_Lod_File(&rda.m_Lod_Fw) && rda.Load_Lod_File(&rda.m_Lod_Ramrun);
        rda.m_uDL_Bytes_Total = rda.m_Lod_Fw.uFile_Size + rda.m_Lod_Ramrun.uFile_Size;
    }
    if (!loaded) {
        return engine_failed();
    }

    m_Ui->btn_Stop->hide();
    Set_Progress_Range(0, 1000);
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}
