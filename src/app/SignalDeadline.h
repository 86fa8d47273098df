#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <thread>

// How long the program may live on once a termination signal has arrived, for work whose
// calls to the server have no bound of their own (after the update run: re-execution of
// failed objects, stamping, the copies of the versions): a server that does not answer must
// not keep an unattended program alive. At the bound the line goes to standard error and
// the process ends with the status given, as a kill would end it there; the next run
// finishes what was left. Looks from its construction to its destruction.
class SignalDeadline
{
public:
    // line: without the program's name, which is put in front of it.
    SignalDeadline(int afterSignalMs, const QByteArray &line, int status);
    ~SignalDeadline();
    SignalDeadline(const SignalDeadline &) = delete;
    SignalDeadline &operator=(const SignalDeadline &) = delete;

    // How often it looks for the signal.
    static constexpr int LookMs = 50;

private:
    void watch();

    const int m_afterMs;
    const QByteArray m_line;
    const int m_status;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};
