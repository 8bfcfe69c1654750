/*
 * Answers fixed lookups and pure decisions for the station: a baud rate by index, a port number
 * and caption from a port text, and two colours from a result number. The functions share no state
 * and do not call one another, so they can be used in any order. A value outside a table is either
 * refused with false, leaving the outputs untouched, or replaced by a default.
 */
#include "station/station_tables.h"

#include <cstdlib>

#include "platform/text.h"

namespace {

constexpr Station_Baud kStationBaud[] = {{9600, 8},   {19200, 7},  {38400, 6},  {57600, 5},
                                         {115200, 4}, {230400, 3}, {460800, 2}, {921600, 1}};
constexpr int kRobotBaud[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

}  // namespace

bool Station_Baud_Entry(int index, Station_Baud* out) {
    if (index < 0 || index >= static_cast<int>(std::size(kStationBaud))) {
        return false;
    }
    *out = kStationBaud[index];
    return true;
}

int Robot_Baud(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kRobotBaud))) {
        return kRobotBaud[0];
    }
    return kRobotBaud[index];
}

Port_Rule_Result Apply_Port_Rule(const std::string& port_text, int channel, int platform_code) {
    // Tested before the text, so these codes win over it: code 7 with the text "NO" still gives
    // port 0.
    if (platform_code == 7 || platform_code == 5) {
        return {0, plat::Format("Start USB%d", channel)};
    }
    if (port_text.find("NO") != std::string::npos || port_text == "0") {
        return {-1, "No Use"};
    }
    if (port_text.find("USB") != std::string::npos) {
        return {0, plat::Format("Start USB%d", channel)};
    }
    // atoi gives 0 for a text without leading digits, so "COM5" ends as port 0 and "Start Port:0".
    const int port = std::atoi(port_text.c_str());
    return {port, plat::Format("Start Port:%d", port)};
}

bool Result_Colors(int result, uint32_t* text_color, uint32_t* block_color) {
    switch (result) {
        case 0:
            *text_color = 0x000000;
            *block_color = 0xFFFFFF;
            return true;
        case 1:
            *text_color = 0x0000FF;
            *block_color = 0x0000FF;
            return true;
        case 2:
            *text_color = 0xD90000;
            *block_color = 0x00FF00;
            return true;
        default:
            return false;
    }
}

bool Four_Port_Mode(int op_robot_multi) {
    return op_robot_multi >= 3 && op_robot_multi <= 5;
}
