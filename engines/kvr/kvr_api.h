// The NB-IoT download library ("kvrdl_lib.dll", kvrdl_lib.so here), as this program uses it. The
// first argument of every call is the library's object number (one per channel). Texts are
// UTF-8. Progress goes to a callback and the error text into a caller's buffer, so no window
// control or string object crosses into the library.
#pragma once

#include <cstdint>

namespace kvr {

// Both callbacks take the text and the user pointer of the record.
using Text_Callback = intptr_t (*)(const char* text, void* user);

struct Prog_Arg {
    void* user = nullptr;
    Text_Callback on_log = nullptr;
    uint32_t reserved_1 = 0;
    uint32_t reserved_2 = 0;
    Text_Callback on_status = nullptr;
    uint32_t reserved_3 = 0;
};

// Where the library reports its progress position (0 to 100).
struct Progress_Target {
    void (*set_pos)(int pos, void* context) = nullptr;
    void* context = nullptr;
};

constexpr int kError_Text_Size = 1024;

extern "C" {
using Init_First_Fn = void();
using Load_Arg_Fn = void(int object, const Prog_Arg* arg);
using Load_Progress_Fn = void(int object, const Progress_Target* target);
using Load_Path_Fn = void(int object, const char* path);
using Load_Com_Config_Fn = void(int object, int com_port, int baud_rate);
using Download_Fn = bool(int object, int option, bool reset_after_dl, bool second,
                         bool clear_user_data);
using Get_Error_All_Fn = void(int object, int kind, int* error_code, char* error_text,
                              int error_text_size);
}

}  // namespace kvr
