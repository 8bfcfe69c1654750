// The page's console on memory for the life of the object: what it reads comes from a text, what
// it writes is kept; the page lets go of both streams before they close.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dlg_example.h"

namespace page_test {

class Memory_Console {
  public:
    Memory_Console(CDlg_Example& page, const std::string& input) : m_Page(page), m_Input(input) {
        m_In = fmemopen(m_Input.data(), m_Input.size(), "r");
        m_Out = open_memstream(&m_Written, &m_Size);
        m_Page.m_hConsole_In = m_In;
        m_Page.m_hConsole_Out = m_Out;
    }
    ~Memory_Console() {
        m_Page.m_hConsole_Out = nullptr;
        m_Page.m_hConsole_In = nullptr;
        std::fclose(m_In);
        std::fclose(m_Out);
        std::free(m_Written);
    }
    Memory_Console(const Memory_Console&) = delete;
    Memory_Console& operator=(const Memory_Console&) = delete;

    // All the page has written so far.
    std::string Written() {
        std::fflush(m_Out);
        return std::string(m_Written, m_Size);
    }

  private:
    CDlg_Example& m_Page;
    std::string m_Input;
    std::FILE* m_In = nullptr;
    std::FILE* m_Out = nullptr;
    char* m_Written = nullptr;
    size_t m_Size = 0;
};

}  // namespace page_test
