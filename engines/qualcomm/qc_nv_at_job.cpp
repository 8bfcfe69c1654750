/*
 * Ends a failed NV job: records the error unless told to keep the earlier one, shows it, then
 * releases file and port.
 */
#include "engines/qualcomm/qc_nv_at_job.h"

#include "engines/qualcomm/dl_qcmm.h"

bool Fail_Nv_At_Job(CDL_QCMM& qc, File_Ptr& file, const std::string& text, int code) {
    if (!text.empty()) {
        qc.m_csError_Info = text;
    }
    if (code != 0) {
        qc.QC_ERROR_CODE = code;
    }
    qc.Send_Status_Text(qc.m_csError_Info);
    file.reset();
    qc.COM_PORT_CLOSE();
    return false;
}
