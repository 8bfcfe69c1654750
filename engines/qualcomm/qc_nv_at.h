// Parsers of the module's replies to the maker's NV commands (AT+YNVR, AT+YNVW). They look only
// at the bytes received so far, so that replies to commands written back to back can be taken
// one by one; the caller drops what a parse consumed from the front of its receive buffer.
#pragma once

#include <cstdint>
#include <string>

// The longest data text a batch reply may carry; a longer one is cut and reported by its count.
constexpr int NV_BATCH_TEXT_MAX = 511;

// "+YNVR: (low-high),length": the number of ends seen (three when whole), the highest item and
// the longest length. False when "+YNVR: (" is missing.
bool Parse_Nv_Range_Reply(const uint8_t* data, uint32_t count, int* ends, int* max_item,
                          int* max_len);

// "+YNVR:" and up to four numbers, every other byte skipped; the numbers found (0 to 4), or -1
// when "+YNVR:" is missing.
int Parse_Nv_Params_Loose(const uint8_t* data, uint32_t count, int numbers[4]);

// The data marker "+YNVR: \"" and the text up to the next double quote. False when the marker or
// the closing quote is missing.
bool Parse_Nv_Data_Text(const uint8_t* data, uint32_t count, std::string* text);

// One echoed reply of a pipelined data read: "AT+YNVR=<item>,<index>" line, then the data text
// or ERROR (count -1).
struct Nv_Batch_Reply {
    bool complete = false;  // a whole reply was found
    uint32_t drop = 0;      // bytes to drop from the front, also for an unusable echo
    int item = 0;
    int index = 0;
    int count = 0;     // hex characters of the data text, -1 for ERROR
    std::string text;  // at most NV_BATCH_TEXT_MAX characters
};
Nv_Batch_Reply Parse_Nv_Batch_Reply(const uint8_t* data, uint32_t count);

// One parameter reply "+YNVR: a,b,c,d" of a pipelined parameter read, spaces allowed.
struct Nv_Params_Reply {
    bool complete = false;    // four numbers were read
    bool short_line = false;  // the line ended with fewer than four numbers
    uint32_t drop = 0;        // bytes to drop from the front
    int found = 0;
    int numbers[4] = {0, 0, 0, 0};
};
Nv_Params_Reply Parse_Nv_Params_Reply(const uint8_t* data, uint32_t count);
