// How an NV backup or restore over AT commands ends when one of its steps fails.
#pragma once

#include <string>

#include "engines/qualcomm/qc_file_ptr.h"

class CDL_QCMM;

// Keeps text (unless empty) as the error and code (unless 0) as the error code, shows the error,
// then closes the .ykd file and the port. Always false, so that a step can return it.
bool Fail_Nv_At_Job(CDL_QCMM& qc, File_Ptr& file, const std::string& text, int code);
