/*
 * Reads keys of a BLF file to decide whether its version suits the processor and whether it lists
 * a single RBLI image. The two checks do not depend on each other. The first may also write to the
 * file, while the second only reads it.
 */
#include "engines/asr/blf_checks.h"

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr size_t kValue_Max = 260;

}  // namespace

bool Check_Blf_Version(const std::filesystem::path& blf) {
    const std::string version =
        plat::Get_Profile_String(blf, "BLF_Version", "Blf_Version_Number", "", kValue_Max);
    const std::string processor =
        plat::Get_Profile_String(blf, "TIM_Configuration", "Processor_Type", "", kValue_Max);
    const std::string boot_option =
        plat::Get_Profile_String(blf, "UE_Options", "UE_Boot_Option", "", kValue_Max);
    // The file is changed before the version is judged, so a BLF refused below keeps the rewritten
    // option.
    if (boot_option == "1") {
        plat::Write_Profile_String(blf, "UE_Options", "UE_Boot_Option", "0");
    }
    // This processor is settled here, so V2.2.0, which is enough for other processors, does not
    // pass for it.
    if (plat::Iequals(processor, "PXA1826")) {
        return plat::Iequals(version, "V3.0.0");
    }
    return plat::Iequals(processor, "PXA1202") || plat::Iequals(processor, "PXA1802") ||
           plat::Iequals(version, "V2.2.0");
}

bool Check_Reliable_Data(const std::filesystem::path& blf, int* enabled) {
    const int n = plat::Get_Profile_Int(blf, "TIM_Configuration", "Number_of_Images", 0);
    *enabled = 0;
    if (n < 1) {
        return true;
    }
    int found = 0;
    // Image keys are numbered from 1 (the third is 3_Image_ID_Name), which lets found use 0 for
    // "none yet". The loop goes on after a hit because a second one must be noticed.
    for (int i = 1; i <= n; ++i) {
        const std::string id = plat::Get_Profile_String(
            blf, "Image_List", plat::Format("%d_Image_ID_Name", i), "", kValue_Max);
        if (id != "RBLI") {
            continue;
        }
        if (found != 0) {
            plat::Message_Box("There are two ReliableData.bin file in BLF file.\nPlease check!",
                              "Error", plat::MB_Buttons::OK, plat::MB_Icon::Stop);
            return false;
        }
        found = i;
    }
    // An image without an enable key counts as enabled, since the default is 1. With no RBLI
    // image, *enabled stays 0 and the result is still true.
    if (found != 0) {
        *enabled =
            plat::Get_Profile_Int(blf, "Image_List", plat::Format("%d_Image_Enable", found), 1);
    }
    return true;
}
