// The download engine of one channel for modules on Qualcomm chipsets. The owning dialog holds
// one by value (the station ten, one per channel); nothing else creates one. The engine never
// calls its owner: it reports only through channel messages to m_hWnd_Owner.
//
// Its operations live in several files by topic; this header gathers the whole object.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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

    // ---- Recognisers ----
    bool LOAD_FW_FILE_HEX(const std::filesystem::path& chosen_file);
    bool Get_Yaffs2_Index(const std::string& name, int* index);
    bool Get_Img_Index(const std::string& name, int* index);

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
    int Comm_Type = 0;  // 0 Sync_Com, 1 Thr_Com, others rejected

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

    // ================= Remaining fields =================
    int ZURA_Port = 0;
    std::filesystem::path FW_File_Path;
};
