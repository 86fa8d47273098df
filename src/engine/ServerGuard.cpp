#include "engine/ServerGuard.h"

#include "catalog/CatalogueGateway.h"
#include "catalog/FirebirdServerControl.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "engine/AccessModes.h"
#include "engine/CancellableCall.h"
#include "engine/InstallationLock.h"
#include "engine/LocalServer.h"
#include "engine/Progress.h"
#include "engine/RunJournal.h"
#include "engine/RunObserver.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "shared/Operator.h"
#include "shared/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kInfo = QStringLiteral("Info");
const QString kStopping = QStringLiteral("Zaustavljanje servera");
const QString kStarting = QStringLiteral("Startovanje servera");
const QString kNotStarted = QStringLiteral("Server nije startovan. Update baze prekinut!");

} // namespace

ServerGuard::ServerGuard(FirebirdServerControl *server, RunJournal *journal, RunObserver &events, Progress &progress,
                         Operator &op, std::function<void()> pump, const QString &serverName, const QString &password)
    : m_server(server),
      m_journal(journal),
      m_events(events),
      m_progress(progress),
      m_op(op),
      m_pump(std::move(pump)),
      m_serverName(serverName),
      m_password(password)
{
}

void ServerGuard::info(const QString &source, const QString &message)
{
    m_events.logRow(source, message, QString(), QString(), LogInfo);
}

void ServerGuard::error(const QString &source, const QString &message)
{
    m_events.logRow(source, message, QString(), QString(), LogError);
}

// --- the journal

bool ServerGuard::journalOpen() const
{
    return m_journal && m_journal->isOpen();
}

bool ServerGuard::journalFailed() const
{
    return m_journal && m_journal->failed();
}

QString ServerGuard::journalFailure() const
{
    return journalFailed() ? QStringLiteral("Dnevnik update-a nije upisan: ") + OneLine(m_journal->lastError())
                           : QString();
}

void ServerGuard::logJournalFailure(bool stepTaken)
{
    // Once: every record after the first failure is refused for the same reason.
    if (m_journalFailureLogged)
        return;
    m_journalFailureLogged = true;
    error(kInfo, journalFailure() + (stepTaken ? QString() : QStringLiteral("; korak nije izvršen")));
}

bool ServerGuard::recordBefore(RunJournal::Type type, const QJsonObject &fields)
{
    if (!journalOpen())
        return true;
    if (m_journal->record(type, fields))
        return true;
    // A crash after the step would leave nothing to undo it by.
    logJournalFailure(false);
    return false;
}

void ServerGuard::recordAfter(RunJournal::Type type, const QJsonObject &fields)
{
    // Should the record fail, the next start undoes the step a second time, which changes
    // nothing.
    if (journalOpen() && !m_journal->record(type, fields))
        logJournalFailure(true);
}

bool ServerGuard::note(RunJournal::Type type, const QJsonObject &fields)
{
    if (!journalOpen() || m_journal->record(type, fields))
        return true;
    logJournalFailure(true);
    return false;
}

QString ServerGuard::journalFolder() const
{
    return m_journal ? m_journal->folder() : QString();
}

// --- waiting on the server

bool ServerGuard::onServer(const std::function<void()> &work)
{
    if (m_notAnswering)
        return false;
    CancellableCall::Watch watch;
    const std::function<bool()> terminating = m_terminating;
    if (terminating)
        watch.cancel = [terminating](qint64) { return terminating(); };
    // A thread of its own for each step: the steps are few, and one left behind keeps it.
    CancellableCall call;
    try {
        call.run(FbCanceller(), work, watch);
    } catch (const FbError &) {
        if (!call.gaveUp())
            throw;
        noteServerNotAnswering();
        return false;
    }
    return true;
}

void ServerGuard::noteServerNotAnswering()
{
    if (m_notAnswering)
        return;
    m_notAnswering = true;
    error(kInfo, QStringLiteral("Server ne odgovara: koraci koji traže server nisu urađeni (baze nisu vraćene u "
                                "multi-user mode, pristup im nije omogućen); uradiće ih sledeće pokretanje programa "
                                "(ili trelvo-cli recover)"));
}

// --- the server

QString ServerGuard::servicesServer() const
{
    return LocalServer::ServicesServer(m_serverName);
}

bool ServerGuard::serverRunning()
{
    return m_server && m_server->ServerRunning();
}

bool ServerGuard::mayChange(const QString &source, const QString &step)
{
    if (!m_lockLost)
        return true;
    error(source, step + QStringLiteral(": nije urađeno, instalaciju je preuzeo drugi program; vratiće ga sledeće "
                                        "pokretanje programa"));
    return false;
}

bool ServerGuard::stopThroughControl()
{
    if (!mayChange(kInfo, kStopping))
        return false;
    // The catalogue's lock goes with the server; this machine's keeps the others out meanwhile.
    if (m_lock && !m_lock->suspend(MachineLockWaitMs)) {
        error(kInfo, QStringLiteral("Server nije zaustavljen: instalacija ne može da se zaključa na ovom računaru"));
        return false;
    }
    // A stop that cannot be recorded is not asked for: the server runs on.
    if (journalOpen() && !m_journal->record(RunJournal::ServerStop)) {
        logJournalFailure(false);
        regainLock();
        return false;
    }
    m_server->StopFirebirdServer();
    return true;
}

void ServerGuard::startThroughControl()
{
    m_server->StartFirebirdServer();
    // Recorded whether or not it came up: the run says so itself, and the next start
    // starts it whenever a database still waits to be brought online or unblocked.
    if (journalOpen() && !m_journal->record(RunJournal::ServerStart))
        logJournalFailure(true);
    regainLock();
}

void ServerGuard::regainLock()
{
    if (!m_lock || !m_lock->suspended())
        return;
    // A server that does not show up is not waited for longer than its start is; the lock
    // is taken again before the next database, or by the closing steps.
    if (!waitForServer(Presence::Running, StartPatienceMs))
        return;
    switch (m_lock->resume(RegainLockMs)) {
    case InstallationLock::Resumed::Held:
    case InstallationLock::Resumed::NotReached: // said where the server is checked
        return;
    case InstallationLock::Resumed::TakenByAnother:
        m_lockLost = true;
        m_op.warning(QStringLiteral("Instalaciju je preuzeo drugi program dok je server bio zaustavljen. Update se "
                                    "prekida; ono što je ostalo vratiće sledeće pokretanje programa."));
        error(kInfo, QStringLiteral("Instalaciju je preuzeo drugi program dok je server bio zaustavljen; update se "
                                    "prekida"));
        return;
    }
}

bool ServerGuard::serverUp()
{
    m_progress.RefreshServerState();
    const ProgressState &s = m_progress.state();
    return s.ServerRunning || s.GuardianRunning;
}

bool ServerGuard::serverAnswers() const
{
    return FbServices::ServerAnswers(servicesServer(), m_password);
}

bool ServerGuard::serverThere() const
{
    // A server left running without its guardian holds the files as well; and a control
    // that looks for another instance sees nothing running while the server still answers.
    return m_server && (m_server->ServerRunning() || m_server->GuardianRunning() || serverAnswers());
}

ServerGuard::Stop ServerGuard::stopServer(int patienceMs)
{
    if (m_progress.RefreshServerState()) {
        m_progress.ShowStep(kStopping);
        info(kInfo, kStopping);
    }
    // Seen before the wait: the server stops without events being processed.
    pumpEvents();
    // Without a control nothing can be stopped: copying a file the server holds open
    // would copy a database in the middle of its work.
    if (!m_server)
        return Stop::StillRunning;
    if (!stopThroughControl()) {
        m_progress.RefreshServerState();
        return Stop::StillRunning;
    }
    const bool gone = WaitFor([this] { return !serverThere(); }, patienceMs);
    // The window shows the state the wait ended on.
    m_progress.RefreshServerState();
    return gone ? Stop::Stopped : Stop::StillRunning;
}

void ServerGuard::startServer(Pumping pumping)
{
    m_progress.ShowStep(kStarting);
    info(kInfo, kStarting);
    if (pumping == Pump)
        pumpEvents();
    if (m_server)
        startThroughControl();
}

bool ServerGuard::startServerChecked(int patienceMs)
{
    startServer();
    return confirmServerUp(patienceMs);
}

bool ServerGuard::waitForServer(Presence presence, int patienceMs)
{
    return WaitFor(
        [this, presence] {
            if (presence == Presence::Answering ? serverAnswers() : serverThere())
                return true;
            pumpEvents();
            return false;
        },
        patienceMs);
}

ServerGuard::Started ServerGuard::startServerToUndo()
{
    if (serverAnswers())
        return Started::AlreadyUp;
    if (!m_server)
        return Started::NoControl;
    startThroughControl();
    return waitForServer(Presence::Answering, RecoveryStartPatienceMs) ? Started::Started : Started::NotStarted;
}

bool ServerGuard::confirmServerUp(int patienceMs)
{
    const bool up = waitForServer(Presence::Running, patienceMs);
    m_progress.RefreshServerState();
    if (up)
        return true;
    reportNotStarted();
    return false;
}

void ServerGuard::reportNotStarted()
{
    m_op.warning(kNotStarted);
    error(kInfo, kNotStarted);
}

void ServerGuard::restartStoppedServer()
{
    // A server that does not answer is no stopped one: it is left as it is.
    if (!m_server || m_notAnswering || m_lockLost || m_server->ServerRunning())
        return;
    error(kInfo, QStringLiteral("Server ne radi"));
    m_progress.ShowStep(kStarting);
    info(kInfo, kStarting);
    startThroughControl();
    m_progress.RefreshServerState();
}

// --- the databases

bool ServerGuard::changeMode(const QString &alias, const QString &path, bool shutdown, QString *why)
{
    if (path.isEmpty() || m_notAnswering)
        return false;
    if (!mayChange(alias, shutdown ? QStringLiteral("Single-user mode") : QStringLiteral("Multi-user mode")))
        return false;
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), path}};
    if (shutdown && !recordBefore(RunJournal::Shutdown, step))
        return false;
    const QString server = servicesServer();
    const QString password = m_password;
    try {
        const bool answered = onServer([server, password, path, shutdown] {
            FbServices services;
            services.attach(server, password);
            if (shutdown)
                services.shutdown(path, AccessModes::SingleUserShutdown, 0);
            else
                services.bringOnline(path);
            services.detach();
        });
        if (!answered)
            return false;
        if (!shutdown)
            recordAfter(RunJournal::Online, step);
        return true;
    } catch (const FbError &e) {
        if (why)
            *why = OneLine(e.text());
        else
            error(alias, OneLine(e.text()));
        return false;
    }
}

bool ServerGuard::shutdownDatabase(const QString &alias, const QString &path)
{
    return changeMode(alias, path, true);
}

bool ServerGuard::bringDatabaseOnline(const QString &alias, const QString &path)
{
    return changeMode(alias, path, false);
}

bool ServerGuard::bringDatabaseOnline(const QString &alias, const QString &path, QString *why)
{
    const bool online = changeMode(alias, path, false, why);
    if (!online && why->isEmpty())
        *why = path.isEmpty()   ? QStringLiteral("putanja baze nije poznata")
            : m_notAnswering    ? QStringLiteral("server ne odgovara")
                                : QStringLiteral("instalaciju je preuzeo drugi program");
    return online;
}

bool ServerGuard::shutDownForEveryone(const QString &alias, const QString &path, QString *why)
{
    // Not journaled as a shutdown: the next start must not bring it online. The restore
    // the journal still names has it judged again.
    if (!mayChange(alias, QStringLiteral("Shutdown mode")))
        return false;
    try {
        FbServices services;
        services.attach(servicesServer(), m_password);
        services.shutdown(path, FbServices::ShutdownMode::Full, 0);
        services.detach();
        return true;
    } catch (const FbError &e) {
        *why = OneLine(e.text());
        return false;
    }
}

void ServerGuard::recordUndone(RunJournal::Undo step, QJsonObject fields)
{
    fields.insert(QStringLiteral("step"), RunJournal::UndoName(step));
    recordAfter(RunJournal::Undone, fields);
}

ServerGuard::Unblocked ServerGuard::unblockIfStill(const QString &catalogue, const QString &alias,
                                                   const QString &after, QString *why)
{
    if (!mayChange(alias, QStringLiteral("Omogućen pristup bazi: ") + alias)) {
        *why = QStringLiteral("instalaciju je preuzeo drugi program");
        return Unblocked::Failed;
    }
    bool unblocked = false;
    try {
        CatalogueGateway list(catalogue, m_password);
        list.open();
        unblocked = list.replaceAccessVersion(alias, after, AccessModes::AccessVersion(after, false));
        list.close();
    } catch (const FbError &e) {
        *why = OneLine(e.text());
        return Unblocked::Failed;
    }
    // Somebody changed the row since: it is theirs now, and nothing of the run is left there.
    recordAfter(RunJournal::Unblock, QJsonObject{{QStringLiteral("alias"), alias}});
    return unblocked ? Unblocked::Unblocked : Unblocked::ChangedSince;
}

void ServerGuard::removeUnfinishedCopies(const QString &alias, const QString &target, QStringList *removed,
                                         QStringList *left)
{
    // A copy grows under "<target>.tmp-XXXXXX" and takes the target's name only when whole.
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    const QStringList found = folder.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files);
    for (const QString &name : found) {
        const QString path = folder.filePath(name);
        if (QFile::remove(path))
            *removed << path;
        else
            *left << path;
    }
    if (left->isEmpty())
        recordUndone(RunJournal::Undo::Temporaries, QJsonObject{{QStringLiteral("alias"), alias},
                                                                {QStringLiteral("file"), target}});
}

FileCopy::Settled ServerGuard::settleReplacedCopy(const QString &alias, const QString &copy)
{
    const FileCopy::Settled settled = FileCopy::settleReplaced(copy, ReplacedCopyOf(copy));
    if (settled != FileCopy::Settled::Failed)
        recordUndone(RunJournal::Undo::ReplacedCopy, QJsonObject{{QStringLiteral("alias"), alias},
                                                                  {QStringLiteral("copy"), copy}});
    return settled;
}

bool ServerGuard::blockAccess(const std::shared_ptr<CatalogueGateway> &catalogue, const QString &alias,
                              const QVariant &before, const QString &blocked)
{
    if (m_notAnswering)
        return false;
    const QJsonObject step{{QStringLiteral("alias"), alias},
                           {QStringLiteral("catalogue"), catalogue->connection()},
                           {QStringLiteral("before"), before.isNull() ? QJsonValue() : QJsonValue(before.toString())},
                           {QStringLiteral("after"), blocked}};
    if (!mayChange(alias, AccessModes::BlockedMessage(alias)) || !recordBefore(RunJournal::Block, step))
        return false;
    return onServer([catalogue, alias, blocked] { catalogue->setAccessVersion(alias, blocked); });
}

bool ServerGuard::unblockAccess(const std::shared_ptr<CatalogueGateway> &catalogue, const QString &alias,
                                const QString &unblocked)
{
    if (!mayChange(alias, QStringLiteral("Omogućen pristup bazi: ") + alias))
        return false;
    if (!onServer([catalogue, alias, unblocked] { catalogue->setAccessVersion(alias, unblocked); }))
        return false;
    recordAfter(RunJournal::Unblock, QJsonObject{{QStringLiteral("alias"), alias}});
    return true;
}

FileCopy::Result ServerGuard::copyDatabase(const QString &alias, const QString &file, const QString &copy,
                                           const FileCopy::ProgressCallback &progress)
{
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), file},
                           {QStringLiteral("copy"), copy}};
    FileCopy::Result result;
    if (m_lockLost)
        result.reason = QStringLiteral("instalaciju je preuzeo drugi program");
    else if (!recordBefore(RunJournal::CopyStart, step))
        result.reason = QStringLiteral("dnevnik update-a nije upisan");
    else
        result = FileCopy::copyKeepingReplaced(file, copy, ReplacedCopyOf(copy), progress);
    // Only a whole new copy lets the old one go; a failed one may have left the old one
    // aside, where the next copy (or the recovery of a run that dies) gives it its name back.
    if (result.ok && !result.replaced.isEmpty())
        m_replaced << result.replaced;
    if (journalOpen()) {
        QJsonObject done = step;
        done.insert(QStringLiteral("ok"), result.ok);
        recordAfter(RunJournal::CopyDone, done);
    }
    return result;
}

void ServerGuard::removeReplacedCopies()
{
    for (const QString &old : std::as_const(m_replaced)) {
        // Left behind, it is removed by the next copy of the same database.
        if (!QFile::remove(old) && QFileInfo::exists(old))
            error(kInfo, QStringLiteral("Prethodna kopija baze nije obrisana: ") + QDir::toNativeSeparators(old));
    }
    m_replaced.clear();
}

bool ServerGuard::restoreDatabase(const QString &alias, const QString &file, const QJsonObject &before,
                                  const std::function<void()> &restore)
{
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), file}};
    QJsonObject start = step;
    if (!before.isEmpty())
        start.insert(QStringLiteral("shape"), before);
    if (!mayChange(alias, QStringLiteral("Restore baze")) || !recordBefore(RunJournal::RestoreStart, start))
        return false;
    restore();
    // Ended, whichever way: what it left is for the steps that follow to judge.
    recordAfter(RunJournal::RestoreDone, step);
    return true;
}

bool ServerGuard::replaceByCopy(const QString &file, const QString &copy)
{
    m_lastFailure.clear();
    if (!QFileInfo(copy).isFile()) {
        m_lastFailure = QDir::toNativeSeparators(copy) + QStringLiteral(": fajl ne postoji");
        return false;
    }
    // The copy has the database's owner and mode; the file at the path may be a restore
    // gone wrong, made by the server with its own.
    const FileCopy::Result result = FileCopy::copy(copy, file);
    if (!result.ok)
        m_lastFailure = result.reason;
    return result.ok;
}

ServerGuard::PutBack ServerGuard::putCopyBack(const QString &alias, const QString &file, const QString &copy)
{
    PutBack result;
    if (journalFailed()) {
        // Neither the stop nor the putting back could be recorded: the server is not touched.
        error(alias, QStringLiteral("Kopija baze nije vraćena: ") + journalFailure());
        result.serverStarted = serverThere();
        return result;
    }
    // Overwriting a file the server still holds would mix two databases in one.
    if (stopServer() != Stop::Stopped) {
        error(alias, QStringLiteral("Server nije zaustavljen. Kopija baze nije vraćena!"));
    } else {
        result.reached = PutBack::NotReturned;
        const QString returning = QStringLiteral("Vracanje baze ") + alias;
        m_progress.ShowStep(returning);
        info(kInfo, returning);
        pumpEvents();
        const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), file},
                               {QStringLiteral("copy"), copy}};
        if (!recordBefore(RunJournal::PutBackStart, step)) {
            m_lastFailure = QStringLiteral("dnevnik update-a nije upisan");
        } else {
            bool returned = false;
            try {
                returned = replaceByCopy(file, copy);
            } catch (...) {
                startServerChecked();
                throw;
            }
            if (returned)
                result.reached = PutBack::Returned;
            recordAfter(RunJournal::PutBackDone, step);
        }
        if (result.returned())
            info(alias, QStringLiteral("Kopija baze vraćena: ") + QDir::toNativeSeparators(copy));
        else
            error(alias, QStringLiteral("Kopija baze nije vraćena: ") + OneLine(m_lastFailure));
    }
    result.serverStarted = startServerChecked();
    return result;
}
