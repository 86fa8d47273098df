#pragma once

#include "engine/RunSignals.h"

#include <QString>

#include <functional>

class DatabaseList;
class RunObserver;
class Operator;
class ServerGuard;
class WorkConnection;
struct DatabaseEntry;
struct RunState;

// "Otvori naloge na izabranim bazama": the stored procedure OTVORINALOGENABAZI executed on
// every checked database in list order, each call committed or rolled back on its own,
// with the update run's progress window, log and failure counter.
class AccountOpening
{
public:
    struct Outcome {
        int tried = 0;
        int succeeded = 0;
        // Ended before the last database (a stop or a termination signal): no log file,
        // no summary.
        bool stopped = false;
        // Ended by an error outside the calls; the log and a box say which.
        QString error;
    };

    // The guard keeps the journal of the opening; the events' readers show its progress and
    // turn the window's tab "Script" off while it works; saveErrorLog writes the log file,
    // called at the end when it is set.
    AccountOpening(DatabaseList &databases, WorkConnection &db, RunState &run, RunObserver &events, Operator &op,
                   ServerGuard &guard, const QString &password, std::function<void()> saveErrorLog);

    // Refused (nothing done, stopped set) while an update run or another opening runs. The
    // closing steps are taken however it ends.
    Outcome OpenAccounts();

    static QString ProcedureCall() { return QStringLiteral("EXECUTE PROCEDURE OTVORINALOGENABAZI"); }
    static QString SummaryText(int succeeded, int tried);

private:
    // Asks for a stop pressed meanwhile and notes a termination signal; true when the
    // opening ends before the next database.
    bool stopBeforeNext();
    void openOn(const DatabaseEntry &entry, Outcome &outcome);
    void closingSteps(bool busy);

    DatabaseList &m_databases;
    WorkConnection &m_db;
    RunState &m_run;
    RunObserver &m_events;
    Operator &m_op;
    ServerGuard &m_guard;
    QString m_password;
    RunSignals m_signals;
    std::function<void()> m_saveErrorLog;
};
