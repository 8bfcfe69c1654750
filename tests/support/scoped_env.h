// An environment variable set for the life of an object, and what stood there before put back.
#pragma once

#include <cstdlib>
#include <string>

namespace test_support {

class Scoped_Env {
  public:
    Scoped_Env(const char* name, const std::string& value) : m_Name(name) {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        m_Old = m_Had ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~Scoped_Env() {
        if (m_Had) {
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        } else {
            unsetenv(m_Name.c_str());
        }
    }
    Scoped_Env(const Scoped_Env&) = delete;
    Scoped_Env& operator=(const Scoped_Env&) = delete;

  private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

}  // namespace test_support
