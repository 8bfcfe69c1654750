// What the EDL flows share: the DM port wait, the QDLoader test, the claim on a port (the table
// entry and the FIREHOSE key of channels 1 to 4), the fixture reload and the texts.
#pragma once

#include <string>

class CDL_QCMM;

// The DM port within limit_s; with a second DM port either one, and the second one that comes
// becomes the DM port. False with the wait's text.
bool Edl_Wait_DM_Port(CDL_QCMM& qc, int limit_s);
// The DM port is a QDLoader port of the device table: the module is in emergency download.
bool Edl_Is_QDLoader(CDL_QCMM& qc);
// Channels 1 to 4 only.
void Edl_Set_Table(const CDL_QCMM& qc, int port);
void Edl_Clear_Key(const CDL_QCMM& qc);
// The fixture is reloaded and the DM port waited for again; false (code 113, "Reload Fixture
// Fail") when the reload is refused, false with the wait's text when the port still does not
// come.
bool Edl_Reload_Fixture(CDL_QCMM& qc, int first_port);
void Edl_Caption(CDL_QCMM& qc, const std::string& text);
std::string Edl_Success_Text(const CDL_QCMM& qc);
