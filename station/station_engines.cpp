#include "station/station_engines.h"

std::array<DL_OBJ_HEAD*, Channel_Engines::HEAD_COUNT> Channel_Engines::Heads() {
    return {&m_MTK, &m_KVR,   &m_KVR_Spare, &m_EFlash, &m_Port_Info,
            &m_RDA, &m_Intel, &m_HiSi,      &m_ASR};
}

void Wire_Channel_Engines(Channel_Engines& engines, plat::Msg_Target* owner, int channel) {
    // The Qualcomm engine keeps a head of its own layout.
    engines.m_QCMM.m_hWnd_Owner = owner;
    engines.m_QCMM.m_iClass_Idx = channel;
    for (DL_OBJ_HEAD* head : engines.Heads()) {
        head->m_hWnd_Owner = owner;
        head->m_iClass_Idx = channel;
    }
}

std::vector<Flash_Id_Holder> MTK_Flash_Id_Holders(std::span<Channel_Engines> channels) {
    std::vector<Flash_Id_Holder> holders;
    holders.reserve(channels.size());
    for (Channel_Engines& channel : channels) {
        CDL_MTK& mtk = channel.m_MTK;
        holders.push_back(
            {&mtk.m_csIllegal_Flash_Id, mtk.m_csAllowed_Flash_Id, &mtk.m_iAllowed_Flash_Count});
    }
    return holders;
}
