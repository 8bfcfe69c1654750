// The engine object and its download entry: the choice between the library road and the own
// road, and the own road's bring-up of the boot ROM (probe, lock, host mode, external RAM, chip
// id) before the ramrun and firmware steps.
#include <vector>

#include "common/serial_port_list.h"
#include "engines/rda/dl_rda.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kChip_Id_Addr = 0x01A24000;
constexpr uint32_t kProbe_Addr = 0x01A24004;
constexpr uint32_t kHost_Ctrl_Addr = 0x01A000A0;
constexpr uint32_t kEbc_Pointer = 0x81C00278;
constexpr uint32_t kEbc_Marker = 0xB0075EC7;
constexpr int kSupported_Chip = 0x8809;

}  // namespace

// The names set here go into the ramrun step's error texts: a LOD that cannot be opened is
// reported as "Open RamRun.lod file failed!".
CDL_RDA::CDL_RDA() {
    m_iStop_Flag = 0;
    m_Lod_Ramrun.csName = "RamRun";
    m_Lod_Fw.csName = "FW";
}

CDL_RDA::~CDL_RDA() {
    Close_Com_Port();
    Free_Pkts();
}

void CDL_RDA::Free_Pkts() {
    PKT_BUFF_FREE(&m_Tx_Pkt);
    PKT_BUFF_FREE(&m_Rx_Pkt);
}

void CDL_RDA::Close_Com_Port() {
    m_Com.Close_Com_Port();
}

// Returns 0 on success and 1 on failure. In Fplink mode the work goes to the library road, which
// reports its own result. On the own road each step needs the device state the previous one left,
// so the first failure ends the run.
int CDL_RDA::DO_FW_DOWNLOAD() {
    if (m_bFplink_Mode == 1) {
        return m_iCfg_Lod_Quan > 0 ? Fplink_Multi_Lod_DL() : Fplink_Single_Lod_DL();
    }
    Send_Status_Text("Waiting......");
    m_csError_Info.clear();
    m_iStop_Flag = -1;
    m_bDL_Busy = true;
    m_uDL_Bytes_Done = 0;
    auto fail = [this]() {
        Close_Com_Port();
        Free_Pkts();
        m_iStop_Flag = -1;
        m_bDL_Busy = false;
        return 1;
    };
    // A step leaves its reason in m_csError_Info and returns false; this shows that text as the
    // status before the port and the packets are given up.
    auto step_failed = [this, &fail]() {
        Send_Status_Text(m_csError_Info);
        return fail();
    };

    if (!Is_Com_Port_Exist(m_iCom_Port)) {
        m_csError_Info = plat::Format("FAIL, Confirm com port %d fail!", m_iCom_Port);
        return step_failed();
    }
    Free_Pkts();
    // The receive packet has to exist before Enter_Host_Mode reads into it and the ramrun step
    // clears it.
    PKT_BUFF_CALLOC(4096, &m_Rx_Pkt);

    Send_Status_Text("Open com port......");
    m_Com.m_iCom_Port = m_iCom_Port;
    m_Com.m_iBaud_Rate = m_iBaud_Rate;
    m_Com.m_iFlow_Mode = 2;
    // 0x11 and 0x13 are the standard ASCII XON and XOFF characters.
    m_Com.m_ucXon_Char = 0x11;
    m_Com.m_ucXoff_Char = 0x13;
    if (!m_Com.Open_Com_Port()) {
        m_csError_Info = m_Com.m_csError_Info;
        return step_failed();
    }
    Send_Status_Text("Probe port......");
    if (!Probe_Port()) {
        return step_failed();
    }
    Send_Status_Text("Lock XCPU......");
    if (!Lock_XCPU()) {
        return step_failed();
    }
    Send_Status_Text("Enter Host Mode......");
    if (!Enter_Host_Mode()) {
        return step_failed();
    }
    Send_Status_Text("Config Ebc Ram......");
    if (!Config_Ebc_Ram()) {
        return step_failed();
    }
    Send_Status_Text("Read Chip ID......");
    int chip_id = 0;
    if (!Read_Chip_Id(&chip_id)) {
        return step_failed();
    }
    // Checked before the first LOD is sent, so a module with another chip id gets neither the
    // ramrun nor the firmware.
    if (chip_id != kSupported_Chip) {
        m_csError_Info = plat::Format("FAIL, Do not support HW %04X", chip_id);
        return step_failed();
    }
    Send_Status_Text("Download ramrun file......");
    if (!DL_RAMRUN_LOD_FILE(m_Lod_Ramrun)) {
        return step_failed();
    }
    Send_Status_Text("Read FPC Access Info......");
    if (!Read_FPC_Access_Info()) {
        return step_failed();
    }
    Send_Status_Text("Download fw file......");
    if (!DL_FW_LOD_FILE(m_Lod_Fw)) {
        return step_failed();
    }
    Close_Com_Port();
    Free_Pkts();
    Send_Status_Text("FW upgrade success.");
    m_iStop_Flag = -1;
    m_bDL_Busy = false;
    return 0;
}

// Makes up to five attempts. A failed read only uses one up, while a value outside the three
// accepted ones is noted in the error text and tried again, so the text shows the last unexpected
// value.
bool CDL_RDA::Probe_Port() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint32_t value = 0;
        if (!Read_DWORD(kProbe_Addr, &value, 2)) {
            continue;
        }
        if (value == 0x09120711 || value == 0x10090911 || value == 0xFFFFFFFF) {
            return true;
        }
        m_csError_Info = plat::Format("FAIL, Probe port read data 0x%X;", value);
    }
    return false;
}

// The order of the register accesses matters: the same write to register 3 opens and closes the
// sequence. The byte read between them is thrown away, but the read itself must succeed.
bool CDL_RDA::Lock_XCPU() {
    auto write_failed = [this](unsigned reg, unsigned value) {
        m_csError_Info = plat::Format("FAIL, Lock XCPU, Write reg, 0x%X, 0x%X!", reg, value);
        return false;
    };
    if (!Write_REG(3, 0x80)) {
        return write_failed(3, 0x80);
    }
    uint8_t ignored = 0;
    if (!Read_REG(&ignored)) {
        m_csError_Info = plat::Format("FAIL, Lock XCPU, Read reg, 0x%X!", 0u);
        return false;
    }
    if (!Write_REG(0, 0x08)) {
        return write_failed(0, 0x8);
    }
    if (!Write_REG(3, 0x80)) {
        return write_failed(3, 0x80);
    }
    // Two seconds pass before Enter_Host_Mode sends its first write.
    plat::Sleep_Ms(2000);
    return true;
}

// Sets two bits in the control register, goes through the register writes, waits for the host mode
// event and then puts the saved register value back. The pauses between the writes are part of the
// sequence.
bool CDL_RDA::Enter_Host_Mode() {
    auto dword_failed = [this](uint32_t address, uint32_t value) {
        m_csError_Info =
            plat::Format("FAIL, Enter host mode, Write dword, 0x%08X, 0x%08X!", address, value);
        return false;
    };
    auto reg_failed = [this](uint32_t reg, uint32_t value) {
        m_csError_Info =
            plat::Format("FAIL, Enter host mode, Write reg, 0x%08X, 0x%02X!", reg, value);
        return false;
    };
    if (!Write_DWORD(0xA1A25000, 0x66)) {
        return dword_failed(0xA1A25000, 0x66);
    }
    if (!Write_DWORD(0xA1A25000, 0x99)) {
        return dword_failed(0xA1A25000, 0x99);
    }
    uint32_t v = 0;
    if (!Read_DWORD(kHost_Ctrl_Addr, &v, 2)) {
        return false;
    }
    // The OR sets bits 17 and 19 and keeps the others: a value of 0x00000001 is written as
    // 0x000A0001, and the final write returns it to 0x00000001.
    if (!Write_DWORD(kHost_Ctrl_Addr, v | 0x000A0000)) {
        return dword_failed(kHost_Ctrl_Addr, v | 0x000A0000);
    }
    plat::Sleep_Ms(1000);
    if (!Write_REG(0, 0x05)) {
        return reg_failed(0, 0x05);
    }
    plat::Sleep_Ms(1000);
    if (!Write_REG(3, 0x80)) {
        return reg_failed(3, 0x80);
    }
    if (!Write_REG(1, 0x02)) {
        return reg_failed(1, 0x02);
    }
    if (!Write_REG(5, 0xFD)) {
        return reg_failed(5, 0xFD);
    }
    if (!Read_Rsp_Pkt(&m_Rx_Pkt, 5)) {
        m_csError_Info = "FAIL, Enter host mode, no data!";
        return false;
    }
    std::vector<uint8_t> data(m_Rx_Pkt.Data_Length + 1);
    uint8_t id = 0;
    int count = 0;
    bool entered = false;
    // One read can bring several packets, so they are taken out one by one until the event is
    // found or none is left. Packets that do not match are passed over.
    while (!entered && Get_Data_From_Read_Pkt(&id, &m_Rx_Pkt, data.data(), &count)) {
        // The payload is little-endian: the bytes 04 00 00 FF make 0xFF000004. The length test
        // below keeps out a shorter packet, whose four bytes would not all be its own.
        const uint32_t event =
            static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        entered = id == 0x00 && count == 4 && event == EVENT_HOST_MODE;
    }
    if (!entered) {
        m_csError_Info = "FAIL, Enter host mode, no right data!";
        return false;
    }
    if (!Write_DWORD(kHost_Ctrl_Addr, v)) {
        return dword_failed(kHost_Ctrl_Addr, v);
    }
    return true;
}

// Looks for a settings record in the module's memory and copies its two values into two registers.
// A pointer out of range or a missing marker means there is nothing to apply and counts as
// success; only a failed read or write is an error.
bool CDL_RDA::Config_Ebc_Ram() {
    auto write_failed = [this](uint32_t address, uint32_t value) {
        m_csError_Info =
            plat::Format("FAIL, Config ebc ram, Write dword, 0x%08X, 0x%08X!", address, value);
        return false;
    };
    uint32_t ignored = 0;
    uint32_t p = 0;
    // The first value is not used, yet its read has to succeed.
    if (!Read_DWORD(kHost_Ctrl_Addr, &ignored, 2) || !Read_DWORD(kEbc_Pointer, &p, 2)) {
        return false;
    }
    // Accepts 0x81C00000 to 0x81C0FFFF, and through the wrapping 32-bit sum also 0xA1C00000 to
    // 0xA1C0FFFF. For example, 0xA1C00278 + 0x5E400000 wraps to 0x278, which passes, while
    // 0xA1C10000 gives 0x10000 and fails.
    const bool in_range = (p > 0x81BFFFFF && p < 0x81C10000) || (p + 0x5E400000u) <= 0xFFFF;
    if (!in_range) {
        return true;
    }
    uint32_t marker = 0;
    if (!Read_DWORD(p + 4, &marker, 2)) {
        return false;
    }
    if (marker != kEbc_Marker) {
        return true;
    }
    uint32_t c1 = 0;
    uint32_t c2 = 0;
    // The record holds the marker at offset 4 and the two register values at offsets 8 and 12.
    if (!Read_DWORD(p + 8, &c1, 2) || !Read_DWORD(p + 12, &c2, 2)) {
        return false;
    }
    if (!Write_DWORD(0x01A0440C, c1)) {
        return write_failed(0x01A0440C, c1);
    }
    if (!Write_DWORD(0x01A04418, c2)) {
        return write_failed(0x01A04418, c2);
    }
    return true;
}

// The id is the upper half of the word: 0x88090003 gives 0x8809. On failure chip_id is left as it
// was.
bool CDL_RDA::Read_Chip_Id(int* chip_id) {
    uint32_t word = 0;
    if (!Read_DWORD(kChip_Id_Addr, &word, 3)) {
        m_csError_Info = plat::Format("FAIL, Read chip id, Read dword, 0x%08X", kChip_Id_Addr);
        return false;
    }
    *chip_id = static_cast<int>(word >> 16);
    return true;
}
