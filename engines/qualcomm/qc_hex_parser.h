// Intel-HEX records of a DMSS programmer, decoded into one contiguous image from its first data
// address. Record checksums are not checked: the module's loader checks what it is sent.
#pragma once

#include <cstdint>
#include <string>

#include "engines/qualcomm/hex_data_state.h"

// Results of Parse_Hex_Record.
constexpr int HEX_REC_TAKEN = 0;
constexpr int HEX_REC_BAD_LENGTH = 1;
constexpr int HEX_REC_BUFF_FULL = 2;
constexpr int HEX_REC_EOF = 4;

// One record, text starting with ':' (line ends may follow). Data records are appended to
// state->Data in file order whatever their address fields say; only the first extended linear
// address and the first data address count. A bad length or a full data buffer leaves its text
// in *error_text.
int Parse_Hex_Record(uint32_t record_length, const uint8_t* record, HEX_DATA_STATE* state,
                     std::string* error_text);
