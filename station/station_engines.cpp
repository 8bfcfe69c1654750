/*
 * Copies one target pointer and channel number into the channel's three records; the target must
 * outlive their use of it.
 */
#include "station/station_engines.h"

void Wire_Channel_Engines(Channel_Engines& engines, plat::Msg_Target* owner, int channel) {
    engines.m_QCMM.m_hWnd_Owner = owner;
    engines.m_QCMM.m_iClass_Idx = channel;
    engines.m_ASR.m_hWnd_Owner = owner;
    engines.m_ASR.m_iClass_Idx = channel;
    engines.m_Port_Info.m_hWnd_Owner = owner;
    engines.m_Port_Info.m_iClass_Idx = channel;
}
