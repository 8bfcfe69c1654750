// The download run of the single-port page: Start's checks and the guard against another
// process downloading a Qualcomm module, the port and baud rate copied into the engine, and the
// worker thread that runs the engine's download, kills the vendor tools it may leave behind and
// reports the result. The worker shows everything through the page's message target; only the
// GUI thread touches a widget.
#include <errno.h>

#include <QCoreApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <cstring>

#include "app/activate_mbn_op_name.h"
#include "app/dlg_example.h"
#include "app/dlg_example_messages.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/process_helpers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

namespace {

// The baud rate of the Qualcomm engine for each item of the Baudrate list.
int Qualcomm_Baud(int index) {
    static constexpr int kBauds[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    if (index < 0 || index >= static_cast<int>(std::size(kBauds))) {
        return 460800;
    }
    return kBauds[index];
}

// The vendor tools that a run of the chip family may leave running.
void Kill_Qualcomm_Tools(int chip) {
    switch (chip) {
        case CHIP_9X15:
            Kill_Process_By_Name("fastboot.exe");
            break;
        case CHIP_9X07:
        case CHIP_8909:
        case CHIP_8937:
        case CHIP_8953:
        case CHIP_9X45:
        case CHIP_8917:
        case CHIP_9X65:
        case CHIP_SDM660:
        case CHIP_9X55:
        case CHIP_9X05:
        case CHIP_SDX55:
        case CHIP_SDM845:
            Kill_Process_By_Name("QSaharaServer.exe");
            Kill_Process_By_Name("fh_loader.exe");
            break;
        default:
            break;
    }
}

// The error code that CreateEvent reports for an event another process holds.
constexpr int kError_Already_Exists = 183;

}  // namespace

void CDlg_Example::OnBnClickedStart() {
    m_bAboot_All_Finished = false;
    if (m_Worker.joinable()) {
        if (Is_Running()) {
            return;
        }
        // The last run has finished its work; its thread only has to be collected.
        m_Worker.join();
    }
    auto refuse = [this](const std::string& text) {
        if (!text.empty()) {
            Show_Status_Text(text);
            Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, 0);
        }
        if (m_iConsole_Flag == 1) {
            Console_Start_Refused();
        }
    };
    if (!m_Ui->btn_Start->isEnabled()) {
        refuse("");
        return;
    }
    if (Service_Running()) {
        // A service command holds the module's port and the engine.
        refuse("ERROR, A service command is running, please wait!");
        return;
    }
    if (Platform_Code >= 1 && Platform_Code <= 10 && Platform_Code != 4 && Platform_Code != 8 &&
        Platform_Code != 9) {
        if (!Platform_Built(Platform_Code)) {
            refuse(plat::Format("ERROR, Platform %s is not supported by this build!",
                                Platform_Name(Platform_Code).c_str()));
            return;
        }
        if (m_iPrepared_Platform != Platform_Code) {
            // A failed or different load since the last preparation: nothing of it may run.
            refuse("ERROR, The firmware package is not prepared, please load it again!");
            return;
        }
    }

    if (Platform_Code == 2) {
        if (!m_DL_Event.Try_Acquire(DL_EVENT_NAME)) {
            if (m_DL_Event.Exists()) {
                const std::string text = plat::Format(
                    "other process updating firmware, so we exist-%d", kError_Already_Exists);
                Write_Log_File(text);
                Show_Status_Text(text);
                plat::Message_Box(text, g_App_Title);
            } else {
                const std::string text = plat::Format("CreateEvent failed, error code %d", errno);
                Write_Log_File(text);
                Show_Status_Text(text);
            }
            refuse("");
            return;
        }
        Write_Log_File(plat::Format("TovickHandle OK-%d", 0));
        if (m_DL_QCMM.QC_CHIP_TYPE == CHIP_9X06) {
            m_DL_QCMM.AUTOSEL_MBN = 0;
            CActivateMbnOpName prompt(this);
            if (prompt.DoModal() == plat::ID_OK) {
                m_DL_QCMM.AUTOSEL_MBN = prompt.m_iCheck == 1 ? 1 : 0;
                Write_Log_File(m_DL_QCMM.AUTOSEL_MBN == 1 ? "AUTOSEL_MBN:1" : "AUTOSEL_MBN:0");
            } else {
                Write_Log_File("Not Set AUTOSEL_MBN");
            }
        }
    }

    if (m_iConsole_Flag == 1) {
        Write_Console("DL Start....\r\n");
    } else if (Platform_Code != 7 || m_DL_ASR.m_iAboot_Mode != 1) {
        // An aboot package runs with the settings its preparation chose.
        Controls_To_Members();
    }
    Set_Com_Params();

    m_iLast_Result = -2;
    m_bRunning = true;
    m_Worker = std::thread(&CDlg_Example::DL_Thread_Proc, this);
}

void CDlg_Example::OnBnClickedStop() {
    // Of this build's engines the MediaTek engine and the BLF download library can be stopped;
    // the others end by their own limits.
    Stop_MTK();
    if (Platform_Code == 7) {
        Terminate_BL();
    }
}

void CDlg_Example::Set_Com_Params() {
    if (Is_Running()) {
        // The worker's engine is never written under it.
        return;
    }
    Set_MTK_Com_Params();
    if (Platform_Code == 1 && m_iCom_Method == 1) {
        // Only the MediaTek engine's port changes over USB.
        return;
    }
    int port = 0;
    int baud = 0;
    if (m_iConsole_Flag == 1) {
        port = m_iConsole_Port;
        baud = m_iConsole_Baud;
    } else {
        port = std::atoi(m_Ui->combo_Com->currentText().toStdString().c_str());
        baud = Qualcomm_Baud(m_iBaud_Idx);
    }
    m_DL_QCMM.m_iCom_Port = port;
    m_DL_QCMM.m_iBaud_Rate = baud;
    m_DL_QCMM.Load_Com_Params();
    Set_HiSi_Params(port);
    m_DL_RDA.m_iCom_Port = port;
    m_DL_RDA.m_iBaud_Rate = baud;
    Set_Head_Com_Params(port, baud);
}

void CDlg_Example::DL_Thread_Proc() {
    const int result = Do_FW_Download();
    if (Platform_Code == 2) {
        m_DL_Event.Release();
    }
    m_iLast_Result = result;
    m_bRunning = false;

    bool console_exit = false;
    if (m_iConsole_Flag == 1 && !m_bClosing) {
        for (int waited = 0; waited < 2000 && !m_bClosing; waited += 50) {
            plat::Sleep_Ms(50);
        }
        if (m_iConsole_Flag == 1 && !m_bClosing) {
            Write_Console(result != 0 ? "Download Fail" : "Download Pass");
            console_exit = true;
        }
    }
    Msg_Target().Post_Message(WM_DL_WORKER_DONE, console_exit ? 1 : 0, result != 0 ? 1 : 0);
}

int CDlg_Example::Do_FW_Download() {
    Msg_Target().Send_Message(WM_DL_RUN_BEGIN, 0, 0);
    int result = 1;
    if (m_bClosing) {
        result = 1;
    } else {
        switch (Platform_Code) {
            case 2:
                result = m_DL_QCMM.DO_FW_DOWNLOAD();
                // Whatever the result: a tool left running would hold the module's port.
                Kill_Qualcomm_Tools(m_DL_QCMM.QC_CHIP_TYPE);
                break;
            case 10:
                result = m_DL_EFlash.DO_FW_DOWNLOAD();
                break;
            case 5:
                result = m_DL_Intel.DO_FW_DOWNLOAD();
                Kill_Process_By_Name("DownloadTool.exe");
                break;
            case 7:
                result = Run_ASR_Download();
                break;
            case 1:
                result = Run_MTK();
                break;
            case 6:
                result = m_DL_HiSi.DO_FW_DOWNLOAD();
                break;
            case 3:
                result = m_DL_RDA.DO_FW_DOWNLOAD();
                break;
            default:
                plat::Message_Box("ERROR, 103", g_App_Title);
                result = -1;
                break;
        }
    }
    Msg_Target().Send_Message(WM_DL_RUN_END, static_cast<plat::WPARAM>(result != 0 ? 1 : 0), 0);
    return result;
}

plat::LRESULT CDlg_Example::On_Run_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (msg) {
        case WM_DL_RUN_BEGIN:
            Run_Begin_Display();
            break;
        case WM_DL_RUN_END:
            Run_End_Display(wParam == 0 ? 0 : 1);
            break;
        case WM_WTPTP_STATUS:
            OnWtptpStatus(static_cast<int>(wParam), reinterpret_cast<ASR_STATUS_REC*>(lParam));
            break;
        case WM_DL_WORKER_DONE:
            if (m_Worker.joinable() && !Is_Running()) {
                m_Worker.join();
            }
            if (wParam == 1 && m_Console_Exit) {
                m_Console_Exit(static_cast<int>(lParam));
            }
            break;
        default:
            return On_Panel_Message(msg, wParam, lParam);
    }
    return 0;
}

void CDlg_Example::Run_Begin_Display() {
    for (QWidget* widget :
         {static_cast<QWidget*>(m_Ui->combo_Com), static_cast<QWidget*>(m_Ui->combo_Baud),
          static_cast<QWidget*>(m_Ui->btn_Load_FW), static_cast<QWidget*>(m_Ui->btn_Start),
          static_cast<QWidget*>(m_Ui->combo_Emerg_DLoad), static_cast<QWidget*>(m_Ui->combo_Option),
          static_cast<QWidget*>(m_Ui->check_Get_Debug_Log),
          static_cast<QWidget*>(m_Ui->combo_Port_DLoad),
          static_cast<QWidget*>(m_Ui->combo_Module_Type)}) {
        widget->setEnabled(false);
    }
    m_Ui->btn_Stop->setEnabled(true);
    Clear_Texts();
    Set_Status_Font(false);
    m_Run_Start_Ms = plat::Tick_Ms();
    m_Elapsed_Timer.start(plat::Real_Ms(1000));
}

void CDlg_Example::Run_End_Display(int result) {
    Set_Status_Font(true);
    if (result == 0) {
        Show_Status_Text("PASS");
        OnResultColor(DL_COLOR_PASS);
    } else {
        // The status box keeps the engine's last text: its error.
        OnResultColor(DL_COLOR_FAIL);
        Write_Console_Error();
    }
    m_Elapsed_Timer.stop();
    Close_Log_File();
    Enable_Ctrls(1);
}

void CDlg_Example::Show_Elapsed_Time() {
    const uint64_t seconds = (plat::Tick_Ms() - m_Run_Start_Ms) / 1000;
    Elapsed_Box()->setText(QString::fromStdString(plat::Format("%d s", static_cast<int>(seconds))));
}

void CDlg_Example::Set_Status_Font(bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setWeight(bold ? QFont::DemiBold : QFont::Medium);
    Status_Box()->setFont(font);
}

bool CDlg_Example::Wait_Run_End(int64_t real_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
    while (m_Worker.joinable()) {
        if (!Is_Running()) {
            m_Worker.join();
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void CDlg_Example::Join_Worker() {
    m_bClosing = true;
    if (!m_Worker.joinable()) {
        return;
    }
    // The engine's waits give up on a stop request; the job entry clears the request when it
    // starts, so it is repeated until the worker has left the engine.
    while (Is_Running()) {
        m_DL_QCMM.m_iStop_Flag = 1;
        m_DL_HiSi.m_iStop_Flag = DL_STOP_REQUEST;
        m_DL_RDA.m_iStop_Flag = DL_STOP_REQUEST;
        Stop_MTK();
        Stop_Head_Engines();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_Worker.join();
}
