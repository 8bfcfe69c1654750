/*
 * Resets the byte counters of a download and releases its port and packet buffers, all on the
 * caller's object.
 */
#include "engines/qualcomm/qc_flow_helpers.h"

#include "engines/qualcomm/dl_qcmm.h"

void Start_Download_Total(CDL_QCMM& qc) {
    qc.DL_Done_Bytes = 0;
    qc.DL_Total_Bytes = 0;
    for (const FW_FILE_ITEM& image : qc.Image_Slot) {
        qc.DL_Total_Bytes += Enabled_Size(image);
    }
    // A size that is not positive adds 0; cast directly, a negative one would become a huge total.
    qc.DL_Total_Bytes += qc.Partition.Size > 0 ? static_cast<uint64_t>(qc.Partition.Size) : 0;
    if (qc.OP_FLAG_CEFS) {
        qc.DL_Total_Bytes += Enabled_Size(qc.Cefs);
    }
}

void Close_Flow(CDL_QCMM& qc) {
    qc.COM_PORT_CLOSE();
    PKT_BUFF_FREE(&qc.Tx_Pkt_Buff);
    PKT_BUFF_FREE(&qc.Rx_Pkt_Buff);
}
