#include "app/SignalDeadline.h"

#include "platform/TerminationSignals.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

SignalDeadline::SignalDeadline(int afterSignalMs, const QByteArray &line, int status)
    : m_afterMs(afterSignalMs), m_line(line), m_status(status), m_thread(&SignalDeadline::watch, this)
{
}

SignalDeadline::~SignalDeadline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disarmed = true;
    }
    m_done.notify_one();
    m_thread.join();
}

void SignalDeadline::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag the handler sets: the only one safe to read from this thread.
    while (!TerminationSignals::requested())
        if (m_done.wait_for(lock, std::chrono::milliseconds(LookMs), [this] { return m_disarmed; }))
            return;
    if (m_done.wait_for(lock, std::chrono::milliseconds(m_afterMs), [this] { return m_disarmed; }))
        return;
    std::fprintf(stderr, "trelvo: %s\n", m_line.constData());
    std::fflush(stderr);
    std::fflush(stdout);
    // Nothing else may run on: the thread that would has waited on the server all along.
    std::_Exit(m_status);
}
