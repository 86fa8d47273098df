#pragma once

#include <QElapsedTimer>
#include <QThread>

// How often a wait for the server (its processes, its port, its answer) looks again: short,
// so that nobody waits longer than the server takes.
constexpr int WaitStepMs = 20;

// Looks at condition at once and then every stepMs until it holds or patienceMs have
// passed (it is looked at once more at the end); whether it held. The wait follows the
// state itself, never a fixed time, and gives a slow server all of patienceMs.
template<typename Condition>
bool WaitFor(Condition condition, int patienceMs, int stepMs = WaitStepMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        const qint64 left = qint64(patienceMs) - clock.elapsed();
        if (left <= 0)
            return false;
        QThread::msleep(ulong(qMin<qint64>(stepMs, left)));
    }
}
