// TEMP until the ZURa tools are merged.
#include "engines/qualcomm/dl_qcmm.h"
bool CDL_QCMM::DL_Imgpush() {
    return true;
}
