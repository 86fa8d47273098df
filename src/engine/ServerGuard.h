#pragma once

#include "engine/RunJournal.h"
#include "platform/FileCopy.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class CatalogueGateway;
class RunObserver;
class FirebirdServerControl;
class InstallationLock;
class Operator;
class Progress;

// The one place that changes the server and the databases' state for a run: it stops and
// starts the server, shuts a database down and brings it online, blocks and unblocks it in
// the catalogue, copies it beside itself and puts the copy back. Each step is recorded in
// the run's journal before it is taken (and is not taken when the record cannot be made
// durable, so that a crash never leaves a step nobody knows of) and its undoing after it;
// each is shown in the progress window and logged as the run's log says it.
//
// The server control may be null (nothing can be stopped or started then), and so may the
// journal (a run that keeps none, or an operation outside a run).
class ServerGuard
{
public:
    // serverName: the stored server name, which names the local server (its services);
    // password: SYSDBA's.
    ServerGuard(FirebirdServerControl *server, RunJournal *journal, RunObserver &events, Progress &progress,
                Operator &op, std::function<void()> pump, const QString &serverName, const QString &password);

    // The installation's lock of the operation (null: none is held): it goes with the
    // server while the server is stopped and is taken again once the server is back.
    void setInstallationLock(InstallationLock *lock) { m_lock = lock; }
    // Another program took the installation's lock while the server was stopped: this
    // guard changes nothing more (not even to undo), and the next start undoes what is in
    // force.
    bool lockLost() const { return m_lockLost; }
    // How long a stop waits for a program of this machine that is only looking at the
    // lock, and how long the lock is tried again while a started server comes up.
    static constexpr int MachineLockWaitMs = 10000;
    static constexpr int RegainLockMs = 30000;

    // --- the journal
    // A record of how the run goes on (a database starts or ends). False (logged) when it
    // could not be made durable: the run must not go on to the work it announces.
    bool note(RunJournal::Type type, const QJsonObject &fields);
    // A record of the run's journal could not be made durable: every step that would put
    // something in force is refused from then on, and the run is to stop before it touches
    // another database. The steps that undo (online, unblock, the server's start) are still
    // taken; the next start finds in the journal what they could not record.
    bool journalFailed() const;
    // "Dnevnik update-a nije upisan: " and why; empty while the journal is sound.
    QString journalFailure() const;
    bool keepsJournal() const { return m_journal != nullptr; }
    // The folder the journal lies in (the log folder).
    QString journalFolder() const;

    // --- waiting on the server
    // Asked while a server step waits: true once the program is to end.
    void setTerminationCheck(std::function<bool()> terminating) { m_terminating = std::move(terminating); }
    // Runs work, a call to the server that owns what it uses (captured by value or by
    // shared ownership), on a thread of its own and waits for it, rethrowing what it threw.
    // Once the program is to end the wait has a bound (CancellableCall::CancelPatienceMs):
    // a call not back by then is left to run on by itself, and the server counts as not
    // answering. False when the work was left behind, or not tried because the server
    // already does not answer.
    bool onServer(const std::function<void()> &work);
    // A call to the server went unanswered (here or on the run's own connection): the
    // server steps after it are not tried; the journal leaves them to the next start.
    bool serverNotAnswering() const { return m_notAnswering; }
    void noteServerNotAnswering();

    // --- the server
    bool hasControl() const { return m_server != nullptr; }
    // The server runs as the control sees it (false without a control).
    bool serverRunning();
    enum class Stop { Stopped, StillRunning };
    // How long the server may take to be gone after the control's stop, and to show up
    // after its start: the state is polled, so a server that is quicker is not waited for.
    static constexpr int StopPatienceMs = 1000;
    static constexpr int StartPatienceMs = 1000;
    // Shows and logs the stop when something runs and stops the server; then waits, up to
    // patienceMs, until neither the server nor its guardian runs and nothing answers on its
    // port.
    Stop stopServer(int patienceMs = StopPatienceMs);
    // Shows and logs the start and starts the server; nothing is checked afterwards.
    // Without pumping, events wait until later (on the way out of a failure).
    enum Pumping { Pump, NoPump };
    void startServer(Pumping pumping = Pump);
    // The same, then waits up to patienceMs until the server runs (or answers); warned and
    // logged when it does not.
    bool startServerChecked(int patienceMs = StartPatienceMs);
    // The server or its guardian runs; the progress window shows the state anew.
    bool serverUp();
    // Waits up to patienceMs until the server runs (or answers); warned and logged when it
    // does not.
    bool confirmServerUp(int patienceMs = StartPatienceMs);
    // A server that ran before and is gone now is started again (point D needs it to bring
    // the databases online and to unblock them).
    void restartStoppedServer();
    // The one wait for the server: polled, pumping, up to patienceMs, until it runs (or
    // answers on its services, with Answering); true once it does.
    enum class Presence { Running, Answering };
    bool waitForServer(Presence presence, int patienceMs);
    // How long a server started to undo what a run left may take to answer.
    static constexpr int RecoveryStartPatienceMs = 30000;
    // For recovery, which says itself what it did: the server answers, or is started
    // through the control (journaled) and waited for; neither shown nor logged.
    enum class Started { AlreadyUp, Started, NoControl, NotStarted };
    Started startServerToUndo();
    // The services manager of the local server.
    QString servicesServer() const;

    // --- the databases
    // Single-user mode on and off through the services manager; false (logged) on failure.
    bool shutdownDatabase(const QString &alias, const QString &path);
    bool bringDatabaseOnline(const QString &alias, const QString &path);
    // The same for recovery: a failure is not logged but told in why.
    bool bringDatabaseOnline(const QString &alias, const QString &path, QString *why);
    // Recovery: a database a restore cut short left not whole is shut down for everyone,
    // SYSDBA too, so that no later run updates what is left; false, why told.
    bool shutDownForEveryone(const QString &alias, const QString &path, QString *why);
    // Writes the blocked ALIAS.VERSION of a company database into the open catalogue. False
    // when the journal could not record it (nothing is written then) or the server does not
    // answer; a refused write throws FbError. The catalogue is shared with the write, which
    // keeps it should it be left behind.
    bool blockAccess(const std::shared_ptr<CatalogueGateway> &catalogue, const QString &alias, const QVariant &before,
                     const QString &blocked);
    // Writes the unblocked value; false when it may not (the lock is lost) or the server
    // does not answer; a refused write throws FbError.
    bool unblockAccess(const std::shared_ptr<CatalogueGateway> &catalogue, const QString &alias,
                       const QString &unblocked);
    // Recovery: the value an interrupted run wrote to block a database is replaced by the
    // unblocked one, only where the catalogue (connection string) still holds it; either
    // way the block is journaled as undone. Failed: why says.
    enum class Unblocked { Unblocked, ChangedSince, Failed };
    Unblocked unblockIfStill(const QString &catalogue, const QString &alias, const QString &after, QString *why);
    // Recovery: the copies left unfinished beside target ("<target>.tmp-*") are removed;
    // removed and left get their paths. Journaled as undone once none is left.
    void removeUnfinishedCopies(const QString &alias, const QString &target, QStringList *removed, QStringList *left);
    // Recovery: the copy a copy was to replace, set aside under ReplacedCopyOf(copy), gets
    // its name back when the new one never took it, and goes when it did. Journaled as
    // undone unless it failed.
    FileCopy::Settled settleReplacedCopy(const QString &alias, const QString &copy);

    // Copies a database file beside itself (the server down); failure says why. The copy it
    // replaces is only renamed to ReplacedCopyOf(copy) while the server waits (freeing a
    // large file takes a good part of its copy's time): removeReplacedCopies frees it later.
    FileCopy::Result copyDatabase(const QString &alias, const QString &file, const QString &copy,
                                  const FileCopy::ProgressCallback &progress);
    // Removes the copies that copyDatabase replaced; for once the server runs again.
    void removeReplacedCopies();
    // Where the copy that a new copy replaces lies until it is removed: a name no run takes
    // for a copy of its own.
    static QString ReplacedCopyOf(const QString &copy) { return copy + QStringLiteral(".old"); }
    // Restores a database over its file (restore runs the server's restore and says
    // nothing itself). before: what the database holds (DatabaseShape), recorded so that
    // the next start can judge a restore the run did not see end. False when the journal
    // could not record it: nothing was started.
    bool restoreDatabase(const QString &alias, const QString &file, const QJsonObject &before,
                         const std::function<void()> &restore);

    // How putting a copy back went.
    struct PutBack {
        enum Reached { NotStopped, NotReturned, Returned };
        Reached reached = NotStopped;   // the server verified down, the copy in place
        bool serverStarted = false;     // the server runs again
        bool stopped() const { return reached != NotStopped; }
        bool returned() const { return reached == Returned; }
    };
    // Stops the server, puts the copy in place of the database file only once the server
    // is verified down, logs how it went and starts the server again, whatever happened.
    PutBack putCopyBack(const QString &alias, const QString &file, const QString &copy);
    // Why the last copy or put back failed; empty when it did not.
    QString lastFailure() const { return m_lastFailure; }

private:
    // Before a step: false (logged) when the journal could not make the record durable.
    bool recordBefore(RunJournal::Type type, const QJsonObject &fields);
    // After a step (or its undoing): a failure is only logged.
    void recordAfter(RunJournal::Type type, const QJsonObject &fields);
    bool journalOpen() const;
    // A step is not taken once the lock is lost (logged).
    bool mayChange(const QString &source, const QString &step);
    // After the server has been started: the installation's lock taken again.
    void regainLock();
    void logJournalFailure(bool stepTaken);
    // Through the control: the stop recorded first (false, nothing asked, when it could
    // not be), the start after.
    bool stopThroughControl();
    void startThroughControl();
    bool serverAnswers() const;
    // Anything of the server still runs or answers: left after a stop, up after a start.
    bool serverThere() const;
    void reportNotStarted();
    // The copy over the database file; the server must be down.
    bool replaceByCopy(const QString &file, const QString &copy);
    bool changeMode(const QString &alias, const QString &path, bool shutdown, QString *why = nullptr);
    // Recovery's own step that no other record says: step, with its fields.
    void recordUndone(RunJournal::Undo step, QJsonObject fields);
    void info(const QString &source, const QString &message);
    void error(const QString &source, const QString &message);
    void pumpEvents() const { if (m_pump) m_pump(); }

    FirebirdServerControl *m_server;
    RunJournal *m_journal;
    RunObserver &m_events;
    Progress &m_progress;
    Operator &m_op;
    std::function<void()> m_pump;
    QString m_serverName;
    QString m_password;
    QString m_lastFailure;
    QStringList m_replaced; // copies replaced and not yet removed
    InstallationLock *m_lock = nullptr;
    bool m_lockLost = false;
    bool m_journalFailureLogged = false;
    std::function<bool()> m_terminating;
    bool m_notAnswering = false;
};
