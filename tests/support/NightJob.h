#pragma once

#include "engine/RunJournal.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The real program as the companion (or the night's timer) starts it: a copy of the built
// program in a folder of its own, so that its settings file and its folder Log (its run
// journal) lie beside it, apart from any other copy's. Started, watched line by line,
// signalled and waited for by the test.
class NightJob
{
public:
    // folder: where the copy goes (made when missing); settings: lines of its [Settings].
    NightJob(const QString &programPath, const QString &folder, const QStringList &settings = {});
    ~NightJob();
    NightJob(const NightJob &) = delete;
    NightJob &operator=(const NightJob &) = delete;

    bool ready() const { return m_ready; }
    QString program() const { return m_program; }
    QString logFolder() const;
    QString journalPath() const;

    // "-A -D extFolder" in the environment given.
    bool start(const QProcessEnvironment &env, const QString &extFolder);
    qint64 pid() const { return m_pid; }
    bool running() const { return m_process && m_process->state() != QProcess::NotRunning; }
    // Standard error so far.
    QString err();
    // Waits (events processed) until condition holds or the program has ended or
    // deadlineMs have passed; whether condition held.
    bool waitUntil(const std::function<bool()> &condition, int deadlineMs = 120000);
    // Waits until the program has ended (killed at the deadline); its exit code, -1 when it
    // did not end by itself.
    int finish(int deadlineMs = 180000);
    void signal(int sig);
    // SIGKILL, and the wait for the end.
    void kill();
    // Whether the program's journal holds a record of that type (of that database, when named).
    bool journalHas(RunJournal::Type type, const QString &alias = QString()) const;

private:
    bool m_ready = false;
    QString m_folder;
    QString m_program;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    QByteArray m_err;
};
