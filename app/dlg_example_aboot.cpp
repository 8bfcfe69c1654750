// The page's glue around the aboot engine: the engine started once with its callback, the
// package path handed to it, and every event text turned into status, progress, the module's
// port and the end of a download in the ASR engine's head.
#include <mutex>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "engines/asr/aboot_texts.h"
#include "platform/text.h"

namespace {

// The callback reaches the page only while the gate names it: a late call from the engine's
// thread after the page closed its side finds the gate shut.
struct Aboot_Gate {
    // Held for the whole of an event, so once Close_Aboot_Gate returns, no event is still inside
    // the page it shut out. Code reached from On_Aboot_Event must not open or close the gate,
    // because one thread cannot lock a std::mutex twice.
    std::mutex lock;
    // Not owned; null means the gate is shut.
    CDlg_Example* page = nullptr;
};

Aboot_Gate& Gate() {
    static Aboot_Gate gate;
    return gate;
}

void Aboot_Event_Thunk(const char* text, void* context) {
    Aboot_Gate& gate = Gate();
    std::lock_guard<std::mutex> guard(gate.lock);
    // The address is compared before the page is used, so an event meant for another page is
    // dropped. The context must be the CDlg_Example pointer itself, as a pointer to its second
    // base class has another address.
    if (gate.page != nullptr && gate.page == context && text != nullptr) {
        gate.page->On_Aboot_Event(text);
    }
}

}  // namespace

void Open_Aboot_Gate(CDlg_Example* page) {
    std::lock_guard<std::mutex> guard(Gate().lock);
    Gate().page = page;
}

void Close_Aboot_Gate(CDlg_Example* page) {
    std::lock_guard<std::mutex> guard(Gate().lock);
    // A page closing late must not shut the gate on another page that has opened it since.
    if (Gate().page == page) {
        Gate().page = nullptr;
    }
}

Aboot_Event_Callback Aboot_Callback() {
    return &Aboot_Event_Thunk;
}

std::string CDlg_Example::Aboot_Device() {
    std::lock_guard<std::mutex> guard(m_Aboot_Lock);
    return m_csAboot_Device;
}

void CDlg_Example::Aboot_Download_Init() {
    std::string path;
    {
        // The path is copied and the lock released before the logging and the engine call, since
        // On_Aboot_Event takes the same lock to store the device.
        std::lock_guard<std::mutex> guard(m_Aboot_Lock);
        path = m_csAboot_Path.string();
    }
    const std::string text = Aboot_Init_Text(path);
    if (text.empty()) {
        Show_Status_Text("ERROR, Aboot_Download_Init, Path too long!");
        Write_Log_File("ERROR, Aboot_Download_Init, Path too long!");
        return;
    }
    Write_Log_File(plat::Format("++++aboot_download_init-%s", plat::Ansi_To_Utf8(text).c_str()));
    m_Aboot.Download_Init(text);
}

// Runs on the engine's thread and handles one text in two passes: the status words settle the
// device and the result, then the event number, if there is one, drives the engine. Event 1 starts
// the download and event 3 initialises the engine anew.
void CDlg_Example::On_Aboot_Event(const char* ansi_text) {
    const std::string text = plat::Ansi_To_Utf8(ansi_text);
    Show_Status_Text(text);
    Write_Log_File(text);
    const Aboot_Event event = Parse_Aboot_Event(text);

    if (event.progress && *event.progress > 0) {
        Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, static_cast<plat::WPARAM>(*event.progress),
                                  0);
    }
    if (event.status && *event.status == "OFFLINE") {
        const std::string line =
            plat::Format("Port:%d-DL_State:%d-IsOffline:%d", 0, m_iWtptp_State.load(), 1);
        Show_Status_Text(line);
        Write_Log_File(line);
        Show_Status_Text("Module Offline,Can't Download");
    }
    if (event.status) {
        const std::string& status = *event.status;
        // "OFFLINE" does not contain "ONLINE", so losing the module leaves the stored device in
        // place.
        if (status.find("ONLINE") != std::string::npos) {
            if (event.path) {
                std::lock_guard<std::mutex> guard(m_Aboot_Lock);
                m_csAboot_Device = *event.path;
            }
        } else if (status.find("FAILED") != std::string::npos) {
            Show_Status_Text("DOWNLOAD FAILED\n");
            m_DL_ASR.m_bDL_Busy = false;
            m_DL_ASR.m_csError_Info = "DOWNLOAD FAILED";
            m_DL_ASR.m_iError_Code = ASR_ERR_ENGINE_FAILED;
            Write_Log_File(text);
            Write_Log_File("DOWNLOAD FAILED");
            // Set() comes after the result fields, so a thread woken by it finds the busy flag,
            // error text and code already final.
            m_hASR_Event.Set();
        } else if (status.find("SUCCEEDED") != std::string::npos) {
            Show_Status_Text("DOWNLOAD SUCCEEDED\n");
            m_DL_ASR.m_bDL_Busy = false;
            m_DL_ASR.m_csError_Info.clear();
            m_DL_ASR.m_iError_Code = ASR_RESULT_PASS;
            Write_Log_File("DOWNLOAD SUCCEEDED");
            m_hASR_Event.Set();
        }
    }
    if (!event.has_event) {
        return;
    }
    if (event.event_empty) {
        Show_Status_Text("csJson len error");
        Write_Log_File("csJson len error");
    }
    switch (event.event) {
        case 0:
            if (event.message) {
                Show_Status_Text(*event.message);
                // This match is case-sensitive, whereas the aborted one below works on a
                // lower-case copy. Neither sets the download's result; the FAILED and SUCCEEDED
                // branches above do that.
                if (event.message->find("all finished") != std::string::npos) {
                    m_bAboot_All_Finished = true;
                    Write_Log_File(text);
                }
                if (plat::To_Lower(*event.message).find("operation aborted") != std::string::npos) {
                    Show_Status_Text(text);
                    Write_Log_File(text);
                }
            }
            break;
        case 1: {
            Write_Log_File("### ABOOT_EVENT_DOWNLOAD_INIT ###\n");
            Show_Status_Text("### ABOOT_EVENT_DOWNLOAD_INIT ###\n");
            Show_Status_Text(text);
            Show_Status_Text("Aboot_Download_Start");
            Write_Log_File(text);
            const std::string config = Aboot_Config_Text();
            const std::string line = plat::Format("++++aboot_download_start - %s\r\n",
                                                  plat::Ansi_To_Utf8(config).c_str());
            Show_Status_Text(line);
            Write_Log_File(line);
            // This call is made inside the engine's callback with the gate lock held, so it must
            // not wait for a further event to be delivered.
            m_Aboot.Download_Start(config);
            break;
        }
        case 2:
            Write_Log_File("### ABOOT_EVENT_DOWNLOAD_START ###\n");
            Show_Status_Text("### ABOOT_EVENT_DOWNLOAD_START ###\n");
            break;
        case 3:
            Write_Log_File("### ABOOT_EVENT_DOWNLOAD_STOP ###\n");
            Show_Status_Text("### ABOOT_EVENT_DOWNLOAD_STOP ###\n");
            // The path is read again here, so a path changed in the meantime takes effect with
            // this initialisation.
            Aboot_Download_Init();
            break;
        case 5:
            Show_Status_Text("ABOOT_EVENT_DEVICE_NEW");
            Write_Log_File("### ABOOT_EVENT_DEVICE_NEW ###\n");
            break;
        case 6:
            Write_Log_File("### ABOOT_EVENT_DEVICE_CHANGE ###\n");
            break;
        // Other numbers, 4 among them, have already been shown and logged at the top as plain
        // text.
        default:
            break;
    }
}
