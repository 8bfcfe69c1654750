/*
 * Hands status records from the library's threads to a window. Post lists a copy and sends its
 * address; the window's handler gives that address to Take, which passes on ownership only while
 * it is listed. m_Lock guards the list on both sides.
 */
#include "engines/asr/wtptp_status_queue.h"

#include <algorithm>

#include "common/channel_messages.h"
#include "platform/text.h"

ASR_STATUS_REC* Wtptp_Status_Queue::Keep_Copy(const ASR_STATUS_REC& record) {
    auto copy = std::make_unique<ASR_STATUS_REC>();
    Copy_ASR_Status_Rec(record, *copy);
    std::lock_guard<std::mutex> guard(m_Lock);
    // The unique_ptr still owns the copy here, so a push_back that throws does not leak it.
    m_Pending.push_back(copy.get());
    return copy.release();
}

std::unique_ptr<ASR_STATUS_REC> Wtptp_Status_Queue::Take(ASR_STATUS_REC* record) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = std::find(m_Pending.begin(), m_Pending.end(), record);
    if (it == m_Pending.end()) {
        return nullptr;
    }
    m_Pending.erase(it);
    return std::unique_ptr<ASR_STATUS_REC>(record);
}

void Wtptp_Status_Queue::Post(plat::Msg_Target& window, int id, const ASR_STATUS_REC& record) {
    // Listed before it is posted, so Take finds it however soon the message is handled.
    ASR_STATUS_REC* copy = Keep_Copy(record);
    window.Post_Message(WM_WTPTP_STATUS, static_cast<plat::WPARAM>(id),
                        reinterpret_cast<plat::LPARAM>(copy));
}

void Wtptp_Status_Queue::Free_All() {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (ASR_STATUS_REC* record : m_Pending) {
        delete record;
    }
    m_Pending.clear();
}

bool Wtptp_Status_Queue::Empty() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Pending.empty();
}

std::string Wtptp_Record_Text(const char16_t* text, size_t size) {
    size_t length = 0;
    // The size bounds the scan for a field filled without a terminator.
    while (length < size && text[length] != 0) {
        ++length;
    }
    return plat::Utf16_To_Utf8(std::u16string_view(text, length));
}
