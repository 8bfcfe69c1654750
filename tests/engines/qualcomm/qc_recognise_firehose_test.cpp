// The NAND, eMMC and UFS recognisers and the partition XML reader against package folders made
// by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tests/engines/qualcomm/package_folder.h"

namespace {

namespace fs = std::filesystem;

// One partition of a partition XML: name and image file ("" for an empty element).
using Xml_Part = std::pair<std::string, std::string>;

// Puts each element on its own line, because the reader under test works line by line, and ends
// the lines with CRLF. {"0:TZ", "tz.mbn"} gives a name line holding 0:TZ and then an img_name line
// holding tz.mbn. The texts go in unescaped, so an entry must not contain '<' or '&'.
std::string Partition_Xml(const std::vector<Xml_Part>& parts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<partitions>\r\n";
    for (const auto& [name, image] : parts) {
        xml += "  <partition>\r\n";
        xml += "    <name length=\"16\" type=\"string\">" + name + "</name>\r\n";
        xml += "    <img_name type=\"string\">" + image + "</img_name>\r\n";
        xml += "  </partition>\r\n";
    }
    return xml + "</partitions>\r\n";
}

// The parent folders are made first, because opening a stream does not create them and
// firehose/patch0.xml would silently yield no file. Binary mode keeps the CRLF of the partition
// XML as written on every platform. The unnamed stream closes at the end of the statement, so the
// file is complete before a load starts.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// 0:SBL stands first so that a load which merely kept the order would put it in slot 0 instead of
// last. PARTITION.mbn, CEFS.mbn and Modem.mbn differ in letter case from the files in the package,
// so the paths expected later show that the spelling on disk is used.
const std::vector<Xml_Part> kXml_Parts = {
    {"0:SBL", "sbl1.mbn"},  {"0:MIBIB", "PARTITION.mbn"}, {"0:TZ", "tz.mbn"},
    {"0:EFS2", "CEFS.mbn"}, {"0:MODEM", "Modem.mbn"},     {"0:BOOT", "boot.img"},
};

// GoogleTest builds a new fixture for each TEST_F, but the tests loop over their cases inside one
// body, so a single qc goes through a whole table and carries its state from case to case. Each
// loop therefore resets what its checks rely on. owner is declared before qc and so outlives it,
// which keeps m_hWnd_Owner valid for as long as qc exists.
class Recogniser_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 1;
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> texts;
        for (const auto& r : owner.Records_Of(msg)) {
            texts.push_back(r.text);
        }
        return texts;
    }
    plat::Recording_Target owner;
    plat::Recording_Message_Box boxes;
    CDL_QCMM qc;
};

// EXPECT rather than ASSERT, so one call reports a wrong flag, name and path together. Path
// equality compares the spelling, not the file on disk: root / "CEFS.mbn" is not equal to root /
// "cefs.mbn", even where the file system treats both as one file.
void Expect_Item(const FW_FILE_ITEM& item, const std::string& name, const fs::path& path) {
    EXPECT_TRUE(item.Enabled) << name;
    EXPECT_EQ(item.Name, name);
    EXPECT_EQ(item.Path, path);
}

// ---------------- NAND families ----------------

struct Nand_Case {
    const char* what;
    int chip;
    std::map<std::string, std::string> files;  // relative path -> contents ("" : its own name)
    std::string chosen;                        // relative path of the chosen file
    int sahara_only;
    std::string error;  // empty: success
    bool error_logged;  // the error also went to the on-screen log
    // Runs after the load whether it succeeded or not, so a failing case can also look at the
    // state left behind; nullptr means nothing more to check.
    std::function<void(const CDL_QCMM&, const fs::path& root)> check;
    int firehose_select = 0;  // settings nothing in the tool writes; 0 in every real load
    int subdir_enable = 0;
};

// Built from kXml_Parts during start-up. Both objects live in this translation unit and are
// initialised in order of definition, so this one must stay below kXml_Parts.
const std::string kStream_Xml = Partition_Xml(kXml_Parts);

std::vector<Nand_Case> Nand_Cases() {
    const std::map<std::string, std::string> streaming = {
        {"ENPRG9X07.mbn", ""}, {"NPRG9x07.MBN", ""}, {"partition_nand.xml", kStream_Xml},
        {"cefs.mbn", ""},      {"nv.xqcn", ""},      {"sbl1.mbn", ""},
        {"tz.mbn", ""},        {"modem.mbn", ""},    {"boot.img", ""},
        {"partition.mbn", ""}};
    // base comes by value, so the shared streaming map stays untouched. An equal key is
    // overwritten, but keys differ by letter case: NPRG9X07.mbn would be added beside
    // NPRG9x07.MBN, not replace it.
    auto with = [](std::map<std::string, std::string> base,
                   std::map<std::string, std::string> more) {
        for (auto& [k, v] : more) {
            base[k] = v;
        }
        return base;
    };
    // The name must match a key exactly. Erasing an absent key does nothing, so a misspelt name
    // would leave the full package in place and the case would no longer test a missing file.
    auto without = [](std::map<std::string, std::string> base, const std::string& name) {
        base.erase(name);
        return base;
    };
    const std::map<std::string, std::string> firehose_files = {
        {"firehose/prog_nand_firehose_9x07.mbn", ""},
        {"firehose/rawprogram_nand_p2K_b128K.xml", ""},
        {"firehose/patch_p2K_b128K.xml", ""}};
    return {
        {"streaming package", CHIP_9X07, streaming, "ENPRG9X07.mbn", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 0);
             Expect_Item(qc.Enprg, "ENPRG9X07", root / "ENPRG9X07.mbn");
             // Name is the file name in upper case without its extension, while Path keeps the
             // spelling on disk: NPRG9x07.MBN is named NPRG9X07, but its path still ends in
             // NPRG9x07.MBN.
             Expect_Item(qc.Nprg, "NPRG9X07", root / "NPRG9x07.MBN");
             EXPECT_EQ(qc.Partition_Xml_Path, root / "partition_nand.xml");
             // Two partitions stay out of the slot list: 0:MIBIB fills Partition and 0:EFS2 fills
             // Cefs. Their Name comes from the XML, not from the file.
             Expect_Item(qc.Partition, "0:MIBIB", root / "partition.mbn");
             Expect_Item(qc.Cefs, "0:EFS2", root / "cefs.mbn");
             // The entry has empty contents, so the runner wrote the file's own name into it, and
             // those 8 characters are its size.
             EXPECT_EQ(qc.Cefs.Size, 8);  // "cefs.mbn"
             EXPECT_TRUE(qc.Qcn_A.Enabled);
             EXPECT_EQ(qc.Qcn_A.Name, "XQCN-A");
             // In the XML's order, the boot loader last.
             Expect_Item(qc.Image_Slot[0], "0:TZ", root / "tz.mbn");
             Expect_Item(qc.Image_Slot[1], "0:MODEM", root / "modem.mbn");
             Expect_Item(qc.Image_Slot[2], "0:BOOT", root / "boot.img");
             Expect_Item(qc.Image_Slot[3], "0:SBL", root / "sbl1.mbn");
             // Six partitions are listed; two went to Partition and Cefs, which leaves four for
             // slots 0 to 3. Slot 4 is the first that must be off.
             EXPECT_FALSE(qc.Image_Slot[4].Enabled);
             EXPECT_EQ(qc.FW_Folder, "/kept");
         }},
        {"the second programmer pair of the family, chip type 10", CHIP_9X65,
         with(without(without(streaming, "ENPRG9X07.mbn"), "NPRG9x07.MBN"),
              {{"ENPRG9X65.mbn", ""}, {"NPRG9X65.mbn", ""}}),
         "ENPRG9X65.mbn", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             Expect_Item(qc.Enprg, "ENPRG9X65", root / "ENPRG9X65.mbn");
         }},
        {"streaming names are exact", CHIP_SDX55,
         with(without(streaming, "ENPRG9X07.mbn"), {{"ENPRG9X07_V2.MBN", ""}}), "NPRG9x07.MBN", 0,
         "FAIL, No ENPRG9x07.mbn file!", true, nullptr},
        {"no normal programmer", CHIP_9X07, without(streaming, "NPRG9x07.MBN"), "ENPRG9X07.mbn", 0,
         "FAIL, No NPRG9x07.mbn file!", true, nullptr},
        {"no partition XML", CHIP_9X07, without(streaming, "partition_nand.xml"), "ENPRG9X07.mbn",
         0, "FAIL, No partition_nand.xml file!", true, nullptr},
        {"two NV files", CHIP_9X07, with(streaming, {{"other.XQCN", ""}}), "ENPRG9X07.mbn", 0,
         "ERROR, There are more than 1 qcn file!", false, nullptr},
        {"an EFS image listed but missing is left out", CHIP_9X07, without(streaming, "cefs.mbn"),
         "ENPRG9X07.mbn", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path&) { EXPECT_FALSE(qc.Cefs.Enabled); }},
        {"chosen inside the firehose folder, streaming files above it", CHIP_9X07,
         with(streaming, firehose_files), "firehose/patch_p2K_b128K.xml", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             const fs::path fh = root / "firehose";
             EXPECT_EQ(qc.FW_Folder, fh);
             Expect_Item(qc.Image_Slot[0], "prog_nand_firehose_9x07.mbn",
                         fh / "prog_nand_firehose_9x07.mbn");
             Expect_Item(qc.Image_Slot[1], "rawprogram_nand_p2K_b128K.xml",
                         fh / "rawprogram_nand_p2K_b128K.xml");
             Expect_Item(qc.Image_Slot[2], "patch_p2K_b128K.xml", fh / "patch_p2K_b128K.xml");
             EXPECT_EQ(qc.Partition_Xml_Path, root / "partition_nand.xml");
             Expect_Item(qc.Enprg, "ENPRG9X07", root / "ENPRG9X07.mbn");
             // Named by its file here, where the streaming road names it 0:EFS2 after the XML.
             Expect_Item(qc.Cefs, "cefs.mbn", root / "cefs.mbn");
             EXPECT_FALSE(qc.Image_Slot[3].Enabled);  // the XML is not read on this road
         }},
        {"a firehose sub-folder of the chosen folder", CHIP_9X07,
         with(streaming, {{"Firehose/prog_nand_firehose_9x07.mbn", ""},
                          {"Firehose/rawprogram_nand.xml", ""},
                          {"Firehose/patch0.xml", ""}}),
         "ENPRG9X07.mbn", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             // The chosen file lies in root and its path holds no firehose folder; finding the
             // sub-folder is what switches the mode on and moves FW_Folder into it. The sub-folder
             // is spelt Firehose, so this search is not tied to lower case.
             EXPECT_EQ(qc.Firehose_Mode, 1);
             EXPECT_EQ(qc.FW_Folder, root / "Firehose");
             Expect_Item(qc.Image_Slot[2], "patch0.xml", root / "Firehose" / "patch0.xml");
             Expect_Item(qc.Enprg, "ENPRG9X07", root / "ENPRG9X07.mbn");
         }},
        {"a sub-folder without its XMLs", CHIP_9X07,
         with(streaming, {{"firehose_files/prog_nand_firehose_9x07.mbn", ""},
                          {"firehose_files/rawprogram_nand.xml", ""}}),
         "ENPRG9X07.mbn", 0, "FAIL, No patch0 file!", true, nullptr},
        {"Sahara only: the sub-folder is not searched", CHIP_9X07,
         with(streaming, {{"Firehose/rawprogram_nand.xml", ""}}), "ENPRG9X07.mbn", 1, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 0);
             EXPECT_FALSE(qc.Image_Slot[1].Name == "rawprogram_nand.xml");
             Expect_Item(qc.Image_Slot[0], "0:TZ", root / "tz.mbn");
         }},
        {"Sahara only, chosen inside the firehose folder: the folder above is the package",
         CHIP_9X06,
         with(with(without(without(streaming, "ENPRG9X07.mbn"), "NPRG9x07.MBN"),
                   {{"ENPRG9X06.mbn", ""}, {"NPRG9X06.mbn", ""}}),
              firehose_files),
         "firehose/patch_p2K_b128K.xml", 1, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 0);
             EXPECT_EQ(qc.Partition_Xml_Path, root / "partition_nand.xml");
             EXPECT_FALSE(qc.Image_Slot[1].Name == "rawprogram_nand_p2K_b128K.xml");
             // Chip type 8 places each image by its partition name.
             Expect_Item(qc.Image_Slot[0], "0:TZ", root / "tz.mbn");
             // The places are fixed and may leave gaps: 0:BOOT goes to slot 3 and 0:SBL to slot 9,
             // while for the same XML the order-based load of CHIP_9X07 gives them slots 2 and 3.
             Expect_Item(qc.Image_Slot[3], "0:BOOT", root / "boot.img");
             Expect_Item(qc.Image_Slot[4], "0:MODEM", root / "modem.mbn");
             Expect_Item(qc.Image_Slot[9], "0:SBL", root / "sbl1.mbn");
         }},
        {"the firehose word in the path is exact",
         CHIP_9X07,
         {{"FIREHOSE/rawprogram_nand.xml", ""}, {"FIREHOSE/patch0.xml", ""}},
         "FIREHOSE/patch0.xml",
         0,
         "FAIL, No partition_nand.xml file!",
         true,
         nullptr},
        {"chip type 7: a programmer in the chosen folder makes it a firehose package",
         CHIP_9X45,
         {{"prog_nand_firehose_9x45.mbn", ""}, {"rawprogram_nand.xml", ""}, {"patch0.xml", ""}},
         "patch0.xml",
         0,
         "",
         false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 1);
             EXPECT_EQ(qc.FW_Folder, root);
         }},
        {"chip type 7 streaming texts, not logged",
         CHIP_9X45,
         {{"partition_nand.xml", kStream_Xml}, {"NPRG9X45.mbn", ""}},
         "NPRG9X45.mbn",
         0,
         "FAIL, No ENPRG9x45.mbn file!",
         false,
         nullptr},
        {"chip type 12 needs a firehose folder",
         CHIP_9X55,
         {{"prog_nand_firehose_9x55.mbn", ""}, {"rawprogram_nand.xml", ""}, {"patch0.xml", ""}},
         "patch0.xml",
         0,
         "Please load firehose file",
         false,
         nullptr},
        {"chip type 12: a firehose folder without programmer is streamed",
         CHIP_9X55,
         {{"ENPRG9X55.mbn", ""},
          {"NPRG9X55.mbn", ""},
          {"partition_nand.xml", Partition_Xml({{"0:TZ", "tz.mbn"}})},
          {"firehose/rawprogram_nand.xml", ""},
          {"firehose/patch0.xml", ""}},
         "firehose/patch0.xml",
         0,
         "",
         false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 0);
             // The programmer comes from root while the image path is built on the firehose
             // folder. No tz.mbn is made by this case, so a listed image fills its slot without
             // having to exist.
             Expect_Item(qc.Enprg, "ENPRG9X55", root / "ENPRG9X55.mbn");
             // The streaming images are looked for in the firehose folder.
             Expect_Item(qc.Image_Slot[0], "0:TZ", root / "firehose" / "tz.mbn");
         }},
        {"firehose chosen in the settings, with the sub-folder search", CHIP_9X07,
         with(streaming, {{"Firehose/prog_nand_firehose_9x07.mbn", ""},
                          {"Firehose/rawprogram_nand.xml", ""},
                          {"Firehose/patch0.xml", ""}}),
         "ENPRG9X07.mbn", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 1);
             EXPECT_EQ(qc.FW_Folder, root / "Firehose");
         },
         1, 1},
        {"another firehose setting: only a firehose folder in the path counts", CHIP_9X07,
         with(streaming, {{"Firehose/rawprogram_nand.xml", ""}, {"Firehose/patch0.xml", ""}}),
         "ENPRG9X07.mbn", 0, "", false,
         [](const CDL_QCMM& qc, const fs::path&) {
             // Firehose_Select is 2 here and the chosen path has no firehose folder, so the
             // Firehose sub-folder is passed over although it exists, and the streaming road
             // leaves FW_Folder alone.
             EXPECT_EQ(qc.Firehose_Mode, 0);
             EXPECT_EQ(qc.FW_Folder, "/kept");
         },
         2, 0},
        {"chip type 12 with the firehose setting finds the sub-folder",
         CHIP_9X55,
         {{"Firehose/prog_nand_firehose_9x55.mbn", ""},
          {"Firehose/patch0.xml", ""},
          {"ENPRG9X55.mbn", ""}},
         "ENPRG9X55.mbn",
         0,
         "FAIL, No rawprogram file!",
         false,
         [](const CDL_QCMM& qc, const fs::path&) { EXPECT_EQ(qc.Firehose_Mode, 1); },
         1,
         1},
        {"chip type 13",
         CHIP_9X05,
         {{"fw/firehose/prog_firehose_9x05.elf", ""},
          {"fw/firehose/rawprogram_nand.xml", ""},
          {"fw/firehose/patch0.xml", ""},
          {"fw/efs2.mbn", ""},
          {"fw/cefs.mbn", ""}},
         "fw/firehose/patch0.xml",
         0,
         "",
         false,
         [](const CDL_QCMM& qc, const fs::path& root) {
             EXPECT_EQ(qc.Firehose_Mode, 1);
             EXPECT_EQ(qc.FW_Folder, root / "fw" / "firehose");
             Expect_Item(qc.Image_Slot[0], "prog_firehose_9x05.elf",
                         root / "fw" / "firehose" / "prog_firehose_9x05.elf");
             // The EFS image is taken from the parent of the firehose folder. Both efs2.mbn and
             // cefs.mbn are there, and efs2.mbn is the one kept.
             Expect_Item(qc.Cefs, "efs2.mbn", root / "fw" / "efs2.mbn");
         }},
        {"chip type 13 without a firehose folder",
         CHIP_9X05,
         {{"prog_firehose_9x05.elf", ""}, {"rawprogram_nand.xml", ""}, {"patch0.xml", ""}},
         "patch0.xml",
         0,
         "Please load firehose file",
         false,
         nullptr},
    };
}

// Makes one package folder per case, gives qc the case's chip type and settings, loads the chosen
// file and compares the outcome. qc is shared by all entries, so every setting that a case varies
// is written before each load; otherwise a Sahara_Only of 1 would carry over into the next entry.
TEST_F(Recogniser_Test, NandPackageFolders) {
    for (const Nand_Case& c : Nand_Cases()) {
        SCOPED_TRACE(c.what);
        Package_Folder folder;
        for (const auto& [name, text] : c.files) {
            Write(folder / name, text.empty() ? fs::path(name).filename().string() : text);
        }
        owner.Clear();
        boxes.Clear();
        qc.QC_CHIP_TYPE = c.chip;
        qc.QC_MEM_TYPE = MEM_NAND;
        qc.Sahara_Only = c.sahara_only;
        qc.Firehose_Select = c.firehose_select;
        qc.Firehose_Subdir_Enable = c.subdir_enable;
        // Taken from the path relative to the package, so the name of the temporary folder cannot
        // matter, and folded to upper case: FIREHOSE/patch0.xml sets it to 1, and that case still
        // has to end on the streaming road with its missing partition XML.
        qc.Firehose_In_Path =
            plat::To_Upper(c.chosen).find("FIREHOSE") != std::string::npos ? 1 : 0;
        // A marker that no package folder equals: it shows whether a load wrote FW_Folder or left
        // it alone.
        qc.FW_Folder = "/kept";
        // Slot 40 lies above every slot that the checks of this table expect to be filled, the
        // highest being 9. A load that cleared just the slots it was about to use would leave this
        // entry on.
        qc.Image_Slot[40] = FW_FILE_ITEM{"stale", "/old/x", 0, true};
        const bool ok = qc.LOAD_FW_FILE(folder / c.chosen);
        EXPECT_EQ(ok, c.error.empty()) << qc.m_csError_Info;
        EXPECT_FALSE(qc.Image_Slot[40].Enabled) << "an earlier package's slot";
        if (!c.error.empty()) {
            EXPECT_EQ(qc.m_csError_Info, c.error);
            EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), c.error);
            const auto logs = Texts(WM_DL_LOG_LINE);
            // Only the last log line counts. The general text "FAIL, Load_Partition_Xml_Data" is
            // accepted there as well as the error itself, and an empty log means not logged.
            const bool logged = !logs.empty() && (logs.back() == c.error ||
                                                  logs.back() == "FAIL, Load_Partition_Xml_Data");
            EXPECT_EQ(logged, c.error_logged);
            if (c.error == "Please load firehose file") {
                EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.error});
            }
        }
        if (c.check) {
            c.check(qc, folder.Dir());
        }
    }
}

// ---------------- eMMC and UFS families ----------------

struct Emmc_Case {
    const char* what;
    int chip;
    // The last name is the file passed to LOAD_FW_FILE.
    std::vector<std::string> files;
    std::string error;
    std::map<int, std::string> slots;  // every slot on, by file name; the others off
    std::function<void(const CDL_QCMM&)> check;
};

// Slots follow the role of a file, not its place in the list. On chip type 11, rawprogram1.xml is
// expected in slot 5 and rawprogram5.xml in slot 9, which is 4 plus the number; patch1.xml to
// patch5.xml take slots 10 to 14, which is 9 plus the number. Chip type 15 keeps
// rawprogram_unsparse4.xml apart in slot 8, where type 11 lets it take slot 1.
std::vector<Emmc_Case> Emmc_Cases() {
    return {
        {"eMMC package",
         CHIP_8909,
         {"prog_emmc_firehose_8909_ddr.mbn", "rawprogram_unsparse.xml", "rawprogram0.xml",
          "patch0.xml", "fs_image.img", "zero.bin", "nv.xqcn"},
         "",
         {{0, "prog_emmc_firehose_8909_ddr.mbn"},
          {1, "rawprogram_unsparse.xml"},
          {2, "patch0.xml"},
          {3, "fs_image.img"},
          {4, "zero.bin"}},
         [](const CDL_QCMM& qc) { EXPECT_TRUE(qc.Qcn_A.Enabled); }},
        {"eMMC wants an .MBN programmer",
         CHIP_8937,
         {"prog_emmc_firehose_8909.elf", "rawprogram_unsparse.xml", "patch0.xml"},
         "FAIL, No firehose file!",
         {},
         nullptr},
        {"rawprogram0 is no first rawprogram XML",
         CHIP_8953,
         {"prog_emmc_firehose_8953_ddr.mbn", "rawprogram0.xml", "patch0.xml"},
         "FAIL, No rawprogram file!",
         {},
         nullptr},
        {"no PATCH0",
         CHIP_8953,
         {"prog_emmc_firehose_8953_ddr.mbn", "rawprogram_unsparse.xml", "patch1.xml"},
         "FAIL, No patch0 file!",
         {},
         nullptr},
        {"two NV files",
         CHIP_8909,
         {"a.xqcn", "b.XQCN", "prog_emmc_firehose_8909_ddr.mbn"},
         "ERROR, There are more than 1 qcn file!",
         {},
         nullptr},
        {"chip type 9 wants its own programmer",
         CHIP_8917,
         {"prog_emmc_firehose_8909_ddr.mbn", "rawprogram_unsparse.xml", "patch0.xml"},
         "FAIL, No firehose file!",
         {},
         nullptr},
        {"chip type 9",
         CHIP_8917,
         {"PROG_EMMC_FIREHOSE_8917_DDR.mbn", "rawprogram_upgrade.xml", "patch0.xml", "zero1.bin"},
         "",
         {{0, "PROG_EMMC_FIREHOSE_8917_DDR.mbn"},
          {1, "rawprogram_upgrade.xml"},
          {2, "patch0.xml"},
          {4, "zero1.bin"}},
         nullptr},
        {"UFS package of chip type 11",
         CHIP_SDM660,
         {"prog_ufs_firehose_sdm660_ddr.elf", "rawprogram_unsparse0.xml",
          "rawprogram_unsparse4.xml", "rawprogram1.xml", "rawprogram2.xml", "rawprogram3.xml",
          "rawprogram5.xml", "patch0.xml", "patch1.xml", "patch2.xml", "patch3.xml", "patch4.xml",
          "patch5.xml", "provision_samsung.xml"},
         "",
         // Both unsparse XMLs hold RAWPROGRAM_UNSPARSE: the later one listed wins; none is 4.
         {{0, "prog_ufs_firehose_sdm660_ddr.elf"},
          {1, "rawprogram_unsparse4.xml"},
          {2, "patch0.xml"},
          {5, "rawprogram1.xml"},
          {6, "rawprogram2.xml"},
          {7, "rawprogram3.xml"},
          {9, "rawprogram5.xml"},
          {10, "patch1.xml"},
          {11, "patch2.xml"},
          {12, "patch3.xml"},
          {13, "patch4.xml"},
          {14, "patch5.xml"},
          {15, "provision_samsung.xml"}},
         [](const CDL_QCMM& qc) { EXPECT_EQ(qc.Model_Path_Flag, 0); }},
        {"UFS package of chip type 15",
         CHIP_SDM845,
         {"prog_firehose_sdm845_ddr.elf", "rawprogram_unsparse0.xml", "rawprogram_unsparse4.xml",
          "rawprogram0.xml", "patch0.xml", "nv.xqcn"},
         "",
         {{0, "prog_firehose_sdm845_ddr.elf"},
          {1, "rawprogram_unsparse0.xml"},
          {2, "patch0.xml"},
          {8, "rawprogram_unsparse4.xml"}},
         [](const CDL_QCMM& qc) { EXPECT_FALSE(qc.Qcn_A.Enabled); }},
    };
}

TEST_F(Recogniser_Test, EmmcAndUfsPackageFolders) {
    for (const Emmc_Case& c : Emmc_Cases()) {
        SCOPED_TRACE(c.what);
        Package_Folder folder(c.files);
        owner.Clear();
        qc.QC_CHIP_TYPE = c.chip;
        // The first eMMC package turns Qcn_A on, while the chip type 15 entry expects it off
        // although nv.xqcn is there. Resetting it first makes the flag tell about this load alone.
        qc.Qcn_A = FW_FILE_ITEM{};
        // An earlier package's slots and folder: every slot of the family starts empty.
        for (int slot = 0; slot < 16; ++slot) {
            // Slots 0 to 15 cover the whole range used by the table, 15 being the provision file.
            // One that a load neither fills nor clears would still be on and fail the check below.
            qc.Image_Slot[slot] = FW_FILE_ITEM{"old.xml", "/old/old.xml", 0, true};
        }
        // Serves both outcomes: a failed load must leave this value in place, and a good one must
        // replace it with the package folder.
        qc.FW_Folder = "/old";
        const bool ok = qc.LOAD_FW_FILE(folder / c.files.back());
        EXPECT_EQ(ok, c.error.empty()) << qc.m_csError_Info;
        if (!ok) {
            EXPECT_EQ(qc.m_csError_Info, c.error);
            EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), c.error);
            EXPECT_EQ(qc.FW_Folder, "/old");
            continue;
        }
        EXPECT_EQ(qc.FW_Folder, folder.Dir());
        for (int slot = 0; slot < QC_IMAGE_SLOT_CNT; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            auto it = c.slots.find(slot);
            if (it == c.slots.end()) {
                EXPECT_FALSE(qc.Image_Slot[slot].Enabled) << qc.Image_Slot[slot].Name;
            } else {
                // Name is the full file name here, with its extension and its own letter case, so
                // one table text serves for both Name and Path: PROG_EMMC_FIREHOSE_8917_DDR.mbn
                // stays as it is.
                Expect_Item(qc.Image_Slot[slot], it->second, folder / it->second);
            }
        }
        if (c.check) {
            c.check(qc);
        }
    }
}

// Two copies of one UFS package differ in their folder names. The flag must come from the folder
// path of the chosen file, where the word appears in mixed letter case and with other text around
// it.
TEST_F(Recogniser_Test, ModelWordInTheFolderPath) {
    const std::vector<std::string> files = {"prog_ufs_firehose_sdm660_ddr.elf",
                                            "rawprogram_unsparse.xml", "patch0.xml"};
    Package_Folder folder;
    for (const std::string& f : files) {
        folder.Add("pkg_Fv227xVw_v1/" + f);
        folder.Add("plain/" + f);
    }
    // The word as a file name beside the chosen file must not count, since the path passed to the
    // load does not contain it.
    folder.Add("plain/FV227XVW.txt");
    qc.QC_CHIP_TYPE = CHIP_SDM660;
    ASSERT_TRUE(qc.LOAD_FW_FILE(folder / "pkg_Fv227xVw_v1/patch0.xml"));
    EXPECT_EQ(qc.Model_Path_Flag, 1);
    // Same object as before, so the flag is at 1 when this load begins and has to be put back to
    // 0, not merely left unset.
    ASSERT_TRUE(qc.LOAD_FW_FILE(folder / "plain/patch0.xml"));
    EXPECT_EQ(qc.Model_Path_Flag, 0);
}

// ---------------- The partition XML reader ----------------

struct Xml_Case {
    const char* what;
    int chip;
    std::string xml;  // empty: no file
    std::string error;
    // For a successful entry this must hold at least one pair, because the runner looks up the
    // highest slot in it. Lists ending below slot 40 are complete: a slot not named must be off.
    std::vector<std::pair<int, std::string>> slots;  // slot, partition name
};

// count leaves out the boot loader: Many_Parts(48, true) yields 49 partitions, 0:SBL and 0:P0 to
// 0:P47. The loader is written first, so finding it in slot 48 shows that it was held back until
// the others were placed.
std::string Many_Parts(int count, bool sbl) {
    std::vector<Xml_Part> parts;
    if (sbl) {
        parts.push_back({"0:SBL", "sbl1.mbn"});
    }
    for (int i = 0; i < count; ++i) {
        parts.push_back({"0:P" + std::to_string(i), "p" + std::to_string(i) + ".mbn"});
    }
    return Partition_Xml(parts);
}

// The entries on capacity belong together: 48 images plus the loader end in slot 48, 49 images
// plus the loader leave it no place, and 50 images without a loader fail on the last one, 0:P49,
// by name. In the entry on loader order, two 0:SBL partitions among four give a single entry in
// slot 2, behind 0:TZ and 0:RPM, with slot 3 off.
std::vector<Xml_Case> Xml_Cases() {
    const std::string line = "<name length=\"16\" type=\"string\">0:TZ</name>\n";
    return {
        {"no file", CHIP_9X07, "", "ERROR, Load_Partition_Xml_Data, Open xml file fail!", {}},
        {"seven tokens on a line",
         CHIP_9X07,
         "<a><b><name length=\"16\" type=\"string\">0:TZ</name><c>\n"
         "<img_name type=\"string\">tz.mbn</img_name>\n",
         "",
         {{0, "0:TZ"}}},
        {"eight tokens on a line",
         CHIP_9X07,
         "<a><b><c><name length=\"16\" type=\"string\">0:TZ</name><d><e>\n",
         "ERROR, Load_Partition_Xml_Data, Buff overload fail!",
         {}},
        {"a string line without a name or image",
         CHIP_9X07,
         line + "<other type=\"string\">x</other>\n",
         "ERROR, Load_Partition_Xml_Data, Decode data fail!",
         {}},
        {"lines without type=\"string\"> are skipped",
         CHIP_9X07,
         "<name length=\"16\" type='string'>0:X</name>\n" + line +
             "<img_name type=\"string\">tz.mbn</img_name>\n",
         "",
         {{0, "0:TZ"}}},
        {"an empty image element: the next partition's name replaces it",
         CHIP_9X07,
         Partition_Xml({{"0:TZ", ""}, {"0:RPM", "rpm.mbn"}}),
         "",
         {{0, "0:RPM"}}},
        {"an image name that climbs out of the folder",
         CHIP_9X07,
         Partition_Xml({{"0:TZ", "..\\..\\etc\\passwd"}}),
         "ERROR, Load_Partition_Xml_Data, Decode data fail!",
         {}},
        {"an image name that is absolute",
         CHIP_9X07,
         Partition_Xml({{"0:TZ", "C:\\Windows\\x.mbn"}}),
         "ERROR, Load_Partition_Xml_Data, Decode data fail!",
         {}},
        {"an image name with '/' never makes an entry",
         CHIP_9X07,
         Partition_Xml({{"0:TZ", "/etc/passwd"}, {"0:RPM", "rpm.mbn"}}),
         "",
         {{0, "0:RPM"}}},
        {"the boot loader goes last",
         CHIP_9X45,
         Partition_Xml({{"0:SBL", "sbl1.mbn"},
                        {"0:TZ", "tz.mbn"},
                        {"0:SBL", "sbl2.mbn"},
                        {"0:RPM", "rpm.mbn"}}),
         "",
         {{0, "0:TZ"}, {1, "0:RPM"}, {2, "0:SBL"}}},
        {"49 images and the boot loader: no slot is left for it",
         CHIP_9X07,
         Many_Parts(49, true),
         "ERROR, Load_Partition_Xml_Data, Buff overload fail!",
         {}},
        {"48 images and the boot loader fill every slot",
         CHIP_SDX55,
         Many_Parts(48, true),
         "",
         {{0, "0:P0"}, {47, "0:P47"}, {48, "0:SBL"}}},
        {"past 49 images a name must have its own slot",
         CHIP_9X07,
         Many_Parts(50, false),
         "FAIL, Get image 0:P49 index error!",
         {}},
        {"chip type 8 places every image by its name",
         CHIP_9X06,
         Partition_Xml({{"0:MODEM", "modem.mbn"}, {"0:TZ", "tz.mbn"}, {"0:SBL", "sbl1.mbn"}}),
         "",
         {{0, "0:TZ"}, {4, "0:MODEM"}, {9, "0:SBL"}}},
    };
}

// Calls Load_Partition_Xml_Data directly, without LOAD_FW_FILE around it, so the test clears the
// slots itself and needs no programmer files. The images are not made on disk either; the reader
// has to fill the slots without them.
TEST_F(Recogniser_Test, PartitionXmlReader) {
    for (const Xml_Case& c : Xml_Cases()) {
        SCOPED_TRACE(c.what);
        Package_Folder folder;
        const fs::path xml = folder / "partition_nand.xml";
        if (!c.xml.empty()) {
            Write(xml, c.xml);
        }
        boxes.Clear();
        qc.QC_CHIP_TYPE = c.chip;
        for (FW_FILE_ITEM& item : qc.Image_Slot) {
            item = FW_FILE_ITEM{};
        }
        const bool ok = qc.Load_Partition_Xml_Data(xml, folder.Dir());
        EXPECT_EQ(ok, c.error.empty()) << qc.m_csError_Info;
        if (!ok) {
            EXPECT_EQ(qc.m_csError_Info, c.error);
            // The whole list is compared, so a failure must raise exactly one box; a second one
            // for the same error would fail here.
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.error});
            continue;
        }
        EXPECT_TRUE(boxes.Texts().empty());
        std::map<int, std::string> expected(c.slots.begin(), c.slots.end());
        for (int slot = 0; slot < QC_IMAGE_SLOT_CNT; ++slot) {
            if (expected.count(slot)) {
                EXPECT_TRUE(qc.Image_Slot[slot].Enabled) << slot;
                EXPECT_EQ(qc.Image_Slot[slot].Name, expected[slot]) << slot;
                // An image name may not move the path elsewhere, so each file must sit directly in
                // the package folder.
                EXPECT_EQ(qc.Image_Slot[slot].Path.parent_path(), folder.Dir());
            } else if (expected.rbegin()->first < 40) {  // the short lists are listed whole
                // Reached when the highest expected slot is below 40. The entry with 48 images
                // lists just slots 0, 47 and 48, so slots such as 1 are on without being named and
                // are not checked.
                EXPECT_FALSE(qc.Image_Slot[slot].Enabled) << slot;
            }
        }
    }
}

}  // namespace
