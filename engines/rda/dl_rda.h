// The LOD engine of one channel. Two roads: for the chips "8955" and "8909" it hands the LOD
// files to the vendor flashing library; for the chip 0x8809 it speaks the LOD host protocol
// itself over the channel's serial port: it brings the boot ROM into host mode, loads the
// flash programmer (the ramrun LOD) into RAM and feeds it the firmware LOD.
//
// The engine runs on its caller's thread and reports only through channel messages to its
// owner. The stop request (m_iStop_Flag above 0) ends every wait of the own road.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/com_poll.h"
#include "common/dl_obj_head.h"
#include "common/pkt_buff.h"
#include "engines/rda/fplink.h"
#include "engines/rda/lod_file_info.h"

// One LOD file named by the cfg file of a LOD set.
struct CFG_LOD_ITEM {
    std::string csName;
    std::filesystem::path csPath;
    int iReserved = 0;
    bool bFind = false;
};

constexpr int LOD_CFG_ITEMS = 8;

// The results of the library road in m_iError_Code.
constexpr int RDA_ERR_CONNECT = 0x03001001;
constexpr int RDA_ERR_PREPARE_RAMRUN = 0x03001002;
constexpr int RDA_ERR_LOAD_RAMRUN = 0x03001003;
constexpr int RDA_ERR_RAMRUN_RUN = 0x03001004;
constexpr int RDA_ERR_CHECK_START = 0x03001005;
constexpr int RDA_ERR_PROGRAM = 0x03001006;
constexpr int RDA_ERR_VERIFY = 0x03001007;
constexpr int RDA_ERR_ERASE = 0x03001008;
constexpr int RDA_ERR_PROBE = 0x03001009;

// The largest RAM buffer a block-write frame can carry: its 16-bit length holds 4 n + 6.
constexpr uint32_t RDA_MAX_FRAME_DWORDS = 16382;

class CDL_RDA : public DL_OBJ_HEAD {
  public:
    CDL_RDA();
    ~CDL_RDA() override;

    int m_iCom_Port = 0;
    int m_iBaud_Rate = 0;
    std::array<CFG_LOD_ITEM, LOD_CFG_ITEMS> m_Cfg_Lod_List{};
    CCom_Poll m_Com;
    PKT_BUFF m_Tx_Pkt{};
    PKT_BUFF m_Rx_Pkt{};
    LOD_FILE_INFO m_Lod_Ramrun;
    LOD_FILE_INFO m_Lod_Fw;
    uint32_t m_uDL_Bytes_Done = 0;
    uint32_t m_uDL_Bytes_Total = 0;
    FPC_ACCESS_INFO m_FPC_Access_Info;
    std::string m_csLod_Mode;
    std::string m_csLod_Xcv_Model;
    int m_bFplink_Mode = 0;
    fplink::LodData m_Fw_Lod_Data;
    std::array<fplink::LodData, LOD_CFG_ITEMS> m_Sub_Lod_Data;
    FPLINK_HANDLE m_pLod_Header = nullptr;
    std::unique_ptr<fplink::TargetConnection> m_pTarget_Conn;
    int m_iFS_Root_Base = 0;
    int m_iFS_Root_Size = 0;
    int m_iBoot_Sector = 0;
    int m_iSub_Lod_Count = 0;
    int m_iCfg_Lod_Quan = 0;
    std::filesystem::path m_csTool_Dir;

    // ---- Senders ----
    void Send_Status_Text(const std::string& text) { Send_Status_Msg(*this, text); }
    void Send_Progress(double fraction) { Send_Progress_Msg(*this, fraction); }
    void Send_Log_Line(const std::string& text) { Send_Tool_Log_Msg(*this, text); }
    void Send_Log_File_Line(const std::string& text) { Send_Log_Msg(*this, text); }

    // ---- Download entry and the own road's bring-up ----
    int DO_FW_DOWNLOAD();
    bool Probe_Port();
    bool Lock_XCPU();
    bool Enter_Host_Mode();
    bool Config_Ebc_Ram();
    bool Read_Chip_Id(int* chip_id);
    void Close_Com_Port();

    // ---- LOD host protocol ----
    bool PKT_ESC_ADD_BYTE(uint8_t value, PKT_BUFF* frame);
    bool PKT_CMD_LOAD_BYTE(const uint8_t* data, uint32_t address, uint8_t command);
    bool PKT_CMD_LOAD_DWORD(const uint32_t* values, uint32_t count, uint32_t address,
                            uint8_t command);
    bool WRITE_PKT(PKT_BUFF* frame);
    bool READ_PKT(PKT_BUFF* rx);
    bool Read_Rsp_Pkt(PKT_BUFF* rx, int timeout_s);
    bool Query_Pkt(PKT_BUFF* rx, PKT_BUFF* frame, int timeout_s);
    // The first valid frame of the buffer: its id and data (data holds at least the buffer's
    // length in bytes); the frame and every byte before it leave the buffer.
    bool Get_Data_From_Read_Pkt(uint8_t* id, PKT_BUFF* rx, uint8_t* data, int* data_length);
    bool Read_DWORD(uint32_t address, uint32_t* value, int timeout_s);
    bool Read_REG(uint8_t* value);
    bool Write_DWORD(uint32_t address, uint32_t value);
    bool Write_REG(uint8_t reg, uint8_t value);
    bool Write_DWORD_BLOCK(uint32_t address, uint32_t count, const uint32_t* values);
    bool Wait_Dword(uint32_t value);

    // ---- LOD files ----
    bool Load_Lod_File(LOD_FILE_INFO* info);
    bool Calc_Lod_FCS(LOD_FILE_INFO* info, const uint32_t* words, uint32_t length_bytes);
    // 0 success, -1 invalid handle, 1 read failure, 2 nothing read, 5 fewer bytes than wanted.
    int Read_File(uint32_t* got, uint32_t wanted, std::FILE* file, uint8_t* buffer, bool progress);
    bool Load_Lod_File_Params(const std::filesystem::path& path);
    bool Get_Lod_File_XCV_MODEL_Params(const std::filesystem::path& path);
    bool Get_Lod_File_FS_ROOT_BASE_Params(const std::filesystem::path& path, int* value);
    bool Get_Lod_File_FS_ROOT_SIZE_Params(const std::filesystem::path& path);
    bool Get_Lod_File_BOOT_SECTOR_Params(const std::filesystem::path& path, int* value);
    void Load_Cfg_Lod_List(const std::filesystem::path& lod_path);

    // ---- Ramrun and firmware ----
    bool DL_RAMRUN_LOD_FILE(LOD_FILE_INFO info);
    bool Read_FPC_Access_Info();
    bool DL_FW_LOD_FILE(LOD_FILE_INFO info);

    // ---- The library road ----
    bool Fplink_Load_Lod_File(const LOD_FILE_INFO& info);
    bool Fplink_Load_Multi_Lod_File();
    bool Fplink_Connect();
    int Fplink_Single_Lod_DL();
    int Fplink_Multi_Lod_DL();
    static void Fplink_Progress_Cb(int percent, void* engine);

  private:
    // Reads skip bytes of the file in pieces of the buffer's size, counted for progress.
    int Skip_File_Bytes(uint32_t skip, std::FILE* file, uint8_t* buffer, uint32_t buffer_size);
    bool Read_Header_Directive(const std::filesystem::path& path, const char* directive,
                               std::string* value, int* read_result);
    bool Fplink_Load_Into(fplink::LodData& lod, const std::filesystem::path& path);
    bool Fplink_Pass(fplink::LodData& lod, bool multi, bool erase);
    void Free_Pkts();
};

// The hexadecimal words of a text: each hex digit starts an 8-character word; other characters
// are passed over. Returns the count stored (at most max_words).
uint32_t Trans_Dword_Data(const char* text, uint32_t* words, uint32_t max_words);
// The FCS of one chunk: CRC-24 reflected, polynomial 0xBBA1B5, init and final XOR 0xFFFFFF,
// with the first and third bytes of the result exchanged.
uint32_t Lod_Chunk_FCS(const uint8_t* data, size_t length);
