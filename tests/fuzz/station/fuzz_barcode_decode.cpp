// Module labels and the master-control barcode reply, from the scanner or the wire: any text,
// under any label profile. Whatever a decode accepts as IMEI or SN holds letters and digits only,
// and a failed decode leaves its result untouched.
#include <cstdint>
#include <string>

#include "station/barcode_decode.h"
#include "tests/fuzz/support/fuzz_support.h"

// Byte 0 switches the label fields, byte 1 picks the model, platform and sub-type, and the rest is
// the text. Inputs under three bytes are dropped, so the text has at least one character.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint8_t pick = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    Barcode_Rules rules;
    MO_Label_Profile& p = rules.profile;
    p.m_bMO_IMEI_1 = (flags & 1) != 0;
    p.m_bMO_IMEI_2 = (flags & 2) != 0;
    p.m_bMO_MAC = (flags & 4) != 0;
    p.m_bMO_MEID = (flags & 8) != 0;
    p.m_bMO_BT_Addr = (flags & 16) != 0;
    p.m_bMO_Sarvo = (flags & 32) != 0;
    p.m_bMO_SN_Only = (flags & 64) != 0;
    p.m_iMO_ICCID = (flags & 128) != 0 ? 1 : 0;
    static const char* const models[] = {"", "WZ52KPM-087-FHMR", "MH90KOM-087-OG",
                                         "FV755DATXM-W08-GC"};
    // The low two bits choose the model, bit 2 the platform and bit 3 the sub-type. A pick of 0x0D
    // gives models[1], platform 7 and sub-type 29.
    rules.model_code = models[pick & 3];
    rules.platform_code = (pick & 4) != 0 ? 7 : 2;
    rules.sub_type = (pick & 8) != 0 ? 29 : 0;

    size_t lines = 0;
    // Both callbacks raise the same counter, so a line through either one satisfies the check
    // after the decode.
    Barcode_Report report{[&](const std::string&) { ++lines; },
                          [&](const std::string&) { ++lines; }};
    BARCODE_FIELDS out;
    // A marker that a failed decode must leave as it is.
    out.OC = "untouched";
    if (Barcode_Decode(rules, text, &out, report)) {
        fuzz::Check(Is_Plain_Identity(out.IMEI_1) && Is_Plain_Identity(out.IMEI_2) &&
                        Is_Plain_Identity(out.SN),
                    "an IMEI or SN with a character that could change an AT command");
        // Platform 7 is exempt from the length of 15, and an absent IMEI_1 passes on every
        // platform.
        fuzz::Check(rules.platform_code == 7 || out.IMEI_1.empty() || out.IMEI_1.size() == 15,
                    "an IMEI_1 of the wrong length");
    } else {
        fuzz::Check(out.OC == "untouched", "a failed decode wrote its result");
    }
    fuzz::Check(lines > 0, "a decode that reported nothing");

    // The reply functions run on the same text whether or not the label decode took it.
    for (const std::string& slot : Split_Barcode_Reply(text)) {
        fuzz::Check(!slot.empty() && slot.find(',') == std::string::npos, "a slot with a comma");
        const Barcode_Slot parsed = Parse_Barcode_Slot(slot);
        fuzz::Check(Is_Plain_Identity(parsed.imei) && Is_Plain_Identity(parsed.sn),
                    "a wire IMEI or SN with a character that could change an AT command");
        // One direction only: text in imei requires Found, but Found with an empty imei is not
        // failed here.
        fuzz::Check(parsed.imei_result == Barcode_Slot::Imei::Found || parsed.imei.empty(),
                    "an IMEI kept without being found");
    }
    fuzz::Check(Split_Barcode_Reply(text).size() <= 8, "more than 8 slots");
    return 0;
}
