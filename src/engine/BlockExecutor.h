#pragma once

#include "catalog/fb/FbError.h"
#include "engine/CancellableCall.h"
#include "engine/RunOutcome.h"
#include "engine/StatementLedger.h"
#include "results/RxIzvrseniTrigProc.h"
#include "script/RowStatus.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class FbError;
class Operator;
class ProgramRunner;
class RunObserver;
class ScriptView;
class WorkConnection;
struct DatabaseEntry;
struct RunState;
enum StopChoice : int;

// One database's update: its queue chosen in the script view from its start date, the
// database opened, its record of executed statements prepared, then five passes over the
// view (DDL, procedures, triggers, procedure calls, programs), every statement in a
// transaction of its own. Writes each outcome into the view, reports every failure and
// keeps the database's own counters, records and stop: what it reached is its outcome.
class BlockExecutor
{
public:
    struct Options {
        // After a failed statement the operator is asked whether to stop (never unattended).
        bool NastPosleGres = true;
        // A database whose update is stopped after an error gets this run's copy back.
        bool VratiBazu = true;
        // Seconds a statement may run before it is cancelled; 0: as long as it takes.
        int StatementTimeLimit = 0;
        // The external folder of trigger and procedure sources.
        QString ExtFolder;
        // Nobody is asked: a database an interrupted run left with statements the scripts
        // no longer hold is passed over.
        bool AutoMode = false;
        // The SYSDBA password of every attachment; never logged.
        QString Password;
    };

    // control: the run's stop flags and the stop dialog; events: what it reports.
    BlockExecutor(ScriptView &view, WorkConnection &db, RunObserver &events, Operator &op, ProgramRunner &programs,
                  RunState &control, Options options);

    // The run's attachments carry its id, and a termination signal bounds every wait of
    // the connection.
    void beginRun(const QString &runId);
    // The view's filters are dropped: every kind, from each database's own date.
    void takeWholeScript();
    // The whole update of a database from the start date: NotOpened when it cannot be
    // opened, PassedOver when its record of executed statements cannot be kept or holds
    // what the scripts no longer do, else the passes' outcome. The connection is closed
    // afterwards unless putBackWanted() (the caller puts the database back).
    // A trigger or procedure source that cannot be read throws ScriptFileError.
    DatabaseOutcome UpdateDatabase(const DatabaseEntry &entry, int scriptKind, const QDate &start);
    // The operator stopped the database after an error and wants this run's copy back.
    bool putBackWanted() const { return m_putBackWanted; }

    // Runs the five passes for the database of the alias on the open connection. Returns
    // early when the operator stops the database or the whole run, or answers "stop"
    // after an error. A trigger or procedure source that cannot be read throws
    // ScriptFileError.
    DatabaseOutcome ExecuteBlocks(const QString &alias);

    // Every statement executed is recorded in the database's ledger (its table exists);
    // those whose keys are in applied were committed by an earlier run that did not end
    // its work here, and are passed over.
    void setLedger(bool record, const QSet<QString> &applied);

    // The connection lets go of the database; whether it gave a call up (the server did not
    // answer it).
    void letGo();
    bool connectionGivenUp() const;
    // The server does not answer: no other database is begun (logged once for the run).
    void stopAllServerNotAnswering();

    // Record lookups of the database's table (texts compared without regard to case).
    int FindObjectRecord(const QString &alias, const QString &file, const QString &name, int kind) const;
    void AddObjectRecord(const QString &alias, const QString &file, const QString &name, int kind,
                         RowStatus status, int scriptLine, int errorLine, int todo);
    void SetObjectOutcome(const QString &alias, const QString &file, int kind, RowStatus status, int todo);

    // After a failed statement: true means "stop this database's update".
    bool AskStopAfterError(const QString &message);

private:
    enum class RowResult { Next, EndPass, EndDatabase };
    enum class Outcome { Done, Stop, Cancelled };
    // Why the statement under way was cancelled.
    enum class CancelReason { None, Signal, Operator, TimeLimit };
    // Why the database did not get every statement of its versions.
    enum class Cut { None, Stopped, ConnectionLost, LockConflict };
    // What follows a pass before the next one.
    enum class AfterPass {
        KeepAttachment, // the next pass goes on with the same attachment (reopened when given up)
        LetGo,          // programs run with the database let go
        Nothing,
    };

    struct Pass {
        int kind;
        QString stopText;
        AfterPass after;
    };

    enum class LedgerState { Ready, Refused };
    // The database's record of executed statements: created when missing; what an earlier
    // run that did not finish here committed goes into applied. Refused (logged) when the
    // record cannot be kept, or when it names statements the scripts no longer hold and
    // the run is not to go on; reason and why say which.
    LedgerState prepareLedger(const DatabaseEntry &entry, const QDate &start, QSet<QString> &applied,
                              DatabaseOutcome &outcome);
    // Returns false when the database's execution ends here.
    bool runPass(const Pass &pass);
    RowResult answerStopRequest(const Pass &pass, int row);
    StopChoice askStopLevel() const;
    // Whether rows of the view from this one on are still to be executed, in this pass
    // (its kind) or in a later one.
    bool statementsLeft(int fromRow, int passKind, bool laterPasses) const;
    // Execution of the database ends before these rows: its version must not be stamped.
    void noteCut(int fromRow, int passKind, bool laterPasses);
    // A failure that is not the script's (the connection is gone, another attachment holds
    // a lock): logged, and the database's execution ends. False for any other failure.
    bool endsDatabase(const FbError &e);
    // Logs that the database's execution ends before its version, and why.
    void logNotFinished(const QString &why);
    // The connection could not be opened again after a late cancel: one lost connection,
    // not a failure of each statement left.
    void loseConnection(const FbError &e);
    // What watches a statement while it runs: the window is pumped, and the statement is
    // cancelled on a termination signal, a stop of the database or of the run, or when it
    // runs longer than the time limit.
    CancellableCall::Watch watch();
    // A statement cancelled on request: logged (it is no failure of the script) and the
    // database's execution ends; the connection is not used again.
    // A cancel the server did not answer in time gives the connection up (see
    // WorkConnection::gaveUp): the run ends with it.
    bool wasCancelled(const FbError &e);
    void logCancel(bool gaveUp);
    void dropPendingCancel();
    // Runs a statement with its ledger row (when recording); rethrows its failure.
    void run(const QString &text, const QString &key, int kind, const QDate &versionDate);
    StatementLedger::Entry entryOf(const QString &text, const QString &key, int kind, const QDate &versionDate) const;
    bool alreadyApplied(const QString &key);
    Outcome executeDdl(int row, const QString &text);
    Outcome executeSourceObject(int row, int kind, const QString &text);
    Outcome executeProcedureCall(int row, const QString &text);
    void executeProgram(int row, const QString &text);
    void recordProgram(const QString &text, const QString &key, const QDate &versionDate);
    void showHandledObject(int row, int recordIndex);
    // Reports a failed statement (e: the server's error, with its codes; null for a program
    // that did not start); returns the number of its log row.
    int reportFailure(int row, int kind, const QString &statement, const QString &objectName, const QString &message,
                      const FbError *e);
    // Counts and reports a statement the server refused, and marks its row.
    int logFailure(int row, int kind, const QString &statement, const QString &objectName, const FbError &e);
    // Opens the connection again for the next pass when it was given up; false (logged)
    // when the database cannot be reached again.
    bool reconnect();
    void info(const QString &message);
    QString dateVersion() const;

    ScriptView &m_view;
    WorkConnection &m_db;
    RunObserver &m_events;
    Operator &m_op;
    ProgramRunner &m_programs;
    RunState &m_control;
    Options m_options;
    QString m_runId;

    // The database under way.
    DatabaseOutcome m_database;
    RxIzvrseniTrigProc m_objects;
    Cut m_cut = Cut::None;
    bool m_putBackWanted = false;
    bool m_record = false;
    QSet<QString> m_applied;
    // DDL statements of the same text met so far in a version, for their keys.
    QHash<QString, int> m_ddlSeen;
    CancelReason m_cancelReason = CancelReason::None;
    qint64 m_cancelledAfterMs = 0;
    // The stop dialog's answer given while a statement ran; acted on at the next row.
    std::optional<StopChoice> m_stopAnswer;
    // Why reopening after a late cancel failed; the pass ends at its next statement.
    std::optional<FbError> m_reopenFailed;
};
