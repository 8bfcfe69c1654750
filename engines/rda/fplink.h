// The engine's typed interface to the vendor flashing library: the library is loaded once per
// process from the tool folder, and each of its objects is a class here that owns its handle.
// A class whose library is missing holds no handle; its calls then report failure.
#pragma once

#include <memory>
#include <string>

#include "engines/rda/fplink_api.h"
#include "platform/vendor_library.h"

namespace fplink {

constexpr const char* kLibrary_Name = "fplink.dll";

// The loaded functions, or nullptr with *error naming what is missing.
struct Api;
const Api* Get_Api(std::string* error);

class TargetConnection {
  public:
    // Null (no connection) when the library is missing or refuses the port.
    static std::unique_ptr<TargetConnection> Create(const std::string& port_name);
    ~TargetConnection();
    TargetConnection(const TargetConnection&) = delete;
    TargetConnection& operator=(const TargetConnection&) = delete;
    FPLINK_HANDLE Handle() const { return m_Handle; }

  private:
    explicit TargetConnection(FPLINK_HANDLE handle) : m_Handle(handle) {}
    FPLINK_HANDLE m_Handle;
};

class ChipInfo {
  public:
    explicit ChipInfo(TargetConnection& connection);
    ~ChipInfo();
    ChipInfo(const ChipInfo&) = delete;
    ChipInfo& operator=(const ChipInfo&) = delete;
    int probeDevice();
    int hostPrepareRamRun(bool first, bool second);
    FPLINK_HANDLE Handle() const { return m_Handle; }

  private:
    FPLINK_HANDLE m_Handle = nullptr;
};

class LodData {
  public:
    LodData() = default;  // the library's object is made by the first load
    ~LodData();
    LodData(const LodData&) = delete;
    LodData& operator=(const LodData&) = delete;
    bool load(const std::string& ansi_path);
    // The header of the loaded file; null before a successful load.
    FPLINK_HANDLE getHeader();
    void mergeForFlash();
    FPLINK_HANDLE Handle() const { return m_Handle; }

  private:
    FPLINK_HANDLE m_Handle = nullptr;
};

class FlashInfo {
  public:
    FlashInfo();
    ~FlashInfo();
    FlashInfo(const FlashInfo&) = delete;
    FlashInfo& operator=(const FlashInfo&) = delete;
    int loadFromLodHeader(FPLINK_HANDLE header);

  private:
    FPLINK_HANDLE m_Handle = nullptr;
};

class FlashProgram {
  public:
    FlashProgram(TargetConnection& connection, ChipInfo& chip);
    ~FlashProgram();
    FlashProgram(const FlashProgram&) = delete;
    FlashProgram& operator=(const FlashProgram&) = delete;
    void setWaitEventTimeout(unsigned ms);
    int checkStart();
    int program(LodData& lod, FPLINK_Progress_Fn* progress, void* user);
    int verify(LodData& lod, bool first, bool second);
    int erase(unsigned base, unsigned size);

  private:
    FPLINK_HANDLE m_Handle = nullptr;
};

class RamRun {
  public:
    RamRun();
    ~RamRun();
    RamRun(const RamRun&) = delete;
    RamRun& operator=(const RamRun&) = delete;
    bool init(ChipInfo& chip, LodData& lod, TargetConnection& connection);
    int run();

  private:
    FPLINK_HANDLE m_Handle = nullptr;
};

}  // namespace fplink
