// The check of the module's flash id in the download agent's report, and the texts of the
// library's results.
#include "tests/engines/mediatek/mtk_fixture.h"

namespace mtk_test {
namespace {

// One report with the engine settings it meets and the expected outcome. Both id lists need four
// entries, because Report reads indexes 0 to 3 without checking, and allowed may hold at most
// eight texts, one for each slot of the engine.
struct Report_Case {
    const char* what;
    int model_flag;
    int vendor;
    std::vector<uint16_t> id;
    std::vector<uint16_t> id_2;
    std::vector<std::string> allowed;
    // Kept apart from the size of allowed, so that a case can claim fewer or more ids than it
    // fills in.
    int allowed_count;
    int code;
    const char* error;  // "" when accepted
};

// The chip name is the same for all cases, so CHIP_A in an expected error shows that the text was
// built from the report.
mtk::DA_Report Report(const Report_Case& c) {
    mtk::DA_Report r;
    for (int i = 0; i < 4; ++i) {
        r.flash_id[i] = c.id[i];
        r.flash_id_2[i] = c.id_2[i];
    }
    std::snprintf(r.chip_name, sizeof r.chip_name, "CHIP_A");
    return r;
}

TEST_F(Mtk_Test, Da_Reports_Are_Accepted_Or_Rejected_By_Id_Tables_And_Flash_Vendor) {
    const std::vector<uint16_t> none = {0, 0, 0, 0};
    // The first three words are packed with the first one lowest: 0xEF, 0x60, 0x17 give 0x1760EF,
    // or 0x001760EF as an allowed text. With model flag 0 this id is accepted from the built-in
    // tables; with flag 1 it needs an allowed text. An unknown id gives -5, a wrong flash vendor
    // -2, and a wrong second set, checked for vendor 8, -4. The count of 20 makes sure that the
    // search stops at the eight slots.
    const Report_Case cases[] = {
        {"built-in id", 0, 0, {0xC8, 0x60, 0x16, 0}, none, {}, 0, 0, ""},
        {"second table only", 0, 0, {0xEF, 0x60, 0x17, 0}, none, {}, 0, 0, ""},
        {"model table lacks 0x1760EF",
         1,
         0,
         {0xEF, 0x60, 0x17, 0},
         none,
         {},
         0,
         -5,
         "Flash ID illegal [0x00EF 0x0060 0x0017 0x0000]"},
        {"allowed text", 1, 0, {0xEF, 0x60, 0x17, 0}, none, {"0x001760EF"}, 1, 0, ""},
        {"allowed beyond the count",
         1,
         0,
         {0xEF, 0x60, 0x17, 0},
         none,
         {"0x00000001", "0x001760EF"},
         1,
         -5,
         "Flash ID illegal [0x00EF 0x0060 0x0017 0x0000]"},
        {"allowed text is case-sensitive",
         1,
         0,
         {0xEF, 0x60, 0x17, 0},
         none,
         {"0x001760ef"},
         1,
         -5,
         "Flash ID illegal [0x00EF 0x0060 0x0017 0x0000]"},
        {"allowed past eight slots",
         0,
         0,
         {0x01, 0x02, 0x03, 0},
         none,
         {"a", "b", "c", "d", "e", "f", "g", "h"},
         20,
         -5,
         "Flash ID illegal [0x0001 0x0002 0x0003 0x0000]"},
        {"vendor 6 wants 0xEF",
         0,
         6,
         {0xC8, 0x60, 0x16, 0},
         none,
         {},
         0,
         -2,
         "Flash Match Fail [0x00C8 0x0060 0x0016 0x0000] CHIP_A"},
        {"vendor 6 with 0xEF", 0, 6, {0xEF, 0x40, 0x16, 0}, none, {}, 0, 0, ""},
        {"vendor 1 wants 0xBF",
         0,
         1,
         {0xEF, 0x40, 0x16, 0},
         none,
         {},
         0,
         -2,
         "Flash Match Fail [0x00EF 0x0040 0x0016 0x0000] CHIP_A"},
        {"vendor 7 with 0xC2", 0, 7, {0xC2, 0x20, 0x16, 0}, none, {}, 0, 0, ""},
        {"vendors 3 and 4 never fail", 0, 4, {0xC2, 0x20, 0x16, 0}, none, {}, 0, 0, ""},
        {"vendor 8 checks the second set",
         0,
         8,
         {0xC8, 0x60, 0x16, 0},
         {0x2D, 1, 2, 3},
         {},
         0,
         -4,
         "Flash Match Fail [0x002D 0x0001 0x0002 0x0003] FLASH_002D"},
        {"vendor 8 with 0x2C", 0, 8, {0xC8, 0x60, 0x16, 0}, {0x2C, 1, 2, 3}, {}, 0, 0, ""},
    };
    for (const Report_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Engine, owner and boxes serve all cases, so whatever the case before left in them is
        // cleared first.
        owner.Clear();
        boxes.Clear();
        // The value for no stop. An accepted report must leave it alone, while a rejected one
        // turns it into DL_STOP_REQUEST.
        engine->m_iStop_Flag = -1;
        engine->m_csError_Info.clear();
        engine->m_bModel_Flag = c.model_flag;
        engine->m_iFlash_Vendor = c.vendor;
        for (size_t i = 0; i < c.allowed.size(); ++i) {
            engine->m_csAllowed_Flash_Id[i] = c.allowed[i];
        }
        engine->m_iAllowed_Flash_Count = c.allowed_count;
        const mtk::DA_Report report = Report(c);
        // Called as the library would call it: a static function that gets the engine back through
        // its context pointer.
        EXPECT_EQ(CDL_MTK::On_DA_Report_Callback(&report, engine.get()), c.code);
        // The id is stored for rejected reports too. For 0xC8, 0x60, 0x16 the shifts give 0x160000
        // + 0x6000 + 0xC8, so the text is 0x001660C8.
        EXPECT_EQ(engine->m_csFlash_Id,
                  plat::Format("0x%08X", (c.id[2] << 16) | (c.id[1] << 8) | c.id[0]));
        if (c.code == 0) {
            EXPECT_EQ(engine->m_iStop_Flag, -1);
            EXPECT_EQ(Texts(WM_DL_STATUS_TEXT), std::vector<std::string>{});
        } else {
            EXPECT_EQ(engine->m_iStop_Flag, DL_STOP_REQUEST);
            EXPECT_EQ(engine->m_csError_Info, c.error);
            EXPECT_EQ(Last_Status(), c.error);
            EXPECT_TRUE(Contains(Texts(WM_DL_LOG_LINE),
                                 plat::Format("Flash ID[0x%04X 0x%04X 0x%04X 0x%04X]", c.id[0],
                                              c.id[1], c.id[2], c.id[3])));
        }
        // Only an unknown id calls for a message box. A vendor mismatch is reported by text and
        // code alone.
        EXPECT_EQ(boxes.Texts().size(), c.code == -5 ? 1u : 0u);
        if (c.code == -5) {
            EXPECT_EQ(engine->m_csIllegal_Flash_Id, engine->m_csFlash_Id);
            EXPECT_EQ(
                boxes.Texts()[0],
                plat::Format("新的Flash ID[0x%04X 0x%04X 0x%04X 0x%04X] 请联系驻场工厂人员处理!",
                             c.id[0], c.id[1], c.id[2], c.id[3]));
        }
        // A case overwrites just as many slots as it has texts, so without this a longer list
        // would live on in the next case.
        for (std::string& allowed : engine->m_csAllowed_Flash_Id) {
            allowed.clear();
        }
    }
}

// A rejected flash is told on the status line, then in the log, then on the console.
TEST_F(Mtk_Test, A_Rejected_Report_Goes_To_Status_Log_And_Console_In_That_Order) {
    const Report_Case c = {"model table", 1, 0, {0xEF, 0x60, 0x17, 0}, {0, 0, 0, 0}, {}, 0, -5, ""};
    engine->m_bConsole = 1;
    // Report copies ids and nothing else from the case, so the flag has to be set on the engine by
    // hand.
    engine->m_bModel_Flag = 1;
    const mtk::DA_Report report = Report(c);
    owner.Clear();
    ASSERT_EQ(CDL_MTK::On_DA_Report_Callback(&report, engine.get()), -5);
    const std::string error = "Flash ID illegal [0x00EF 0x0060 0x0017 0x0000]";
    std::vector<uint32_t> order;
    for (const auto& r : owner.Records()) {
        // The log also gets a line with the raw id. Comparing the whole text leaves just the error
        // itself, once for each place it was sent to.
        if (r.text == error) {
            order.push_back(r.msg);
        }
    }
    EXPECT_EQ(order,
              (std::vector<uint32_t>{WM_DL_STATUS_TEXT, WM_DL_LOG_LINE, WM_DL_CONSOLE_TEXT}));
}

TEST_F(Mtk_Test, Ids_Added_By_Write_Flash_Are_Accepted_Up_To_Eight) {
    std::string ini = "[FLASH]\nFLASH_NUM=9\n";
    // Writes nine ids, 0x101 to 0x109, one more than there are slots. The eighth, 0x108, lands in
    // index 7 and is accepted, while 0x109 is dropped although FLASH_NUM announces it.
    for (int i = 1; i <= 9; ++i) {
        ini += plat::Format("FLASH%d=0x%08X\n", i, 0x100 + i);
    }
    Load_Package(Scatter_Package("pkg", {"a.bin"}));
    engine->Load_Allowed_Flash_Ids(Write_File("Params_Main.ini", ini));
    EXPECT_EQ(engine->m_iAllowed_Flash_Count, 8);
    EXPECT_EQ(engine->m_csAllowed_Flash_Id[7], "0x00000108");
    EXPECT_TRUE(engine->Flash_Id_Accepted(0x108));
    EXPECT_FALSE(engine->Flash_Id_Accepted(0x109));
    // Loading again replaces the list instead of adding to it: a file without ids brings the count
    // to 0, and 0x108 is refused from then on.
    engine->Load_Allowed_Flash_Ids(Write_File("Params_Main.ini", ""));
    EXPECT_EQ(engine->m_iAllowed_Flash_Count, 0);
    EXPECT_FALSE(engine->Flash_Id_Accepted(0x108));
}

TEST_F(Mtk_Test, A_Report_That_Cannot_Be_Decoded_Is_Rejected_With_Minus_One) {
    // Makes the library's decoding fail, which gives -1 whatever the id tables would say. The id
    // in the error text comes from the report as it was passed in.
    Brom({"decode_fail"});
    engine->m_iStop_Flag = -1;
    mtk::DA_Report report;
    report.flash_id[0] = 0xC8;
    EXPECT_EQ(engine->On_DA_Report(&report), -1);
    EXPECT_EQ(engine->m_csError_Info, "Decode DA Report Fail [0x00C8 0x0000 0x0000 0x0000]");
    EXPECT_EQ(engine->m_iStop_Flag, DL_STOP_REQUEST);
}

TEST_F(Mtk_Test, Result_Texts_Below_And_Above_7114_And_After_A_Stop) {
    engine->m_iStop_Flag = -1;
    EXPECT_TRUE(CDL_MTK::Get_Result_Text(engine.get(), 0));

    // Up to 7113 the text comes from the library; from 7114 on the engine uses its own text for an
    // unknown cause. The pair tests both sides of that border.
    EXPECT_FALSE(CDL_MTK::Get_Result_Text(engine.get(), 7113));
    EXPECT_EQ(engine->m_csError_Info, "ERR_7113_S_STANDIN_ERROR_7113");
    EXPECT_EQ(engine->m_iError_Code, 7113);

    EXPECT_FALSE(CDL_MTK::Get_Result_Text(engine.get(), 7114));
    EXPECT_EQ(engine->m_csError_Info, "ERR_7114_Unknown_Cause");
    EXPECT_EQ(engine->m_iError_Code, 7114);

    // A stop wins over the result, even a success; a flash message keeps its text.
    engine->m_iStop_Flag = DL_STOP_REQUEST;
    // The result 0 would mean success, but the stop request turns it into a failure, and the error
    // code becomes the request's own value. The text left from 7114 is overwritten.
    EXPECT_FALSE(CDL_MTK::Get_Result_Text(engine.get(), 0));
    EXPECT_EQ(engine->m_csError_Info, "DL_has_been_stopped!");
    EXPECT_EQ(engine->m_iError_Code, DL_STOP_REQUEST);
    // A rejected flash also sets the stop request, so without this exception the general stop text
    // would hide the reason for the rejection.
    engine->m_csError_Info = "Flash ID illegal [0x00EF 0x0060 0x0017 0x0000]";
    engine->m_iError_Code = 5069;
    EXPECT_FALSE(CDL_MTK::Get_Result_Text(engine.get(), 5069));
    EXPECT_EQ(engine->m_csError_Info, "Flash ID illegal [0x00EF 0x0060 0x0017 0x0000]");
    EXPECT_EQ(engine->m_iError_Code, 5069);
}

TEST_F(Mtk_Test, Progress_Callbacks_Report_Their_Texts_And_Steps) {
    engine->m_bConsole = 1;
    CDL_MTK::On_Format_Init(0, 0x1000, 0x2000, engine.get());
    // The eMMC length is multiplied by 0x200: 0x10 is shown as 0x2000. The NOR values above are
    // printed as they come.
    CDL_MTK::On_Format_Init(2, 0, 0x10, engine.get());
    // A type without a text of its own still sends a status message, an empty one, which is why
    // the list below has an empty entry in the middle.
    CDL_MTK::On_Format_Init(5, 0, 0, engine.get());
    CDL_MTK::On_Image_Download_Progress(40, 1, 2, engine.get());
    CDL_MTK::On_Boot_Loader_Progress(30, 1, 2, engine.get());
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT),
              (std::vector<std::string>{"Format NOR flash... ADDR[0x00001000], LEN[0x00002000]. ",
                                        "Format eMMC flash...SIZE[0x00000002000]. ", "",
                                        "Download Bin: 40%", "Download Bootloader: 30%"}));
    EXPECT_EQ(Texts(WM_DL_CONSOLE_TEXT), Texts(WM_DL_STATUS_TEXT));
    EXPECT_EQ(Texts(WM_DL_LOG_LINE).size(), 3u);
    // Only the DA, image and format progress move the bar.
    EXPECT_EQ(Steps(), std::vector<int>{40});
}

}  // namespace
}  // namespace mtk_test
