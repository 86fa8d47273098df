#include "engine/InstallationLock.h"

#include "catalog/fb/FbError.h"
#include "engine/LocalServer.h"
#include "results/OneLine.h"
#include "shared/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// How often a program that waits for the lock looks again.
constexpr int RetryMs = 200;
// How long a program that found the lock held waits for the holder to name itself.
constexpr int HolderNamingMs = 2000;
// Every program waits this long at least: another program may hold this machine's lock for
// the moment it only looks at the catalogue's.
constexpr int MinimumWaitMs = 2000;
// How often it looks again in that first moment.
constexpr int FirstRetryMs = 50;

// One lock of this machine per local server: the port names it (a server's name may be
// written in many ways, its port only in one).
QString machineLockName(const QString &serverName)
{
    const QString server = LocalServer::ServicesServer(serverName);
    const int slash = server.lastIndexOf(QLatin1Char('/'));
    QString port = slash >= 0 ? server.mid(slash + 1) : QStringLiteral("3050");
    port.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    return QStringLiteral("trelvo-server-%1.lock").arg(port.isEmpty() ? QStringLiteral("3050") : port);
}

QString userName()
{
#ifndef Q_OS_WIN
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    return qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
}

QJsonObject toJson(const CatalogueLock::Holder &h)
{
    return {{QStringLiteral("operation"), h.operation}, {QStringLiteral("program"), h.program},
            {QStringLiteral("machine"), h.machine},     {QStringLiteral("process"), h.process},
            {QStringLiteral("user"), h.user},           {QStringLiteral("since"), h.since.toString(Qt::ISODate)},
            {QStringLiteral("journal"), h.journal},     {QStringLiteral("run"), h.runId}};
}

CatalogueLock::Holder fromJson(const QJsonObject &o)
{
    CatalogueLock::Holder h;
    h.held = true;
    h.operation = o.value(QStringLiteral("operation")).toString();
    h.program = o.value(QStringLiteral("program")).toString();
    h.machine = o.value(QStringLiteral("machine")).toString();
    h.process = o.value(QStringLiteral("process")).toVariant().toLongLong();
    h.user = o.value(QStringLiteral("user")).toString();
    h.since = QDateTime::fromString(o.value(QStringLiteral("since")).toString(), Qt::ISODate);
    h.journal = o.value(QStringLiteral("journal")).toString();
    h.runId = o.value(QStringLiteral("run")).toString();
    return h;
}

} // namespace

InstallationLock::InstallationLock(const QString &catalogue, const QString &password, const QString &serverName)
    : m_catalogue(catalogue), m_password(password), m_machine(machineLockName(serverName))
{
}

InstallationLock::~InstallationLock()
{
    release();
}

CatalogueLock::Holder InstallationLock::ThisProcess(const QString &operation)
{
    Holder h;
    h.held = true;
    h.operation = operation;
    h.program = QCoreApplication::applicationFilePath();
    h.machine = QSysInfo::machineHostName();
    h.process = QCoreApplication::applicationPid();
    h.user = userName();
    h.since = QDateTime::currentDateTime();
    return h;
}

QString InstallationLock::HolderText(const Holder &h)
{
    QStringList parts;
    if (!h.program.isEmpty())
        parts << QStringLiteral("program ") + h.program;
    if (!h.machine.isEmpty())
        parts << QStringLiteral("računar ") + h.machine;
    if (h.process != 0)
        parts << QStringLiteral("proces ") + QString::number(h.process);
    if (!h.user.isEmpty())
        parts << QStringLiteral("korisnik ") + h.user;
    if (h.since.isValid())
        parts << QStringLiteral("od ") + h.since.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return parts.join(QStringLiteral(", "));
}

QString InstallationLock::BusyMessage(const Holder &h)
{
    if (!h.known())
        return QStringLiteral("Instalaciju trenutno koristi drugi program (podaci o njemu još nisu upisani); ništa nije "
                              "menjano.");
    return QStringLiteral("Instalaciju trenutno koristi drugi program: %1 (%2); ništa nije menjano.")
        .arg(h.operation.isEmpty() ? QStringLiteral("update") : h.operation, HolderText(h));
}

bool InstallationLock::holderIsAnother(const Holder &h) const
{
    return !(h.process == m_self.process && h.machine == m_self.machine && h.since == m_self.since);
}

CatalogueLock::Holder InstallationLock::machineNoteHolder() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(m_machine.readNote());
    if (!doc.isObject())
        return Holder();
    const Holder h = fromJson(doc.object());
#ifndef Q_OS_WIN
    // A note left by a program that is gone names nobody: the lock is held by one that has
    // not written its own yet.
    if (h.machine == QSysInfo::machineHostName() && h.process > 0 && ::kill(pid_t(h.process), 0) != 0 && errno == ESRCH)
        return Holder();
#endif
    return h;
}

CatalogueLock::Holder InstallationLock::liveHolder()
{
    // The holder names itself a moment after it took the lock: a row still naming one
    // that is gone is the one before it.
    Holder named;
    WaitFor(
        [&] {
            try {
                const Holder h = m_lock->holder();
                if (h.held && m_lock->attachmentAlive(h.attachment)) {
                    named = h;
                    return true;
                }
            } catch (const FbError &) {
                return true;
            }
            return false;
        },
        HolderNamingMs);
    return named;
}

void InstallationLock::writeHolder()
{
    m_lock->writeHolder(m_self);
}

InstallationLock::Result InstallationLock::acquire(const QString &operation, const Waiting &how)
{
    Result result;
    if (m_held) {
        result.outcome = Result::Acquired;
        return result;
    }
    m_self = ThisProcess(operation);
    if (!m_lock) {
        m_lock = std::make_unique<CatalogueLock>(m_catalogue, m_password);
        m_lock->setGiveUpWhen(m_giveUpWhen);
    }
    bool started = false;
    bool told = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The lock of this machine is held by a program with the server stopped; a program
        // that only looks holds it for the moment it looks.
        if (m_machine.tryLock()) {
            // Whoever meets this machine's lock held names this program, even while it only looks.
            m_machine.writeNote(QJsonDocument(toJson(m_self)).toJson(QJsonDocument::Compact));
            try {
                if (m_lock->tryAcquire()) {
                    const Holder before = m_lock->holder();
                    if (before.held && holderIsAnother(before) && !m_lock->attachmentAlive(before.attachment)) {
                        // Its note stays until the caller has dealt with what it left.
                        result.previousUnfinished = true;
                        result.holder = before;
                    } else {
                        writeHolder();
                        m_confirmed = true;
                    }
                    m_machine.unlock();
                    m_held = true;
                    result.outcome = Result::Acquired;
                    return result;
                }
                m_machine.unlock();
                result.holder = liveHolder();
                result.outcome = Result::Busy;
            } catch (const FbError &e) {
                m_lock->drop();
                result.outcome = Result::Failed;
                result.error = OneLine(e.text());
                // Nobody here has the server stopped (this machine's lock is ours): a server
                // that does not answer is down, and waiting does not bring it back. A run that
                // died with it stopped left nobody to start it: started once, with the lock
                // held, so that no other program of this machine comes between.
                if (how.startServer && !started && (e.isConnectionLoss() || e.isShutdown())) {
                    started = true;
                    const bool up = how.startServer();
                    m_machine.unlock();
                    if (up)
                        continue;
                    return result;
                }
                m_machine.unlock();
                return result;
            }
        } else if (!m_machine.error().isEmpty()) {
            result.outcome = Result::Failed;
            result.error = m_machine.error();
            return result;
        } else {
            // The holder has the server stopped: its note says who it is.
            result.outcome = Result::Busy;
            result.holder = machineNoteHolder();
        }
        if (clock.elapsed() >= qMax(how.waitMs, MinimumWaitMs) || (how.cancelled && how.cancelled()))
            break;
        if (result.outcome == Result::Busy && !told && how.busy && result.holder.known()) {
            told = true;
            how.busy(result.holder);
        }
        const qint64 until = clock.elapsed() + (clock.elapsed() < MinimumWaitMs ? FirstRetryMs : RetryMs);
        while (clock.elapsed() < until) {
            if (how.pump)
                how.pump();
            QThread::msleep(20);
        }
    }
    // Keeps no attachment while it does not hold the lock.
    m_lock->drop();
    return result;
}

void InstallationLock::abandon() noexcept
{
    if (m_lock)
        m_lock->abandon();
    m_machine.unlock();
    m_held = false;
    m_suspended = false;
    m_confirmed = false;
}

void InstallationLock::setGiveUpWhen(std::function<bool()> giveUp)
{
    m_giveUpWhen = std::move(giveUp);
    if (m_lock)
        m_lock->setGiveUpWhen(m_giveUpWhen);
}

void InstallationLock::confirm()
{
    if (!m_held || m_confirmed)
        return;
    m_confirmed = true;
    if (m_suspended)
        return;
    try {
        writeHolder();
    } catch (const FbError &) {
        // The note is for others to read; the lock itself is held all the same.
    }
}

void InstallationLock::setJournal(const QString &journal, const QString &runId)
{
    m_self.journal = journal;
    m_self.runId = runId;
    if (!m_held || m_suspended || !m_confirmed)
        return;
    try {
        writeHolder();
    } catch (const FbError &) {
        // The note is for others to read; the lock itself is held all the same.
    }
}

bool InstallationLock::suspend(int waitMs)
{
    if (!m_held || m_suspended)
        return m_held;
    if (!WaitFor([this] { return m_machine.tryLock(); }, waitMs))
        return false;
    m_machine.writeNote(QJsonDocument(toJson(m_self)).toJson(QJsonDocument::Compact));
    m_lock->drop();
    m_suspended = true;
    return true;
}

InstallationLock::Resumed InstallationLock::resume(int waitMs)
{
    if (!m_held)
        return Resumed::TakenByAnother;
    if (!m_suspended)
        return Resumed::Held;
    Resumed outcome = Resumed::NotReached;
    WaitFor(
        [&] {
            try {
                if (m_lock->tryAcquire()) {
                    if (m_confirmed)
                        writeHolder();
                    outcome = Resumed::Held;
                } else {
                    outcome = Resumed::TakenByAnother;
                }
                return true;
            } catch (const FbError &e) {
                m_lock->drop();
                // Not up yet; anything else will not pass by waiting.
                return !e.isConnectionLoss() && !e.isShutdown();
            }
        },
        waitMs, RetryMs);
    if (outcome == Resumed::NotReached)
        return outcome;
    m_suspended = false;
    m_machine.unlock();
    if (outcome == Resumed::TakenByAnother) {
        m_lock->drop();
        m_held = false;
    }
    return outcome;
}

bool InstallationLock::stillHeld(int waitMs)
{
    if (!m_held)
        return false;
    if (!m_suspended) {
        if (m_lock->answers())
            return true;
        // The server dropped the attachment (restarted by hand, a lost network): taken again
        // when nobody else took it meanwhile.
        m_lock->drop();
        if (!WaitFor([this] { return m_machine.tryLock(); }, waitMs)) {
            m_held = false;
            return false;
        }
        m_suspended = true;
    }
    // A server that does not answer lets nobody else in either.
    return resume(waitMs) != Resumed::TakenByAnother;
}

void InstallationLock::release() noexcept
{
    if (m_lock) {
        // A journal still named was left with steps in force: the note keeps saying so,
        // so that whoever holds the lock next undoes them.
        if (m_held && !m_suspended && m_confirmed && m_self.journal.isEmpty())
            m_lock->release();
        else
            m_lock->drop();
    }
    m_machine.unlock();
    m_held = false;
    m_suspended = false;
    m_confirmed = false;
}
