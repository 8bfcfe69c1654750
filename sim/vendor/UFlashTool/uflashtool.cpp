// Stand-in for the flash tool library: it takes back the objects it is given and touches none
// of them. Every call is appended to NALVIO_UFLASHTOOL_LOG: "<function> <argument>".
#include <cstdio>
#include <string>

#include "sim/vendor/standin_script.h"

extern "C" {

__attribute__((visibility("default"))) void ReleaseFlashToolObject(void* object) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", object);
    standin_lib::Log_Line("NALVIO_UFLASHTOOL_LOG", std::string("ReleaseFlashToolObject ") + text);
}

}  // extern "C"
