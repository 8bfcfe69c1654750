// The status records the download library reports on its own threads, copied and posted to a
// window: the window takes back only records it still holds, so a stale or foreign pointer in a
// message is never read, and the records still queued when the window goes are freed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engines/asr/wtptp_library.h"
#include "platform/messages.h"

class Wtptp_Status_Queue {
  public:
    Wtptp_Status_Queue() = default;
    Wtptp_Status_Queue(const Wtptp_Status_Queue&) = delete;
    Wtptp_Status_Queue& operator=(const Wtptp_Status_Queue&) = delete;
    ~Wtptp_Status_Queue() { Free_All(); }

    // A copy of the library's record (valid only during its call), held until taken or freed.
    ASR_STATUS_REC* Keep_Copy(const ASR_STATUS_REC& record);
    // The record, now the caller's, when this queue still holds it; null otherwise.
    std::unique_ptr<ASR_STATUS_REC> Take(ASR_STATUS_REC* record);
    // The library's status callback's work for a window: a copy kept and posted to the window as
    // WM_WTPTP_STATUS (wParam the library's id, lParam the copy), for the window to Take.
    void Post(plat::Msg_Target& window, int id, const ASR_STATUS_REC& record);
    void Free_All();
    bool Empty();

  private:
    std::mutex m_Lock;
    std::vector<ASR_STATUS_REC*> m_Pending;
};

// A record's zero-terminated UTF-16 text field (at most its size) as UTF-8.
template <size_t N>
std::string Wtptp_Record_Text(const char16_t (&text)[N]);
std::string Wtptp_Record_Text(const char16_t* text, size_t size);

template <size_t N>
std::string Wtptp_Record_Text(const char16_t (&text)[N]) {
    return Wtptp_Record_Text(text, N);
}
