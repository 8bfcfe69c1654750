/*
 * Reads the label switches and the two product texts from one ini section into a fresh settings
 * object on each call, keeping no state between calls.
 */
#include "station/mo_profile.h"

#include "platform/profile.h"

MO_Label_Settings Load_MO_Label_Settings(const std::filesystem::path& ini) {
    constexpr const char* kSection = "MO_Label";
    // Only the value 1 switches on; 2 or an absent key gives false.
    auto flag = [&](const char* key) { return plat::Get_Profile_Int(ini, kSection, key, 0) == 1; };
    MO_Label_Settings s;
    s.profile.m_bMO_IMEI_1 = flag("IMEI_1");
    s.profile.m_bMO_IMEI_2 = flag("IMEI_2");
    s.profile.m_bMO_MAC = flag("MAC");
    s.profile.m_bMO_MEID = flag("MEID");
    s.profile.m_bMO_BT_Addr = flag("BT_Addr");
    s.profile.m_bMO_Sarvo = flag("Sarvo");
    s.profile.m_bMO_SN_Only = flag("SN_Only");
    s.profile.m_iMO_ICCID = flag("ICCID") ? 1 : 0;
    s.model_code = plat::Get_Profile_String(ini, kSection, "Model_Code");
    s.oc = plat::Get_Profile_String(ini, kSection, "OC");
    return s;
}
