#pragma once

#include <QElapsedTimer>

#include <functional>

// Runs the event-loop hook between units of long work, but at most once per interval:
// running the loop after every one of 200,000 rows would cost more than the rows.
class ThrottledPump
{
public:
    explicit ThrottledPump(int intervalMs = 15) : m_intervalMs(intervalMs) {}

    void setHook(std::function<void()> hook) { m_hook = std::move(hook); }
    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }

    // Starts a piece of work: the first interval counts from now.
    void start() { m_timer.start(); }
    // Runs the hook when the interval has passed since the last run (or the start).
    void maybePump()
    {
        if (!m_hook)
            return;
        if (!m_timer.isValid() || m_timer.elapsed() >= m_intervalMs)
            pumpNow();
    }
    void pumpNow()
    {
        if (!m_hook)
            return;
        m_hook();
        m_timer.start();
    }

private:
    std::function<void()> m_hook;
    QElapsedTimer m_timer;
    int m_intervalMs;
};
