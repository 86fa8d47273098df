#pragma once

#include "catalog/DatabaseEntry.h"
#include "results/ErrorCounts.h"
#include "results/RxIzvrseniTrigProc.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// One statement of a database that failed: what it was, where the script holds it and what
// the server said, with its codes.
struct StatementFailure {
    QString alias;
    int kind = -1;            // BlockKind
    QString statement;        // the DDL statement, the source file's object, the call or the program
    QString objectName;       // a source file's statement: the object it creates; else empty
    QString message;          // the server's text, one line
    int scriptRow = 0;        // the row of the script view, which leads back to the statement
    QString version;          // the version of its block
    QDate versionDate;        // and its date
    int sqlCode = 0;
    QVector<qint64> gdsCodes; // every error code of the server's status, the first one first
    int logLine = 0;          // "Line#" of its log row; 0 when no log numbers it
};

// Why a database was left untouched (its result PassedOver).
enum class PassOverReason {
    None,
    Conflict,          // the row names the catalogue's file or another row's database
    NotWhole,          // a restore cut short left it not whole
    CatalogueNotRead,  // its catalogue row could not be read again
    CatalogueChanged,  // its catalogue row changed since the list was read
    NeedsOlderScript,  // it needs versions older than the scripts were read from
    LedgerUnavailable, // its record of executed statements cannot be kept
    LedgerUnmatched,   // an interrupted run executed statements the scripts no longer hold
    LedgerDeclined,    // the same, and the operator did not go on
    SafetyFailed,      // its access could not be blocked, or its validation failed
};

// How one database of a run ended.
struct DatabaseOutcome {
    enum Result {
        Updated,         // every statement of its versions ran, none failed
        FailuresRemain,  // every statement ran, some failed
        Stopped,         // the operator or a signal stopped it; statements were left out
        ConnectionLost,  // the server or the network went away, or it could not be opened again
        Locked,          // another attachment held what a statement needed
        PutBack,         // this run's copy was put back: it holds none of the run's changes
        NotOpened,       // it could not be opened
        PassedOver,      // not touched; reason says why
    };
    QString alias;
    int row = -1;              // in the database list
    int scriptKind = 1;        // skConfig or skFirma
    Result result = PassedOver;
    PassOverReason reason = PassOverReason::None;
    QString why;               // passed over: the reason as the log says it
    bool started = false;      // databaseStarted was told
    // The view's filters left statements out for the whole run.
    bool narrowed = false;
    // The safety steps as they stood for it (single-user mode; copy, validation, backup,
    // restore), and whether this run blocked its access.
    StepState singleUser = StepState::None;
    StepState safety = StepState::None;
    bool blocked = false;
    // The last version whose blocks ran, and its date; empty and invalid for none.
    QString version;
    QDate versionDate;
    ErrorCounts executed;
    ErrorCounts failed;
    // What is left failing once the failed objects were executed again (as failed until then).
    ErrorCounts remaining;
    QVector<StatementFailure> failures;
    // Its records of executed triggers, procedures, calls and programs, and of their
    // failures (the run's table).
    QVector<TrigProcRecord> objects;
    // Statements an earlier run that did not finish here had committed: passed over.
    int alreadyApplied = 0;

    // Every statement of its versions reached it, whether or not some failed.
    bool whole() const { return result == Updated || result == FailuresRemain; }
    // Its passes ran, to their end or cut short (it was neither passed over nor left unopened).
    bool ran() const { return result != NotOpened && result != PassedOver; }
};

// How a whole run ended, and each database's outcome in the order of the run.
struct RunOutcome {
    enum End {
        NotStarted,          // refused before anything was touched (a second run, scripts not ready)
        Completed,           // every checked database was taken in turn
        StoppedByOperator,   // "Stop" of all databases
        StoppedBySignal,     // a termination signal
        ServerNotAnswering,  // a call was left unanswered and given up
        JournalFailed,       // a record of the journal could not be made durable, or it did not open
        LockLost,            // another program took the installation
        Error,               // an error that ends the run (error says which)
    };
    End end = NotStarted;
    QString error;            // Error: the text; JournalFailed: why the journal failed
    QString runId;
    QStringList checked;      // the checked databases when the run began
    QVector<DatabaseOutcome> databases;
    // Every database was stopped (by the operator, a signal, the server, another program).
    bool stoppedAll = false;
    // A call to the server was left unanswered: the steps that need it are left to the next start.
    bool serverNotAnswering = false;
    // Checked databases with a file of this machine whose copy or validation failed.
    QStringList safetyFailed;

    const DatabaseOutcome *find(const QString &alias) const
    {
        for (const DatabaseOutcome &d : databases)
            if (d.alias == alias)
                return &d;
        return nullptr;
    }
    // Databases whose passes ran.
    int ranCount() const
    {
        int n = 0;
        for (const DatabaseOutcome &d : databases)
            n += d.ran() ? 1 : 0;
        return n;
    }
    // Failures left in the databases whose passes ran.
    int remainingFailures() const
    {
        int n = 0;
        for (const DatabaseOutcome &d : databases)
            n += d.ran() ? d.remaining.total() : 0;
        return n;
    }
    // A trigger, procedure or procedure call failed in a database whose passes ran.
    bool anyFailedObjects() const
    {
        for (const DatabaseOutcome &d : databases)
            if (d.ran() && (d.remaining.Trigger > 0 || d.remaining.Procedure > 0 || d.remaining.ExecProcedure > 0))
                return true;
        return false;
    }
};
