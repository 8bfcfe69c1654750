// The master-control PC of the production line, as the station meets it over TCP: it accepts
// the station's client connection, reads its texts, and answers over a connection of its own to
// the station's listening side: "INIT:OC:OK" for an INIT, the barcode text for
// "REQUIRE:BARCODE". A script makes it late, silent, or send its texts split or merged.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct Master_Peer_Script {
    bool answer_init = true;
    int64_t init_delay_ms = 0;  // program time before the acknowledgement
    std::string init_reply = "INIT:OC:OK";
    // Empty: "REQUIRE:BARCODE" is never answered.
    std::string barcode_reply;
    int64_t barcode_delay_ms = 0;
    // The barcode text goes out with the acknowledgement, as one text.
    bool merge_init_and_barcode = false;
    // Above 0: each reply is sent in two pieces, cut after this many bytes, split_pause_ms apart.
    size_t split_at = 0;
    int64_t split_pause_ms = 50;
};

class Master_Peer {
  public:
    Master_Peer() = default;
    ~Master_Peer();
    Master_Peer(const Master_Peer&) = delete;
    Master_Peer& operator=(const Master_Peer&) = delete;

    // Listens on 127.0.0.1:listen_port (0: any free port) and answers to station_port there.
    bool Start(uint16_t listen_port, uint16_t station_port, const Master_Peer_Script& script);
    void Stop();
    uint16_t Port() const { return m_Port; }
    void Set_Script(const Master_Peer_Script& script);
    void Set_Station_Port(uint16_t port);

    // Every text received from the station, one entry per receive.
    std::vector<std::string> Received() const;
    // Waits (real time, polling) until the received texts together hold text.
    bool Wait_Received(const std::string& text, int real_ms) const;
    // How many replies it has sent.
    int Replies_Sent() const { return m_Replies.load(); }
    // Sends text to the station's listening side now, outside the script.
    bool Send_To_Station(const std::string& text);

  private:
    void Loop();
    void Answer(const std::string& text);
    Master_Peer_Script Script() const;

    int m_Listen_Fd = -1;
    int m_Wake[2] = {-1, -1};
    uint16_t m_Port = 0;
    std::atomic<uint16_t> m_Station_Port{0};
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Replies{0};
    mutable std::mutex m_Lock;
    Master_Peer_Script m_Script;
    std::vector<std::string> m_Received;
};

}  // namespace sim
