#pragma once

#include "engine/EngineContext.h"

#include <QString>

#include <functional>

struct DatabaseEntry;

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

    // saveErrorLog writes the log file; called at the end when it is set.
    AccountOpening(const EngineContext &context, std::function<void()> saveErrorLog)
        : m_ctx(context), m_saveErrorLog(std::move(saveErrorLog)) {}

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

    EngineContext m_ctx;
    std::function<void()> m_saveErrorLog;
};
