// Module labels decoded into identity fields, by a rule chosen from the label's shape, the label
// profile of the manufacturing order and the product code; and the master-control PC's barcode
// reply cut into the IMEI and SN of channels 1 to 4. Pure functions: the station sends what they
// report as the channel's log and status lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct BARCODE_FIELDS {
    std::string IMEI_1, IMEI_2, SN, MAC, MEID, ICCID, BT_Addr, OC, SN_2;
};

// Which fields the labels of the current manufacturing order carry.
struct MO_Label_Profile {
    bool m_bMO_IMEI_1 = false;
    bool m_bMO_IMEI_2 = false;
    bool m_bMO_MAC = false;
    bool m_bMO_MEID = false;
    bool m_bMO_BT_Addr = false;
    bool m_bMO_Sarvo = false;
    bool m_bMO_SN_Only = false;
    int m_iMO_ICCID = 0;
};

struct Barcode_Rules {
    MO_Label_Profile profile;
    std::string model_code;  // m_csModel_Code
    int platform_code = 0;   // g_iCur_Platform_Code
    int sub_type = -1;       // Station_Platform_Sub_Type
};

// Where a decode's lines go: log (the channel's detailed log) and status (its status line).
struct Barcode_Report {
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> status;
};

// True with every field the label's rule takes (out written only then); false with the reason
// reported. The text is decoded as given (the callers upper-case it first).
bool Barcode_Decode(const Barcode_Rules& rules, std::string_view text, BARCODE_FIELDS* out,
                    const Barcode_Report& report);

// The six product codes whose labels carry no IMEI (the SN stands in for it).
bool Is_No_IMEI_Model(std::string_view model_code);

// An identity text that may reach an engine or an AT command: letters and digits only.
bool Is_Plain_Identity(std::string_view text);

// Characters (not bytes) of a UTF-8 text.
size_t Text_Chars(std::string_view text);

// The barcode reply of the master-control PC cut at commas (a run counts as one, empty parts
// vanish), at most 8 slots.
std::vector<std::string> Split_Barcode_Reply(std::string_view text);

// One slot "x:IMEI;SN" of the reply.
struct Barcode_Slot {
    enum class Imei { Too_Short, No_First_Part, No_Second_Part, Found } imei_result;
    std::string imei;
    bool sn_found = false;
    std::string sn;
};
Barcode_Slot Parse_Barcode_Slot(std::string_view slot);
