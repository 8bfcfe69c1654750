// Decoding state of one DMSS programmer download: the decoded bytes not yet sent and what the
// HEX records said about addresses.
#pragma once

#include <cstdint>

#include "common/pkt_buff.h"

struct HEX_DATA_STATE {
    PKT_BUFF Data;                // decoded bytes in address order from Load_Address
    uint32_t Load_Address = 0;    // target address of the first byte in Data
    bool File_Read_Done = false;  // the whole HEX file has been read
    uint16_t Ext_Addr = 0;   // upper address half from the first extended linear address record
    uint16_t Rec_Addr = 0;   // address field of the first data record
    uint16_t Start_Seg = 0;  // first half of the start address record's data
    uint16_t Start_Off = 0;  // second half of the start address record's data
    bool Ext_Addr_Set = false;
    bool Addr_Set = false;
    bool Start_Set = false;
    bool Eof_Rec = false;
};
