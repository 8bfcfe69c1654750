// A manual-reset event: once set it stays set until reset; waits count program time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

class Manual_Event {
  public:
    void Set() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Set = true;
        m_Cv.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Set = false;
    }
    bool Is_Set() const {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Set;
    }
    // True when the event was set within ms of program time.
    bool Wait(int64_t ms) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Cv.wait_for(lock, std::chrono::milliseconds(plat::Real_Ms(ms)),
                             [this] { return m_Set; });
    }

  private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Cv;
    bool m_Set = false;
};
