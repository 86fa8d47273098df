#pragma once

#include "engine/DatabaseStep.h"
#include "engine/RunSignals.h"
#include "engine/RunWindow.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <stdexcept>

class BlockExecutor;
class DatabaseList;
class ErrorResults;
class RunObserver;
class Operator;
class Progress;
class RunHooks;
class ScriptView;
class ServerGuard;
class VersionList;
class WorkConnection;
struct DatabaseEntry;
struct RunState;

// An error that ends the whole run (a last change that is not a date).
class RunError : public std::runtime_error
{
public:
    explicit RunError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The update run behind "Start": every checked database in list order, each from the day
// after its last change, the configuration database (row 0) with the Config script and
// the others with the Firma script.
class UpdateRun
{
public:
    struct Options {
        bool AutoMode = false;
        // Where a database without a last change starts.
        QDate StartDate;
        // The external folder of trigger and procedure sources.
        QString ExtFolder;
        // The SYSDBA password of every attachment; never logged.
        QString Password;
        // The stored server name: a database named without a server is reached through it.
        QString ServerName;
        // The date the scripts were read from: a database that needs older versions is
        // passed over (invalid: not known).
        QDate ParsedFrom;
        // Reads a row of the database list from the catalogue again, just before the
        // database is touched; false when it cannot be read. Empty: not read again.
        std::function<bool(int row, DatabaseEntry &entry)> freshEntry;
        // Whether the installation's lock is still this run's (asked before each database).
        std::function<bool()> stillHolding;
        // Database files the run must not touch (a restore cut short left them not whole),
        // each with the reason its row is passed over.
        QList<QPair<QString, QString>> NotWhole;
    };

    // executor runs each database's blocks; hooks (optional) are the safety actions at the
    // run's fixed points; the guard keeps the run's journal; databaseStep (optional) is
    // told about every database of the run.
    UpdateRun(DatabaseList &databases, ScriptView &view, RunObserver &events, ErrorResults &results, VersionList &versions,
              RunState &run, Progress &progress, Operator &op, WorkConnection &db, BlockExecutor &executor,
              RunHooks *hooks, ServerGuard &guard, Options options, RunSignals runSignals, RunWindow window,
              DatabaseStepObserver databaseStep);

    // Runs the opening steps, every database and the closing steps. The closing steps are
    // taken however the run ends: normally, after a stop of all databases, after a
    // termination signal or after an error that ends the run (logged and shown).
    void RunUpdate();

    // The date from which a database's script applies: the day after its last change, or
    // the start date when the last change is "?". Throws RunError for anything else.
    static QDate StartDateFor(const DatabaseEntry &entry, const QDate &startDate);

private:
    // Rows that point where the run must not go (or at a database not whole) are
    // unchecked, logged and told.
    void passOverConflictingRows();
    void updateDatabase(int row);
    // The database's row as the catalogue holds it now: a person's run does not go on from
    // a row that changed since the list was read; an unattended one goes on from the new
    // one. False: the database is passed over (logged and told).
    bool takeFreshEntry(int row);
    // False (logged, every database stopped) once another program has the installation.
    bool stillHolding();
    enum class LedgerState { Ready, Refused };
    // The database's record of executed statements: created when missing; what an earlier
    // run that did not finish here committed goes into applied. Refused (logged) when the
    // record cannot be kept, or when it names statements the scripts no longer hold and
    // the run is not to go on.
    LedgerState prepareLedger(const DatabaseEntry &entry, const QDate &start, int scriptKind, QSet<QString> &applied);
    void closingSteps(bool busy);
    // Ends the run (RunError) once a record of its journal could not be made durable: no
    // further database is touched.
    void requireJournal();
    void noteTermination();
    // The run's connection gave a call up (the server did not answer it): the run ends.
    bool noteServerNotAnswering();
    void info(const QString &message);
    void tellDatabaseStep(DatabaseStep::Kind kind, const QString &alias, int scriptKind, const QString &why = QString());

    DatabaseList &m_databases;
    ScriptView &m_view;
    RunObserver &m_events;
    ErrorResults &m_results;
    VersionList &m_versions;
    RunState &m_run;
    Progress &m_progress;
    Operator &m_op;
    WorkConnection &m_db;
    BlockExecutor &m_executor;
    RunHooks *m_hooks;
    ServerGuard &m_guard;
    Options m_options;
    RunSignals m_signals;
    RunWindow m_window;
    DatabaseStepObserver m_databaseStep;
};
