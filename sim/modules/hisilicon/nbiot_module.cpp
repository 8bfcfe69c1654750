/*
 * Plays an NB-IoT module by hooking its own answers into an At_Module, whose thread calls Answer
 * for each line unless silence is set. Lines that Answer leaves alone fall back to the At_Module's
 * table and default reply. A second thread, present only between Start_Banner and Stop_Banner,
 * writes the banner to the same port.
 */
#include "sim/modules/hisilicon/nbiot_module.h"

#include "platform/clock.h"
#include "platform/text.h"

namespace sim {
namespace {

bool Starts_With_Ignore_Case(const std::string& line, std::string_view prefix) {
    return line.size() >= prefix.size() && plat::Iequals(line.substr(0, prefix.size()), prefix);
}

}  // namespace

// m_Imei is set from m_Config because the parameter has been moved from by then; this relies on
// m_Config being declared before m_Imei.
NbIot_Module::NbIot_Module(Pty_Port& port, NbIot_Module_Config config)
    : m_Port(port), m_Config(std::move(config)), m_Imei(m_Config.imei), m_At(port) {
    m_Port.Appear();
    m_At.Set_Silent(m_Config.silent);
    m_At.Set_Handler([this](const std::string& line) { return Answer(line); });
}

NbIot_Module::~NbIot_Module() {
    // The banner thread uses members of this object, and destroying a std::thread that is still
    // joinable ends the program.
    Stop_Banner();
}

std::string NbIot_Module::Imei() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Imei;
}

std::vector<std::string> NbIot_Module::Id_Writes() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Id_Writes;
}

std::optional<At_Reply> NbIot_Module::Answer(const std::string& line) {
    // Comes first, so in this mode neither ID writes nor download requests are recorded.
    if (m_Config.error_all) {
        return At_Answer({"ERROR"});
    }
    if (plat::Iequals(line, "AT+CGSN=1")) {
        return At_Answer({"+CGSN:" + Imei(), "OK"});
    }
    if (plat::Iequals(line, "ATI")) {
        return At_Answer({"Tervane", "NB-IoT", m_Config.revision_line, "OK"});
    }
    for (const auto& [prefix, accept] :
         {std::pair<std::string_view, bool>{"AT+YUSETID=1,", m_Config.accept_yusetid},
          std::pair<std::string_view, bool>{"AT+NTSETID=1,", m_Config.accept_ntsetid}}) {
        if (Starts_With_Ignore_Case(line, prefix)) {
            std::lock_guard<std::mutex> guard(m_Lock);
            // Refused writes are recorded too; only an accepted one changes the IMEI, to whatever
            // text follows the prefix.
            m_Id_Writes.push_back(line);
            if (!accept) {
                return At_Answer({"ERROR"});
            }
            m_Imei = line.substr(prefix.size());
            return At_Answer({"OK"});
        }
    }
    if (plat::Iequals(line, "AT+YDOWNLOAD=1")) {
        ++m_Download_Requests;
        return At_Answer({"OK"});
    }
    return std::nullopt;
}

void NbIot_Module::Start_Banner(const std::string& banner, int64_t period_ms, int64_t delay_ms) {
    // The old thread must be joined before the flag is cleared, or it could miss its stop.
    Stop_Banner();
    {
        std::lock_guard<std::mutex> guard(m_Banner_Lock);
        m_Banner_Stop = false;
    }
    m_Banner = std::thread([this, banner, period_ms, delay_ms]() {
        auto wait = [this](int64_t ms) {
            std::unique_lock<std::mutex> guard(m_Banner_Lock);
            // True means the time ran out and the banner is due; false means a stop was asked for.
            return !m_Banner_Cv.wait_for(guard, std::chrono::milliseconds(plat::Real_Ms(ms)),
                                         [this] { return m_Banner_Stop; });
        };
        if (!wait(delay_ms)) {
            return;
        }
        do {
            m_Port.Write(banner, 200);
        } while (wait(period_ms));
    });
}

void NbIot_Module::Stop_Banner() {
    {
        std::lock_guard<std::mutex> guard(m_Banner_Lock);
        m_Banner_Stop = true;
    }
    m_Banner_Cv.notify_all();
    if (m_Banner.joinable()) {
        m_Banner.join();
    }
}

}  // namespace sim
