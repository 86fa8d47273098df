#pragma once

#include "results/ErrorCounts.h"
#include "results/RxBrojGresaka.h"
#include "results/RxIzvrseniTrigProc.h"

#include <QObject>
#include <QStringList>

// What an update run leaves for review besides the log: the two in-memory tables and
// the summary list (lbIzvestErrors), one light-HTML line per updated database.
class ErrorResults : public QObject
{
    Q_OBJECT
public:
    explicit ErrorResults(QObject *parent = nullptr) : QObject(parent) {}

    RxIzvrseniTrigProc &trigProcTable() { return m_trigProc; }
    const RxIzvrseniTrigProc &trigProcTable() const { return m_trigProc; }
    RxBrojGresaka &errorCountTable() { return m_counts; }
    const RxBrojGresaka &errorCountTable() const { return m_counts; }
    // The summary list's lines, built from each database's counts.
    QStringList summaryLines() const;
    // The alias of the summary list's line at index, trimmed; empty when there is none.
    QString summaryAlias(int index) const;

    // After a database's blocks: a record with the counts, then the summary line built
    // from the same values (none for an empty alias).
    void StoreDatabaseErrors(const QString &alias, const ErrorCounts &counts);
    // After failed objects were executed again: stores the three new counts in the
    // alias's record and rebuilds every summary line of that alias from the record.
    // Nothing changes when the alias has no record.
    void RefreshErrorSummary(const QString &alias, int trigger, int procedure, int execProcedure);

    // Both are done when an update run starts.
    void ClearSummary();
    void ClearTables();

signals:
    void summaryChanged();
    // RefreshErrorSummary stored new counts: the alias's failures now total this many.
    void countsRefreshed(const QString &alias, int total);

private:
    RxIzvrseniTrigProc m_trigProc;
    RxBrojGresaka m_counts;
    // A line of the summary list: the alias as it was written, and the counts it shows.
    struct SummaryEntry {
        QString alias;
        ErrorCounts counts;
    };
    QVector<SummaryEntry> m_summary;
};
