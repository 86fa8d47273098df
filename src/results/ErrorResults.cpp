#include "results/ErrorResults.h"

#include "results/ErrorSummary.h"

void ErrorResults::StoreDatabaseErrors(const QString &alias, const ErrorCounts &counts)
{
    m_counts.append(alias, counts);
    if (!BuildErrorSummary(alias, counts).isEmpty()) {
        m_summary.append(SummaryEntry{alias, counts});
        emit summaryChanged();
    }
}

QStringList ErrorResults::summaryLines() const
{
    QStringList lines;
    for (const SummaryEntry &e : m_summary)
        lines << BuildErrorSummary(e.alias, e.counts);
    return lines;
}

QString ErrorResults::summaryAlias(int index) const
{
    return index >= 0 && index < m_summary.size() ? SummaryLineAlias(m_summary.at(index).alias) : QString();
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
    for (SummaryEntry &e : m_summary) {
        if (SummaryLineAlias(e.alias).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // The line keeps the alias as it was written, not the record's cut one.
        e.counts = r.Counts;
        changed = true;
    }
    if (changed)
        emit summaryChanged();
    emit countsRefreshed(alias, r.Counts.total());
}

void ErrorResults::ClearSummary()
{
    if (m_summary.isEmpty())
        return;
    m_summary.clear();
    emit summaryChanged();
}

void ErrorResults::ClearTables()
{
    m_trigProc.clear();
    m_counts.clear();
}
