// The tool runner's pipe made to fail for the life of an object.
#pragma once

#include "platform/tool_runner.h"

namespace test_support {

class Pipe_Fault {
  public:
    Pipe_Fault() { plat::Set_Pipe_Fault(true); }
    ~Pipe_Fault() { plat::Set_Pipe_Fault(false); }
    Pipe_Fault(const Pipe_Fault&) = delete;
    Pipe_Fault& operator=(const Pipe_Fault&) = delete;
};

}  // namespace test_support
