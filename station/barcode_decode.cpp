/*
 * Turns the text of a scanned label into identity fields (IMEI, SN, MAC and so on) as the work
 * order's profile allows. Barcode_Decode splits the text, and the number of fields, with the
 * number of non-empty ones, selects which positions are read as which field. Each is then checked
 * through a Decoder by a Field_Rule, which also reports to the caller's log and status callbacks.
 * The first field that fails ends the decoding, and the caller's output is filled only when all
 * have passed. Split_Barcode_Reply and Parse_Barcode_Slot handle another form, a comma-separated
 * reply with an IMEI and SN in each slot.
 */
#include "station/barcode_decode.h"

#include <array>
#include <cctype>

#include "common/text_helpers.h"
#include "platform/text.h"

namespace {

// Compared as whole strings, so a variant with another suffix doesn't match. In a two-field label
// these models have the SN first, where others have the IMEI.
constexpr std::array<std::string_view, 6> kNo_IMEI_Models = {
    "MH90PMOM-087-OG", "MH90KOM-087-OG",  "MH90XMOM-087-OG",
    "MH90WOM-087-OG",  "MH90VWOM-087-OG", "WZ87MAGM-087-FHMR"};

// One field's extractor: its profile flag text, tag, length rule and failure text.
struct Field_Rule {
    const char* no_flag;  // nullptr: the field has no profile flag
    // A format with a single %s, filled with the label's count code: "Barcode_MAC_%s" gives
    // "Barcode_MAC_C44" for four fields, all filled.
    const char* tag;
    const char* wrong;
    // Gets the number of characters, not bytes.
    bool (*length_ok)(size_t chars);
    bool plain;  // only letters and digits (the texts that reach engines and AT commands)
};

bool Len_15(size_t n) {
    return n == 15;
}
bool Len_12(size_t n) {
    return n == 12;
}
// A MEID has 14 digits, or 15 with its check digit.
bool Len_15_Or_14(size_t n) {
    return n == 15 || n == 14;
}
bool Len_5_Up(size_t n) {
    return n >= 5;
}

const Field_Rule kIMEI_1{"MO_NO_IMEI_1", "Barcode_IMEI_1_%s", "ERROR, Barcode_IMEI_1 is wrong!",
                         Len_15, true};
const Field_Rule kIMEI_2{"MO_NO_IMEI_2", "Barcode_IMEI_2_%s", "ERROR, Barcode_IMEI_2 is wrong!",
                         Len_15, true};
// No profile flag, so the flag passed to Take has no effect for the SN.
const Field_Rule kSN{nullptr, "Barcode_SN_%s", "ERROR, Barcode_SN is wrong!", Len_15, true};
// Twelve characters means the bare form: "AA:BB:CC:DD:EE:FF" has 17 and is refused.
const Field_Rule kMAC{"MO_NO_MAC", "Barcode_MAC_%s", "ERROR, Barcode_MAC is wrong!", Len_12, false};
const Field_Rule kMEID{"MO_NO_MEID", "Barcode_MEID_%s", "ERROR, Barcode_MEID is wrong!",
                       Len_15_Or_14, false};
const Field_Rule kBT_Addr{"MO_NO_BT_Addr", "Barcode_BT_Addr_%s", "ERROR, Barcode_BT_Addr is wrong!",
                          Len_12, false};
const Field_Rule kOC{nullptr, "Barcode_OC_%s", "ERROR, Barcode_OC is wrong!", Len_5_Up, false};

// Carries the report callbacks and the count code that is put into the tags. It keeps a reference
// to the report, which must outlive it; either callback may be unset.
class Decoder {
  public:
    Decoder(const Barcode_Report& report, std::string code)
        : m_Report(report), m_Code(std::move(code)) {}

    void Log(const std::string& text) const {
        if (m_Report.log) {
            m_Report.log(text);
        }
    }
    void Status(const std::string& text) const {
        if (m_Report.status) {
            m_Report.status(text);
        }
    }
    void Both(const std::string& text) const {
        Status(text);
        Log(text);
    }

    // X = value, then X's extractor; flag is the profile flag (ignored for fields without one).
    bool Take(const Field_Rule& rule, bool flag, const std::string& value, std::string* field,
              bool ignore_length = false) const {
        // Tested before the value is looked at, so a field that the profile doesn't allow is
        // refused even if its text is well formed.
        if (rule.no_flag != nullptr && !flag) {
            Both(rule.no_flag);
            return false;
        }
        Log(value);
        Log(plat::Format(rule.tag, m_Code.c_str()));
        // ignore_length lifts the length rule alone; a plain field must still consist of letters
        // and digits. On failure *field keeps its old value.
        const bool length_ok = ignore_length || rule.length_ok(Text_Chars(value));
        if (!length_ok || (rule.plain && !Is_Plain_Identity(value))) {
            Both(rule.wrong);
            return false;
        }
        *field = value;
        return true;
    }

    // Like Take, but with its own messages, and the letters-and-digits rule isn't applied. On a
    // wrong length the log gets the value and the tag, while the error text goes to the status
    // only.
    bool Take_SN_2(bool flag, const std::string& value, std::string* field) const {
        if (!flag) {
            Both("NO_Sarvo_Flag");
            return false;
        }
        Log(value);
        if (Text_Chars(value) != 15) {
            Log(plat::Format("Barcode_Sarvo_SN_2_%s", m_Code.c_str()));
            Status("ERROR, Barcode_Sarvo_SN_2 is wrong!");
            return false;
        }
        Log(plat::Format("Barcode_Sarvo_SN_2_%s", m_Code.c_str()));
        *field = value;
        return true;
    }

  private:
    const Barcode_Report& m_Report;
    std::string m_Code;
};

}  // namespace

bool Is_No_IMEI_Model(std::string_view model_code) {
    for (std::string_view code : kNo_IMEI_Models) {
        if (model_code == code) {
            return true;
        }
    }
    return false;
}

// The character test keeps quotes, commas, blanks and line ends out of AT commands. An empty text
// passes, so a caller that needs content has to check the length as well.
bool Is_Plain_Identity(std::string_view text) {
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

size_t Text_Chars(std::string_view text) {
    size_t n = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and aren't counted, so a two-byte letter
        // followed by a digit is three bytes but two characters.
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Returns true with *out replaced as a whole, or false with *out untouched and the reason
// reported. Fields that the label doesn't supply are left as a fresh BARCODE_FIELDS has them.
bool Barcode_Decode(const Barcode_Rules& rules, std::string_view text, BARCODE_FIELDS* out,
                    const Barcode_Report& report) {
    const MO_Label_Profile& mo = rules.profile;
    const char separator = rules.model_code == "WZ52KPM-087-FHMR" ? 'Z' : ';';

    // Counts separators plus one, empty fields included: "A;;B" has count 3 but only 2 valid
    // fields. An empty text stays at 0 and ends in the default branch below.
    int count = 0;
    if (!text.empty()) {
        count = 1;
        for (char c : text) {
            count += c == separator ? 1 : 0;
        }
    }
    std::array<std::string, 12> f;
    int kept = 0;
    Split_Str_By_Char(text, separator, f, &kept);

    // Has an empty code, because the code depends on the valid count worked out below; it is used
    // only for plain log lines.
    Decoder d(report, "");
    for (int i = 0; i < kept; ++i) {
        d.Log(plat::Format("Barcode[%d]:\"%s\"", i + 1, f[static_cast<size_t>(i)].c_str()));
    }
    int valid = 0;
    for (int i = 0; i < kept; ++i) {
        valid += f[static_cast<size_t>(i)].empty() ? 0 : 1;
    }
    d.Log(plat::Format("Barcode_Valid_Data = %d", valid));
    // Count and valid side by side: seven fields of which five are filled give "C75", which then
    // ends every tag.
    const std::string code = plat::Format("C%d%d", count, valid);
    Decoder x(report, code);

    // Returns false so that a branch can report and leave in one statement.
    auto valid_error = [&](const char* status, int c) {
        x.Status(status);
        x.Log(plat::Format("ERROR, Valid_Data_Error_C%d, Valid_STR_Quan = %d, error!", c, valid));
        return false;
    };

    BARCODE_FIELDS r;
    bool ok = true;
    switch (count) {
        case 1: {
            // For these the profile's IMEI flag isn't needed. The single field goes to IMEI_1 even
            // when the profile is SN-only, and platform code 7 also lifts its length rule.
            const bool forced =
                rules.platform_code == 7 || rules.sub_type == 29 || mo.m_bMO_SN_Only;
            ok = x.Take(kIMEI_1, forced || mo.m_bMO_IMEI_1, f[0], &r.IMEI_1,
                        rules.platform_code == 7);
            break;
        }
        case 2:
            // A short label needs all its fields filled: "123;" counts 2 but has 1 valid and is
            // refused.
            if (valid != 2) {
                return valid_error("FAL,Valid_Data_Error_C2", 2);
            }
            if (mo.m_bMO_SN_Only) {
                // The && chain stops at the first failing field, so just one error is reported and
                // later fields are neither checked nor logged. The same holds for the chains
                // below.
                ok = x.Take(kSN, true, f[0], &r.SN) && x.Take(kMAC, mo.m_bMO_MAC, f[1], &r.MAC);
            } else if (Is_No_IMEI_Model(rules.model_code)) {
                // The second field must be there for the count but isn't read for these models.
                ok = x.Take(kSN, true, f[0], &r.SN);
            } else {
                ok = x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7) &&
                     x.Take(kSN, true, f[1], &r.SN);
            }
            break;
        case 3:
            if (valid != 3) {
                return valid_error("FAIL,Valid_Data_Error_C3", 3);
            }
            ok = x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7) &&
                 x.Take(kSN, true, f[1], &r.SN);
            // Leaves before the third field is looked at; otherwise its result would overwrite ok
            // and hide the failure.
            if (!ok) {
                break;
            }
            // The third field has one meaning per work order: ICCID goes before MAC and MAC before
            // MEID when the profile sets more than one.
            if (mo.m_iMO_ICCID == 1) {
                x.Log(f[2]);
                if (Text_Chars(f[2]) == 20) {
                    x.Log("Barcode_ICCID_C33");
                    r.ICCID = f[2];
                } else {
                    x.Both("FAIL,Barcode_ICCID_C33");
                    ok = false;
                }
            } else if (mo.m_bMO_MAC) {
                ok = x.Take(kMAC, true, f[2], &r.MAC);
            } else if (mo.m_bMO_MEID) {
                ok = x.Take(kMEID, true, f[2], &r.MEID);
            } else {
                x.Log("ERROR, Valid_Data_Error_C33, Valid_STR_Quan = 3, error!");
            }
            break;
        case 4:
            if (valid != 4) {
                return valid_error("FAIL,Valid_Data_Error_C4", 4);
            }
            if (mo.m_bMO_Sarvo) {
                ok = x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7) &&
                     x.Take(kSN, true, f[1], &r.SN) && x.Take(kMAC, mo.m_bMO_MAC, f[2], &r.MAC) &&
                     x.Take_SN_2(mo.m_bMO_Sarvo, f[3], &r.SN_2);
            } else if (rules.model_code == "FV755DATXM-W08-GC") {
                // Only the IMEI is taken for this model, without asking the profile flag; the
                // other three fields just have to be non-empty.
                ok = x.Take(kIMEI_1, true, f[0], &r.IMEI_1, rules.platform_code == 7);
            } else {
                ok = x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7) &&
                     x.Take(kSN, true, f[1], &r.SN) && x.Take(kMAC, mo.m_bMO_MAC, f[2], &r.MAC) &&
                     x.Take(kMEID, mo.m_bMO_MEID, f[3], &r.MEID);
            }
            break;
        case 5:
            // No valid count is demanded here: the last two fields are ignored, and an empty SN or
            // MAC fails its own length rule.
            ok = x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7) &&
                 x.Take(kSN, true, f[1], &r.SN) && x.Take(kMAC, mo.m_bMO_MAC, f[2], &r.MAC);
            break;
        case 6:
            // In the six-field form the SN stands third, not second; the field between it and the
            // IMEI isn't read.
            ok = x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7) &&
                 x.Take(kSN, true, f[2], &r.SN);
            break;
        case 7: {
            // The seven-field form has fixed places, so a field left empty still keeps its
            // position. Each lambda ties one place to its rule, and the valid count below picks
            // which of them are required.
            auto imei_1 = [&]() {
                return x.Take(kIMEI_1, mo.m_bMO_IMEI_1, f[0], &r.IMEI_1, rules.platform_code == 7);
            };
            auto sn = [&]() { return x.Take(kSN, true, f[1], &r.SN); };
            auto mac = [&]() { return x.Take(kMAC, mo.m_bMO_MAC, f[2], &r.MAC); };
            auto meid = [&]() { return x.Take(kMEID, mo.m_bMO_MEID, f[3], &r.MEID); };
            auto imei_2 = [&]() { return x.Take(kIMEI_2, mo.m_bMO_IMEI_2, f[4], &r.IMEI_2); };
            auto bt = [&]() { return x.Take(kBT_Addr, mo.m_bMO_BT_Addr, f[5], &r.BT_Addr); };
            auto oc = [&]() { return x.Take(kOC, true, f[6], &r.OC); };
            // Example: "IMEI;SN;;;;BT;" has 7 fields and 3 valid, so IMEI_1, SN and BT address are
            // taken, or SN, MAC and BT address for an SN-only order. If the filled places aren't
            // the expected ones, an empty SN, MAC or BT address fails its length rule.
            switch (valid) {
                case 3:
                    ok = mo.m_bMO_SN_Only ? sn() && mac() && bt() : imei_1() && sn() && bt();
                    break;
                case 4:
                    ok = mo.m_bMO_SN_Only ? sn() && mac() && bt() && oc()
                                          : imei_1() && sn() && mac() && imei_2();
                    break;
                case 5:
                    ok = imei_1() && sn() && mac() && imei_2() && bt();
                    break;
                case 6:
                    // With six filled, one place is left out: OC when the profile has a MEID,
                    // otherwise MEID.
                    ok = mo.m_bMO_MEID ? imei_1() && sn() && mac() && meid() && imei_2() && bt()
                                       : imei_1() && sn() && mac() && imei_2() && bt() && oc();
                    break;
                case 7:
                    ok = imei_1() && sn() && mac() && meid() && imei_2() && bt() && oc();
                    break;
                default:
                    return valid_error("FAIL,Valid_Data_Error_C7", 7);
            }
            break;
        }
        default:
            // Reached by an empty text and by labels with more than seven fields.
            x.Status("FAIL,Code_Quan_Wrong");
            x.Log("ERROR, Code_Quan is wrong!");
            return false;
    }
    if (!ok) {
        return false;
    }
    *out = std::move(r);
    return true;
}

// The reply holds at most eight slots, and Split_Str_To_Array must not report more than that, as
// the count sets the end of the copied range.
std::vector<std::string> Split_Barcode_Reply(std::string_view text) {
    std::array<std::string, 8> slots;
    int count = 0;
    Split_Str_To_Array(",", text, slots, &count);
    return std::vector<std::string>(slots.begin(), slots.begin() + count);
}

// Takes a slot such as "IMEI:490154203237518;SN123": the IMEI is what follows the colon in the
// first part, the SN is the whole second part. A slot of 12 characters or fewer is given up before
// either is looked for.
Barcode_Slot Parse_Barcode_Slot(std::string_view slot) {
    Barcode_Slot r{};
    if (Text_Chars(slot) <= 12) {
        r.imei_result = Barcode_Slot::Imei::Too_Short;
        return r;
    }
    std::string first;
    if (!Get_Token_By_Index(slot, ";", 0, &first)) {
        r.imei_result = Barcode_Slot::Imei::No_First_Part;
    } else if (!Get_Token_By_Index(first, ":", 1, &r.imei) || !Is_Plain_Identity(r.imei)) {
        // A text that could change an AT command is no IMEI.
        r.imei.clear();
        r.imei_result = Barcode_Slot::Imei::No_Second_Part;
    } else {
        r.imei_result = Barcode_Slot::Imei::Found;
    }
    // Looked up whatever became of the IMEI, so a slot with an unusable IMEI can still yield its
    // SN.
    r.sn_found = Get_Token_By_Index(slot, ";", 1, &r.sn) && Is_Plain_Identity(r.sn);
    if (!r.sn_found) {
        // Drops a text that was refused for its characters, so that a caller who reads sn without
        // testing sn_found doesn't pick it up.
        r.sn.clear();
    }
    return r;
}
