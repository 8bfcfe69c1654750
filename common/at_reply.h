// Pulling the value out of a module's reply to an AT command (lines separated by CR LF).
#pragma once

#include <string>
#include <string_view>

// The line just before the first line that holds "OK", once the reply is cut into lines at CR
// and LF with empty lines dropped. False (out untouched) when no line holds "OK" or it is the
// first line.
bool GET_AT_RSP_VALUE_STRING(std::string_view reply, std::string* out);

// Everything before the first "OK" of the reply, line ends included. False with the error text
// "ERROR, GET_AT_RSP_MID_STRING, No end key!" when there is no "OK".
bool GET_AT_RSP_MID_STRING(std::string_view reply, std::string* error, std::string* out);
