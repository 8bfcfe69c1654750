// LOD files: the parser that finds every block, its address, its word count and its FCS values,
// the exact-count read shared with the download steps, and the readers of the header
// directives.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/text_helpers.h"
#include "engines/rda/dl_rda.h"
#include "engines/rda/rda_file.h"
#include "platform/text.h"

namespace {

// Reads LOD text files in two ways: in full, to record where the blocks lie and what they hold,
// and up to the first '@', to pick one directive from the header. Load_Lod_File fills a
// LOD_FILE_INFO whose skips, addresses and word counts let the download step walk the file again
// without searching it. The content is read through Read_File, whose result codes tell end of file
// from an error. The directive readers share Read_Header_Directive, open the file anew on each
// call and store their value in the engine's fields.
bool Is_Hex_Digit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 0 also stands for a failed query; Load_Lod_File then finds no '@' and refuses the file.
uint32_t File_Size(std::FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0) {
        return 0;
    }
    // The format's counters are 32 bits; a larger file is read only as far as they reach.
    return st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

}  // namespace

// Returns 0 only when all wanted bytes came: -1 means no file, 1 a read error, 2 end of file
// before the first byte and 5 fewer bytes than wanted. The parser depends on the difference, as it
// lets 5 pass for a short last line and takes 2 as the end of the closing '#' lines. Progress is
// counted for complete reads only.
int CDL_RDA::Read_File(uint32_t* got, uint32_t wanted, std::FILE* file, uint8_t* buffer,
                       bool progress) {
    *got = 0;
    if (file == nullptr) {
        m_csError_Info = "FAIL, Read file, Handle is invalid; ";
        return -1;
    }
    const size_t n = std::fread(buffer, 1, wanted, file);
    *got = static_cast<uint32_t>(n);
    if (n < wanted && std::ferror(file) != 0) {
        m_csError_Info = "FAIL, Read file, Read fail; ";
        return 1;
    }
    if (n == 0 && wanted > 0) {
        m_csError_Info = "FAIL, Read file, Nothing response; ";
        return 2;
    }
    if (n < wanted) {
        m_csError_Info = "FAIL, Read file, Not enough response; ";
        return 5;
    }
    if (progress) {
        // The count runs on across calls. With 250 of 1000 bytes done the text shows 25.0% and
        // Send_Progress gets 0.25; a total of 0 is shown as 0 instead of being divided by.
        m_uDL_Bytes_Done += *got;
        const double done = static_cast<double>(m_uDL_Bytes_Done);
        const double total = static_cast<double>(m_uDL_Bytes_Total);
        // done x 100 / total, in that order: the shown tenth rounds as the operator's figure.
        const double percent = m_uDL_Bytes_Total == 0 ? 0.0 : done * 100.0 / total;
        Send_Status_Text(plat::Format("Download file ( %d / %d ) ...... %.1f%%",
                                      static_cast<int>(m_uDL_Bytes_Done),
                                      static_cast<int>(m_uDL_Bytes_Total), percent));
        Send_Progress(m_uDL_Bytes_Total == 0 ? 0.0 : done / total);
    }
    return 0;
}

// Reads the bytes instead of seeking, so that they count in the progress like the data. A skip of
// 10000 with a buffer of 4096 takes reads of 4096, 4096 and 1808. buffer_size must not be 0, or
// skip would never shrink.
int CDL_RDA::Skip_File_Bytes(uint32_t skip, std::FILE* file, uint8_t* buffer,
                             uint32_t buffer_size) {
    while (skip > 0) {
        const uint32_t n = std::min(skip, buffer_size);
        uint32_t got = 0;
        const int result = Read_File(&got, n, file, buffer, true);
        if (result != 0) {
            return result;
        }
        skip -= n;
    }
    return 0;
}

// Needs csPath and csName, and fills the block data in one pass: the header up to the first '@',
// the address line, then data lines, '#' runs and further address lines. k is the index of the
// current block throughout. Parsing succeeds only if the file ends inside a '#' run; end of file
// straight after a data line is an error.
bool CDL_RDA::Load_Lod_File(LOD_FILE_INFO* info) {
    // A block that follows the previous one without '#' lines between them keeps the skip of 0 set
    // here.
    info->uSkip.fill(0);
    Rda_File file = Open_Rda_File(info->csPath);
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        return false;
    };
    if (!file) {
        return fail(plat::Format("FAIL, Open %s.lod file failed!", info->csName.c_str()));
    }
    std::FILE* f = file.get();
    info->uFile_Size = File_Size(f);

    uint32_t got = 0;
    uint8_t byte = 0;
    uint32_t header = 0;
    bool found = false;
    // header ends up as the count of characters before the first '@', which is the skip of block
    // 0.
    while (header < info->uFile_Size) {
        if (Read_File(&got, 1, f, &byte, false) != 0) {
            return fail("Err 1 load lod file;");
        }
        if (byte == '@') {
            found = true;
            break;
        }
        ++header;
    }
    if (!found) {
        return fail("FAIL, Load lod file, does not find '@'");
    }
    info->uSkip[0] = header;

    // The ninth character stays zero and ends the string.
    char address[9] = {};
    if (Read_File(&got, 8, f, reinterpret_cast<uint8_t*>(address), false) != 0) {
        return fail("Err 2 load lod file;");
    }
    uint32_t k = 0;
    info->uBlock_Quan = 0;
    info->uBlock_Addr[0] = Hex_Str_To_UInt(8, address);

    if (Read_File(&got, 1, f, &byte, false) != 0) {
        return fail("Err 3 load lod file;");
    }
    // The ending of the first address line sets the line type for the whole file, so Record_Length
    // is asked only after this. A later line with another ending would shift the records behind
    // it.
    if (byte == '\n') {
        info->iLine_Type = 1;
    } else if (byte == '\r') {
        if (Read_File(&got, 1, f, &byte, false) != 0) {
            return fail("Err 4 load lod file;");
        }
        if (byte != '\n') {
            return fail("FAIL, Load lod file, Lod type 1 is wrong!");
        }
        info->iLine_Type = 2;
    } else {
        return fail("FAIL, Load lod file, Lod type 2 is wrong!");
    }
    const uint32_t L = info->Record_Length();

    info->uBlock_Dwords[0] = 0;
    info->uFCS_Quan = 0;
    // Holds the words of one block at a time and is filled from the start again for the next.
    std::vector<uint32_t> work(LOD_MAX_BLOCK_DWORDS);
    auto close_block = [&]() {
        // Must run before k moves on, because it takes the size of block k, at four bytes per
        // word.
        return Calc_Lod_FCS(info, work.data(), info->uBlock_Dwords[k] * 4);
    };

    for (;;) {
        uint8_t record[16] = {};
        int result = Read_File(&got, L, f, record, false);
        // A short last record is let through, since a closing '#' line may be shorter than L; the
        // rest of record is zero from its initialisation.
        if (result != 0 && result != 5) {
            return fail("Err 5 load lod file;");
        }
        if (record[0] == '#') {
            // The run of '#' lines up to the next block. An '@' already inside this record
            // starts that block: a short '#' line must not swallow the address line after it.
            uint32_t n = got;
            // n is to count the characters from this '#' up to, but not including, the next '@',
            // so that it can serve as the skip of that block.
            uint32_t at = 1;
            while (at < got && record[at] != '@') {
                ++at;
            }
            uint32_t have = 0;
            if (at < got) {
                // With L = 9, a record of "#ab", a line feed and "@0801" has its '@' at 4: n
                // becomes 4, and the five characters from '@' on move to the front.
                n = at;
                have = got - at;
                std::memmove(record, record + at, have);
                std::memset(record + have, 0, sizeof record - have);
            } else {
                bool end_of_file = false;
                for (;;) {
                    result = Read_File(&got, 1, f, &byte, false);
                    if (result == 2) {
                        // End of file within a '#' run is the regular end of a LOD file.
                        end_of_file = true;
                        break;
                    }
                    if (result != 0) {
                        return fail("Err 7 load lod file;");
                    }
                    if (byte == '@') {
                        break;
                    }
                    ++n;
                }
                if (end_of_file) {
                    break;
                }
                std::memset(record, 0, sizeof record);
                record[0] = '@';
                have = 1;
            }
            // Completes the record to L characters, so that the code below sees the address line
            // as if it had been read in one piece.
            if (have < L && Read_File(&got, L - have, f, record + have, false) != 0) {
                return fail("Err 8 load lod file;");
            }
            // The index is guarded because one block too many is refused only further down.
            if (k + 1 < LOD_MAX_BLOCKS) {
                info->uSkip[k + 1] = n;
            }
        }
        if (record[0] == '@') {
            // The finished block must be closed while k and work still belong to it.
            if (!close_block()) {
                return false;
            }
            if (k + 1 >= LOD_MAX_BLOCKS) {
                return fail(plat::Format("FAIL, Load lod file, %s phase %d is wrong!",
                                         info->csName.c_str(), k + 2));
            }
            ++k;
            info->uBlock_Addr[k] = Hex_Str_To_UInt(8, reinterpret_cast<const char*>(record + 1));
            info->uBlock_Dwords[k] = 0;
            // An address line is one character longer than a data line, so the last character of
            // its ending is still unread.
            if (Read_File(&got, 1, f, &byte, false) != 0) {
                return fail("Err 6 load lod file;");
            }
            continue;
        }
        // This also stops a blank line, a cut-off line or a shifted record before its text is
        // taken as a number.
        for (int i = 0; i < 8; ++i) {
            if (!Is_Hex_Digit(record[i])) {
                return fail(plat::Format(
                    "FAIL, Load lod file, %s data line %u of block %u is not 8 hex digits!",
                    info->csName.c_str(), info->uBlock_Dwords[k] + 1, k + 1));
            }
        }
        // Tested before storing, as work has exactly LOD_MAX_BLOCK_DWORDS places.
        if (info->uBlock_Dwords[k] >= LOD_MAX_BLOCK_DWORDS) {
            return fail(plat::Format("FAIL, Load lod file, %s block %u holds more than %u dwords!",
                                     info->csName.c_str(), k + 1, LOD_MAX_BLOCK_DWORDS));
        }
        work[info->uBlock_Dwords[k]++] = Hex_Str_To_UInt(8, reinterpret_cast<const char*>(record));
    }
    // No '@' follows the last block, so it is closed here. uBlock_Quan was set to 0 at the first
    // address and gets its count only after this succeeds.
    if (!close_block()) {
        return false;
    }
    info->uBlock_Quan = k + 1;
    return true;
}

// Collects the text of a '#' line character by character and tests it when the line ends. The line
// is made upper case before the search, so directive must be given in upper case and the value
// comes back in upper case. The first match wins. read_result is -1 when the file does not open, 1
// when a read fails and 0 otherwise; value is written only on a match.
bool CDL_RDA::Read_Header_Directive(const std::filesystem::path& path, const char* directive,
                                    std::string* value, int* read_result) {
    *read_result = 0;
    Rda_File file = Open_Rda_File(path);
    if (!file) {
        *read_result = -1;
        return false;
    }
    const uint32_t size = File_Size(file.get());
    std::string line;
    bool in_line = false;
    bool found = false;
    auto test = [&]() {
        const std::string upper = plat::To_Upper(MultiByte_To_Wide(line));
        const size_t at = upper.find(directive);
        if (at == std::string::npos) {
            return false;
        }
        *value = upper.substr(at + std::strlen(directive));
        return true;
    };
    for (uint32_t i = 0; i < size && !found; ++i) {
        uint8_t c = 0;
        uint32_t got = 0;
        if (Read_File(&got, 1, file.get(), &c, false) != 0) {
            *read_result = 1;
            return false;
        }
        if (c == '#') {
            // A second '#' ends the first text and starts another: "#A#$MODE=B" is tested as "#A"
            // and then as "#$MODE=B".
            if (in_line) {
                found = test();
                line.assign(1, '#');
            } else {
                line.assign(1, '#');
                in_line = true;
            }
        } else if (c == '\r' || c == '\n') {
            // With CR LF endings the CR brings on the test, and the LF finds in_line already
            // false.
            if (in_line) {
                found = test();
            }
            line.clear();
            in_line = false;
        } else if (c == '@') {
            // The first '@' starts the data, so a directive further down is not seen.
            if (in_line) {
                found = test();
            }
            break;
        } else if (in_line) {
            line += static_cast<char>(c);
        }
    }
    return found;
}

namespace {

// The number of a hex directive's value: "=0X" removed, at most 15 characters, leading blanks
// skipped, read up to the first character that is not a hex digit (a value without digits is 0).
int Hex_Directive_Value(std::string text) {
    // The text is upper case by now, hence the capital X. "=0X3C0000" becomes "3C0000" and gives
    // 0x3C0000, while "=3C0000" keeps its '=' and gives 0.
    for (size_t at = text.find("=0X"); at != std::string::npos; at = text.find("=0X")) {
        text.erase(at, 3);
    }
    std::string ansi;
    Wide_To_MultiByte(text, &ansi);
    if (ansi.size() > 15) {
        ansi.resize(15);
    }
    return static_cast<int>(std::strtoul(ansi.c_str(), nullptr, 16));
}

}  // namespace

// The mode is whatever follows the '=' on the line, in upper case. On failure m_csLod_Mode keeps
// its former value, so the caller has to look at the result.
bool CDL_RDA::Load_Lod_File_Params(const std::filesystem::path& path) {
    std::string value;
    int result = 0;
    if (Read_Header_Directive(path, "#$MODE=", &value, &result)) {
        m_csLod_Mode = value;
        return true;
    }
    m_csError_Info =
        result < 0
            ? plat::Format("FAIL, Load_Lod_File_Params, Open lod file failed, %s!", path.c_str())
        : result > 0 ? std::string("Err 1 load lod file params;")
                     : std::string("FAIL, Load_Lod_File_Params, No flash mode data!");
    return false;
}

// Proceeds as Load_Lod_File_Params does; m_csLod_Xcv_Model too changes only on success.
bool CDL_RDA::Get_Lod_File_XCV_MODEL_Params(const std::filesystem::path& path) {
    std::string value;
    int result = 0;
    if (Read_Header_Directive(path, "#$XCV_MODEL=", &value, &result)) {
        m_csLod_Xcv_Model = value;
        return true;
    }
    m_csError_Info =
        result < 0 ? plat::Format("FAIL, Get_Lod_File_XCV_MODEL_Params, Open lod file failed, %s!",
                                  path.c_str())
        : result > 0 ? std::string("Err 2 load lod file params;")
                     : std::string("FAIL, Get_Lod_File_XCV_MODEL_Params, No flash mode data!");
    return false;
}

namespace {

// The shared ending of the three hex readers: the texts are the reader's own name.
std::string Hex_Reader_Failure(const char* reader, int result, const std::filesystem::path& path) {
    // The sign of result picks the text: negative for a file that did not open, positive for a
    // failed read, 0 for a directive that was not found.
    if (result < 0) {
        return plat::Format("FAIL, %s, Open lod file failed, %s!", reader, path.c_str());
    }
    if (result > 0) {
        return "Err 2 load lod file params;";
    }
    return plat::Format("FAIL, %s, No flash mode data!", reader);
}

}  // namespace

// value may be null and is written only on success. A file without the directive sets
// m_iFS_Root_Base to 0, while a failure to open or read leaves the former value.
bool CDL_RDA::Get_Lod_File_FS_ROOT_BASE_Params(const std::filesystem::path& path, int* value) {
    std::string text;
    int result = 0;
    // The '=' is left out of the directive because Hex_Directive_Value removes it as part of
    // "=0X".
    if (Read_Header_Directive(path, "#$FS_ROOT_BASE", &text, &result)) {
        m_iFS_Root_Base = Hex_Directive_Value(text);
        if (value != nullptr) {
            *value = m_iFS_Root_Base;
        }
        return true;
    }
    if (result == 0) {
        m_iFS_Root_Base = 0;
    }
    m_csError_Info = Hex_Reader_Failure("Get_Lod_File_FS_ROOT_BASE_Params", result, path);
    return false;
}

// m_iFS_Root_Size changes only on success; a file without the directive leaves the former value in
// place.
bool CDL_RDA::Get_Lod_File_FS_ROOT_SIZE_Params(const std::filesystem::path& path) {
    std::string text;
    int result = 0;
    if (Read_Header_Directive(path, "#$FS_ROOT_SIZE", &text, &result)) {
        m_iFS_Root_Size = Hex_Directive_Value(text);
        return true;
    }
    m_csError_Info = Hex_Reader_Failure("Get_Lod_File_FS_ROOT_SIZE_Params", result, path);
    return false;
}

// Follows the rules of the root base reader: value may be null, a file without the directive
// resets m_iBoot_Sector to 0, and a failure to open or read leaves it alone.
bool CDL_RDA::Get_Lod_File_BOOT_SECTOR_Params(const std::filesystem::path& path, int* value) {
    std::string text;
    int result = 0;
    if (Read_Header_Directive(path, "#$BOOT_SECTOR", &text, &result)) {
        m_iBoot_Sector = Hex_Directive_Value(text);
        if (value != nullptr) {
            *value = m_iBoot_Sector;
        }
        return true;
    }
    if (result == 0) {
        m_iBoot_Sector = 0;
    }
    m_csError_Info = Hex_Reader_Failure("Get_Lod_File_BOOT_SECTOR_Params", result, path);
    return false;
}
