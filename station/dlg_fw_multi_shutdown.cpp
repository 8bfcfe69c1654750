// The station window's shut-down: logs saved, tools ended, settings saved, ports closed.
#include <QTextEdit>
#include <QTimer>
#include <system_error>

#include "common/com_sync.h"
#include "common/com_thr.h"
#include "common/package_utils.h"
#include "common/process_helpers.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "station/dlg_fw_multi.h"
#include "station/rtf_writer.h"
#include "station/station_window.h"

void CDlg_FW_Multi::OnDestroy() {
    if (m_bDestroyed || !m_pWnd) {
        return;
    }
    m_bDestroyed = true;
    // The line goes quiet first: nothing may start a channel while the others are waited for.
    Stop_Line_Link();
    Stop_And_Join_Channels();
    if (m_bBL_Started) {
        Terminate_BL();
        m_bBL_Started = false;
    }
    for (int n = 1; n <= 4; ++n) {
        Save_Channel_Log(n);
    }
    for (auto& row : m_pWnd->ch) {
        row.timer->stop();
    }
    // Only the tools this program started are ended (process_helpers keeps to its children).
    Kill_Process_By_Name("QSaharaServer.exe");
    Kill_Process_By_Name("fh_loader.exe");
    for (int n = 1; n <= 8; ++n) {
        Kill_Process_By_Name(plat::Format("FlashToolCLI%d.exe", n));
    }
    Save_Multi_Ini();
    Close_Channel_Log_Files();
    if (Cfg_Dlg().OP_Robot_Multi > 0) {
        std::vector<std::string> lines;
        for (const QString& line : m_pWnd->main_log->toPlainText().split(QLatin1Char('\n'))) {
            lines.push_back(line.toStdString());
        }
        m_csRtf_Saved = Unique_Log_Name("log.rtf");
        if (!Write_Rtf_File(m_csRtf_Saved, lines)) {
            m_csRtf_Saved.clear();
        }
    }
    for (Channel_Engines& engines : m_Engines) {
        CDL_QCMM& qc = engines.m_QCMM;
        if (qc.Comm_Type == 0 && qc.Sync_Com.m_bOpen) {
            qc.Sync_Com.Close_Com_Port();
        } else if (qc.Comm_Type == 1) {
            qc.Thr_Com.Close_Thr_Com();
        }
    }
    m_Buf_Scratch.clear();
    m_Buf_Scratch.shrink_to_fit();
    if (Cfg_Dlg().Pow_Flag && Cfg_Dlg().PLC_PORT > 0) {
        Close_PLC_Port();
    }
}

void CDlg_FW_Multi::Release_Vendor_Libraries() {
    // The BLF library's threads use the instance record: they end before it goes back.
    if (m_bBL_Started.exchange(false) && m_hWtptp_Dll.Loaded()) {
        m_hWtptp_Dll.Terminate_BL();
    }
    m_hWtptp_Dll.Unload();
    if (m_pInstance_Params != nullptr && m_hIFL_SWD.Loaded()) {
        if (auto* free_params = m_hIFL_SWD.Function<void(void*)>("FreeInstanceParams")) {
            free_params(m_pInstance_Params);
        }
        m_pInstance_Params = nullptr;
    }
    m_hIFL_SWD.Unload();
    // A loaded JSON engine is stopped and released before it is unloaded, even when the last
    // package took the other road: its thread must not outlive the library.
    if (m_Aboot.Loaded()) {
        m_Aboot.Download_Stop();
        m_Aboot.Engine_Deinit();
        m_Aboot.Engine_Release();
    }
    m_Aboot.Unload();
    if (m_Engines[0].m_ASR.m_iAboot_Mode == 1) {
        std::error_code ec;
        if (!m_csASR_Package_File.empty() && std::filesystem::exists(m_csASR_Package_File, ec)) {
            std::filesystem::permissions(m_csASR_Package_File, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove(m_csASR_Package_File, ec);
        }
        if (!m_csTool_Dir.empty()) {
            Del_Dir_If_Exist(m_csTool_Dir / "TempPackage");
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (m_bASR_Waiting[k]) {
            m_hASR_Event[k].Set();
        }
    }
    if (m_pFlash_Tool != nullptr) {
        plat::Vendor_Library flash_tool;
        if (flash_tool.Load("UFlashTool.dll")) {
            if (auto* release = flash_tool.Function<void(void*)>("ReleaseFlashToolObject")) {
                release(m_pFlash_Tool);
            }
        }
        m_pFlash_Tool = nullptr;
    }
}
