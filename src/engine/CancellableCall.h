#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class FbAttachment;

// Runs a call to the server on a thread of its own while the calling thread waits, so
// that the window keeps answering and the call can be cancelled while it runs (a
// termination signal, a stop of the run, a time limit): a call made on the window's own
// thread blocks it until the server answers, which may be never.
//
// One call at a time; the caller's thread does nothing with the attachment meanwhile.
class CancellableCall
{
public:
    struct Watch {
        // Called now and then while the call runs (not before it has run a moment).
        std::function<void()> pump;
        // Asked now and then while the call runs, with the time it has taken so far: true
        // cancels it (asked no more after that).
        std::function<bool(qint64 elapsedMs)> cancel;
    };

    CancellableCall();
    ~CancellableCall();
    CancellableCall(const CancellableCall &) = delete;
    CancellableCall &operator=(const CancellableCall &) = delete;

    // Runs call and rethrows what it threw. attachment is what a cancel goes to.
    void run(const FbAttachment &attachment, const std::function<void()> &call, const Watch &watch);
    // The last run was asked to cancel (whether or not the server got there in time).
    bool cancelAsked() const { return m_cancelAsked; }

    // How often the waiting thread looks at the watch, and how long a call runs before it
    // is first pumped: most statements take less, and pay nothing for the window.
    static constexpr int LookMs = 20;
    static constexpr int FirstPumpMs = 50;

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void()> m_job;
    std::exception_ptr m_error;
    bool m_hasJob = false;
    bool m_finished = false;
    bool m_quit = false;
    bool m_cancelAsked = false;
    std::thread m_thread;
};
