// What one station channel owns: one engine object of every chipset family that this build has,
// and the channel's port record, which starts with the same head as the engines. Adding a family
// is one member here and its lines in the wiring (Wire_Channel_Engines) and the setters of
// dlg_fw_multi_ports.cpp; docs/station.md lists the families not built yet.
#pragma once

#include <string>

#include "common/dl_obj_head.h"
#include "engines/asr/dl_asr.h"
#include "engines/qualcomm/dl_qcmm.h"

// The channel's own record: the engine head, then the port that the port rule gave channels 1-4.
struct CH_PORT_INFO : DL_OBJ_HEAD {
    int m_iCom_Port = 0;
    std::string m_csSpare;
    int m_iSpare_1 = 0;
    int m_iSpare_2 = 0;
};

struct Channel_Engines {
    CDL_QCMM m_QCMM;  // Qualcomm
    CDL_ASR m_ASR;    // ASR (channels 1 to 4 download through the BLF library)
    CH_PORT_INFO m_Port_Info;
};

// Stores the owner window and the 1-based channel number into every engine of the channel.
void Wire_Channel_Engines(Channel_Engines& engines, plat::Msg_Target* owner, int channel);
