/*
 * Reads the parameters of one unattended download from the console's input stream, and ends a
 * console run that could not start. Read_Console_Line delivers a line, Parse_Console_Line sorts
 * the first answer by its word count, and Read_Console_Params asks for whatever that answer left
 * open and stores the results in the page's members. A failed answer stops the dialogue early and
 * leaves the later members unchanged.
 */
#include "app/console_mode.h"

#include <array>
#include <cctype>
#include <climits>

#include <QLineEdit>

#include "app/dlg_example.h"
#include "app/gui_message_box.h"
#include "common/globals.h"
#include "common/text_helpers.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace {

constexpr size_t kMax_Line_Chars = 512;

bool Is_Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// An empty line gives true with an empty text, while end of input before any character gives
// false; a last line without a line end still counts as read.
bool Read_Console_Line(std::FILE* in, std::string* line) {
    line->clear();
    if (in == nullptr) {
        return false;
    }
    bool got = false;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        got = true;
        if (c == '\n') {
            break;
        }
        // Characters past the limit are read and dropped, so the rest of an overlong line cannot
        // turn up as the next answer.
        if (line->size() < kMax_Line_Chars) {
            line->push_back(static_cast<char>(c));
        }
    }
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) {
        line->pop_back();
    }
    return got;
}

// Reading stops at the first character that is not a digit, so " 12ab" gives 12 and a lone "-"
// gives 0.
int Console_Number(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && Is_Blank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        value = value * 10 + (text[at] - '0');
        // Holding the value at INT_MAX after each digit keeps the next multiplication inside long
        // long however many digits follow: 99999999999 ends as 2147483647, or as -2147483647 with
        // a minus sign.
        if (value > INT_MAX) {
            value = INT_MAX;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

std::string Console_Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && Is_Blank(text[first])) {
        ++first;
    }
    while (last > first && Is_Blank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

Console_Answer Parse_Console_Line(const std::string& line) {
    std::array<std::string, 4> words;
    int count = 0;
    Split_Str_To_Array(" \t", line, words, &count);
    Console_Answer answer;
    switch (count) {
        case 0:
            answer.form = Console_Form::Empty;
            break;
        case 1:
            answer.form = Console_Form::Port_Only;
            answer.port = Console_Number(words[0]);
            break;
        // The first word is skipped: "x 5 115200 fw.blf" gives port 5, baud rate 115200 and path
        // fw.blf.
        case 4:
            answer.form = Console_Form::Full;
            answer.port = Console_Number(words[1]);
            answer.baud = Console_Number(words[2]);
            answer.fw_path = Console_Trim(words[3]);
            break;
        default:
            answer.form = Console_Form::Not_Supported;
            break;
    }
    return answer;
}

void CDlg_Example::Read_Console_Params() {
    // An unattended run must never wait for a click: from here on the tool's message boxes are
    // written to the terminal and answered with their default.
    Remove_Gui_Message_Box();

    // A prompt and its answer, asked a second time when the first answer is empty; false when
    // both were empty.
    auto ask_twice = [this](const char* prompt, std::string* answer) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Write_Console(prompt);
            // The result need not be tested: at end of input or on a null stream the answer is
            // left empty, so the loop ends after the second prompt.
            Read_Console_Line(m_hConsole_In, answer);
            if (!Console_Trim(*answer).empty()) {
                return true;
            }
        }
        return false;
    };

    std::string line;
    Write_Console("Input Port_Baudrate_FW_Path:");
    Read_Console_Line(m_hConsole_In, &line);
    const Console_Answer first = Parse_Console_Line(line);
    if (first.form == Console_Form::Empty) {
        Write_Console("Input Port_Baudrate_FW_Path:");
        Read_Console_Line(m_hConsole_In, &line);
        if (Console_Trim(line).empty()) {
            Write_Console("Port input error");
            return;
        }
        // The second answer is read for its leading number alone; the four-word form is accepted
        // at the first prompt only.
        m_iConsole_Port = Console_Number(line);
    } else if (first.form == Console_Form::Full) {
        m_iConsole_Port = first.port;
        m_iConsole_Baud = first.baud;
        m_csConsole_FW_Path = first.fw_path;
        return;
    } else if (first.form == Console_Form::Not_Supported) {
        plat::Message_Box("Input String Format Not Support", g_App_Title);
        return;
    } else {
        m_iConsole_Port = first.port;
    }

    if (!ask_twice("Input Baudrate:", &line)) {
        Write_Console("Baudrate input error");
        return;
    }
    m_iConsole_Baud = Console_Number(line);
    if (!ask_twice("Input Firmware Path:", &line)) {
        Write_Console("Firmware Path input error");
        return;
    }
    m_csConsole_FW_Path = Console_Trim(line);
}

void CDlg_Example::Write_Console_Error() {
    const std::string text = Status_Box()->text().toStdString();
    if (m_iConsole_Flag != 1 || m_hConsole_Err == nullptr || text.empty()) {
        return;
    }
    std::fputs((text + "\n").c_str(), m_hConsole_Err);
    std::fflush(m_hConsole_Err);
}

// The work is left to a timer, so the caller returns first; with the page as context object, Qt
// drops the call if the page is gone by then.
void CDlg_Example::Console_Start_Refused() {
    // The run that never started ends the console run as a failed one would.
    QTimer::singleShot(plat::Real_Ms(2000), this, [this] {
        if (m_iConsole_Flag != 1) {
            return;
        }
        Write_Console_Error();
        Write_Console("Download Fail");
        if (m_Console_Exit) {
            m_Console_Exit(1);
        }
    });
}
