// The NV items of a simulated module as its maker's AT commands show them: AT+YNVR reads the
// range, an item's parameters or one index of its data as hexadecimal text, AT+YNVW writes one
// index back, ATE1 turns the echo on. The module echoes every command line (ended by CR) before
// its reply, as the maker's modules do by default; the echo can be turned off.
//
// Answer() is called on the module's thread for each AT line; the test reads and changes the
// table from its own thread (everything is under one lock).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct Qc_Nv_Item {
    bool indexed = false;
    int length = 0;                            // data bytes of every index (the 4th parameter)
    std::vector<std::vector<uint8_t>> values;  // one entry for a plain item
};

class Qc_Nv_Table {
  public:
    // Items 0 to max_item; max_len is what the range reply names as the longest item.
    explicit Qc_Nv_Table(int max_item = 99, int max_len = 128);

    void Set_Plain(int item, std::vector<uint8_t> data);
    // Every value must hold length bytes.
    void Set_Indexed(int item, int length, std::vector<std::vector<uint8_t>> values);
    void Erase(int item);
    std::map<int, Qc_Nv_Item> Items() const;

    void Set_Read_Error(int item);   // reads of this item answer ERROR
    void Set_Write_Error(int item);  // writes of this item answer ERROR
    void Set_Echo(bool on);
    // Answers this many more lines, then nothing at all (-1: never stops).
    void Stop_After(int lines);
    // The reply to the data read of this item carries this text instead of its data.
    void Set_Data_Text(int item, std::string text);

    // The AT lines received, without line ends, and the writes taken (item, index).
    std::vector<std::string> Lines() const;
    std::vector<std::pair<int, int>> Writes() const;

    // The echo and reply for one command line (without its line end); nullopt for a line that
    // is not an NV command (the module answers it itself), "" for silence.
    std::optional<std::string> Answer(const std::string& line);

  private:
    std::string Reply_Locked(const std::string& line);

    mutable std::mutex m_Lock;
    int m_Max_Item;
    int m_Max_Len;
    std::map<int, Qc_Nv_Item> m_Items;
    std::set<int> m_Read_Errors;
    std::set<int> m_Write_Errors;
    std::map<int, std::string> m_Data_Texts;
    bool m_Echo = true;
    int m_Lines_Left = -1;
    std::vector<std::string> m_Lines;
    std::vector<std::pair<int, int>> m_Writes;
};

}  // namespace sim
