// LOD files: the FCS, the parser's table of blocks over a table of files, the header readers
// and the exact-count read with its progress.
#include "tests/engines/rda/rda_fixture.h"

namespace {

using rda_test::Rda_Test;
namespace fs = std::filesystem;

// The FCS by its definition, one bit at a time: reflected CRC-24, then bytes 0 and 2 exchanged.
uint32_t Reference_Fcs(const std::vector<uint8_t>& data) {
    // The start value and the final inversion are both 0xFFFFFF, and the register never exceeds 24
    // bits. It works bit by bit, without a table, so that it shares no code with the functions it
    // checks.
    uint32_t crc = 0xFFFFFF;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xAD85DD : crc >> 1;  // 0xBBA1B5 reflected
        }
    }
    crc ^= 0xFFFFFF;
    // Exchanges the lowest and highest of the three bytes and keeps the middle one: 0x3D709E
    // becomes 0x9E703D. The last shift needs no mask because nothing lies above bit 23.
    return (crc & 0xFF) << 16 | (crc & 0xFF00) | crc >> 16;
}

TEST(Rda_Fcs, Abc_And_Chunks_Of_Every_Size) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The engine's function and the simulated module's are pinned to the same constant. Without
    // that, both could share a mistake and still agree with each other in a download.
    EXPECT_EQ(Lod_Chunk_FCS(abc, 3), 0x9E703Du);
    EXPECT_EQ(sim::Lod_Module::Fcs(abc, 3), 0x9E703Du);

    struct Case {
        uint32_t words;
        uint32_t values;
        uint32_t last_bytes;
    };
    // One value covers at most 8,192 words, or 32,768 bytes. The cases stand around that limit:
    // 8,193 words give a second value over 4 bytes, and 20,000 words leave 20000 - 2 * 8192 = 3616
    // words, or 14,464 bytes, for the third. An empty block gives no value.
    const Case cases[] = {{0, 0, 0},    {1, 1, 4},         {8191, 1, 32764}, {8192, 1, 32768},
                          {8193, 2, 4}, {20000, 3, 14464}, {65536, 8, 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        CDL_RDA engine;
        LOD_FILE_INFO info;
        const std::vector<uint32_t> words = sim::Lod_Words(c.words, c.words);
        ASSERT_TRUE(engine.Calc_Lod_FCS(&info, words.data(), c.words * 4));
        ASSERT_EQ(info.uFCS_Quan, c.values);
        if (c.values > 0) {
            sim::Lod_Block block{0, words, ""};
            const std::vector<uint8_t> bytes = sim::Lod_Block_Bytes(block);
            // Checks the last value only, over the bytes of the last chunk. A calculation that
            // carried its state over from the chunk before would fail here.
            const std::vector<uint8_t> last(bytes.end() - c.last_bytes, bytes.end());
            EXPECT_EQ(info.uFCS[c.values - 1], Reference_Fcs(last));
        }
    }
    // The 300th value is taken, the 301st refused with its number.
    CDL_RDA engine;
    LOD_FILE_INFO info;
    info.csName = "FW";
    const std::vector<uint32_t> words(8192 * 300, 0);
    // Calc_Lod_FCS appends to info and does not start over, so the values of several blocks add up
    // in one list. This call fills all 300 places, and the single word after it asks for place
    // 301.
    ASSERT_TRUE(engine.Calc_Lod_FCS(&info, words.data(), 8192 * 300 * 4));
    EXPECT_FALSE(engine.Calc_Lod_FCS(&info, words.data(), 4));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Load lod file, FW fcs quan 301 is wrong!");
}

TEST(Rda_Trans, Hex_Words_Of_A_Text) {
    uint32_t words[8] = {};
    // CR LF and a bare LF both separate words, and either case of hex digits is read. The result
    // is the number of words stored; the 8 is the room in the array.
    EXPECT_EQ(Trans_Dword_Data("0000000A\r\n1234abcd\n", words, 8), 2u);
    EXPECT_EQ(words[0], 0xAu);
    EXPECT_EQ(words[1], 0x1234ABCDu);
    // A word shorter than eight digits is still taken here. Refusing such a line in a LOD file is
    // left to the parser, as the table of files below shows.
    EXPECT_EQ(Trans_Dword_Data("12\n", words, 8), 1u);  // stops at the end of the text
    EXPECT_EQ(words[0], 0x12u);
    EXPECT_EQ(Trans_Dword_Data("\r\n\r\n", words, 8), 0u);
}

struct Lod_Parse_Test : Rda_Test {
    // Writes the text to a file and parses it. The name FW turns up in the error texts. Only name
    // and path are set in info, so the parser has to reset its counts itself when a test passes
    // the same info twice.
    bool Parse(const std::string& text, LOD_FILE_INFO* info) {
        info->csName = "FW";
        info->csPath = Write_Text("fw.lod", text);
        return engine.Load_Lod_File(info);
    }
};

TEST_F(Lod_Parse_Test, A_Table_Of_Files) {
    // dwords and skips hold one entry per block. They are compared only for files that parse; for
    // the others the error text is what counts.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string error;
        uint32_t blocks;
        std::vector<uint32_t> dwords;
        std::vector<uint32_t> skips;
        int line_type;
    };
    const std::string run = "#$MODE=X\n";
    // A skip is the number of bytes in the "#" lines before a block: "#$MODE=X" and LF is 9, with
    // CR LF 10, and "#a", "#bb" with their LFs are 3 + 4 = 7. What follows the first address sets
    // the line type, 1 for LF and 2 for CR LF. A block may hold no words, but the file must end
    // with a "#" line.
    const Case cases[] = {
        {"LF", "#$MODE=X\n@00000010\n00000001\n00000002\n#end\n", true, "", 1, {2}, {9}, 1},
        {"CR LF", "#$MODE=X\r\n@00000010\r\n00000001\r\n#end\r\n", true, "", 1, {1}, {10}, 2},
        {"no header", "@00000010\n00000001\n#\n", true, "", 1, {1}, {0}, 1},
        {"lower-case hex", "@0000abcd\nffffffff\n#\n", true, "", 1, {1}, {0}, 1},
        {"# runs between blocks",
         "@00000000\n00000001\n#a\n#bb\n@00000100\n00000002\n00000003\n@00000200\n#\n",
         true,
         "",
         3,
         {1, 2, 0},
         {0, 7, 0},
         1},
        {"short # line before @",
         "@00000000\n00000001\n#\n@00000100\n00000002\n#\n",
         true,
         "",
         2,
         {1, 1},
         {0, 2},
         1},
        {"no @",
         "#$MODE=X\n#nothing\n",
         false,
         "FAIL, Load lod file, does not find '@'",
         0,
         {},
         {},
         0},
        {"ends with a data line",
         "@00000000\n00000001\n",
         false,
         "Err 5 load lod file;",
         0,
         {},
         {},
         0},
        {"CR without LF",
         "@00000000\r00000001\n#\n",
         false,
         "FAIL, Load lod file, Lod type 1 is wrong!",
         0,
         {},
         {},
         0},
        {"no line end",
         "@00000000x00000001\n#\n",
         false,
         "FAIL, Load lod file, Lod type 2 is wrong!",
         0,
         {},
         {},
         0},
        {"damaged data line",
         "@00000000\n000G0001\n#\n",
         false,
         "FAIL, Load lod file, FW data line 1 of block 1 is not 8 hex digits!",
         0,
         {},
         {},
         0},
        {"short data line",
         "@00000000\n0001\n00000002\n#\n",
         false,
         "FAIL, Load lod file, FW data line 1 of block 1 is not 8 hex digits!",
         0,
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LOD_FILE_INFO info;
        // Two cases expect the same text, so an error left from the case before could pass for a
        // new one.
        engine.m_csError_Info.clear();
        ASSERT_EQ(Parse(c.text, &info), c.ok) << engine.m_csError_Info;
        if (!c.ok) {
            EXPECT_EQ(engine.m_csError_Info, c.error);
            continue;
        }
        EXPECT_EQ(info.uFile_Size, c.text.size());
        EXPECT_EQ(info.iLine_Type, c.line_type);
        ASSERT_EQ(info.uBlock_Quan, c.blocks);
        for (uint32_t k = 0; k < c.blocks; ++k) {
            EXPECT_EQ(info.uBlock_Dwords[k], c.dwords[k]) << k;
            EXPECT_EQ(info.uSkip[k], c.skips[k]) << k;
        }
    }
}

TEST_F(Lod_Parse_Test, Addresses_Fcs_And_Limits) {
    sim::Lod_File_Spec spec;
    // The chunks start anew with each block: 10,000 words give 8,192 + 1,808 and so two values,
    // and the three words of the second block give a third. Run on across blocks, they would give
    // two in all.
    spec.blocks = {{0x08000000, sim::Lod_Words(10000, 1), ""},
                   {0x08100000, sim::Lod_Words(3, 2), "#x\n"}};
    spec.lower_case = true;
    LOD_FILE_INFO info;
    ASSERT_TRUE(Parse(sim::Lod_Text(spec), &info)) << engine.m_csError_Info;
    EXPECT_EQ(info.uBlock_Addr[0], 0x08000000u);
    EXPECT_EQ(info.uBlock_Addr[1], 0x08100000u);
    ASSERT_EQ(info.uFCS_Quan, 3u);
    const std::vector<uint8_t> bytes = sim::Lod_Block_Bytes(spec.blocks[0]);
    // The second value covers the first block from byte 0x8000 to its end, 40000 - 32768 = 7232
    // bytes.
    EXPECT_EQ(info.uFCS[1], Reference_Fcs({bytes.begin() + 0x8000, bytes.end()}));

    // 200 blocks are taken; a 201st is refused with its number.
    std::string many;
    for (int k = 0; k < 201; ++k) {
        many += plat::Format("@%08X\n00000001\n", k * 0x100);
    }
    many += "#\n";
    EXPECT_FALSE(Parse(many, &info));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Load lod file, FW phase 201 is wrong!");
    // Cuts off the last block with the closing "#" line and puts the "#" line back. The last
    // address is 200 * 0x100 = 0xC800, so exactly 200 blocks remain.
    many = many.substr(0, many.size() - std::string("@0000C800\n00000001\n#\n").size()) + "#\n";
    EXPECT_TRUE(Parse(many, &info)) << engine.m_csError_Info;
    EXPECT_EQ(info.uBlock_Quan, 200u);

    // A block above 65,536 words is refused before a word is copied past the buffer.
    sim::Lod_File_Spec big;
    // 0x10001 is 65,537, one word above the limit.
    big.blocks = {{0, std::vector<uint32_t>(0x10001, 7), ""}};
    EXPECT_FALSE(Parse(sim::Lod_Text(big), &info));
    EXPECT_EQ(engine.m_csError_Info,
              "FAIL, Load lod file, FW block 1 holds more than 65536 dwords!");

    info.csPath = dir / "missing.lod";
    EXPECT_FALSE(engine.Load_Lod_File(&info));
    // The text is built from csName, still FW from the earlier parse, and not from the path that
    // failed to open.
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Open FW.lod file failed!");
}

TEST_F(Rda_Test, Header_Directives) {
    // Directive names match in either case, the mode comes back in upper case, and numbers may
    // start with 0x or 0X. The BOOT_SECTOR line stands among the data on purpose, after the first
    // address.
    const fs::path lod = Write_Text(
        "a.lod",
        "#$mode=flsh_spi32m\r\n#$XCV_MODEL=RDA8809E\r\n#$fs_root_size=0X40\r\n"
        "#$FS_ROOT_BASE=0x00380000\r\n@00000000\r\n#$BOOT_SECTOR=0x1\r\n00000000\r\n#\r\n");
    EXPECT_TRUE(engine.Load_Lod_File_Params(lod));
    EXPECT_EQ(engine.m_csLod_Mode, "FLSH_SPI32M");
    EXPECT_TRUE(engine.Get_Lod_File_XCV_MODEL_Params(lod));
    EXPECT_EQ(engine.m_csLod_Xcv_Model, "RDA8809E");
    EXPECT_TRUE(engine.Get_Lod_File_FS_ROOT_SIZE_Params(lod));
    EXPECT_EQ(engine.m_iFS_Root_Size, 0x40);
    int base = -1;
    EXPECT_TRUE(engine.Get_Lod_File_FS_ROOT_BASE_Params(lod, &base));
    EXPECT_EQ(base, 0x380000);
    // A directive after the first "@" is not part of the header.
    engine.m_iBoot_Sector = 5;
    int boot = -1;
    EXPECT_FALSE(engine.Get_Lod_File_BOOT_SECTOR_Params(lod, &boot));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Get_Lod_File_BOOT_SECTOR_Params, No flash mode data!");
    // The member is reset even though nothing was found, while the caller's variable keeps its -1.
    // A caller that ignores the result therefore sees two different values.
    EXPECT_EQ(engine.m_iBoot_Sector, 0);
    EXPECT_EQ(boot, -1);

    const fs::path bare = Write_Text("b.lod", "@00000000\n00000000\n#\n");
    engine.m_iFS_Root_Base = 9;
    engine.m_iFS_Root_Size = 9;
    EXPECT_FALSE(engine.Load_Lod_File_Params(bare));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Load_Lod_File_Params, No flash mode data!");
    // The null pointer goes with a file that has no such directive, so there is no value to store.
    // Two readers differ on a miss: FS_ROOT_BASE falls back to 0, while FS_ROOT_SIZE keeps the old
    // 9.
    EXPECT_FALSE(engine.Get_Lod_File_FS_ROOT_BASE_Params(bare, nullptr));
    EXPECT_EQ(engine.m_iFS_Root_Base, 0);
    EXPECT_FALSE(engine.Get_Lod_File_FS_ROOT_SIZE_Params(bare));
    EXPECT_EQ(engine.m_iFS_Root_Size, 9);
    EXPECT_FALSE(engine.Get_Lod_File_XCV_MODEL_Params(dir / "none.lod"));
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Get_Lod_File_XCV_MODEL_Params, Open lod file failed, " +
                                         (dir / "none.lod").string() + "!");
}

TEST_F(Rda_Test, Read_File_Results_And_Progress) {
    const fs::path file = Write_Text("r.bin", "0123456789");
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t buffer[32];
    uint32_t got = 0;
    engine.m_uDL_Bytes_Total = 20;
    // A full read returns 0 and adds its bytes to m_uDL_Bytes_Done. The progress position is in
    // thousandths: 4 of 20 bytes is 20.0 percent, posted as 200.
    EXPECT_EQ(engine.Read_File(&got, 4, f, buffer, true), 0);
    EXPECT_EQ(Last_Status(), "Download file ( 4 / 20 ) ...... 20.0%");
    ASSERT_FALSE(owner.Records_Of(WM_DL_PROGRESS_POS).empty());
    EXPECT_EQ(owner.Records_Of(WM_DL_PROGRESS_POS).back().wParam, 200u);
    // The tenth of a percent of done x 100 / total: 23 of 80 is 28.75, shown 28.8.
    engine.m_uDL_Bytes_Total = 80;
    engine.m_uDL_Bytes_Done = 19;
    std::rewind(f);
    EXPECT_EQ(engine.Read_File(&got, 4, f, buffer, true), 0);
    EXPECT_EQ(Last_Status(), "Download file ( 23 / 80 ) ...... 28.8%");
    engine.m_uDL_Bytes_Total = 20;
    engine.m_uDL_Bytes_Done = 4;
    std::fseek(f, 4, SEEK_SET);
    owner.Clear();
    // Six of the ten bytes are left after the seek to 4. A short read returns 5 and still reports
    // the 6 bytes it got; the read after it, at the end of the file, gets none and returns 2.
    EXPECT_EQ(engine.Read_File(&got, 10, f, buffer, true), 5);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Read file, Not enough response; ");
    EXPECT_TRUE(owner.Records().empty());  // a failed read moves nothing
    EXPECT_EQ(engine.Read_File(&got, 1, f, buffer, true), 2);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Read file, Nothing response; ");
    std::fclose(f);
    // A null handle is tested before anything is read and returns -1, apart from the codes for
    // short and empty reads.
    EXPECT_EQ(engine.Read_File(&got, 1, nullptr, buffer, false), -1);
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Read file, Handle is invalid; ");
}

}  // namespace
