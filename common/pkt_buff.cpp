/*
 * Keeps the content packed from index 0 of one heap block: adding copies behind it, and taking
 * from the front slides the remainder down, so a parser finds the next packet at the start.
 * PKT_BUFF_CALLOC must come before any add or take, and PKT_BUFF_FREE returns the record to the
 * state in which it can be allocated again.
 */
#include "common/pkt_buff.h"

#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"
#include "platform/text.h"

void PKT_BUFF_CALLOC(uint32_t capacity, PKT_BUFF* buff) {
    if (buff->ucp_Buff != nullptr) {
        plat::Message_Box("ERROR, PKT_BUFF_CALLOC, ucp_Buff != NULL");
        return;
    }
    // calloc may return null for size 0, so one byte is requested then; Total_Size stays 0 and any
    // add is refused.
    buff->ucp_Buff = static_cast<uint8_t*>(std::calloc(capacity == 0 ? 1 : capacity, 1));
    buff->Total_Size = buff->ucp_Buff != nullptr ? capacity : 0;
    buff->Data_Length = 0;
}

bool PKT_BUFF_ADD_DATA(uint32_t Add_Quan, PKT_BUFF* buff, const uint8_t* source) {
    if (buff->ucp_Buff == nullptr) {
        plat::Message_Box("ERROR, PKT_BUFF_ADD_DATA, ucp_Buff = NULL");
        return false;
    }
    // The test is strict, so the last byte is never filled and the content always ends in zero.
    if (buff->Total_Size < buff->Data_Length || Add_Quan >= buff->Total_Size - buff->Data_Length) {
        // With Total_Size 8 and Data_Length 5, 2 more bytes fit but 3 are refused (3 >= 8 - 5).
        // The first test keeps the unsigned subtraction from wrapping.
        plat::Message_Box(plat::Format(
            "ERROR, PKT_BUFF_ADD_DATA, Total_Size = %d, Data_Length = %d, Add_Quan = %d;",
            static_cast<int>(buff->Total_Size), static_cast<int>(buff->Data_Length),
            static_cast<int>(Add_Quan)));
        return false;
    }
    // An add of 0 bytes never touches source, which may then be null.
    if (Add_Quan > 0) {
        std::memcpy(buff->ucp_Buff + buff->Data_Length, source, Add_Quan);
    }
    buff->Data_Length += Add_Quan;
    return true;
}

void PKT_BUFF_DEL_DATA(PKT_BUFF* buff, uint32_t Del_Quan) {
    if (buff->ucp_Buff == nullptr) {
        plat::Message_Box("ERROR, PKT_BUFF_DEL_DATA, ucp_Buff = NULL");
        return;
    }
    if (Del_Quan > buff->Data_Length) {
        plat::Message_Box(plat::Format("ERROR, PKT_BUFF_DEL_DATA, Data_Length = %d, Del_Quan = %d;",
                                       static_cast<int>(buff->Data_Length),
                                       static_cast<int>(Del_Quan)));
        return;
    }
    if (Del_Quan == buff->Data_Length) {
        PKT_BUFF_CLEAR(buff);
        return;
    }
    // The ranges overlap when more stays than goes, as when 2 of 10 bytes are dropped, so memcpy
    // would not do.
    std::memmove(buff->ucp_Buff, buff->ucp_Buff + Del_Quan, buff->Data_Length - Del_Quan);
    buff->Data_Length -= Del_Quan;
}

uint32_t PKT_BUFF_EXTRACT_DATA(uint32_t count, PKT_BUFF* buff, uint8_t* destination) {
    if (buff->ucp_Buff == nullptr) {
        plat::Message_Box("ERROR, PKT_BUFF_EXTRACT_DATA, ucp_Buff = NULL");
        return 0;
    }
    // Asking for too much is no error: with 5 bytes held, a count of 8 yields 5, so callers must
    // use the returned count.
    if (count > buff->Data_Length) {
        count = buff->Data_Length;
    }
    if (count > 0) {
        std::memcpy(destination, buff->ucp_Buff, count);
    }
    if (count == buff->Data_Length) {
        PKT_BUFF_CLEAR(buff);
    } else {
        std::memmove(buff->ucp_Buff, buff->ucp_Buff + count, buff->Data_Length - count);
        buff->Data_Length -= count;
    }
    return count;
}

void PKT_BUFF_FREE(PKT_BUFF* buff) {
    std::free(buff->ucp_Buff);
    // The null pointer lets PKT_BUFF_CALLOC accept the record again and makes a second free
    // harmless.
    buff->ucp_Buff = nullptr;
    buff->Total_Size = 0;
    buff->Data_Length = 0;
}

void PKT_BUFF_CLEAR(PKT_BUFF* buff) {
    if (buff->ucp_Buff != nullptr) {
        std::memset(buff->ucp_Buff, 0, buff->Total_Size);
    }
    buff->Data_Length = 0;
}
