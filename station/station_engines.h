// What one station channel owns: one engine object of every chipset family and the channel's
// port record, which starts with the same head as the engines. The members stand in the order
// the families are built; a channel's engines are therefore torn down in the reverse order, the
// MediaTek engine last. Nothing here opens a port or runs an engine.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/dl_obj_head.h"
#include "engines/asr/dl_asr.h"
#include "engines/eflash/dl_eflash.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/intel/dl_intel.h"
#include "engines/kvr/dl_kvr.h"
#include "engines/mediatek/dl_mtk.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/rda/dl_rda.h"
#include "station/flash_id_list.h"

// The channel's own record: the engine head, then the port that the port rule gave channels 1-4.
struct CH_PORT_INFO : DL_OBJ_HEAD {
    int m_iCom_Port = 0;
    std::string m_csSpare;
    int m_iSpare_1 = 0;
    int m_iSpare_2 = 0;
};

struct Channel_Engines {
    CDL_MTK m_MTK;              // MediaTek
    CDL_KVR m_KVR;              // MediaTek NB-IoT
    CDL_QCMM m_QCMM;            // Qualcomm
    CDL_KVR_Spare m_KVR_Spare;  // the NB-IoT engine's second record
    CDL_EFlash m_EFlash;        // FlashToolCLI
    CH_PORT_INFO m_Port_Info;
    CDL_RDA m_RDA;      // LOD files
    CDL_Intel m_Intel;  // FLS files
    CDL_HiSi m_HiSi;    // NB-IoT burner and updater
    CDL_ASR m_ASR;      // ASR (the serial side; the libraries belong to the station)

    static constexpr int HEAD_COUNT = 9;
    // Every record of the channel that carries the download-channel head, in member order.
    std::array<DL_OBJ_HEAD*, HEAD_COUNT> Heads();
};

// Stores the owner window and the 1-based channel number into every engine of the channel.
void Wire_Channel_Engines(Channel_Engines& engines, plat::Msg_Target* owner, int channel);

// What Write Flash uses of each channel's MediaTek engine, channel 1 first.
std::vector<Flash_Id_Holder> MTK_Flash_Id_Holders(std::span<Channel_Engines> channels);
