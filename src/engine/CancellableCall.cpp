#include "engine/CancellableCall.h"

#include "catalog/fb/FbError.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

std::atomic<int> g_leftBehind{0};

} // namespace

// What the waiting thread and the call's thread share; the call's thread keeps it alive
// when it is left behind.
struct CancellableCall::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void()> job;
    std::exception_ptr error;
    bool hasJob = false;
    bool finished = false;
    bool quit = false;
};

CancellableCall::CancellableCall()
    : m_shared(std::make_shared<Shared>()),
      m_thread(&CancellableCall::work, m_shared)
{
}

CancellableCall::~CancellableCall()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->quit = true;
    }
    m_shared->wake.notify_one();
    // A call left behind may never come back: its thread ends by itself when it does.
    if (m_leftBehind)
        m_thread.detach();
    else
        m_thread.join();
}

int CancellableCall::LeftBehind()
{
    return g_leftBehind.load();
}

void CancellableCall::work(std::shared_ptr<Shared> shared)
{
    Shared &s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.hasJob || s.quit; });
        if (s.quit)
            return;
        std::function<void()> job = std::move(s.job);
        s.hasJob = false;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // What the call owned is let go here, outside the lock: after a call given up that
        // is a detach, which the waiting thread must not wait for.
        job = nullptr;
        lock.lock();
        s.error = error;
        s.finished = true;
        s.done.notify_one();
    }
}

void CancellableCall::run(const FbCanceller &target, const std::function<void()> &call, const Watch &watch)
{
    if (m_leftBehind)
        throw FbError::connectionGivenUp(QStringLiteral("Server ne odgovara; veza sa njim je napuštena"));
    m_cancelAsked = false;
    m_gaveUp = false;
    Shared &s = *m_shared;
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.job = call;
    s.error = nullptr;
    s.finished = false;
    s.hasJob = true;
    s.wake.notify_one();

    qint64 lastPump = 0;
    qint64 cancelledAt = -1;
    qint64 cutAt = -1;
    while (!s.done.wait_for(lock, std::chrono::milliseconds(LookMs), [&s] { return s.finished; })) {
        // The call runs on: the lock is not needed to look at the watch, and the pump
        // must not hold it while the window works.
        lock.unlock();
        const qint64 ms = elapsed.elapsed();
        if (!m_cancelAsked && watch.cancel && watch.cancel(ms)) {
            m_cancelAsked = true;
            cancelledAt = ms;
            target.cancel();
        } else if (cancelledAt >= 0 && cutAt < 0 && !target.isEmpty() && ms - cancelledAt >= CancelPatienceMs) {
            cutAt = ms;
            target.cut();
        } else if (cancelledAt >= 0
                   && (cutAt >= 0 ? ms - cutAt >= CutPatienceMs
                                  : target.isEmpty() && ms - cancelledAt >= CancelPatienceMs)) {
            m_leftBehind = true;
            m_gaveUp = true;
            ++g_leftBehind;
            throw FbError::connectionGivenUp(
                QStringLiteral("Server nije odgovorio ni %1 s posle prekida; veza sa njim je napuštena")
                    .arg((ms - cancelledAt) / 1000));
        }
        if (watch.pump && ms >= FirstPumpMs && ms - lastPump >= LookMs) {
            lastPump = ms;
            watch.pump();
        }
        lock.lock();
    }
    const std::exception_ptr error = s.error;
    s.error = nullptr;
    lock.unlock();
    if (cutAt >= 0) {
        // Back because its connection was cut: whatever it did, the server was not heard.
        m_gaveUp = true;
        throw FbError::connectionGivenUp(
            QStringLiteral("Server nije odgovorio ni %1 s posle prekida; veza sa njim je prekinuta")
                .arg(CancelPatienceMs / 1000));
    }
    if (error)
        std::rethrow_exception(error);
}
