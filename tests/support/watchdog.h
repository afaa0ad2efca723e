// Fails the test binary within a limit instead of letting a deadlock hang it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_lock);
              // Returns false only when the limit passes with m_finished still false; the
              // predicate also covers spurious wakeups and a destructor that ran before the wait
              // began.
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: the test did not finish in time\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last, so the thread starts only after the lock, condition and flag it uses are
    // constructed.
    std::thread m_thread;
};
