// What the download flows share: the progress total and the clean-up after a flow.
#pragma once

#include <cstdint>

#include "engines/qualcomm/qc_package_items.h"

class CDL_QCMM;

// The size an image adds to the download total: 0 when it is not enabled or has no size.
inline uint64_t Enabled_Size(const FW_FILE_ITEM& item) {
    return item.Enabled && item.Size > 0 ? static_cast<uint64_t>(item.Size) : 0;
}

// Restarts the progress count at 0 of the images, the partition table and (when it is written)
// the CEFS image.
void Start_Download_Total(CDL_QCMM& qc);

// Closes the port and frees both packet buffers.
void Close_Flow(CDL_QCMM& qc);
