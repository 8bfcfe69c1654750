// The station's fixed tables and pure rules: the station and robot baud tables, the port rule
// that turns a channel's port setting into a port number and a Start caption, and the result
// colours.
#pragma once

#include <cstdint>
#include <string>

struct Station_Baud {
    int baud;
    int mtk_code;  // the MediaTek UART baud code
};
// Index of BR_Multi 0..7 -> 9600 .. 921600; false for an index outside the table.
bool Station_Baud_Entry(int index, Station_Baud* out);
// Index of Robot_BR 0..8 -> 4800 .. 921600; an index outside the table (the settings combo gives
// -1 without a selection) falls back to the first entry.
int Robot_Baud(int index);

// The port rule for a channel's port text: port -1 and "No Use" for a text holding "NO" or equal
// to "0"; port 0 and "Start USB<channel>" for one holding "USB" or for platform codes 5 and 7;
// else the number and "Start Port:<number>".
struct Port_Rule_Result {
    int port;
    std::string caption;
};
Port_Rule_Result Apply_Port_Rule(const std::string& port_text, int channel, int platform_code);

// The result colours as 0x00BBGGRR: status text and colour block of result 0 idle, 1 fail,
// 2 pass; false for another result.
bool Result_Colors(int result, uint32_t* text_color, uint32_t* block_color);

// The operation modes of a four-port fixture ("4Ports DL(no Vison)", "4Ports DL(Vison)",
// "4Ports DL(Auto)"): the station then shows and handles channels 1 to 4 only.
bool Four_Port_Mode(int op_robot_multi);
