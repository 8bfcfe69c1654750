// The ramrun step: the flash programmer's LOD written into the module's RAM in unanswered block
// writes, started, and awaited through its three events.
#include <cstring>
#include <vector>

#include "common/text_helpers.h"
#include "engines/rda/dl_rda.h"
#include "engines/rda/rda_file.h"
#include "platform/text.h"

namespace {

bool Is_Hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A full piece is 1024 dwords, so 4096 bytes of module memory.
constexpr uint32_t kRamrun_Piece_Dwords = 1024;

}  // namespace

// Turns text into dwords and returns how many it found. Characters that are not hex digits are
// skipped; from a hex digit on, eight characters make one dword, so "0000001A\n00000002\n" gives
// 0x1A and 2.
uint32_t Trans_Dword_Data(const char* text, uint32_t* words, uint32_t max_words) {
    uint32_t count = 0;
    const char* p = text;
    while (*p != '\0' && count < max_words) {
        if (!Is_Hex(*p)) {
            ++p;
            continue;
        }
        words[count++] = Hex_Str_To_UInt(8, p);
        // Stops at the terminator, so a last dword cut short cannot carry p past the end of the
        // text.
        for (int i = 0; i < 8 && *p != '\0'; ++i) {
            ++p;
        }
    }
    return count;
}

// Walks the file in step with the block table in info and compares each address line with it
// before sending that block. The block writes get no answer, so the three events at the end are
// the confirmation that the ramrun runs.
bool CDL_RDA::DL_RAMRUN_LOD_FILE(LOD_FILE_INFO info) {
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        return false;
    };
    Rda_File file = Open_Rda_File(info.csPath);
    if (!file) {
        return fail(plat::Format("FAIL, Dl ramrun lod file, Open %s.lod file failed!",
                                 info.csName.c_str()));
    }
    const uint32_t L = info.Record_Length();
    std::vector<uint32_t> words(kRamrun_Piece_Dwords + 8);
    const uint32_t text_size = kRamrun_Piece_Dwords * L + 8;
    // The extra byte stays zero after a read of up to text_size bytes, which ends the text for the
    // parsers.
    std::vector<uint8_t> text(text_size + 1);
    uint32_t got = 0;

    for (uint32_t k = 0; k < info.uBlock_Quan; ++k) {
        // Every "#" run before a block is passed over, the header before block 0 as well as the
        // runs between blocks, exactly as the firmware step does.
        if (Skip_File_Bytes(info.uSkip[k], file.get(), text.data(), text_size) != 0) {
            return fail("Err 1; DL ramrun lod file;");
        }
        std::memset(text.data(), 0, text.size());
        // An address line is one character longer than a data record, because '@' stands before
        // the digits.
        if (Read_File(&got, L + 1, file.get(), text.data(), true) != 0) {
            return fail("Err 2; DL ramrun lod file;");
        }
        if (text[0] != '@') {
            return fail(
                plat::Format("FAIL, Dl ramrun lod file, Addr head (%c) is wrong!", text[0]));
        }
        const uint32_t address = Hex_Str_To_UInt(8, reinterpret_cast<const char*>(&text[1]));
        if (address != info.uBlock_Addr[k]) {
            return fail(
                plat::Format("FAIL, Dl ramrun lod file, Addr data (0x%08X) is wrong, not 0x%08X!",
                             address, info.uBlock_Addr[k]));
        }
        uint32_t target = info.uBlock_Addr[k];
        for (uint32_t done = 0; done < info.uBlock_Dwords[k];) {
            // A block of 2500 dwords goes out as pieces of 1024, 1024 and 452, with target moving
            // on by 4096 bytes after each full one.
            const uint32_t n = std::min(kRamrun_Piece_Dwords, info.uBlock_Dwords[k] - done);
            std::memset(text.data(), 0, text.size());
            if (Read_File(&got, n * L, file.get(), text.data(), true) != 0) {
                return fail("Err 3; DL ramrun lod file;");
            }
            // The limit is one above n so that a surplus dword shows up as a count mismatch
            // instead of being cut off unseen.
            const uint32_t count =
                Trans_Dword_Data(reinterpret_cast<const char*>(text.data()), words.data(), n + 1);
            if (count != n) {
                return fail(plat::Format("FAIL, Dl ramrun lod file, Trans dword data, %d != %d;",
                                         count, n));
            }
            if (!Write_DWORD_BLOCK(target, n, words.data())) {
                return fail("FAIL, Dl ramrun lod file, Write dword block fail!");
            }
            target += 4 * n;
            done += n;
        }
    }
    file.reset();

    if (!Write_DWORD(0x81C000A0, 0xFF)) {
        return fail(plat::Format("FAIL, Dl ramrun lod file, Write dword, 0x%08X, 0x%08X!",
                                 0x81C000A0u, 0xFFu));
    }
    if (!Write_REG(5, 0xFF)) {
        return fail(
            plat::Format("FAIL, Dl ramrun lod file, Write reg, 0x%08X, 0x%02X!", 5u, 0xFFu));
    }
    // Enter_Host_Mode stops at its matching event and may leave later packets unread; clearing
    // keeps such leftovers out of the waits below.
    PKT_BUFF_CLEAR(&m_Rx_Pkt);
    // The events are awaited in this fixed order, and each wait has its own error text, which
    // tells how far the start got.
    if (!Wait_Dword(EVENT_RAMRUN_1)) {
        return fail("FAIL, Dl ramrun lod file, Wait dword, 0xFF000004;");
    }
    if (!Wait_Dword(EVENT_RAMRUN_2)) {
        return fail("FAIL, Dl ramrun lod file, Wait dword, 0x00000057;");
    }
    if (!Wait_Dword(EVENT_FLASH_PROG_READY)) {
        return fail("FAIL, Dl ramrun lod file, Wait dword, EVENT_FLASH_PROG_READY;");
    }
    return true;
}
