#pragma once

#include "engine/EngineContext.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <stdexcept>

struct DatabaseEntry;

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
    explicit UpdateRun(const EngineContext &context) : m_ctx(context) {}

    // Runs the opening steps, every database and the closing steps. The closing steps are
    // taken however the run ends: normally, after a stop of all databases, after a
    // termination signal or after an error that ends the run (logged and shown).
    void RunUpdate();

    // The date from which a database's script applies: the day after its last change, or
    // the start date when the last change is "?". Throws RunError for anything else.
    static QDate StartDateFor(const DatabaseEntry &entry, const QDate &startDate);

private:
    // Rows that point where the run must not go are unchecked, logged and told.
    void passOverConflictingRows();
    void updateDatabase(int row);
    enum class LedgerState { Ready, Refused };
    // The database's record of executed statements: created when missing; what an earlier
    // run that did not finish here committed goes into applied. Refused (logged) when the
    // record cannot be kept, or when it names statements the scripts no longer hold and
    // the run is not to go on.
    LedgerState prepareLedger(const DatabaseEntry &entry, const QDate &start, int scriptKind, QSet<QString> &applied);
    void closingSteps(bool busy);
    void noteTermination();
    void info(const QString &message);

    EngineContext m_ctx;
};
