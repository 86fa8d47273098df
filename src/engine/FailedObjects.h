#pragma once

#include "script/RowStatus.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CompanionNotifier;
class DatabaseList;
class ErrorResults;
class RunObserver;
class Operator;
class RxBrojGresaka;
class WorkConnection;
struct RunOutcome;

// One failed statement of a trigger or procedure, or one failed procedure call, as the
// failed-objects list shows it.
struct FailedObjectRow {
    QString Alias;
    int Tip = -1;          // 2 trigger, 3 procedure, 4 procedure call
    QString TpFajl;        // source file name, or the call text
    QString TpIme;         // object name of the statement, or the call text
    RowStatus Status = RowStatus::Failed; // Failed while listed, Done once executed again
    int ErrorLine = -1;    // "Line#" of the failure's log row
    int Done = 0;          // statements (calls) of this row executed again successfully
};

// The failed triggers, procedures and procedure calls of one database of the last run, and
// their re-execution: what the window "Neizvršeni triggeri i procedure" shows and does,
// kept apart from it so that the unattended run does the same without a window.
class FailedObjects
{
public:
    // Reads the database's error counts and lists its failure records. The database is
    // found by its alias in the database list; op is told what stops a re-execution (null
    // when nobody is there to be told: the log says it); runId names the run whose record
    // of executed statements takes what succeeds now.
    FailedObjects(const QString &alias, ErrorResults &results, const DatabaseList &databases, WorkConnection &db,
                  RunObserver &events, Operator *op, const QString &extFolder, const QString &password,
                  const QString &runId, std::function<void()> pump);

    static QString Caption(const QString &alias);
    QString caption() const { return Caption(m_alias); }
    const QString &alias() const { return m_alias; }

    const QVector<FailedObjectRow> &rows() const { return m_rows; }
    // "Ponovo izvrši" is offered when something is listed.
    bool canReexecute() const { return !m_rows.isEmpty(); }

    // The window's error counts: read at opening, lowered by every success.
    int triggerErrors() const { return m_trigErr; }
    int procedureErrors() const { return m_procErr; }
    int execProcedureErrors() const { return m_execProcErr; }

    // Re-executes what is not done yet: procedures, triggers, then procedure calls, each
    // pass on a connection of its own. Returns false when it ended early: the database
    // could not be opened, or a source file could not be read (logged, and shown to an
    // operator when there is one).
    bool ReexecuteFailed();
    // One line per statement that failed again in the last re-execution:
    // object name - (row of the list, from 1); server message.
    const QStringList &failureLines() const { return m_failureLines; }
    // The status bar after the last re-execution: procedures, triggers, procedure calls
    // executed successfully; empty before the first one.
    QStringList statusTexts() const;

    // "OK": stores the remaining counts and rewrites the database's summary line, when
    // anything succeeded since the list was opened.
    void ApplyOk();

    // The source file of a trigger or procedure row; empty for procedure calls.
    QString SourcePath(int row) const;
    // The connection string of the database: its row in the database list.
    QString DatabasePath() const;

    // Called before each row is handled, so that a window can bring it into view.
    void setRowShown(std::function<void(int)> shown) { m_rowShown = std::move(shown); }
    // A re-execution changes the database: it runs only while take holds the installation
    // (false, with the reason, when another program works on it), and letGo follows.
    void setHold(std::function<bool(QString *refusal)> take, std::function<void()> letGo)
    {
        m_takeHold = std::move(take);
        m_letGoHold = std::move(letGo);
    }

private:
    bool openFor(const QString &path);
    void reportStop(const QString &text);
    void reexecuteSourceRow(int row);
    void reexecuteCall(int row);
    void removeFailureRecord(const FailedObjectRow &r);
    void logMended(const FailedObjectRow &r, const QString &name);

    ErrorResults &m_results;
    const DatabaseList &m_databases;
    WorkConnection &m_db;
    RunObserver &m_events;
    Operator *m_op;
    QString m_extFolder;
    QString m_password;
    QString m_runId;
    std::function<void()> m_pump;
    QString m_alias;
    QVector<FailedObjectRow> m_rows;
    QStringList m_failureLines;
    // The database keeps a record of executed statements.
    bool m_record = false;
    int m_trigErr = 0;
    int m_procErr = 0;
    int m_execProcErr = 0;
    int m_doneProc = 0;
    int m_doneTrig = 0;
    int m_doneExecProc = 0;
    bool m_reexecuted = false;
    bool m_anythingSucceeded = false;
    std::function<void(int)> m_rowShown;
    std::function<bool(QString *)> m_takeHold;
    std::function<void()> m_letGoHold;
};

// Whether any database of the run has trigger, procedure or procedure-call failures.
bool AnyFailedObjects(const RxBrojGresaka &table);

// After an unattended run: the failed objects of every database with such failures are
// executed again and "OK" is applied, each outcome logged. When failures of these kinds
// remain anywhere, the companion is told (code 6). Returns whether failures remain.
// objectsOf gives the failed objects of a database; outcome (optional) gets what each
// database has left failing.
bool ReviewFailedObjects(ErrorResults &results, RunObserver &events, CompanionNotifier &notifier,
                         const std::function<FailedObjects(const QString &alias)> &objectsOf,
                         RunOutcome *outcome = nullptr);
