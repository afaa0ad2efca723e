// An output pin's queue of outgoing entries and the sender thread that
// delivers them downstream, in the order they were queued. Output pins that
// must not hold up the streaming thread (the ring buffer's output, the smart
// tee's preview, the frame rate converter's output) derive from it; the pin
// class provides GetPeerMemInput() and GetConnected(), and may provide
// OnSampleDelivered(IMediaSample*), which the thread calls after each sample
// it passed downstream and before it takes the next entry (so a drain waits
// for it too).
//
// Every entry holds its own sample reference, so the queue's depth is bounded
// by the buffers of the allocator its samples come from. Entries are taken
// only while the thread runs; the thread delivers one entry per wake-up,
// outside the queue lock, and no other lock is taken under it. A sample whose
// pin has lost its downstream input is released undelivered and the thread
// goes on serving the queue, so queued buffers always return to their
// allocator. The thread is stopped (joined) before the queue is emptied, on
// StopSender and on destruction alike.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include "framework/guards.h"
#include "framework/worker_thread.h"
#include "platform/com.h"

template <class Pin, int Variant = 0>
class CPinOutputThread {
public:
    // A sample entry (sample set), an end-of-stream entry (no sample) or a
    // new-segment entry (newSegment set).
    struct Entry {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        double rate = 0;
        bool newSegment = false;
        IMediaSample* sample = nullptr;
    };

    CPinOutputThread() = default;
    ~CPinOutputThread()
    {
        Stop();
        Flush();
    }
    CPinOutputThread(const CPinOutputThread&) = delete;
    CPinOutputThread& operator=(const CPinOutputThread&) = delete;

    // Starts the thread when none runs; its failure as an HRESULT.
    HRESULT Start()
    {
        std::lock_guard<std::mutex> serial(m_threadLock);
        if (m_worker.IsRunning())
            return S_OK;
        return m_worker.Start(this, &ThreadProc);
    }

    // Tells the thread to end and joins it: a delivery under way finishes
    // first. What is still queued stays queued (Flush releases it).
    void Stop()
    {
        std::lock_guard<std::mutex> serial(m_threadLock);
        m_worker.RequestStop();
        {
            std::lock_guard<std::mutex> lock(m_lock);
        }
        m_idle.notify_all();
        m_worker.Stop(INFINITE, FALSE);
    }

    bool IsThreadRunning() const { return m_worker.IsRunning(); }

    // The sender's operations as the preview pins call them: start the
    // thread; stop it and release what is still queued, undelivered; release
    // what is queued while the thread goes on.
    HRESULT StartSender() { return Start(); }
    void StopSender()
    {
        Stop();
        Flush();
    }
    void FlushQueue() { Flush(); }

    // Queues a sample (a reference is added), or the end of the stream for
    // none; false, and nothing queued, while the thread does not run.
    bool QueueSample(IMediaSample* sample)
    {
        Entry e;
        e.sample = sample;
        return Post(e);
    }

    bool QueueNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
    {
        Entry e;
        e.start = start;
        e.stop = stop;
        e.rate = rate;
        e.newSegment = true;
        return Post(e);
    }

    // Releases every queued entry undelivered. A wake-up still pending finds
    // the queue empty and waits again.
    void Flush()
    {
        std::deque<Entry> dropped;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            dropped.swap(m_queue);
            m_outstanding.store(m_delivering ? 1 : 0, std::memory_order_release);
        }
        m_idle.notify_all();
        for (Entry& e : dropped)
            if (e.sample)
                e.sample->Release();
    }

    int GetQueueCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<int>(m_queue.size());
    }

    // Waits until every queued entry has gone downstream (or the thread no
    // longer runs), so that a delivery on another thread follows them.
    void Drain()
    {
        if (m_outstanding.load(std::memory_order_acquire) == 0)
            return;
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait(lock, [this] { return (m_queue.empty() && !m_delivering) || !m_worker.IsRunning(); });
    }

private:
    bool Post(Entry& e)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_worker.IsRunning())
            return false;
        if (e.sample)
            e.sample->AddRef();
        const bool wasEmpty = m_queue.empty();
        m_queue.push_back(e);
        m_outstanding.fetch_add(1, std::memory_order_release);
        // The thread signals itself again while entries remain after the one
        // it takes, so only an entry into an empty queue needs to wake it.
        if (wasEmpty)
            m_worker.Signal();
        return true;
    }

    static unsigned ThreadProc(void* owner)
    {
        auto* self = static_cast<CPinOutputThread*>(owner);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        self->Run();
        CoUninitialize();
        return 0;
    }

    void Run()
    {
        Pin* pin = static_cast<Pin*>(this);
        HANDLE wake = m_worker.WakeEvent();
        while (m_worker.IsRunning()) {
            WaitForSingleObject(wake, INFINITE);
            if (!m_worker.IsRunning())
                break;
            Entry e;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_queue.empty())
                    continue;
                e = m_queue.front();
                m_queue.pop_front();
                m_delivering = true;
                if (!m_queue.empty())
                    m_worker.Signal();
            }
            if (e.newSegment) {
                if (IPin* peer = pin->GetConnected())
                    peer->NewSegment(e.start, e.stop, e.rate);
            } else if (e.sample) {
                DeliverSample(pin->GetPeerMemInput(), e.sample);
                if constexpr (requires { pin->OnSampleDelivered(e.sample); })
                    pin->OnSampleDelivered(e.sample);
            } else if (IPin* peer = pin->GetConnected()) {
                peer->EndOfStream();
            }
            if (e.sample)
                e.sample->Release();
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_delivering = false;
                m_outstanding.store(static_cast<int>(m_queue.size()), std::memory_order_release);
            }
            m_idle.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_delivering = false;
            m_outstanding.store(static_cast<int>(m_queue.size()), std::memory_order_release);
        }
        m_idle.notify_all();
    }

    CWorkerThread m_worker;
    std::mutex m_threadLock;  // Start against Stop
    std::mutex m_lock;        // the queue
    std::condition_variable m_idle;
    std::deque<Entry> m_queue;
    bool m_delivering = false;
    // Entries queued or being delivered (written under the queue lock), so
    // that a drain with nothing outstanding takes no lock.
    std::atomic<int> m_outstanding{0};
};
