#include "engine/RunReaders.h"

#include "engine/Progress.h"
#include "results/ErrorResults.h"
#include "results/VersionList.h"
#include "script/CommandStruct.h"

void VersionListReader::runStarted(const RunStart &)
{
    m_versions.clear();
}

void VersionListReader::databaseEnded(const DatabaseOutcome &d)
{
    if (!d.ran() || d.result == DatabaseOutcome::PutBack || d.version.isEmpty() || !d.versionDate.isValid())
        return;
    m_versions.AddVersionRow(d.alias, d.failed.total(), d.version, d.versionDate);
    // A database that did not receive every statement of the versions it shows keeps a
    // status: stamping passes over it.
    VersionStatus hold = d.narrowed ? VersionStatus::Narrowed : VersionStatus::None;
    switch (d.result) {
    case DatabaseOutcome::Stopped: hold = VersionStatus::Stopped; break;
    case DatabaseOutcome::ConnectionLost: hold = VersionStatus::ConnectionLost; break;
    case DatabaseOutcome::Locked: hold = VersionStatus::LockConflict; break;
    default: break;
    }
    if (hold != VersionStatus::None)
        m_versions.setStatus(m_versions.count() - 1, hold);
}

void ErrorResultsReader::runStarted(const RunStart &)
{
    m_results.ClearSummary();
}

void ErrorResultsReader::databasesBegin()
{
    m_results.ClearTables();
}

void ErrorResultsReader::databaseEnded(const DatabaseOutcome &d)
{
    if (!d.ran())
        return;
    RxIzvrseniTrigProc &table = m_results.trigProcTable();
    for (const TrigProcRecord &r : d.objects)
        table.append(r);
    m_results.StoreDatabaseErrors(d.alias, d.failed);
}

QString ProgressReader::PassStep(int blockKind)
{
    switch (blockKind) {
    case bkDdl: return QStringLiteral("Update --> DDL");
    case bkProcedure: return QStringLiteral("Update --> Procedure");
    case bkTrigger: return QStringLiteral("Update --> Trigger");
    case bkExecProcedure: return QStringLiteral("Update --> Execute procedure");
    case bkExecProgram: return QStringLiteral("Update --> Execute program");
    default: return QString();
    }
}

void ProgressReader::databasesBegin()
{
    m_progress.open();
}

void ProgressReader::databaseStarted(const DatabaseStart &start)
{
    m_progress.ResetProgress();
    m_progress.ShowDatabaseStep(start.alias, QStringLiteral("Update baze"));
}

void ProgressReader::passStarted(int blockKind)
{
    m_progress.ShowStep(PassStep(blockKind));
}

void ProgressReader::statementStarted(int blockKind, int n, const QString &text)
{
    m_progress.ShowKindProgress(blockKind, n);
    m_progress.ShowAction(text);
}

void ProgressReader::databaseReturning(const QString &alias)
{
    m_progress.ShowStep(QStringLiteral("Vracanje baze ") + alias);
}

void ProgressReader::serverStateChanged()
{
    m_progress.RefreshServerState();
}

void ProgressReader::runEnded(const RunOutcome &)
{
    m_progress.close();
}

void ProgressReader::operationStarted()
{
    m_progress.open();
}

void ProgressReader::operationDatabase(const QString &alias)
{
    m_progress.ResetProgress();
    m_progress.ShowDatabaseStep(alias, QStringLiteral("Otvaranje naloga na bazi"));
}

void ProgressReader::operationEnded()
{
    m_progress.close();
}
