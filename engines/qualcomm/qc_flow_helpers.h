// What the download flows share: the bytes an image adds to the total, and the clean-up after a
// failed flow.
#pragma once

#include <cstdint>

#include "engines/qualcomm/qc_package_items.h"

class CDL_QCMM;

// The size an image adds to the download total: 0 when it is not enabled or has no size.
inline uint64_t Enabled_Size(const FW_FILE_ITEM& item) {
    return item.Enabled && item.Size > 0 ? static_cast<uint64_t>(item.Size) : 0;
}

// Closes the port and frees both packet buffers.
void Close_Flow(CDL_QCMM& qc);
