// One stream-write packet of an image being written.
#pragma once

#include <cstdint>

#include "common/pkt_buff.h"

struct MBN_PKT_STATE {
    PKT_BUFF Data;              // block size + 8 bytes; Data_Length = bytes read for this packet
    uint32_t Load_Address = 0;  // starts at 0 for each image, grows by each packet's length
    bool File_End = false;      // the last read reached the file's size
};
