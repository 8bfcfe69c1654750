/*
 * Reads the access codes from an ini file in the tool folder and checks what a user typed against
 * them. Access_Code turns a kind into its key and looks that key up.
 */
#include "common/access_codes.h"

#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

std::filesystem::path Access_Codes_Ini() {
    return plat::Tool_Dir() / "Access_Codes.ini";
}

const char* Access_Code_Key(Access_Code_Kind kind) {
    switch (kind) {
        case Access_Code_Kind::Station:
            return "Station_Code";
        case Access_Code_Kind::Flash_List:
            return "Flash_List_Code";
        case Access_Code_Kind::DL_Unlock:
            return "DL_Unlock_Code";
    }
    return "";
}

std::string Access_Code(Access_Code_Kind kind) {
    return plat::Get_Profile_String(Access_Codes_Ini(), "Access_Codes", Access_Code_Key(kind), "");
}

bool Access_Code_Matches(const std::string& expected, const std::string& entered) {
    // Only the entry is upper-cased, so a code set as "abC1" matches nothing, while one set as
    // "ABC1" accepts "abc1".
    return !expected.empty() && plat::To_Upper(entered) == expected;
}
