#pragma once

#include "catalog/fb/FbError.h"
#include "engine/CancellableCall.h"
#include "engine/Progress.h"
#include "engine/StatementLedger.h"
#include "engine/RunSignals.h"
#include "engine/RunWindow.h"
#include "script/RowStatus.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class ExecutionLog;
class FbError;
class Operator;
class ProgramRunner;
class RunHooks;
class RxIzvrseniTrigProc;
class ScriptView;
class WorkConnection;
struct RunState;

// Applies the commands of the script view to the open database: five passes over the
// view (DDL, procedures, triggers, procedure calls, programs), every statement in a
// transaction of its own. Writes each outcome into the view, logs and counts every
// failure and records triggers, procedures, calls and programs in the run's table.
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
    };

    // objects: the run's table of executed triggers, procedures, calls and programs;
    // hooks (optional) put a database back after an error; the window scrolls the view.
    BlockExecutor(ScriptView &view, WorkConnection &db, RunState &run, ExecutionLog &log, RxIzvrseniTrigProc &objects,
                  Progress &progress, Operator &op, ProgramRunner &programs, RunHooks *hooks, Options options,
                  RunSignals runSignals, RunWindow window);

    // Runs the five passes for the database of the alias. Returns early when the
    // operator stops the database or the whole run, or answers "stop" after an error.
    // A trigger or procedure source that cannot be read throws ScriptFileError.
    void ExecuteBlocks(const QString &alias);

    // Record lookups of the run's table (texts compared without regard to case).
    int FindObjectRecord(const QString &alias, const QString &file, const QString &name, int kind) const;
    void AddObjectRecord(const QString &alias, const QString &file, const QString &name, int kind,
                         RowStatus status, int scriptLine, int errorLine, int todo);
    void SetObjectOutcome(const QString &alias, const QString &file, int kind, RowStatus status, int todo);

    // After a failed statement: true means "stop this database's update".
    bool AskStopAfterError(const QString &message);

    // Every statement executed is recorded in the database's ledger (its table exists);
    // those whose keys are in applied were committed by an earlier run that did not end
    // its work here, and are passed over.
    void setLedger(bool record, const QSet<QString> &applied);

private:
    enum class RowResult { Next, EndPass, EndDatabase };
    enum class Outcome { Done, Stop, Cancelled };
    // Why the statement under way was cancelled.
    enum class CancelReason { None, Signal, Operator, TimeLimit };

    struct Pass {
        int kind;
        QString step;
        QString stopText;
    };

    // Returns false when the database's execution ends here.
    bool runPass(const Pass &pass);
    RowResult answerStopRequest(const Pass &pass, int row);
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
    // Logs and counts a failed statement; returns the number of its log row.
    int logFailure(int row, int kind, const QString &code, const QString &serverMessage);
    // Opens the connection again for the next pass when it was given up; false (logged)
    // when the database cannot be reached again.
    bool reconnect();
    void ReturnDatabase();
    void info(const QString &message);
    QString dateVersion() const;

    ScriptView &m_view;
    WorkConnection &m_db;
    RunState &m_run;
    ExecutionLog &m_log;
    RxIzvrseniTrigProc &m_objects;
    Progress &m_progress;
    Operator &m_op;
    ProgramRunner &m_programs;
    RunHooks *m_hooks;
    Options m_options;
    RunSignals m_signals;
    RunWindow m_window;
    QString m_alias;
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
