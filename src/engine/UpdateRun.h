#pragma once

#include "engine/RunOutcome.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <stdexcept>

class BlockExecutor;
class DatabaseList;
class Operator;
class RunHooks;
class RunObserver;
class ServerGuard;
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
// the others with the Firma script. What each database reached, and how the run ended, is
// its outcome; what happens on the way is told to the run's events.
class UpdateRun
{
public:
    struct Options {
        bool AutoMode = false;
        // Where a database without a last change starts.
        QDate StartDate;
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

    // executor updates each database; hooks (optional) are the safety actions at the run's
    // fixed points; the guard keeps the run's journal; control holds the run's stop flags.
    UpdateRun(DatabaseList &databases, BlockExecutor &executor, ServerGuard &guard, RunHooks *hooks,
              RunObserver &events, Operator &op, RunState &control, Options options);

    // Runs the opening steps, every database and the closing steps, and returns how it
    // went. The closing steps are taken however the run ends: normally, after a stop of
    // all databases, after a termination signal or after an error that ends the run
    // (logged and shown).
    RunOutcome RunUpdate();

    // The date from which a database's script applies: the day after its last change, or
    // the start date when the last change is "?". Throws RunError for anything else.
    static QDate StartDateFor(const DatabaseEntry &entry, const QDate &startDate);

private:
    // Rows that point where the run must not go (or at a database not whole) are
    // unchecked, logged and told.
    void passOverConflictingRows();
    void updateDatabase(int row);
    // The operator stopped a database after an error: this run's copy goes back in its place.
    bool putBack(const DatabaseEntry &entry);
    // The database's row as the catalogue holds it now: a person's run does not go on from
    // a row that changed since the list was read; an unattended one goes on from the new
    // one. False: the database is passed over (logged and told).
    bool takeFreshEntry(int row);
    // False (logged, every database stopped) once another program has the installation.
    bool stillHolding();
    void passedOver(const DatabaseEntry &entry, int row, PassOverReason reason, const QString &why);
    void closingSteps(bool busy);
    // Ends the run (RunError) once a record of its journal could not be made durable: no
    // further database is touched.
    void requireJournal();
    void noteTermination();
    // The run's connection gave a call up (the server did not answer it): the run ends.
    bool noteServerNotAnswering();
    void info(const QString &message);
    // Where the run ended, once its closing steps are done.
    RunOutcome::End endOfRun(const QString &endingError) const;

    DatabaseList &m_databases;
    BlockExecutor &m_executor;
    ServerGuard &m_guard;
    RunHooks *m_hooks;
    RunObserver &m_events;
    Operator &m_op;
    RunState &m_control;
    Options m_options;
    RunOutcome m_outcome;
    // The database the run took last: an error that ends the run is logged under it.
    QString m_currentAlias;
    bool m_lockLost = false;
};
