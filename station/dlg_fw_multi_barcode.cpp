// The channels' barcode edits: a scanned label decoded against the current order's label
// profile, a duplicate IMEI of a running channel refused, the focus moved on and the channel
// started.
#include <QLineEdit>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/mo_profile.h"
#include "station/station_window.h"

// Turns a finished scan into a channel's stored label fields and starts that channel.
// Load_MO_Profile has to run first, since Barcode_Decode builds its rules from the profile and
// model code it stores. OnBarcodeReturn completes the text in m_csBarcode and calls
// OnEnChangeBarcode, which cleans and decodes it, checks for a duplicate and only then stores the
// fields and starts. A failed decode or a duplicate returns before the start.
void CDlg_FW_Multi::Load_MO_Profile() {
    const MO_Label_Settings settings = Load_MO_Label_Settings(m_csMulti_Config_Ini);
    m_MO_Profile = settings.profile;
    m_csModel_Code = settings.model_code;
    m_csOC = settings.oc;
}

bool CDlg_FW_Multi::Barcode_Decode(int channel, const std::string& text, BARCODE_FIELDS& out) {
    Barcode_Rules rules;
    rules.profile = m_MO_Profile;
    rules.model_code = m_csModel_Code;
    rules.platform_code = Station_Platform_Code;
    rules.sub_type = Station_Platform_Sub_Type;
    Barcode_Report report;
    report.log = [this, channel](const std::string& line) {
        Send_Self_Text(WM_DL_LOG_LINE, line, channel);
    };
    report.status = [this, channel](const std::string& line) {
        Send_Self_Text(WM_DL_STATUS_TEXT, line, channel);
    };
    // The leading :: selects the free function; without it the name would resolve to this method.
    return ::Barcode_Decode(rules, text, &out, report);
}

// Only channels in state 5 count. If channel 2 is in that state with the same IMEI, a scan on
// channel 3 is refused, while channel 2 itself is skipped. An empty IMEI never counts as a
// duplicate.
bool CDlg_FW_Multi::IMEI_Running_Elsewhere(int channel, const std::string& imei) const {
    if (imei.empty()) {
        return false;
    }
    for (int k = 1; k <= CHANNEL_COUNT; ++k) {
        if (k != channel && m_irDL_OBJ_State[k - 1] == 5 && m_csCh_IMEI[k - 1] == imei) {
            return true;
        }
    }
    return false;
}

void CDlg_FW_Multi::OnBarcodeReturn(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    // The scanner ends its label with Enter: that is the closing CR LF the handler waits for.
    UpdateData(true);
    // Added after UpdateData(true), which reads the edits into the members and would overwrite it.
    m_csBarcode[channel - 1] += "\r\n";
    OnEnChangeBarcode(channel);
}

void CDlg_FW_Multi::OnEnChangeBarcode(int n) {
    if (n < 1 || n > CHANNEL_COUNT) {
        return;
    }
    const int i = n - 1;
    Station_Window& w = Wnd();
    std::string& scanned = m_csBarcode[i];
    // The member is tried first because OnBarcodeReturn puts the line end there; the edit's own
    // text is the fallback.
    if (scanned.find("\r\n") == std::string::npos) {
        scanned = w.ch[i].barcode->text().toStdString();
        if (scanned.find("\r\n") == std::string::npos) {
            return;  // the scanner has not finished
        }
    }
    std::string text;
    for (size_t at = 0; at < scanned.size(); ++at) {
        // Each CR LF pair is dropped: the inner step skips the CR and the loop's step the LF, so
        // "123\r\n" becomes "123". A lone CR or LF stays. At the last character compare looks only
        // at what is left.
        if (scanned.compare(at, 2, "\r\n") == 0) {
            ++at;
            continue;
        }
        text += scanned[at];
    }
    scanned = text;
    text = plat::To_Upper(text);

    BARCODE_FIELDS fields;
    if (!Barcode_Decode(n, text, fields)) {
        const std::string error = plat::Format("[通道%d] ERROR, 二维码解析失败!", n);
        Send_Self_Text(WM_DL_STATUS_TEXT, error, n);
        Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_FAIL, n);
        plat::Message_Box(error, g_App_Title);
        return;
    }
    // The SN stands in for a missing IMEI before the duplicate check, so such labels are compared
    // by SN.
    if (fields.IMEI_1.empty() && (m_MO_Profile.m_bMO_SN_Only || Is_No_IMEI_Model(m_csModel_Code))) {
        fields.IMEI_1 = fields.SN;
    }
    m_csCh_BT_Addr[i] = fields.BT_Addr;
    Send_Self_Text(WM_DL_LOG_LINE, plat::Format("DL测试台%d输入条码: \"%s\"", n, text.c_str()), n);
    Send_Self_Text(WM_DL_LOG_LINE,
                   plat::Format("DL测试CH%d输入IMEI_SN: \"%s\", \"%s\"", n, fields.IMEI_1.c_str(),
                                fields.SN.c_str()),
                   n);
    if (IMEI_Running_Elsewhere(n, fields.IMEI_1)) {
        const std::string dup = plat::Format("[通道%d] IMEI有重复,重新扫码!", n);
        Send_Self_Text(WM_DL_LOG_LINE, dup, n);
        // A refused label leaves nothing of itself behind.
        m_csCh_Label[i].clear();
        m_csCh_IMEI[i].clear();
        m_csCh_SN[i].clear();
        m_csCh_BT_Addr[i].clear();
        scanned.clear();
        w.ch[i].barcode->clear();
        plat::Message_Box(dup, g_App_Title);
        return;
    }
    m_csCh_Label[i] = text;
    m_csCh_IMEI[i] = fields.IMEI_1;
    m_csCh_SN[i] = fields.SN;
    m_Engines[i].m_HiSi.m_csIMEI = fields.IMEI_1;

    scanned = fields.IMEI_1;
    {
        // Keeps setText from emitting textChanged, which could bring the handler back in; the
        // block ends the silence before the focus moves.
        const QSignalBlocker quiet(w.ch[i].barcode);
        w.ch[i].barcode->setText(QString::fromStdString(fields.IMEI_1));
    }
    int next = 0;
    if (!m_bFour_Ch_Layout || n > 4) {
        next = n < CHANNEL_COUNT ? n + 1 : 0;
    } else {
        for (int step = 1; step <= 3; ++step) {
            // Walks the other three channels in a ring: for channel 2 (i = 1) it tries 3, 4, then
            // 1. If none has m_bFix_Name_OK set, the focus stays.
            const int k = (i + step) % 4 + 1;
            if (m_bFix_Name_OK[k - 1]) {
                next = k;
                break;
            }
        }
    }
    if (next != 0) {
        w.ch[next - 1].barcode->setFocus();
    }
    // Comes last, when the IMEI and SN of this label are already stored for the run.
    OnBnClickedStart(n);
}
