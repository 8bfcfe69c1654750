/*
 * Keeps a table of NV items in memory and turns AT command lines into the exact text a module
 * would send back. Answer() filters, logs and echoes a line, then passes it to Reply_Locked(),
 * which parses it and reads or changes the table. The setters, also used to plant faults, and the
 * getters, which return copies, take the same mutex as Answer(), so a change lands between two
 * commands and not inside one.
 */
#include "sim/modules/qualcomm/qc_nv_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

// Gives text of the same length, so an offset found in the upper-case copy also fits the original
// line.
std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Two hex digits and the terminating zero that snprintf writes.
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// Accepts either letter case. An odd length or a non-hex character gives false, possibly with some
// bytes already stored, so the output counts only on true. Empty text gives true and no bytes.
bool Unhex(const std::string& text, std::vector<uint8_t>* bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        bytes->push_back(
            static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    }
    return true;
}

// Decimal numbers separated by commas; false on anything else.
bool Numbers(const std::string& text, std::vector<int>* out) {
    out->clear();
    size_t pos = 0;
    // The bound is <= so that a trailing comma still yields an empty last part, which is refused:
    // "5," fails at pos 2. Empty text fails the same way, so success means at least one number.
    while (pos <= text.size()) {
        const size_t comma = text.find(',', pos);
        const std::string part =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        out->push_back(std::atoi(part.c_str()));
        if (comma == std::string::npos) {
            return true;
        }
        pos = comma + 1;
    }
    return false;
}

}  // namespace

Qc_Nv_Table::Qc_Nv_Table(int max_item, int max_len) : m_Max_Item(max_item), m_Max_Len(max_len) {}

void Qc_Nv_Table::Set_Plain(int item, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> guard(m_Lock);
    Qc_Nv_Item entry;
    // The size has to be taken before data is moved from on the next line.
    entry.length = static_cast<int>(data.size());
    entry.values.push_back(std::move(data));
    m_Items[item] = std::move(entry);
}

void Qc_Nv_Table::Set_Indexed(int item, int length, std::vector<std::vector<uint8_t>> values) {
    std::lock_guard<std::mutex> guard(m_Lock);
    Qc_Nv_Item entry;
    entry.indexed = true;
    entry.length = length;
    entry.values = std::move(values);
    m_Items[item] = std::move(entry);
}

void Qc_Nv_Table::Erase(int item) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Read errors, write errors and data texts live in their own containers and survive this, so
    // they apply again if the item is set later.
    m_Items.erase(item);
}

std::map<int, Qc_Nv_Item> Qc_Nv_Table::Items() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Items;
}

void Qc_Nv_Table::Set_Read_Error(int item) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Consulted only by the read that names an index; the parameter read of the same item still
    // answers.
    m_Read_Errors.insert(item);
}

void Qc_Nv_Table::Set_Write_Error(int item) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Write_Errors.insert(item);
}

void Qc_Nv_Table::Set_Echo(bool on) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Echo = on;
}

void Qc_Nv_Table::Stop_After(int lines) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Lines_Left = lines;
}

void Qc_Nv_Table::Set_Data_Text(int item, std::string text) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Data_Texts[item] = std::move(text);
}

std::vector<std::string> Qc_Nv_Table::Lines() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Lines;
}

std::vector<std::pair<int, int>> Qc_Nv_Table::Writes() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Writes;
}

std::optional<std::string> Qc_Nv_Table::Answer(const std::string& line) {
    const std::string upper = Upper(line);
    // rfind with position 0 is a starts-with test. Any line with these prefixes is claimed here,
    // so a malformed one gets ERROR from Reply_Locked() and not nullopt.
    if (upper != "ATE1" && upper != "ATE0" && upper.rfind("AT+YNVR", 0) != 0 &&
        upper.rfind("AT+YNVW", 0) != 0) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    // Logged before the silence check, so Lines() also shows commands that got no answer.
    m_Lines.push_back(line);
    // After Stop_After(2) two lines are answered, counting down 2, 1, 0, and later ones get the
    // empty string. A negative count is never decremented and so never reaches silence.
    if (m_Lines_Left == 0) {
        return std::string();
    }
    if (m_Lines_Left > 0) {
        --m_Lines_Left;
    }
    // The echo goes on before the echo text is built and off only after it, so both ATE1 and ATE0
    // are themselves echoed.
    if (upper == "ATE1") {
        m_Echo = true;
    }
    const std::string echo = m_Echo ? line + "\r" : std::string();
    if (upper == "ATE0") {
        m_Echo = false;
    }
    return echo + Reply_Locked(line);
}

// The caller must hold m_Lock, which is not recursive; taking it again here would deadlock.
std::string Qc_Nv_Table::Reply_Locked(const std::string& line) {
    const std::string upper = Upper(line);
    if (upper == "ATE1" || upper == "ATE0") {
        return kOk;
    }
    if (upper == "AT+YNVR=?") {
        char text[64];
        std::snprintf(text, sizeof text, "\r\n+YNVR: (0-%d),%d\r\n", m_Max_Item, m_Max_Len);
        return text + kOk;
    }
    if (upper.rfind("AT+YNVR=", 0) == 0) {
        std::vector<int> numbers;
        if (!Numbers(line.substr(8), &numbers) || numbers.size() > 2) {
            return kError;
        }
        // Numbers() returned true, so there is a first element.
        const int item = numbers[0];
        auto found = m_Items.find(item);
        if (found == m_Items.end()) {
            return kError;
        }
        const Qc_Nv_Item& entry = found->second;
        // One number asks for the parameters: plain item 5 with 4 bytes answers "+YNVR: 5,0,0,4".
        if (numbers.size() == 1) {
            char text[96];
            std::snprintf(text, sizeof text, "\r\n+YNVR: %d,%d,%d,%d\r\n", item, 0,
                          entry.indexed ? 1 : 0, entry.length);
            return text + kOk;
        }
        const int index = numbers[1];
        // The negative test comes before the cast, which would turn -1 into a huge index.
        if (m_Read_Errors.count(item) != 0 || index < 0 ||
            static_cast<size_t>(index) >= entry.values.size()) {
            return kError;
        }
        // A planted text replaces the hex as it stands, but only once the item and index have
        // passed the checks above.
        auto special = m_Data_Texts.find(item);
        const std::string data =
            special != m_Data_Texts.end() ? special->second : Hex(entry.values[index]);
        return "\r\n+YNVR: \"" + data + "\"\r\n" + kOk;
    }
    if (upper.rfind("AT+YNVW=", 0) == 0) {
        // AT+YNVW=<item>,<index>,"<hex>"
        const size_t quote = line.find('"');
        const size_t last = line.rfind('"');
        std::vector<int> numbers;
        std::vector<uint8_t> bytes;
        // The prefix takes positions 0 to 7, and the comma before the quote is left out of the
        // numbers. In AT+YNVW=5,0,"0A1B" the quote is at 12, so substr(8, 3) gives "5,0" and the
        // hex is the 4 characters after it. The position tests come first because quote - 1 and
        // quote - 9 depend on them.
        if (quote == std::string::npos || last == quote || quote < 9 || line[quote - 1] != ',' ||
            !Numbers(line.substr(8, quote - 9), &numbers) || numbers.size() != 2 ||
            !Unhex(line.substr(quote + 1, last - quote - 1), &bytes)) {
            return kError;
        }
        const int item = numbers[0];
        const int index = numbers[1];
        auto found = m_Items.find(item);
        // A write must fill the whole index, exactly length bytes. Any refusal leaves both the
        // value and m_Writes unchanged.
        if (found == m_Items.end() || m_Write_Errors.count(item) != 0 || index < 0 ||
            static_cast<size_t>(index) >= found->second.values.size() ||
            static_cast<int>(bytes.size()) != found->second.length) {
            return kError;
        }
        found->second.values[index] = std::move(bytes);
        m_Writes.emplace_back(item, index);
        return kOk;
    }
    return kError;
}

}  // namespace sim
