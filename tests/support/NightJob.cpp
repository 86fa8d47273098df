#include "NightJob.h"

#include "engine/RunJournal.h"
#include "platform/Cp1250.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

NightJob::NightJob(const QString &programPath, const QString &folder, const QStringList &settings)
    : m_folder(folder), m_program(QDir(folder).filePath(QStringLiteral("trelvo")))
{
    QDir().mkpath(folder);
    QFile::remove(m_program);
    if (!QFile::copy(programPath, m_program))
        return;
    QFile(m_program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!settings.isEmpty()) {
        QFile ini(QDir(folder).filePath(QStringLiteral("trelvo.INI")));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write(Cp1250::encode(QStringLiteral("[Settings]\r\n") + settings.join(QStringLiteral("\r\n"))
                                 + QStringLiteral("\r\n")));
    }
    m_ready = true;
}

NightJob::~NightJob()
{
    if (running())
        kill();
}

QString NightJob::logFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("Log"));
}

QString NightJob::journalPath() const
{
    return RunJournal::PathIn(logFolder());
}

bool NightJob::start(const QProcessEnvironment &env, const QString &extFolder)
{
    m_err.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(m_folder);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(m_program, {QStringLiteral("-A"), QStringLiteral("-D"), extFolder});
    if (!m_process->waitForStarted(10000))
        return false;
    m_pid = m_process->processId();
    return true;
}

QString NightJob::err()
{
    if (m_process)
        m_err += m_process->readAllStandardError();
    return QString::fromUtf8(m_err);
}

bool NightJob::waitUntil(const std::function<bool()> &condition, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < deadlineMs) {
        if (condition())
            return true;
        if (!running())
            return condition();
        QTest::qWait(2);
    }
    return false;
}

int NightJob::finish(int deadlineMs)
{
    if (!m_process)
        return -1;
    QElapsedTimer clock;
    clock.start();
    while (running() && clock.elapsed() < deadlineMs)
        QTest::qWait(20);
    if (running()) {
        kill();
        return -1;
    }
    err();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void NightJob::signal(int sig)
{
    if (running())
        ::kill(pid_t(m_pid), sig);
}

void NightJob::kill()
{
    if (!running())
        return;
    ::kill(pid_t(m_pid), SIGKILL);
    m_process->waitForFinished(10000);
    err();
}

bool NightJob::journalHas(RunJournal::Type type, const QString &alias) const
{
    for (const RunJournal::Record &r : RunJournal::read(journalPath()).records)
        if (r.type == type
            && (alias.isEmpty() || r.fields.value(QStringLiteral("alias")).toString() == alias))
            return true;
    return false;
}
