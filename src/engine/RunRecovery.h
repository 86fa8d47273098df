#pragma once

#include "engine/KeptCopies.h"
#include "engine/RunJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QJsonObject>
#include <QSet>

#include <functional>
#include <memory>

class ServerGuard;

// What a run left behind when it did not end (a kill, a power cut, a crash): its journal
// names the steps still in force, and recovery undoes them in the order that lets each
// succeed: the server is started again, the databases it shut down are brought online,
// those it blocked are unblocked (only where the catalogue still holds the value the run
// wrote), unfinished copies are removed (the copies they were to replace get their names
// back), and the copies it took before it changed a database are kept for the runs that
// follow. Whatever cannot be read is not acted on. Every such step goes through a
// ServerGuard on the interrupted run's journal, held and resumed, so that the steps are
// recorded as a run's are: a recovery killed in the middle is finished by the next start,
// which takes none of the recorded steps again.
//
// A restore or a backup goes on in the server after the run that asked for it died: before
// anything else, recovery waits (up to ServiceWaitMs) until the server has let go of the
// file, never stopping it meanwhile. A database a restore left not whole gets back the copy
// taken before the run (the server verified down); without one it is left shut down for
// everyone and named in notWhole, which the run that follows passes over.
class RunRecovery
{
public:
    struct Report {
        enum Outcome {
            NothingFound,   // no journal: the last run ended
            Recovered,      // every step undone
            Incomplete,     // some step could not be undone (see problems)
            RunInProgress,  // another process runs an update: nothing is touched
            Unreadable,     // the journal cannot be read at all: nothing is undone
            OtherProgram,   // another program works on the installation: nothing is touched
        };
        Outcome outcome = NothingFound;
        QString journal;       // the journal read (its new name once set aside)
        QString runId;
        QString operation;     // the run record's "operation": "accounts" for an opening of accounts
        QString started;       // when the interrupted run started
        QStringList done;      // what was undone, one line each
        QStringList problems;  // what could not be undone: the next start tries again
        QStringList warnings;  // what no undoing can mend and a person must look at
        QList<KeptCopies::Entry> kept;
        int unreadableLines = 0;
        // Databases a restore cut short left not whole, its copy not put back: shut down,
        // never to be updated or stamped by the run that follows.
        struct NotWhole {
            QString alias;
            QString file;
            QString why;
        };
        QList<NotWhole> notWhole;

        bool found() const { return outcome != NothingFound; }
        bool accountsRun() const { return operation == QLatin1String("accounts"); }
        // Everything the journal holds is back (nothing found counts too).
        bool everythingBack() const { return outcome == NothingFound || outcome == Recovered; }
        // The journal stays in place: some step could not be undone.
        bool retry() const { return !problems.isEmpty(); }
        // The lines a person reads: a headline, then what was done and what was not.
        QStringList lines() const;
    };

    // A step still in force after the records read so far.
    struct Step {
        QString alias;
        QString file;
        QString copy;       // copies: the copy file
        QString catalogue;  // blocking: the catalogue's connection string
        QString after;      // blocking: the value the run wrote
        QString at;         // when it was recorded
        QJsonObject shape;  // restores: what the database held before (DatabaseShape)
        // Who the messages name: the alias, or the file of a record that has none.
        QString name() const;
    };
    struct Pending {
        bool serverStopped = false;
        QList<Step> shutdown;
        QList<Step> blocked;
        QList<Step> copying;      // copies begun and not finished
        QList<Step> copied;       // copies finished
        QList<Step> puttingBack;
        QList<Step> restoring;
        QList<Step> backingUp;
        QStringList started;      // database files whose update began
        QStringList whole;        // ... and ended with every statement
        // What an earlier recovery of the same journal already settled (it died on the way).
        QSet<QString> temporariesRemoved; // targets with no unfinished copy left beside them
        QSet<QString> replacedSettled;    // copies whose set-aside predecessor was settled
        // Nothing of the run is in force any more (copies are no undo).
        bool nothingInForce() const
        { return !serverStopped && shutdown.isEmpty() && blocked.isEmpty() && copying.isEmpty() && puttingBack.isEmpty(); }
    };
    static Pending pending(const RunJournal::Contents &contents);

    // Every change recovery makes to the server and the databases goes through a guard
    // (journal: the interrupted run's, resumed, so that each step is recorded as a run's
    // are and a recovery that dies is finished by the next start; null when it cannot be
    // resumed: the steps are then taken again next time). serverName: the stored server
    // name (the services of the local server are reached through it, to look).
    using GuardFactory = std::function<std::unique_ptr<ServerGuard>(RunJournal *journal)>;
    RunRecovery(GuardFactory guardFactory, const QString &serverName, const QString &password);

    // Called between steps that wait (the server's restore).
    void setPump(std::function<void()> pump) { m_pump = std::move(pump); }
    // How long the server may go on with a restore or a backup of the interrupted run. A
    // restore still running then leaves its database alone and the journal in place (the
    // next start looks again); a backup changes no database and is let be.
    static constexpr int ServiceWaitMs = 10 * 60 * 1000;
    void setServiceWait(int ms) { m_serviceWaitMs = ms; }
    // Told what recovery waits for or does at length (alias, text), for the progress window.
    void setNotice(std::function<void(const QString &, const QString &)> notice) { m_notice = std::move(notice); }

    Report recover(const QString &logFolder);

private:
    bool startServer(Report &report, ServerGuard &guard);
    void bringOnline(Report &report, ServerGuard &guard, const QString &alias, const QString &file);
    void unblock(Report &report, ServerGuard &guard, const QString &alias, const QString &catalogue,
                 const QString &after);
    void removeTemporaries(Report &report, ServerGuard &guard, const QString &alias, const QString &target);
    // The copy that a copy replaces, set aside and not yet removed: back under its name
    // when the new one never took it, removed when it did.
    void settleReplacedCopy(Report &report, ServerGuard &guard, const QString &alias, const QString &copy);
    // The databases an interrupted opening of accounts had begun and not ended.
    static void accountsLeftOpen(Report &report, const RunJournal::Contents &contents);

    // What the server still does with a file of a restore or backup that nobody waits for.
    enum class Service { Working, Ended, Unknown };
    Service restoreState(const QString &file, QString *why);
    Service backupState(const QString &file, QString *why);
    // Waits, pumping, while the server works; the state the wait ended on.
    Service waitForService(const std::function<Service(QString *)> &state, QString *why);
    // Backups and restores the interrupted run left running, then what the restores left;
    // leaveAlone gets the files that must not be brought online.
    void settleServices(Report &report, const Pending &p, ServerGuard &guard, QSet<QString> &leaveAlone);
    void settleRestore(Report &report, const Pending &p, const Step &s, ServerGuard &guard,
                       QSet<QString> &leaveAlone, qint64 waitedMs);
    void notice(const QString &alias, const QString &text);

    QString m_serverName;
    QString m_password;
    std::function<void()> m_pump;
    GuardFactory m_guardFactory;
    QString m_logFolder;
    int m_serviceWaitMs = ServiceWaitMs;
    std::function<void(const QString &, const QString &)> m_notice;
};
