// The library's progress callbacks and the check of the module's flash id in the download
// agent's report.
#include <algorithm>
#include <iterator>
#include <vector>

#include "common/channel_messages.h"
#include "common/text_helpers.h"
#include "engines/mediatek/dl_mtk.h"
#include "engines/mediatek/mtk_libraries.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

// The context must have been registered as a CDL_MTK pointer: the cast back from void* checks
// nothing.
CDL_MTK& Engine(void* context) {
    return *static_cast<CDL_MTK*>(context);
}

// Status (with the console echo) and a detailed log line.
int Report_Init(void* context, const std::string& text) {
    CDL_MTK& engine = Engine(context);
    engine.Send_Status_Echo(text);
    engine.Send_Tool_Log_Msg(text);
    return 0;
}

// A negative step sends the text alone and leaves the progress position as it is; 0 is a real
// position and is sent. The result 0 lets the library go on.
int Report_Progress(void* context, const std::string& text, int step) {
    CDL_MTK& engine = Engine(context);
    engine.Send_Status_Echo(text);
    if (step >= 0) {
        engine.Send_Progress_Step(step);
    }
    return 0;
}

// The ids are packed as Flash_Id_Value builds them, with the manufacturer code in the lowest byte.
// All four ids of this table are also in kIds_Other, so model flag 1 narrows the choice.
constexpr uint32_t kIds_Model[] = {0x1660C8, 0x1640EF, 0x1670EF, 0x1620C2};
constexpr uint32_t kIds_Other[] = {0x1660C8, 0x1640EF, 0x1670EF, 0x1760EF,
                                   0x1860EF, 0x1620C2, 0x1860C8, 0x1880EF};

}  // namespace

int CDL_MTK::On_DA_Download_Init(void* engine) {
    return Report_Init(engine, "Download DA: 0%");
}

// The percentage is also the progress step here, as it is for the image download and the format;
// the remaining phases pass -1 and report text only.
int CDL_MTK::On_DA_Download_Progress(uint8_t percent, uint32_t, uint32_t, void* engine) {
    return Report_Progress(engine, plat::Format("Download DA: %d%%", percent), percent);
}

int CDL_MTK::On_Image_Download_Init(void* engine) {
    return Report_Init(engine, "Download Bin: 0%");
}

int CDL_MTK::On_Image_Download_Progress(uint8_t percent, uint32_t, uint32_t, void* engine) {
    return Report_Progress(engine, plat::Format("Download Bin: %d%%", percent), percent);
}

// The storage type selects the wording. An unlisted type leaves the text empty, and the result is
// still 0, which does not ask the library to stop.
int CDL_MTK::On_Format_Init(int storage_type, uint64_t address, uint64_t length, void* engine) {
    std::string text;
    switch (storage_type) {
        case 0:
            text = plat::Format("Format NOR flash... ADDR[0x%08X], LEN[0x%08X]. ",
                                static_cast<unsigned>(address), static_cast<unsigned>(length));
            break;
        case 1:
            text = plat::Format("Format NAND flash... ADDR[0x%08X], LEN[0x%08X]. ",
                                static_cast<unsigned>(address), static_cast<unsigned>(length));
            break;
        case 2:
            // The length counts 512-byte blocks and is shown in bytes: 0x100000 blocks give
            // SIZE[0x00020000000].
            text = plat::Format("Format eMMC flash...SIZE[0x%011llX]. ",
                                static_cast<unsigned long long>(length * 512));
            break;
        default:
            break;
    }
    return Report_Init(engine, text);
}

int CDL_MTK::On_Format_Progress(uint8_t percent, void* engine) {
    return Report_Progress(engine, plat::Format("Format Flash: %d%%", percent), percent);
}

int CDL_MTK::On_Boot_Loader_Init(void* engine) {
    return Report_Init(engine, "Download Bootloader: 0%");
}

int CDL_MTK::On_Boot_Loader_Progress(uint8_t percent, uint32_t, uint32_t, void* engine) {
    return Report_Progress(engine, plat::Format("Download Bootloader: %d%c", percent, '%'), -1);
}

int CDL_MTK::On_Pre_Format_Init(void* engine) {
    return Report_Init(engine, "Pre-Format: 0%");
}

int CDL_MTK::On_Pre_Format_Progress(uint8_t percent, void* engine) {
    return Report_Progress(engine, plat::Format("Pre-Format: %d%%", percent), -1);
}

int CDL_MTK::On_Update_Params_Init(void* engine) {
    return Report_Init(engine, "Update Params: 0%");
}

int CDL_MTK::On_Update_Params_Progress(uint8_t percent, void* engine) {
    return Report_Progress(engine, plat::Format("Update Params: %d%%", percent), -1);
}

int CDL_MTK::On_Post_Process_Init(void* engine) {
    return Report_Init(engine, "Post Process: 0%");
}

int CDL_MTK::On_Post_Process_Progress(uint8_t percent, void* engine) {
    return Report_Progress(engine, plat::Format("Post Process: %d%%", percent), -1);
}

int CDL_MTK::On_Conn_Image_Init(void* engine) {
    return Report_Init(engine, "Connectivity module image to flash now: 0%");
}

int CDL_MTK::On_Conn_Image_Progress(uint8_t percent, uint32_t, uint32_t, void* engine) {
    return Report_Progress(
        engine, plat::Format("Connectivity module image to flash now: %d%%", percent), -1);
}

int CDL_MTK::On_Conn_DA_Init(void* engine) {
    return Report_Init(engine, "Download Connectivity Module DA now: 0%");
}

int CDL_MTK::On_Conn_DA_Progress(uint8_t percent, uint32_t, uint32_t, void* engine) {
    return Report_Progress(engine,
                           plat::Format("Download Connectivity Module DA now: %d%%", percent), -1);
}

int CDL_MTK::On_Boot_Meta(uint32_t, uint32_t, void* engine) {
    Report_Init(engine, "Boot meta in brom stage......");
    // Holds the library's thread of control for one second, because the callback returns only
    // after the wait.
    plat::Sleep_Ms(1000);
    return 0;
}

// Bridges the library's plain function pointer to the member. The member's code is passed back
// unchanged, so a rejected flash id reaches the library as a non-zero result.
int CDL_MTK::On_DA_Report_Callback(const mtk::DA_Report* report, void* engine) {
    return Engine(engine).On_DA_Report(report);
}

// Packs the first three words; the fourth is not used. Words 0xEF, 0x40, 0x16 give 0x160000 +
// 0x4000 + 0xEF = 0x1640EF. The words are not masked, so the layout holds only while each fits in
// one byte.
uint32_t CDL_MTK::Flash_Id_Value(const mtk::DA_Report& report) {
    return (static_cast<uint32_t>(report.flash_id[2]) << 16) |
           (static_cast<uint32_t>(report.flash_id[1]) << 8) | report.flash_id[0];
}

// An id passes if it is in the built-in table chosen by the model flag or among the ids loaded
// from the parameters file. The second list can only add ids, not remove built-in ones.
bool CDL_MTK::Flash_Id_Accepted(uint32_t value) const {
    if (m_bModel_Flag == 1) {
        for (uint32_t id : kIds_Model) {
            if (id == value) {
                return true;
            }
        }
    } else {
        for (uint32_t id : kIds_Other) {
            if (id == value) {
                return true;
            }
        }
    }
    // The loaded ids are compared as text, so they must have this exact form: 0x001640EF matches,
    // while 0x1640EF or lower-case digits do not.
    const std::string text = plat::Format("0x%08X", value);
    // The count is a public member, so it is limited again here to keep the index inside the eight
    // slots.
    const int allowed = std::min(m_iAllowed_Flash_Count, kAllowed_Flash_Slots);
    for (int i = 0; i < allowed; ++i) {
        if (m_csAllowed_Flash_Id[i] == text) {
            return true;
        }
    }
    return false;
}

void CDL_MTK::Load_Allowed_Flash_Ids(const std::filesystem::path& params_ini) {
    const int listed = plat::Get_Profile_Int(params_ini, "FLASH", "FLASH_NUM", 0);
    // A FLASH_NUM of 12 becomes 8, and a negative one becomes 0.
    const int count = std::clamp(listed, 0, kAllowed_Flash_Slots);
    // Runs over all eight slots, not just the listed ones, so that ids from an earlier load are
    // emptied. Keys count from 1: FLASH1 fills slot 0.
    for (int i = 0; i < kAllowed_Flash_Slots; ++i) {
        m_csAllowed_Flash_Id[i] =
            i < count
                ? plat::Get_Profile_String(params_ini, "FLASH", plat::Format("FLASH%d", i + 1), "")
                : std::string();
    }
    m_iAllowed_Flash_Count = count;
}

// Runs only after the id itself was accepted, and narrows it to the configured vendor. With vendor
// 6, id 0x1640EF passes because its first word is 0xEF, while 0x1620C2 gives -2. A vendor without
// a case accepts every maker.
int CDL_MTK::Flash_Vendor_Check(const mtk::DA_Report& report) const {
    const uint16_t maker = report.flash_id[0];
    switch (m_iFlash_Vendor) {
        case 1:
            return maker == 0xBF ? 0 : -2;
        case 2:
            return maker == 0x98 ? 0 : -2;
        case 5:
            return maker == 0x20 ? 0 : -2;
        case 6:
            return maker == 0xEF ? 0 : -2;
        case 7:
            return maker == 0xC2 ? 0 : -2;
        case 8:
            // Vendor 8 is judged by the second id set. Its own code -4 makes On_DA_Report print
            // that set instead of the first.
            return report.flash_id_2[0] == 0x2C ? 0 : -4;
        default:
            return 0;
    }
}

// Returns 0 to let the download continue, or a negative code: -1 report not decoded, -2 or -4
// wrong vendor, -5 id not accepted. A rejection also raises the stop word and leaves its message
// in m_csError_Info.
int CDL_MTK::On_DA_Report(const mtk::DA_Report* report) {
    std::vector<char> chip(512, '\0');
    std::vector<char> flash(512, '\0');
    std::vector<char> detail(2048, '\0');
    int code = 0;
    std::string error;
    mtk::Libraries* libs = mtk::Libraries::Get(&error);
    // The order matters: the null tests come first, so the library is called only with both
    // pointers present. A missing library counts as a decoding failure.
    if (libs == nullptr || report == nullptr ||
        libs->brom.DA_Report_Text(report, chip.data(), static_cast<int>(chip.size()), flash.data(),
                                  static_cast<int>(flash.size()), detail.data(),
                                  static_cast<int>(detail.size())) != 0) {
        code = -1;
    }
    // Ends the text inside the buffer even if the library filled all 512 bytes.
    chip.back() = '\0';
    // Stands in for a null report, so the messages below can print zeros instead of reading
    // through a null pointer.
    const mtk::DA_Report empty{};
    const mtk::DA_Report& r = report != nullptr ? *report : empty;
    if (code == 0) {
        const uint32_t value = Flash_Id_Value(r);
        // Kept for accepted ids as well, because the download flows append it to the error text
        // when a later step fails.
        m_csFlash_Id = plat::Format("0x%08X", value);
        if (!Flash_Id_Accepted(value)) {
            m_csIllegal_Flash_Id = m_csFlash_Id;
            code = -5;
        } else {
            code = Flash_Vendor_Check(r);
        }
    }
    if (code == 0) {
        return 0;
    }
    // Raised before the messages and the box, so the request already stands while they are
    // handled. DO_FW_DOWNLOAD sets the word back to -1 when the flow ends.
    m_iStop_Flag = DL_STOP_REQUEST;
    const uint16_t* w = r.flash_id;
    const uint16_t* w2 = r.flash_id_2;
    Send_Tool_Log_Msg(
        plat::Format("Flash ID[0x%04X 0x%04X 0x%04X 0x%04X]", w[0], w[1], w[2], w[3]));
    std::string message;
    switch (code) {
        case -1:
            message = plat::Format("Decode DA Report Fail [0x%04X 0x%04X 0x%04X 0x%04X]", w[0],
                                   w[1], w[2], w[3]);
            break;
        case -2:
            message = plat::Format("Flash Match Fail [0x%04X 0x%04X 0x%04X 0x%04X] %s", w[0], w[1],
                                   w[2], w[3], MultiByte_To_Wide(chip.data()).c_str());
            break;
        case -4:
            flash.back() = '\0';
            message = plat::Format("Flash Match Fail [0x%04X 0x%04X 0x%04X 0x%04X] %s", w2[0],
                                   w2[1], w2[2], w2[3], MultiByte_To_Wide(flash.data()).c_str());
            break;
        default:
            message = plat::Format("Flash ID illegal [0x%04X 0x%04X 0x%04X 0x%04X]", w[0], w[1],
                                   w[2], w[3]);
            // From the library's thread: the hook shows it on the GUI thread.
            plat::Message_Box(
                plat::Format("新的Flash ID[0x%04X 0x%04X 0x%04X 0x%04X] 请联系驻场工厂人员处理!",
                             w[0], w[1], w[2], w[3]));
            break;
    }
    m_csError_Info = message;
    Send_Status_Msg(m_csError_Info);
    Send_Tool_Log_Msg(m_csError_Info);
    if (m_bConsole == 1) {
        Send_Console_Msg(m_csError_Info);
    }
    plat::Sleep_Ms(300);
    return code;
}
