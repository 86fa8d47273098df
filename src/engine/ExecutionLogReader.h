#pragma once

#include "engine/RunObserver.h"

class ExecutionLog;

// The execution log as a reader of the run's events: every line and every failed statement
// becomes a row (and through the rows the log file); a run starts it empty and leaves it
// grouped by database, as does the end of another operation on the databases.
class ExecutionLogReader : public RunObserver
{
public:
    explicit ExecutionLogReader(ExecutionLog &log) : m_log(log) {}

    int message(const LogMessage &message) override;
    int statementFailed(const StatementFailure &failure) override;
    int statementMended(const StatementMended &mended) override;
    void runStarted(const RunStart &start) override;
    void runEnded(const RunOutcome &outcome) override;
    void operationEnded() override;

    // "date/version" of a block, as the log's column shows it.
    static QString DateVersion(const QDate &date, const QString &version);

private:
    ExecutionLog &m_log;
};
