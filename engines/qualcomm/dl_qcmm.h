// The download engine of one channel for modules on Qualcomm chipsets. The owning dialog holds
// one by value (the station ten, one per channel); nothing else creates one. The engine never
// calls its owner: it reports only through channel messages to m_hWnd_Owner.
//
// Its operations live in several files by topic; this header gathers the whole object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/cmd_pkt.h"
#include "common/com_sync.h"
#include "common/pkt_buff.h"
#include "engines/qualcomm/hex_data_state.h"
#include "engines/qualcomm/mbn_pkt_state.h"
#include "engines/qualcomm/qc_error_codes.h"
#include "engines/qualcomm/qc_package_items.h"
#include "platform/messages.h"

class CCom_Thr;

class CDL_QCMM {
  public:
    CDL_QCMM();
    ~CDL_QCMM();
    CDL_QCMM(const CDL_QCMM&) = delete;
    CDL_QCMM& operator=(const CDL_QCMM&) = delete;

    // ---- Message senders (synchronous, lParam = m_iClass_Idx) ----
    void Send_Status_Text(const std::string& text);
    void Send_Progress(double fraction);  // 0 to 1, sent in thousandths
    // One status line per line of the text (runs of CR/LF are one break), 20 ms apart.
    void Send_Status_Lines(const std::string& text, const std::string& prefix);
    void Send_DL_Type();
    void Send_Log_File_Line(const std::string& text);
    void Send_Log_Line(const std::string& text);

    // ---- Settings and devices ----
    void Load_Com_Params();
    void Set_Tool_Path(const std::filesystem::path& tool_folder);
    int Find_ZURA_Device();

    // ---- Firmware package model ----
    bool Detect_BB_Chip_Info(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE(const std::filesystem::path& chosen_file);
    bool Get_Image_Index(const std::string& name, int* index);
    bool Check_FW_File_Load();
    bool Check_FW_File_Option();
    // Whether the package holds images of the fastboot road (yaffs2 or img entries).
    bool Has_Fastboot_Images() const;
    // The switches of a plain download: the package's NV image and QCN-A when it holds them,
    // no QCN-B, the fastboot road when it has images for it.
    void Set_Download_Options();

    // ---- Recognisers ----
    bool LOAD_FW_FILE_HEX(const std::filesystem::path& chosen_file);
    bool Get_Yaffs2_Index(const std::string& name, int* index);
    bool Get_Img_Index(const std::string& name, int* index);
    // NAND families (qc_recognise_nand.cpp): 3, 10 and 14; 8; 7; 12; 13.
    bool LOAD_FW_FILE_9X07(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_9X06(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_9X45(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_9X55(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_9X05(const std::filesystem::path& chosen_file);
    // The partition XML of a streaming package (qc_partition_xml.cpp); images lie in folder.
    bool Load_Partition_Xml_Data(const std::filesystem::path& xml_path,
                                 const std::filesystem::path& folder);
    // eMMC and UFS families (qc_recognise_emmc_ufs.cpp): 4 to 6; 9; 11; 15.
    bool LOAD_FW_FILE_EMMC(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_8917(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_SDM660(const std::filesystem::path& chosen_file);
    bool LOAD_FW_FILE_SDM845(const std::filesystem::path& chosen_file);

    // ================= Firehose tool steps (qc_firehose_steps.cpp) =================
    // port: the module's emergency-download port. fh_loader gets each XML's Name (the file
    // name) and finds it in FW_Folder; QSaharaServer gets the programmer's full path.
    bool DL_Firehose(int port, FW_FILE_ITEM programmer);
    bool DL_Rawprogram(int port, FW_FILE_ITEM xml);
    bool DL_Patch(int port, FW_FILE_ITEM xml);
    bool QFIL_DL_SetactivePartition(int port);
    bool DL_Reset(int port);
    bool DL_UFS_Provision(int port, FW_FILE_ITEM xml);
    bool DL_Rawprogram_Ext(int port, std::array<FW_FILE_ITEM, 6> xmls);
    bool DL_Patch_Ext(int port, std::array<FW_FILE_ITEM, 6> xmls);

    // ================= ZURa boot tools (qc_zura_tools.cpp) =================
    bool DL_Imgpush();  // pushes FW_File_Path
    bool Portflip_Open();
    bool Portflip_Close();

    // ================= Download-port discovery (qc_port_discovery.cpp) =================
    // list: QC_PORT_LIST_CNT entries; the new ports since Com_Snapshot_List, within limit_s.
    bool Get_New_Dynamic_Com_Port(int* list, int* count, int limit_s);
    bool Read_Reg_USB_DM_Port(int* count, int* list);
    bool Update_USB_DL_Port(int expected_port, int* port);
    bool Wait_DM_Port_Gone(int port);
    bool Detect_DM_EDL_Port();  // ZURA_Port on success

    // ================= HDLC frame builders (qc_frame_builders.cpp) =================
    // Each frees Tx_Pkt_Buff, allocates it anew and leaves one escaped frame in it; a frame that
    // does not fit its buffer is refused with the error text. Make_Stream_Write_Pkt instead
    // writes into the buffer that DL_Mbn_File allocated for the whole image.
    bool Make_Nop_Pkt();
    bool Make_Probe_Pkt();
    bool Make_Write32_Pkt(uint32_t address, const uint8_t* data, uint16_t length);
    bool Make_Go_Pkt(uint16_t segment, uint16_t offset);
    bool Make_Hello_Pkt(uint8_t version, uint8_t compatible_version, uint8_t feature);
    bool Make_Close_Pkt();
    bool Make_Security_Mode_Pkt(uint8_t mode);
    bool Make_Partition_Table_Pkt(uint8_t override_flag, const uint8_t* table, uint32_t length);
    bool Make_Open_Multi_Image_Pkt(uint8_t image_type);
    bool Make_Open_Multi_Image_Cus_V1_Pkt(const std::string& name);
    bool Make_Open_Multi_Image_Cus_V2_Pkt(const std::string& name);
    bool Make_Stream_Write_Pkt(uint32_t address, const uint8_t* data, uint32_t length);
    bool Make_Reset_Pkt();
    bool Make_DLoad_Flag_Pkt(uint8_t flag);

    // ================= Transport (qc_transport.cpp) =================
    // Comm_Type 0 drives Sync_Com, 1 Thr_Com; other values are refused with a message box.
    bool COM_PORT_OPEN();
    void COM_PORT_CLOSE();
    std::string Get_Com_Err_Text(std::string* out = nullptr);
    bool WRITE_MULTI_BYTE(const uint8_t* bytes, uint32_t length);
    // The bytes received so far: Sync_Com's packet buffer, or a copy of Thr_Com's receive queue.
    bool READ_BYTE(const uint8_t** data, uint32_t* count);
    void Clear_Com_Rx_Buffer();
    // Frame reader: takes reply frames off the front of the receive buffer (1 s).
    bool READ_PKT_RSP(PKT_BUFF* out, uint8_t reply_code, uint32_t min_raw_length,
                      int frames_wanted);
    bool READ_PKT_RSP_SYNC(PKT_BUFF* out, uint8_t reply_code, uint32_t min_raw_length,
                           int frames_wanted);
    bool READ_PKT_RSP_OVERLAPPED(PKT_BUFF* out, uint8_t reply_code, uint32_t min_raw_length,
                                 int frames_wanted);
    bool Send_Cmd_Wait_Rsp(const PKT_BUFF& request, uint8_t reply_code, uint32_t min_raw_length,
                           int frames_wanted, PKT_BUFF* out, int limit_s);
    bool Query_Byte(uint32_t length, const uint8_t* bytes, const uint8_t** out, uint32_t* count,
                    int limit_s);
    // Pattern counter: the exact reply bytes, counted without consuming the receive buffer.
    bool READ_PKT_RSP_V2(int limit_s, const RSP_PKT& rsp);
    bool READ_PKT_RSP_SYNC_V2(int limit_s, const RSP_PKT& rsp);
    bool READ_PKT_RSP_OVERLAPPED_V2(int limit_s, const RSP_PKT& rsp);
    bool Send_Cmd_Wait_Rsp_V2(CMD_PKT cmd, int limit_s, RSP_PKT rsp);
    bool Confirm_Dynamic_Com_Port(int port, int limit_s);
    int Confirm_Dynamic_Com_Port_Pair(int first_port, int second_port, int limit_s);
    bool Reopen_Com_Port(const std::string& caption, int pause_ms);
    // A settling pause of the flows that a stop request (the tool closing) cuts short: the same
    // program time otherwise. False, with "Operation has been stopped!" as error text, when cut.
    bool Settle_Ms(int64_t ms);
    // The Comm_Type 1 halves of the operations above (qc_transport_thr.cpp).
    bool Thr_Open();
    void Thr_Close();
    bool Thr_Write(const uint8_t* bytes, uint32_t length);
    void Thr_Snapshot();  // Thr_Rx_Snapshot = the receive queue, read under its mutex
    void Thr_Clear();
    std::string Thr_Error_Text();

    // ================= DMSS and HEX programmer (qc_dmss.cpp, qc_hex_parser.cpp) =================
    bool Send_Dmss_Cmd_No_OP();
    bool Ping_DLoad_Port(int* dl_type, int* dload_port);
    bool Switch_To_DL_Mode();
    bool Switch_To_DL_Mode_Uart();
    bool Ping_Downloader(int* dl_type);
    bool READ_DMSS_HW_INFO(uint32_t* max_write_size);
    bool DL_Hex_File(const HEX_FILE_ITEM& programmer, uint32_t block_size);
    // 0 to go on, any other value fails the download.
    int Extract_Hex_Data(const uint8_t* chunk, uint32_t chunk_length, PKT_BUFF* carry_over,
                         HEX_DATA_STATE* state);
    bool Send_Hex_Pkt_Data_V1(HEX_DATA_STATE* state, uint32_t block_size);
    bool Send_Hex_Pkt_Data_V2(HEX_DATA_STATE* state, uint32_t block_size);
    bool Send_Dmss_Cmd_Go(uint16_t segment, uint16_t offset);

    // ================= Streaming download (qc_streaming.cpp) =================
    bool Send_Stream_Cmd_Hello(int wait_s, int form, uint32_t* block_size);
    bool Get_Streaming_Info(uint32_t* block_size);
    bool Send_Stream_Cmd_Close(int wait_s);
    bool Send_Stream_Cmd_Security_Mode(uint8_t mode);
    bool Send_Write_DLoad_Flag(uint8_t flag);
    bool Send_Stream_Cmd_Partition_Table(const PKT_BUFF& table, uint8_t override_flag);
    bool DL_Partition_Table_File(const FW_FILE_ITEM& table_file);
    bool DL_Partition_Table_Fallback();
    bool Send_Stream_Cmd_Open_Multi_Image(uint8_t image_type);
    bool Get_Open_Multi_Image_Type(const std::string& name, uint8_t* image_type);
    bool Send_Stream_Cmd_Open_Multi_Image_Cus_V1(const std::string& name);
    bool Send_Stream_Cmd_Open_Multi_Image_Cus_V2(const std::string& name);
    bool DL_Mbn_File(uint32_t block_size, const FW_FILE_ITEM& image);
    bool Send_Mbn_Pkt_Data_V3();
    bool DL_Mbn_All_File(uint32_t block_size);
    bool DL_Cefs_File(uint32_t block_size);
    bool Send_Stream_Cmd_Reset();
    // Progress of the running download: DL_Done_Bytes in thousandths of DL_Total_Bytes.
    void Send_Done_Progress();

    // ================= Sahara (qc_sahara.cpp) =================
    bool Ping_DLoad_Port_V2(int* status);
    bool DL_FW_SAHARA_ALL();
    bool Detect_And_DL_SA();
    bool Query_SA_Read_Data(const uint8_t* packet, uint32_t packet_length, int limit_s,
                            uint32_t* command, uint32_t* image_id, uint32_t* offset,
                            uint32_t* length);
    bool DL_SA_Image(int dl_type, uint32_t first_offset, uint32_t first_length);

    // ================= Download-channel head =================
    plat::Msg_Target* m_hWnd_Owner = nullptr;
    int m_iCom_Port = 0;
    int m_iCom_Port_2 = 0;     // > 0: port waits accept whichever of the two comes up first
    int m_iQDLoader_Port = 0;  // > 0: the EDL flows use this port instead of the one found
    int Caption_Port = 0;      // DM port remembered by an EDL flow that switched the module
    int m_iBaud_Rate = 0;
    std::atomic<uint8_t> m_bDL_Busy{0};
    std::atomic<int> m_iStop_Flag{-1};  // > 0 stops every wait loop
    std::string m_csError_Info;
    int QC_ERROR_CODE = QC_ERR_NONE;
    int m_iClass_Idx = 0;  // 1-based channel number

    // ================= Firmware package =================
    HEX_FILE_ITEM Hex_E;  // programmer for emergency download
    HEX_FILE_ITEM Hex_N;  // programmer for normal download
    FW_FILE_ITEM Partition;
    FW_FILE_ITEM Partition_2;
    FW_FILE_ITEM Cefs;
    FW_FILE_ITEM Qcn_A;
    FW_FILE_ITEM Qcn_B;
    FW_FILE_ITEM Partition_Complete;
    FW_FILE_ITEM Image_Slot[QC_IMAGE_SLOT_CNT];
    FW_FILE_ITEM Yaffs2_Item[QC_YAFFS2_ITEM_CNT];  // system, userdata, recoveryfs
    FW_FILE_ITEM Img_Item[QC_IMG_ITEM_CNT];        // boot, recovery

    // ================= Transports and protocol state =================
  private:
    std::unique_ptr<CCom_Thr> m_Thr_Com_Holder;  // owns Thr_Com

  public:
    CCom_Thr& Thr_Com;   // threaded port, Comm_Type 1
    CCom_Sync Sync_Com;  // synchronous DM port, Comm_Type 0
    PKT_BUFF Tx_Pkt_Buff;
    PKT_BUFF Rx_Pkt_Buff;
    uint64_t DL_Done_Bytes = 0;
    uint64_t DL_Total_Bytes = 0;
    int Comm_Type = 0;                     // 0 Sync_Com, 1 Thr_Com, others rejected
    std::vector<uint8_t> Thr_Rx_Snapshot;  // READ_BYTE's copy of Thr_Com's receive queue

    // ================= Operation settings =================
    uint8_t OP_FLAG_CEFS = 0;
    uint8_t OP_FLAG_RESTORE_QCN_A = 0;
    uint8_t OP_FLAG_DOWNLOAD = 0;
    uint8_t OP_FLAG_BACKUP_QCN_B = 0;
    uint8_t OP_FLAG_RESTORE_QCN_B = 0;
    int CTRL_DL_TYPE = 0;         // 0 find out, 1 emergency, 2 normal download
    int Delay_Time = 0;           // s to wait for a port after a mode switch
    int DL_Emerg_Norm_TYPE = -1;  // -1 none, 0 Sahara, 1 emergency, 2 normal download
    HEX_DATA_STATE Hex_State;
    MBN_PKT_STATE Mbn_Pkt_State;
    void* QLIB_Handle = nullptr;
    std::filesystem::path Nv_Definition_Path;
    int CTRL_DLOAD_PORT = 0;  // 0 find out, 1 DIAG over USB, 2 UART
    int DLOAD_PORT = 0;       // 1 DIAG over USB, 2 UART
    uint8_t Block_512_Mode = 0;
    int QC_CHIP_TYPE = CHIP_6695;
    int QC_MEM_TYPE = MEM_EMMC;
    std::filesystem::path Tool_Folder;
    uint8_t Run_Post_FB = 0;

    // ================= Package entries of the other roads =================
    FW_FILE_ITEM Sbl2_Tmp;
    FW_FILE_ITEM Appsbl_Tmp;
    FW_FILE_ITEM Enprg;
    FW_FILE_ITEM Nprg;
    std::filesystem::path Partition_Xml_Path;
    FW_FILE_ITEM Yaffs_Head_AA;
    FW_FILE_ITEM Yaffs_Head_AB;
    std::filesystem::path FW_Folder;

    // ================= Port bookkeeping and EDL settings =================
    int Dyn_Port_List[QC_PORT_LIST_CNT] = {};
    int Dyn_Port_Cnt = 0;
    int Com_Snapshot_List[QC_PORT_LIST_CNT] = {};
    int Com_Snapshot_Cnt = 0;
    int Firehose_Mode = 0;
    int Reset_After_DL = 0;
    int Firehose_Subdir_Enable = 0;
    int Link_Mode = 0;
    int Fixture_Id = 0;
    int Firehose_Select = 0;
    int Firehose_In_Path = 0;
    std::filesystem::path Params_Ini_Path;
    uint8_t Model_Path_Flag = 0;
    uint8_t DL_Provision = 0;
    int Sahara_Only = 0;

    // ================= Carrier configuration upgrade =================
    std::string Mbn_Cfg_List[QC_MBN_CFG_CNT];
    std::string MBN_USER_NAME;
    std::filesystem::path Mbn_Upload_Path;
    std::atomic<uint8_t> Mbn_Upload_Busy{0};
    std::atomic<uint8_t> Mbn_Upload_Result{0};
    int Mbn_Cfg_Cnt = 0;
    int Mbn_File_Cnt = 0;
    int AT_Port = 0;
    FW_FILE_ITEM Mbn_File[QC_MBN_FILE_CNT];
    CCom_Sync AT_Com;
    int AUTOSEL_MBN = 0;
    // Carrier configuration upgrade over the AT port (qc_mbn_upgrade.cpp, qc_mbn_files.cpp).
    // The phase answers 0 to go on with the download, 1 to end the job.
    int Mbn_Upgrade_Phase();
    bool Collect_Mbn_Files(const std::filesystem::path& folder);
    bool Send_Mbn_AT_Cmd(const std::string& command);
    bool Send_Mbn_AT_Cmd_No_Check(const std::string& command);
    bool Send_Mbn_Upload_Cmd(const std::string& command);
    bool Read_Mbn_Cfg_List(const std::string& command);
    bool Check_Mbn_Operator(const std::string& command);
    bool Send_Mbn_Pkt_Data_Ext(const std::filesystem::path& file, int mode);
    // Reads on after the expected text until the final OK (or the exchange's 3 s), so that a
    // reply that comes in pieces is parsed whole.
    void Read_Mbn_Reply_To_Ok(int64_t started_s);

    // ================= Emergency download switch and QDLoader ports (qc_edl_*.cpp)
    // =================
    bool Read_Reg_QDLoader_Of_QUD(int* port_list, int* count);
    bool Switch_EDL_Mode(int* qdloader_port);
    bool DM_Port_To_EDL();
    bool Send_EDL_Mode();
    bool Update_USB_QDLoader_Port(int* port);
    void Send_Edl_Text(const std::string& text);  // status, log line and log file, in that order

    // ================= EDL and firehose flows (qc_edl_flows_*.cpp, qc_edl_steps.cpp)
    // =================
    int DL_FW_8909();
    int DL_FW_8937();
    int DL_FW_8953();
    int DL_FW_8917();
    int DL_FW_SDM660();
    int DL_FW_SDM845();
    int DL_FW_9X55();
    int DL_FW_9X05();
    int DL_FW_Check_QDLoader();
    int DL_FW_Firehose_9X55();
    int DL_FW_ZURA();
    bool DL_FW_SA_Stream_9X55();
    bool FH_Steps_Std(int port);
    bool FH_Steps_8917(int port);
    bool FH_Steps_No_Prog(int port);
    bool FH_Steps_9X55(int port);
    bool FH_Steps_SDM845(int port);
    bool FH_Steps_SDM660(int port);

    // ================= Fastboot road of the 9x15 family (qc_fastboot.cpp) =================
    int DL_FW_Fastboot();
    bool FB_DL_Wait(bool switch_first);
    bool FB_DL_2();
    bool FB_DL_ALL();
    bool FB_DL_FILE(FW_FILE_ITEM entry);
    bool FB_ERASE();
    bool FB_REBOOT();
    bool FB_DEVICE();
    bool FB_DEVICE_QUAN(int* count);
    bool Switch_FB();
    bool Switch_DM();

    // ================= Remaining fields =================
    int ZURA_Port = 0;
    std::filesystem::path FW_File_Path;

    // ================= Job entry, serial download flows, NV backup and restore =================
    // qc_job_entry.cpp, qc_sa_stream.cpp, qc_dl_flow.cpp, qc_dl_with_qcn.cpp, qc_qcn_qlib.cpp,
    // qc_nv_entry.cpp, qc_nv_at_exchange.cpp, qc_nv_backup_at.cpp, qc_nv_restore_at.cpp
  public:
    int DO_FW_DOWNLOAD();
    int DL_FW_SA_Entry();
    int DL_FW_Find_Port_Entry();
    bool DL_FW_SA_Stream();
    bool DL_FW_SA_Stream_Log();

    int DL_FW_V1();
    int DL_FW_V1_With_QCN();
    int DL_FW_V1_Pre_FB();
    bool DL_FW_V1_Post_FB();
    bool DL_Mbn_Boot_File(int block_size);

    // NV through the QMSL library (.qcn files).
    bool INIT_LIB(int port);
    void EXIT_LIB();
    bool Switch_To_FTM_Mode();
    bool Switch_To_Online_Mode();
    bool Load_Nv_Definition(const std::filesystem::path& path);
    bool BACKUP_QCN_QLIB(FW_FILE_ITEM entry);
    bool RESTORE_QCN_QLIB(FW_FILE_ITEM qcn_b, FW_FILE_ITEM qcn_a);
    bool WRITE_QCN_TO_MODULE(FW_FILE_ITEM entry);

    // NV over the maker's AT commands (.ykd files), and the choice between the two forms.
    bool BACKUP_QCN(FW_FILE_ITEM target);
    bool RESTORE_QCN(FW_FILE_ITEM qcn_b, FW_FILE_ITEM qcn_a);
    bool BACKUP_QCN_IN_AT(FW_FILE_ITEM entry);
    bool RESTORE_QCN_IN_AT(FW_FILE_ITEM entry);
    bool Send_AT_In_AT(int limit_s);
    bool Read_Nv_Max_Item_Max_Len_In_AT(int* max_len, int* max_item);
    bool Read_Nv_Item_Data_In_AT(int item, int index, std::string* text, int* count);
    bool Read_Nv_Item_Params_In_AT(int item, int* third, int* fourth);
    bool Get_AT_Nv_Item_Data(std::string* text, int* item, int* index, int* count);
    bool Get_AT_Nv_Item_Params(int* first, int* third, int* fourth);
    bool Write_Nv_Item_Data_In_AT(const std::string& hex_text, int item, int index);
    void DEL_BYTE(uint32_t count);
    void Set_Com_Baud(int baud);  // the baud rate of both serial members
};
