#include "engines/qualcomm/qc_flow_helpers.h"

#include "engines/qualcomm/dl_qcmm.h"

void Close_Flow(CDL_QCMM& qc) {
    qc.COM_PORT_CLOSE();
    PKT_BUFF_FREE(&qc.Tx_Pkt_Buff);
    PKT_BUFF_FREE(&qc.Rx_Pkt_Buff);
}
