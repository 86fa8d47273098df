#pragma once

#include "catalog/fb/FbAttachment.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <thread>

// Runs a call to the server on a thread of its own while the calling thread waits, so
// that the window keeps answering and the call can be cancelled while it runs (a
// termination signal, a stop of the run, a time limit): a call made on the window's own
// thread blocks it until the server answers, which may be never.
//
// A cancel has an end as well. A call that has not returned CancelPatienceMs after its
// cancel has its connection cut on this side; one that has not returned CutPatienceMs
// after that (or, with nothing to cut, CancelPatienceMs after the cancel) is given up: run
// throws, and the call is left to run on by itself on its thread. Such a call must own
// what it uses (captured by value or by shared ownership): nothing waits for it, nothing
// touches what it works with, not even the program's end.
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
    // Waits for the thread, unless a call was left behind on it.
    ~CancellableCall();
    CancellableCall(const CancellableCall &) = delete;
    CancellableCall &operator=(const CancellableCall &) = delete;

    // Runs call and rethrows what it threw. target is what a cancel goes to (empty while
    // there is no attachment yet, as during the attach). A call given up throws FbError
    // (a lost connection) whatever the call itself did.
    void run(const FbCanceller &target, const std::function<void()> &call, const Watch &watch);
    // The last run was asked to cancel (whether or not the server got there in time).
    bool cancelAsked() const { return m_cancelAsked; }
    // The last run was cancelled and the server did not answer in time: its connection
    // was cut (nothing more reaches the server on it), and the call may even be inside
    // the client library still (leftBehind).
    bool gaveUp() const { return m_gaveUp; }
    // A call did not come back even after its connection was cut: it runs on by itself on
    // this object's thread, and this object makes no further call.
    bool leftBehind() const { return m_leftBehind; }
    // Calls left behind in this process so far: its end must not wait for them (static
    // destructors and the client library's own shutdown would).
    static int LeftBehind();

    // How often the waiting thread looks at the watch, and how long a call runs before it
    // is first pumped: most statements take less, and pay nothing for the window.
    static constexpr int LookMs = 20;
    static constexpr int FirstPumpMs = 50;
    // A server that answers ends a cancelled statement within a fraction of a second (it
    // looks for the request between its steps); five seconds leave a busy one room, and
    // keep a program ended by a signal within seconds of it. A call still running then
    // is taken for a server that no longer answers (stopped, frozen, cut off).
    static constexpr int CancelPatienceMs = 5000;
    // A cut connection wakes the call at once (its socket is closed under it); one that
    // is not back within this is stuck elsewhere in the client library.
    static constexpr int CutPatienceMs = 2000;

private:
    struct Shared;
    static void work(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_cancelAsked = false;
    bool m_gaveUp = false;
    bool m_leftBehind = false;
};
