// Console command mode: the port, baud rate and firmware path of one unattended download, typed
// on the terminal the tool was started from. These are the pieces of that dialogue; the dialogue
// itself is CDlg_Example::Read_Console_Params.
#pragma once

#include <cstdio>
#include <string>

// One answer line, at most 512 characters, without its line end; false when nothing could be
// read (end of input or an error).
bool Read_Console_Line(std::FILE* in, std::string* line);

// The number at the start of a text, as the console reads it: blanks, a sign and decimal
// digits; text that is not a number gives 0.
int Console_Number(const std::string& text);

// The text without blanks and line ends at either end.
std::string Console_Trim(const std::string& text);

// What the first answer holds.
enum class Console_Form {
    Empty,          // nothing but blanks
    Port_Only,      // one word: the port; baud rate and path are asked for next
    Full,           // four words or more: ignored, port, baud rate, path (further words dropped)
    Not_Supported,  // two or three words
};

struct Console_Answer {
    Console_Form form = Console_Form::Empty;
    int port = 0;
    int baud = 0;
    std::string fw_path;
};

Console_Answer Parse_Console_Line(const std::string& line);
