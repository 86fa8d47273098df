#include "engine/ExecutionLogReader.h"

#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "script/ScriptView.h"

QString ExecutionLogReader::DateVersion(const QDate &date, const QString &version)
{
    return ScriptView::dateText(date) + QLatin1Char('/') + version;
}

int ExecutionLogReader::message(const LogMessage &message)
{
    return m_log.AddLogRow(message.source, message.text, message.code, message.dateVersion, message.level);
}

int ExecutionLogReader::statementFailed(const StatementFailure &failure)
{
    return m_log.AddLogRow(failure.alias, FailureMessage(failure.scriptRow, failure.message), failure.statement,
                           DateVersion(failure.versionDate, failure.version), LogError);
}

int ExecutionLogReader::statementMended(const StatementMended &mended)
{
    // The new row carries the failure's version.
    QString dateVersion;
    for (const LogRow &row : m_log.rows())
        if (row.LineNo == mended.logLine)
            dateVersion = row.DateVersion;
    m_log.MarkMended(mended.logLine);
    return m_log.AddLogRow(mended.alias, QStringLiteral("Ponovo izvršeno bez greške: ") + mended.name, mended.statement,
                           dateVersion, LogOk);
}

void ExecutionLogReader::runStarted(const RunStart &)
{
    m_log.ClearErrorGrid();
}

void ExecutionLogReader::runEnded(const RunOutcome &)
{
    m_log.GroupErrorsByDatabase();
}

void ExecutionLogReader::operationEnded()
{
    m_log.GroupErrorsByDatabase();
}
