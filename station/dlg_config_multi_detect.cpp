// Detect Port 1..4: the USB address of the one download device attached, found on a worker.
#include <QLineEdit>
#include <vector>

#include "common/fixture_power.h"
#include "common/usb_device_detection.h"
#include "platform/clock.h"
#include "station/dlg_config_multi.h"

namespace {

// Worker -> dialog: a status text for field k, and the detected address for edit k.
constexpr uint32_t WM_CFG_DETECT_STATUS = 0x2401;
constexpr uint32_t WM_CFG_DETECT_RESULT = 0x2402;

struct Detect_Result {
    std::string id;
    std::string path;
    bool has_path = false;
};

constexpr int64_t kDetectLimitSeconds = 15;
constexpr int64_t kPollPauseMs = 100;
constexpr int64_t kPowerSettleMs = 5000;

const char* const kDetecting = "Get USB addresss...";
const char* const kTimedOut = "Get USB addresss 超时，请将模块重启再进行获取";
const char* const kPass = "Get USB addresss Pass";

}  // namespace

bool CDlg_Config_Multi::Detect_Running(int k) const {
    return k >= 1 && k <= 4 && m_Detect_Busy[k - 1].load();
}

void CDlg_Config_Multi::Join_Detect_Threads() {
    for (auto& thread : m_Detect_Thread) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void CDlg_Config_Multi::OnBnClickedDetectPort(int k) {
    if (k < 1 || k > 4 || m_Detect_Busy[k - 1]) {
        return;
    }
    if (m_Detect_Thread[k - 1].joinable()) {
        m_Detect_Thread[k - 1].join();
    }
    m_Detect_Status[k - 1]->setText(QString::fromUtf8(kDetecting));
    // The switch as the settings hold it: the dialog's other edits stay the user's until OK.
    const bool power_cycle = Pow_Flag;
    m_Detect_Busy[k - 1] = true;
    // The settling time runs on the worker, so the dialog never freezes; the power cycle runs
    // beside it, the 5 s counting from the click.
    m_Detect_Thread[k - 1] = std::thread([this, k, power_cycle] {
        if (power_cycle && !m_bClosing) {
            std::thread cycle([this, k] { PLC_Power_Cycle(k); });
            const uint64_t until = plat::Tick_Ms() + kPowerSettleMs;
            while (!m_bClosing && plat::Tick_Ms() < until) {
                plat::Sleep_Ms(kPollPauseMs);
            }
            cycle.join();
        }
        Detect_Usb_Address(k);
        m_Detect_Busy[k - 1] = false;
    });
}

void CDlg_Config_Multi::Detect_Usb_Address(int k) {
    std::vector<std::string> ids;
    std::vector<std::string> locations;
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        ids.clear();
        locations.clear();
        CUSBDeviceDetection detection;
        detection.Find_DL_Ports(ids, locations);
        if (!ids.empty() || m_bClosing || plat::Wall_Seconds() - start >= kDetectLimitSeconds) {
            break;
        }
        plat::Sleep_Ms(kPollPauseMs);
    }
    if (m_bClosing) {
        // The dialog is going away: a detection cut short proves nothing about the device.
        return;
    }
    const auto& f = m_csIni_Path;
    Detect_Result result;
    if (ids.empty()) {
        // Neither a stale device nor its stale location may survive a failed detection.
        Ini_Write_Text(f, ini::ASR_PORT_n, "", k);
        Ini_Write_Text(f, ini::ASR_PORT_PATH_n, "", k);
        result.has_path = true;
        m_Target->Send_Message(WM_CFG_DETECT_RESULT, reinterpret_cast<plat::WPARAM>(&result), k);
        std::string text = kTimedOut;
        m_Target->Send_Message(WM_CFG_DETECT_STATUS, plat::Text_Param(text), k);
        return;
    }
    result.id = ids.front();
    Ini_Write_Text(f, ini::ASR_PORT_n, result.id, k);
    if (!locations.empty()) {
        result.path = locations.front();
        result.has_path = true;
        Ini_Write_Text(f, ini::ASR_PORT_PATH_n, result.path, k);
    }
    m_Target->Send_Message(WM_CFG_DETECT_RESULT, reinterpret_cast<plat::WPARAM>(&result), k);
    if (result.has_path) {
        std::string text = kPass;
        m_Target->Send_Message(WM_CFG_DETECT_STATUS, plat::Text_Param(text), k);
    }
}

plat::LRESULT CDlg_Config_Multi::On_Message(uint32_t msg, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
    const int k = static_cast<int>(lParam);
    if (k < 1 || k > 4 || wParam == 0) {
        return 0;
    }
    if (msg == WM_CFG_DETECT_STATUS) {
        m_Detect_Status[k - 1]->setText(QString::fromStdString(plat::Param_Text(wParam)));
    } else if (msg == WM_CFG_DETECT_RESULT) {
        const auto& result = *reinterpret_cast<const Detect_Result*>(wParam);
        ASR_PORT[k - 1] = result.id;
        if (result.has_path) {
            ASR_PORT_PATH[k - 1] = result.path;
        }
        m_Asr_Port_Edit[k - 1]->setText(QString::fromStdString(result.id));
        if (on_detected) {
            on_detected(k);
        }
    }
    return 0;
}
