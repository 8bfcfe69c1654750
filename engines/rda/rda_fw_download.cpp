// The firmware step: the flash programmer in the module's RAM is driven through two command
// slots and three RAM buffers, so that the next piece travels over the line while the programmer
// writes the last one; then it checks the flash against the file's FCS values and ends.
#include <cstring>
#include <vector>

#include "common/globals.h"
#include "common/text_helpers.h"
#include "engines/rda/dl_rda.h"
#include "engines/rda/rda_file.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Writes a parsed LOD file to the module's flash and has the module check the result.
// Read_FPC_Access_Info must have run first, since DL_FW_LOD_FILE takes the slot addresses, the
// buffer addresses and the buffer size from m_FPC_Access_Info. A block is erased, then sent in
// pieces that rotate through the RAM buffers while the commands alternate between the slots. The
// block list, skips and FCS values come from the LOD_FILE_INFO that the parser filled, and must
// describe the same file.
constexpr uint32_t kFpc_Pointer = 0x81C0027C;
constexpr uint32_t kFpc_Base_Offset = 0xA4;
constexpr uint32_t kProtected_Addr = 0x02000000;
constexpr uint32_t kErase_Size = 0x10000;
constexpr uint32_t kFcs_Piece_Dwords = LOD_FCS_CHUNK_BYTES / 4;

}  // namespace

// Follows two pointers: the word at kFpc_Pointer gives p, and the word at p + 0xA4 gives the base
// of the control area. From there the layout is fixed: slots of five words at base + 4 and base +
// 24, buffer addresses at base + 44, 48 and 52, and the buffer size in bytes at base + 56. A
// failure partway leaves the fields read so far changed, so they count only when this returns
// true.
bool CDL_RDA::Read_FPC_Access_Info() {
    uint32_t p = 0;
    uint32_t base = 0;
    if (!Read_DWORD(kFpc_Pointer, &p, 2) || !Read_DWORD(p + kFpc_Base_Offset, &base, 2)) {
        return false;
    }
    m_FPC_Access_Info.uFPC_Base = base;
    m_FPC_Access_Info.uCmd_Slot[0] = base + 4;
    m_FPC_Access_Info.uCmd_Slot[1] = base + 24;
    uint32_t ignored = 0;
    // The value is not used, but a base that cannot be read ends the step here.
    if (!Read_DWORD(base, &ignored, 2)) {
        return false;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (!Read_DWORD(base + 44 + 4 * i, &m_FPC_Access_Info.uRam_Buff[i], 2)) {
            return false;
        }
    }
    uint32_t bytes = 0;
    if (!Read_DWORD(base + 56, &bytes, 2)) {
        return false;
    }
    // Bytes become words: 0x8000 bytes give 0x2000 dwords.
    m_FPC_Access_Info.uRam_Buff_Dwords = bytes / 4;
    return true;
}

bool CDL_RDA::DL_FW_LOD_FILE(LOD_FILE_INFO info) {
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        return false;
    };
    const uint32_t B = m_FPC_Access_Info.uRam_Buff_Dwords;
    if (B == 0 || B > RDA_MAX_FRAME_DWORDS) {
        // A piece of B words must fit one block-write frame, whose length field is 16 bits.
        return fail(plat::Format(
            "FAIL, Dl fw lod file, RAM buffer size %u dwords is wrong, it must be 1 to %u!", B,
            RDA_MAX_FRAME_DWORDS));
    }
    Rda_File file = Open_Rda_File(info.csPath);
    if (!file) {
        return fail(
            plat::Format("FAIL, Dl fw lod file, Open %s.lod file failed!", info.csName.c_str()));
    }
    // L is the length of one data line with its line ending, so a piece of n words is exactly n *
    // L characters of the file.
    const uint32_t L = info.Record_Length();
    std::vector<uint32_t> words(B + 8);
    const uint32_t text_size = B * L + 8;
    // The extra room, together with the clearing before each read, keeps a zero behind the text.
    std::vector<uint8_t> text(text_size + 1);
    // Events left from an earlier step could otherwise be taken for completions of the commands
    // placed below.
    PKT_BUFF_CLEAR(&m_Rx_Pkt);
    m_Com.Port().Purge(plat::PURGE_RXCLEAR | plat::PURGE_TXCLEAR);

    const FPC_ACCESS_INFO& fpc = m_FPC_Access_Info;
    int e = 0;
    uint32_t I = 0;
    // A slot with a command whose completion has not been seen yet; only such a slot is waited
    // for, so a slot that was never used is never awaited.
    bool pending[2] = {false, false};
    auto wait_slot = [&](int rsp) {
        if (!pending[e]) {
            return true;
        }
        // Wait_Dword drops events other than the one it is asked for, so the slots have to be
        // awaited in the order in which their commands were placed.
        if (!Wait_Dword(EVENT_FLASH_PROG_READY + e)) {
            return fail(plat::Format("FAIL, Dl fw lod file, Wait for rsp-%d 0x%08X timeout!", rsp,
                                     EVENT_FLASH_PROG_READY + e));
        }
        pending[e] = false;
        return true;
    };
    // The record with fpc_none, then the command word alone; an empty command text keeps the
    // block write's own text.
    auto place = [&](const FPC_CMD_INFO& cmd, const char* none_text, const char* cmd_text) {
        // The arguments go in under fpc_none and the real command overwrites the first word
        // afterwards, so a command never stands beside half-written arguments.
        const uint32_t record[5] = {fpc_none, cmd.uFlash_Addr, cmd.uRam_Addr, cmd.uSize, 0};
        if (!Write_DWORD_BLOCK(fpc.uCmd_Slot[e], 5, record)) {
            return fail(none_text);
        }
        const uint32_t command = cmd.uCmd;
        if (!Write_DWORD_BLOCK(fpc.uCmd_Slot[e], 1, &command)) {
            return *cmd_text == '\0' ? false : fail(cmd_text);
        }
        pending[e] = true;
        return true;
    };

    uint32_t got = 0;
    for (uint32_t k = 0; k < info.uBlock_Quan; ++k) {
        // uSkip[k] is the count of characters between the previous block and this '@', so the next
        // read starts on the address line.
        if (Skip_File_Bytes(info.uSkip[k], file.get(), text.data(), text_size) != 0) {
            return fail("Err 1; DL fw lod file;");
        }
        std::memset(text.data(), 0, text.size());
        // The address line is one character longer than a data line because of its '@'.
        if (Read_File(&got, L + 1, file.get(), text.data(), true) != 0) {
            return fail("Err 2; DL fw lod file;");
        }
        if (text[0] != '@') {
            return fail(plat::Format("FAIL, Dl fw lod file, Addr head (%c) is wrong!", text[0]));
        }
        const uint32_t address = Hex_Str_To_UInt(8, reinterpret_cast<const char*>(&text[1]));
        if (address != info.uBlock_Addr[k]) {
            return fail(
                plat::Format("FAIL, Dl fw lod file, Addr data (0x%08X) is wrong, not 0x%08X!",
                             address, info.uBlock_Addr[k]));
        }
        // The full address is compared, before masking; a block of eight words or fewer at this
        // address still goes on.
        if (info.uBlock_Addr[k] == kProtected_Addr && info.uBlock_Dwords[k] > 8) {
            fail("FAIL, Dl fw lod file, dwr_Phase_Addr == 0x02000000, error!");
            plat::Message_Box(m_csError_Info, g_App_Title);
            return false;
        }

        if (!wait_slot(1)) {
            return false;
        }
        FPC_CMD_INFO erase;
        erase.uCmd = fpc_erase_sector;
        // Commands carry only the low 24 bits of the address: 0x08010000 becomes 0x010000.
        erase.uFlash_Addr = info.uBlock_Addr[k] & 0xFFFFFF;
        erase.uRam_Addr = fpc.uRam_Buff[e];
        erase.uSize = kErase_Size;
        if (!place(erase, "FAIL, Dl fw lod file, Write fpc cmd info fpc none 0 fail!",
                   "FAIL, Dl fw lod file, Write fpc cmd info fpc erase sector 0 fail!")) {
            return false;
        }
        e = 1 - e;

        uint32_t a = info.uBlock_Addr[k] & 0xFFFFFF;
        for (uint32_t done = 0; done < info.uBlock_Dwords[k];) {
            // With B = 0x2000 a block of 0x4010 words goes as 0x2000, 0x2000 and 0x10, and the
            // flash address advances by 0x8000 bytes after a full piece.
            const uint32_t n = std::min(B, info.uBlock_Dwords[k] - done);
            std::memset(text.data(), 0, text.size());
            if (Read_File(&got, n * L, file.get(), text.data(), true) != 0) {
                return fail("Err 3; DL fw lod file;");
            }
            const uint32_t count =
                Trans_Dword_Data(reinterpret_cast<const char*>(text.data()), words.data(), n + 1);
            if (count != n) {
                return fail(plat::Format(
                    "FAIL, Dl fw lod file, Trans dword data [%d], 0x%X != 0x%X;", k + 1, count, n));
            }
            // At most two commands are outstanding, one per slot, and they use the buffers of the
            // two pieces before this one, so the third buffer can be filled before waiting. Within
            // a block, piece 3 returns to buffer 0, which is free by then because piece 2 waited
            // for the slot that held piece 0.
            const uint32_t ram = fpc.uRam_Buff[I % 3];
            if (!Write_DWORD_BLOCK(ram, n, words.data())) {
                return fail(plat::Format("FAIL, DL_FW_LOD_FILE, %s", m_csError_Info.c_str()));
            }
            if (!wait_slot(2)) {
                return false;
            }
            FPC_CMD_INFO program;
            program.uCmd = fpc_program;
            program.uFlash_Addr = a;
            program.uRam_Addr = ram;
            program.uSize = 4 * n;
            if (!place(program, "FAIL, Dl fw lod file, Write fpc cmd info fpc none 0 fail!", "")) {
                return false;
            }
            ++I;
            a += 4 * n;
            done += n;
            e = 1 - e;
        }
    }
    file.reset();

    // One FCS value is expected per piece sent, so the RAM buffer size and the FCS piece size have
    // to cut the blocks into equally many pieces.
    if (I != info.uFCS_Quan) {
        return fail(
            plat::Format("FAIL, Dl fw lod file, Block quan is %d, FCS quan is %d, It is error.", I,
                         info.uFCS_Quan));
    }
    // Slot e held the older command and is needed for the check. The last program command, in the
    // other slot, may still run while the table is sent.
    if (!wait_slot(3)) {
        return false;
    }
    std::vector<uint32_t> table;
    table.reserve(3 * info.uFCS_Quan + 16);
    uint32_t next_fcs = 0;
    for (uint32_t k = 0; k < info.uBlock_Quan; ++k) {
        for (uint32_t t = 0; t < info.uBlock_Dwords[k]; t += kFcs_Piece_Dwords) {
            // Three words per piece: flash offset, length in bytes and expected FCS. The FCS
            // values run on across the blocks in file order; a missing one becomes 0 instead of
            // being read past the list.
            table.push_back((info.uBlock_Addr[k] & 0xFFFFFF) + 4 * t);
            table.push_back(4 * std::min(kFcs_Piece_Dwords, info.uBlock_Dwords[k] - t));
            table.push_back(next_fcs < info.uFCS_Quan ? info.uFCS[next_fcs] : 0);
            ++next_fcs;
        }
    }
    const uint32_t N = static_cast<uint32_t>(table.size() / 3);
    if (N >= 1) {
        const uint32_t ram = fpc.uRam_Buff[I % 3];
        if (!Write_DWORD_BLOCK(ram, 3 * N, table.data())) {
            return fail("FAIL, Dl fw lod file, Write dword fcs block data fail!");
        }
        FPC_CMD_INFO check;
        check.uCmd = fpc_check_fcs;
        check.uRam_Addr = ram;
        // uSize counts table entries here, not bytes as in the program command.
        check.uSize = N;
        if (!place(check, "FAIL, Dl fw lod file, Write fpc cmd info, fpc_none, fail!",
                   "FAIL, Dl fw lod file, Write fpc cmd info, fpc_check_fcs, fail!")) {
            return false;
        }
        e = 1 - e;
        // This waits for the last program command in the other slot; the wait after the next flip
        // is for the check itself.
        if (!wait_slot(4)) {
            return false;
        }
        e = 1 - e;
        if (!wait_slot(5)) {
            return false;
        }
        e = 1 - e;
    }
    // The arguments are all zero, so this record goes out in one write without the fpc_none step.
    const uint32_t end_record[5] = {fpc_end, 0, 0, 0, 0};
    if (!Write_DWORD_BLOCK(fpc.uCmd_Slot[e], 5, end_record)) {
        return fail("FAIL, Dl fw lod file, Write fpc cmd info, fpc_end, fail!");
    }
    pending[e] = true;
    if (!wait_slot(6)) {
        return false;
    }
    plat::Sleep_Ms(1000);
    return true;
}
