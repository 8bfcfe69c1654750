// Finding and killing external tools by their executable's file name. Only tools this program
// started are ever seen or touched (the tracked children of platform/process.h).
#pragma once

#include <string_view>

// Under g_CS_Process: ends every running tool whose file name equals exe_name ignoring case
// ("fh_loader.exe"; a name without its extension matches nothing). A tool that cannot be ended
// is walked past so that the others still end; true when none was left running that way.
bool Kill_Process_By_Name(std::string_view exe_name);

// Under g_CS_Process: true when a running tool has that file name, ignoring case.
bool Find_Process_By_Name(std::string_view exe_name);
