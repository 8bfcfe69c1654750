// The label profile of the current manufacturing order (which fields its labels carry), its
// product code and ordering code: the station reads them from Multi_Config.ini, section
// "MO_Label", at start-up and whenever the line announces a new order, so that a label is
// decoded against the real product.
#pragma once

#include <filesystem>
#include <string>

#include "station/barcode_decode.h"

struct MO_Label_Settings {
    MO_Label_Profile profile;
    std::string model_code;  // m_csModel_Code
    std::string oc;          // m_csOC, sent in "INIT:MO:%s,OC:%s"
};

// Keys (all optional; "1" switches a flag on): IMEI_1, IMEI_2, MAC, MEID, BT_Addr, Sarvo,
// SN_Only, ICCID, and the texts Model_Code and OC. A missing file or section gives the
// constructed profile (every flag off).
MO_Label_Settings Load_MO_Label_Settings(const std::filesystem::path& multi_config_ini);
