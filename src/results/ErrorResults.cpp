#include "results/ErrorResults.h"

#include "results/ErrorSummary.h"

void ErrorResults::StoreDatabaseErrors(const QString &alias, const ErrorCounts &counts)
{
    m_counts.append(alias, counts);
    const QString line = BuildErrorSummary(alias, counts);
    if (!line.isEmpty()) {
        m_lines.append(line);
        emit summaryChanged();
    }
}

void ErrorResults::RefreshErrorSummary(const QString &alias, int trigger, int procedure,
                                       int execProcedure)
{
    const int index = m_counts.find(alias);
    if (index < 0)
        return;
    m_counts.setCounts(index, trigger, procedure, execProcedure);
    const ErrorCountRecord &r = m_counts.at(index);
    const QString wanted = SummaryLineAlias(alias);
    bool changed = false;
    for (QString &line : m_lines) {
        const QString lineAlias = SummaryLineAlias(line);
        if (lineAlias.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // The line keeps the alias as it was written, not the record's cut one.
        const QString written = line.left(line.indexOf(QLatin1Char(';')));
        line = BuildErrorSummary(written, r.Counts.Ddl, r.Counts.Trigger, r.Counts.Procedure,
                                 r.Counts.ExecProcedure, r.Counts.ExecProgram);
        changed = true;
    }
    if (changed)
        emit summaryChanged();
    emit countsRefreshed(alias, r.Counts.total());
}

void ErrorResults::ClearSummary()
{
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    emit summaryChanged();
}

void ErrorResults::ClearTables()
{
    m_trigProc.clear();
    m_counts.clear();
}
