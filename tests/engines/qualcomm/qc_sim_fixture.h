// A channel engine talking to a simulated module on a pseudo-terminal registered in a private
// device table file, at a scaled time, with the owner's messages and the message boxes
// recorded. Also a raw peer for the reader tests and an Intel-HEX writer for programmers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/channel_messages.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "tests/support/recorded_texts.h"

namespace qc_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Random_Bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data) {
        b = static_cast<uint8_t>(rng());
    }
    return data;
}

// Real milliseconds since start, to check that an exchange ended within its limit.
inline int64_t Real_Ms_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The engine's limits count whole seconds of the program clock: a one-second limit ends at the
// next tick, which may come at once, and the engine then sends again what is still unanswered.
// A test that counts requests starts the exchange just after a tick, so that it has the second.
inline void Wait_For_Next_Second() {
    const int64_t second = plat::Wall_Seconds();
    while (plat::Wall_Seconds() == second) {
        plat::Sleep_Ms(1);
    }
}

// Waits (real time, at most limit_ms) until the condition holds; its last value.
inline bool Eventually(const std::function<bool()>& condition, int64_t limit_ms = 5000) {
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (Real_Ms_Since(start) > limit_ms) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Hex_Options {
    uint16_t ext_addr = 0x0010;  // extended linear address record (0: none)
    uint16_t rec_addr = 0x0000;
    uint32_t record_size = 32;
    bool eof = true;
    bool start = true;
    uint16_t start_seg = 0x0010;
    uint16_t start_off = 0x0000;
    const char* line_end = "\r\n";
};

inline std::string Hex_Record(uint8_t type, uint16_t address, const uint8_t* data, size_t n,
                              const char* line_end) {
    static const char* digits = "0123456789ABCDEF";
    std::string text = ":";
    uint32_t sum = static_cast<uint32_t>(n) + (address >> 8) + (address & 0xFF) + type;
    auto put = [&](uint8_t b) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    };
    put(static_cast<uint8_t>(n));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    put(type);
    for (size_t i = 0; i < n; ++i) {
        put(data[i]);
        sum += data[i];
    }
    put(static_cast<uint8_t>(-static_cast<int>(sum)));
    return text + line_end;
}

// An Intel-HEX programmer holding data as one contiguous run.
inline std::string Hex_Text(const Bytes& data, const Hex_Options& o = {}) {
    std::string text;
    if (o.ext_addr != 0) {
        const uint8_t ext[] = {static_cast<uint8_t>(o.ext_addr >> 8),
                               static_cast<uint8_t>(o.ext_addr)};
        text += Hex_Record(0x04, 0, ext, 2, o.line_end);
    }
    for (size_t at = 0; at < data.size(); at += o.record_size) {
        const size_t n = std::min<size_t>(o.record_size, data.size() - at);
        text += Hex_Record(0x00, static_cast<uint16_t>(o.rec_addr + at), data.data() + at, n,
                           o.line_end);
    }
    if (o.start) {
        const uint8_t start[] = {
            static_cast<uint8_t>(o.start_seg >> 8), static_cast<uint8_t>(o.start_seg),
            static_cast<uint8_t>(o.start_off >> 8), static_cast<uint8_t>(o.start_off)};
        text += Hex_Record(0x05, 0, start, 4, o.line_end);
    }
    if (o.eof) {
        text += Hex_Record(0x01, 0, nullptr, 0, o.line_end);
    }
    return text;
}

class Sim_Test : public ::testing::Test {
  protected:
    static constexpr int kCom = 41;

    void SetUp() override {
        static std::atomic<int> counter{0};
        const std::string tag = std::to_string(getpid()) + "_" + std::to_string(counter++);
        m_Dir = std::filesystem::temp_directory_path() / ("qc_sim_" + tag);
        std::filesystem::create_directories(m_Dir);
        m_Table = m_Dir / "devices.txt";
        peer_stop = false;
        peer_got.clear();
        setenv("NALVIO_DEVICE_TABLE", m_Table.c_str(), 1);
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.05);
        plat::Device_Entry id;
        id.com_port = kCom;
        id.description = "Simulated DM port";
        pty = std::make_unique<sim::Pty_Port>(id, m_Table);
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 1;
        qc.m_iCom_Port = kCom;
        qc.m_iBaud_Rate = 115200;
        qc.Load_Com_Params();
    }

    void TearDown() override {
        qc.COM_PORT_CLOSE();
        peer_stop = true;
        if (peer.joinable()) {
            pty->Wake();
            peer.join();
        }
        module.reset();
        pty.reset();
        plat::Set_Time_Scale(m_Old_Scale);
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }

    // A module in the given mode, and the engine's port open on it.
    void Start(sim::Qc_Mode mode, sim::Qc_Module_Config config = {}) {
        module = std::make_unique<sim::Qc_Module>(*pty, std::move(config), mode);
        ASSERT_TRUE(qc.COM_PORT_OPEN()) << qc.m_csError_Info;
    }

    // No module: the port alone, for a peer of the test's own.
    void Start_Raw() {
        ASSERT_TRUE(pty->Appear());
        ASSERT_TRUE(qc.COM_PORT_OPEN()) << qc.m_csError_Info;
    }

    // A peer thread that answers every piece the engine writes with the next reply of the
    // list (the last one repeats); an empty reply is silence.
    void Start_Peer(std::vector<Bytes> replies) {
        peer = std::thread([this, replies = std::move(replies)] {
            size_t next = 0;
            uint8_t buffer[4096];
            while (!peer_stop) {
                int n = pty->Read(buffer, sizeof buffer, 100);
                if (n <= 0) {
                    continue;
                }
                {
                    std::lock_guard<std::mutex> guard(peer_lock);
                    peer_got.insert(peer_got.end(), buffer, buffer + n);
                }
                const Bytes& reply = replies[std::min(next, replies.size() - 1)];
                ++next;
                if (!reply.empty()) {
                    pty->Write(reply.data(), reply.size());
                }
            }
        });
    }
    // A peer thread that waits for the engine's first bytes and then sends each piece of the
    // script after its pause (program ms).
    void Start_Script_Peer(std::vector<std::pair<int64_t, Bytes>> script) {
        peer = std::thread([this, script = std::move(script)] {
            uint8_t buffer[4096];
            int n = 0;
            while (!peer_stop && (n = pty->Read(buffer, sizeof buffer, 100)) <= 0) {
            }
            for (const auto& [pause, bytes] : script) {
                if (peer_stop) {
                    return;
                }
                plat::Sleep_Ms(pause);
                pty->Write(bytes.data(), bytes.size());
            }
        });
    }
    Bytes Peer_Got() {
        std::lock_guard<std::mutex> guard(peer_lock);
        return peer_got;
    }

    std::filesystem::path Write_File(const std::string& name, const Bytes& data) {
        std::filesystem::path path = m_Dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        return path;
    }
    std::filesystem::path Write_Text(const std::string& name, const std::string& text) {
        return Write_File(name, Bytes(text.begin(), text.end()));
    }
    FW_FILE_ITEM Item(const std::string& name, const Bytes& data) {
        FW_FILE_ITEM item;
        item.Name = name;
        item.Path = Write_File(name + ".bin", data);
        item.Size = static_cast<int64_t>(data.size());
        item.Enabled = true;
        return item;
    }

    std::vector<std::string> Texts(uint32_t msg) const {
        return test_support::Texts_Of(owner, msg);
    }
    bool Status_Shown(const std::string& text) const {
        for (const std::string& t : Texts(WM_DL_STATUS_TEXT)) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path m_Dir;
    std::filesystem::path m_Table;
    double m_Old_Scale = 1.0;
    std::unique_ptr<sim::Pty_Port> pty;
    std::unique_ptr<sim::Qc_Module> module;
    plat::Recording_Message_Box boxes;
    plat::Recording_Target owner;
    CDL_QCMM qc;

    std::thread peer;
    std::atomic<bool> peer_stop{false};
    std::mutex peer_lock;
    Bytes peer_got;
};

}  // namespace qc_test
