// The one byte buffer of the system: a block of fixed capacity that collects received bytes and
// from whose front parsers take whole packets. No growth, no locking. Misuse is reported through
// the message-box hook and leaves the record unchanged.
#pragma once

#include <cstdint>

struct PKT_BUFF {
    uint8_t* ucp_Buff = nullptr;
    uint32_t Total_Size = 0;
    uint32_t Data_Length = 0;
};

void PKT_BUFF_CALLOC(uint32_t capacity, PKT_BUFF* buff);
bool PKT_BUFF_ADD_DATA(uint32_t Add_Quan, PKT_BUFF* buff, const uint8_t* source);
void PKT_BUFF_DEL_DATA(PKT_BUFF* buff, uint32_t Del_Quan);
uint32_t PKT_BUFF_EXTRACT_DATA(uint32_t count, PKT_BUFF* buff, uint8_t* destination);
void PKT_BUFF_FREE(PKT_BUFF* buff);

// The emptying idiom that ports and engines use in place: length 0, every byte zeroed.
void PKT_BUFF_CLEAR(PKT_BUFF* buff);
