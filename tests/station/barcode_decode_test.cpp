// Module labels and the master-control barcode reply: every rule row, its texts, and the
// identity texts that must never reach an engine or an AT command.
#include "station/barcode_decode.h"

#include <gtest/gtest.h>

namespace {

// The outcome of one decode, with the lines of both report channels in the order they came, so a
// test can look at the last one.
struct Decoded {
    bool ok = false;
    BARCODE_FIELDS fields;
    std::vector<std::string> log, status;
};

// Runs one scan with both report callbacks collecting into the result, so the log and status lines
// stay apart.
Decoded Decode(const Barcode_Rules& rules, const std::string& text) {
    Decoded run;
    Barcode_Report report{[&](const std::string& t) { run.log.push_back(t); },
                          [&](const std::string& t) { run.status.push_back(t); }};
    // A marker for refused scans: a failing decode must leave the caller's fields alone, so this
    // text has to survive it. A passing decode has to replace it even when it finds no IMEI, as in
    // the SN-only row, which expects an empty IMEI_1.
    run.fields.IMEI_1 = "untouched";
    run.ok = Barcode_Decode(rules, text, &run.fields, report);
    return run;
}

// Compares whole lines, so a line with extra text before or after the wanted one does not count.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

// The lengths matter to the rules under test: kIMEI.substr(1) has 14 characters and is refused.
const std::string kIMEI = "861234567890123";  // 15
const std::string kIMEI2 = "861234567890456";
const std::string kSN = "SN1234567890ABC";   // 15
const std::string kMAC = "AABBCCDDEEFF";     // 12
const std::string kMEID = "A1000012345678";  // 14
const std::string kBT = "112233445566";
const std::string kOC = "OC-12";

// Builds the expected fields by position, in the member order of BARCODE_FIELDS. That is not the
// order of a scan: a seven-field label reads IMEI 1, SN, MAC, MEID, IMEI 2, BT, OC.
BARCODE_FIELDS F(std::string imei_1 = "", std::string imei_2 = "", std::string sn = "",
                 std::string mac = "", std::string meid = "", std::string iccid = "",
                 std::string bt = "", std::string oc = "", std::string sn_2 = "") {
    return BARCODE_FIELDS{imei_1, imei_2, sn, mac, meid, iccid, bt, oc, sn_2};
}

// Leaves the SN-only, ICCID and Sarvo settings at their defaults, because each of them changes
// what a field is taken for. Rows that need one set it themselves.
MO_Label_Profile All_Flags() {
    MO_Label_Profile p;
    p.m_bMO_IMEI_1 = p.m_bMO_IMEI_2 = p.m_bMO_MAC = p.m_bMO_MEID = p.m_bMO_BT_Addr = true;
    return p;
}

TEST(Barcode_Decode, RulesByShape) {
    struct Case {
        const char* name;
        // Applied to default rules just before the decode, so an empty setup means a profile
        // without flags.
        std::function<void(Barcode_Rules&)> setup;
        std::string text;
        bool ok;
        BARCODE_FIELDS want;
        // An empty text is a check too: the scan must then report no status line at all.
        const char* status;  // expected last status line, "" for none
    };
    auto flags = [](Barcode_Rules& r) { r.profile = All_Flags(); };
    // The digits in a code such as C33 give the number of fields and then, where present, how many
    // of them are filled. "A;;B" has three fields with two filled and ends in C3; a full
    // three-field scan with a bad ICCID ends in C33. Trailing separators count as fields: an IMEI,
    // SN and MAC followed by ";;" make five fields, yet the three filled ones are accepted.
    const std::vector<Case> cases = {
        {"one field", flags, kIMEI, true, F(kIMEI), ""},
        {"one field without the flag", [](Barcode_Rules&) {}, kIMEI, false, F(), "MO_NO_IMEI_1"},
        {"one field forced on ASR, length untested", [](Barcode_Rules& r) { r.platform_code = 7; },
         "ABC", true, F("ABC"), ""},
        {"one field forced by sub-type 29", [](Barcode_Rules& r) { r.sub_type = 29; }, kIMEI, true,
         F(kIMEI), ""},
        {"one field of 14 characters", flags, kIMEI.substr(1), false, F(),
         "ERROR, Barcode_IMEI_1 is wrong!"},
        {"two fields", flags, kIMEI + ";" + kSN, true, F(kIMEI, "", kSN), ""},
        {"two fields, SN only",
         [](Barcode_Rules& r) {
             // With SN-only set, the first field is the SN and the second the MAC, so no IMEI is
             // expected anywhere.
             r.profile.m_bMO_SN_Only = true;
             r.profile.m_bMO_MAC = true;
         },
         kSN + ";" + kMAC, true, F("", "", kSN, kMAC), ""},
        {"two fields, a no-IMEI product", [](Barcode_Rules& r) { r.model_code = "MH90KOM-087-OG"; },
         kSN + ";anything", true, F("", "", kSN), ""},
        {"two fields, one empty", flags, kIMEI + ";", false, F(), "FAL,Valid_Data_Error_C2"},
        {"three fields, MAC", flags, kIMEI + ";" + kSN + ";" + kMAC, true, F(kIMEI, "", kSN, kMAC),
         ""},
        {"three fields, MEID",
         [](Barcode_Rules& r) { r.profile.m_bMO_IMEI_1 = r.profile.m_bMO_MEID = true; },
         kIMEI + ";" + kSN + ";" + kMEID, true, F(kIMEI, "", kSN, "", kMEID), ""},
        {"three fields, ICCID",
         [](Barcode_Rules& r) {
             // The MAC and MEID flags stay off here, so the ICCID setting is what decides the
             // meaning of the third field.
             r.profile.m_bMO_IMEI_1 = true;
             r.profile.m_iMO_ICCID = 1;
         },
         kIMEI + ";" + kSN + ";89860012345678901234", true,
         F(kIMEI, "", kSN, "", "", "89860012345678901234"), ""},
        {"three fields, short ICCID",
         [](Barcode_Rules& r) {
             // Same rules as the row before, but a four-character ICCID; the whole scan is
             // refused, including its good IMEI and SN.
             r.profile.m_bMO_IMEI_1 = true;
             r.profile.m_iMO_ICCID = 1;
         },
         kIMEI + ";" + kSN + ";8986", false, F(), "FAIL,Barcode_ICCID_C33"},
        {"three fields, no third flag", [](Barcode_Rules& r) { r.profile.m_bMO_IMEI_1 = true; },
         kIMEI + ";" + kSN + ";whatever", true, F(kIMEI, "", kSN), ""},
        {"A;;B", flags, "A;;B", false, F(), "FAIL,Valid_Data_Error_C3"},
        {"four fields", flags, kIMEI + ";" + kSN + ";" + kMAC + ";" + kMEID, true,
         F(kIMEI, "", kSN, kMAC, kMEID), ""},
        {"four fields, Sarvo",
         [](Barcode_Rules& r) {
             // The MEID flag is on as well, yet with Sarvo set the fourth field goes to SN_2 and
             // MEID stays empty.
             r.profile = All_Flags();
             r.profile.m_bMO_Sarvo = true;
         },
         kIMEI + ";" + kSN + ";" + kMAC + ";SN2345678901234", true,
         F(kIMEI, "", kSN, kMAC, "", "", "", "", "SN2345678901234"), ""},
        {"four fields, IMEI only product",
         [](Barcode_Rules& r) { r.model_code = "FV755DATXM-W08-GC"; }, kIMEI + ";x;y;z", true,
         F(kIMEI), ""},
        {"five fields", flags, kIMEI + ";" + kSN + ";" + kMAC + ";;", true, F(kIMEI, "", kSN, kMAC),
         ""},
        {"six fields take SN from the third", flags, kIMEI + ";x;" + kSN + ";;;", true,
         F(kIMEI, "", kSN), ""},
        {"seven fields, all", flags,
         kIMEI + ";" + kSN + ";" + kMAC + ";" + kMEID + ";" + kIMEI2 + ";" + kBT + ";" + kOC, true,
         F(kIMEI, kIMEI2, kSN, kMAC, kMEID, "", kBT, kOC), ""},
        {"seven fields, valid 5", flags,
         kIMEI + ";" + kSN + ";" + kMAC + ";;" + kIMEI2 + ";" + kBT + ";", true,
         F(kIMEI, kIMEI2, kSN, kMAC, "", "", kBT), ""},
        {"seven fields, valid 2", flags, kIMEI + ";" + kSN + ";;;;;", false, F(),
         "FAIL,Valid_Data_Error_C7"},
        {"empty scan", flags, "", false, F(), "FAIL,Code_Quan_Wrong"},
        {"eight fields", flags, "a;b;c;d;e;f;g;h", false, F(), "FAIL,Code_Quan_Wrong"},
        {"thirteen fields", flags, "a;b;c;d;e;f;g;h;i;j;k;l;m", false, F(), "FAIL,Code_Quan_Wrong"},
        {"Z separates for its product",
         [](Barcode_Rules& r) {
             // For this model code the letter Z splits the scan, so the text used here must have
             // no Z inside its IMEI or SN.
             r.profile = All_Flags();
             r.model_code = "WZ52KPM-087-FHMR";
         },
         kIMEI + "Z" + kSN, true, F(kIMEI, "", kSN), ""},
        // Identity texts that would change an AT command are refused.
        {"IMEI with a quote", flags, "86123456789012\"", false, F(),
         "ERROR, Barcode_IMEI_1 is wrong!"},
        {"SN with a comma", flags, kIMEI + ";SN123456789,ABC", false, F(),
         "ERROR, Barcode_SN is wrong!"},
    };
    for (const Case& c : cases) {
        // New rules for each row, so that no flag or model code carries over from the row before.
        Barcode_Rules rules;
        c.setup(rules);
        Decoded run = Decode(rules, c.text);
        EXPECT_EQ(run.ok, c.ok) << c.name;
        // The fields are compared on success; after a refusal the marker set in Decode is what
        // tells whether they were touched.
        if (c.ok) {
            EXPECT_EQ(run.fields.IMEI_1, c.want.IMEI_1) << c.name;
            EXPECT_EQ(run.fields.IMEI_2, c.want.IMEI_2) << c.name;
            EXPECT_EQ(run.fields.SN, c.want.SN) << c.name;
            EXPECT_EQ(run.fields.MAC, c.want.MAC) << c.name;
            EXPECT_EQ(run.fields.MEID, c.want.MEID) << c.name;
            EXPECT_EQ(run.fields.ICCID, c.want.ICCID) << c.name;
            EXPECT_EQ(run.fields.BT_Addr, c.want.BT_Addr) << c.name;
            EXPECT_EQ(run.fields.OC, c.want.OC) << c.name;
            EXPECT_EQ(run.fields.SN_2, c.want.SN_2) << c.name;
        } else {
            EXPECT_EQ(run.fields.IMEI_1, "untouched") << c.name;
        }
        if (*c.status) {
            // Stops the test before back() is called on an empty vector.
            ASSERT_FALSE(run.status.empty()) << c.name;
            EXPECT_EQ(run.status.back(), c.status) << c.name;
        } else {
            // The message after the check is built on failure, when the vector has at least one
            // line, so front() is valid there.
            EXPECT_TRUE(run.status.empty()) << c.name << ": " << run.status.front();
        }
    }
}

TEST(Barcode_Decode, LogLinesNameTheFieldsAndTheRuleCode) {
    Barcode_Rules rules;
    rules.profile.m_bMO_IMEI_1 = true;
    // No flag claims the third field "x". The scan still passes with its IMEI and SN, but the log
    // carries an error line for it, so an ERROR line in the log does not by itself mean a refused
    // scan.
    Decoded run = Decode(rules, kIMEI + ";" + kSN + ";x");
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(Has(run.log, "Barcode[1]:\"" + kIMEI + "\""));
    EXPECT_TRUE(Has(run.log, "Barcode[3]:\"x\""));
    EXPECT_TRUE(Has(run.log, "Barcode_Valid_Data = 3"));
    EXPECT_TRUE(Has(run.log, "Barcode_IMEI_1_C33"));
    EXPECT_TRUE(Has(run.log, "Barcode_SN_C33"));
    EXPECT_TRUE(Has(run.log, "ERROR, Valid_Data_Error_C33, Valid_STR_Quan = 3, error!"));

    // Three fields of which two are filled: the rule code is C3 and the reported count is 2.
    Decoded bad = Decode(rules, "A;;B");
    EXPECT_TRUE(Has(bad.log, "ERROR, Valid_Data_Error_C3, Valid_STR_Quan = 2, error!"));
    // The count of filled fields is logged for an empty scan too, as 0.
    Decoded none = Decode(rules, "");
    EXPECT_TRUE(Has(none.log, "ERROR, Code_Quan is wrong!"));
    EXPECT_TRUE(Has(none.log, "Barcode_Valid_Data = 0"));
}

TEST(Barcode_Decode, Sarvo_SN_2_LogsItsTagAfterTheLengthCheck) {
    Barcode_Rules rules;
    rules.profile = All_Flags();
    rules.profile.m_bMO_Sarvo = true;
    // Five characters fail the SN_2 check, while the IMEI, SN and MAC before it are good.
    Decoded run = Decode(rules, kIMEI + ";" + kSN + ";" + kMAC + ";SHORT");
    EXPECT_FALSE(run.ok);
    ASSERT_FALSE(run.status.empty());
    EXPECT_EQ(run.status.back(), "ERROR, Barcode_Sarvo_SN_2 is wrong!");
    // The tag must be the last log line even though the check failed.
    EXPECT_EQ(run.log.back(), "Barcode_Sarvo_SN_2_C44");
}

TEST(Barcode_Reply, SlotsAndTheirParts) {
    struct Case {
        std::string text;
        std::vector<std::string> slots;
    };
    // Commas separate the slots, empty pieces are dropped and the result stops at eight:
    // ",,,a,,b," gives two slots, and ten numbers give 1 to 8.
    const Case cases[] = {
        {"BARCODE_1:" + kIMEI + ";" + kSN + ",2:" + kIMEI2 + ";" + kSN,
         {"BARCODE_1:" + kIMEI + ";" + kSN, "2:" + kIMEI2 + ";" + kSN}},
        {",,,a,,b,", {"a", "b"}},
        {"1,2,3,4,5,6,7,8,9,10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split_Barcode_Reply(c.text), c.slots) << c.text;
    }

    // One slot and what its two halves must give. The IMEI has three ways to fail, while the SN is
    // either found or not.
    struct Slot_Case {
        std::string slot;
        Barcode_Slot::Imei result;
        std::string imei;
        bool sn_found;
        std::string sn;
    };
    using I = Barcode_Slot::Imei;
    // The IMEI is looked for after the colon and the SN after the semicolon, and a run of
    // separators counts as one. The two are judged apart: a slot without a colon loses its IMEI
    // but keeps its SN, and an SN with a line break is dropped while the IMEI stays. A refused
    // part comes back empty, so "12345678" is reported as too short and not returned.
    const Slot_Case slots[] = {
        {"BARCODE_1:" + kIMEI + ";" + kSN, I::Found, kIMEI, true, kSN},
        {"3:" + kIMEI + ";;;" + kSN, I::Found, kIMEI, true, kSN},
        {"3::::" + kIMEI + ";" + kSN, I::Found, kIMEI, true, kSN},
        {"2:" + kIMEI, I::Found, kIMEI, false, ""},
        {"4:12345678", I::Too_Short, "", false, ""},
        {";;;;;;;;;;;;;;;", I::No_First_Part, "", false, ""},
        {"NOCOLONHERE;" + kSN, I::No_Second_Part, "", true, kSN},
        {"1:8612345\"67890;" + kSN, I::No_Second_Part, "", true, kSN},
        {"1:" + kIMEI + ";SN\r\nAT+X", I::Found, kIMEI, false, ""},
    };
    for (const Slot_Case& c : slots) {
        Barcode_Slot got = Parse_Barcode_Slot(c.slot);
        EXPECT_EQ(got.imei_result, c.result) << c.slot;
        EXPECT_EQ(got.imei, c.imei) << c.slot;
        EXPECT_EQ(got.sn_found, c.sn_found) << c.slot;
        EXPECT_EQ(got.sn, c.sn) << c.slot;
    }
}

}  // namespace
