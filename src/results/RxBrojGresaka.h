#pragma once

#include "results/ErrorCounts.h"

#include <QString>
#include <QVector>

// One database's failure counts of the current run (the table's columns DDL_ERR,
// TRIG_ERR, PROC_ERR, EXECPROC_ERR and EXECPRG_ERR).
struct ErrorCountRecord {
    QString ALIAS; // cut to 20 characters
    // The alias as given: lookups use it, so a long alias still finds its own record and
    // two long aliases that share their first 20 characters stay apart.
    QString FullAlias;
    ErrorCounts Counts;
};

// In-memory table of the failure counts per database, one record per updated database in
// update order. ALIAS holds at most 20 characters.
class RxBrojGresaka
{
public:
    static constexpr int AliasWidth = 20;

    // Appends a record with the counts; returns its index.
    int append(const QString &alias, const ErrorCounts &counts);
    // First record of the alias, letter case ignored; -1 when none.
    int find(const QString &alias) const;
    // Stores new trigger, procedure and execute-procedure counts.
    void setCounts(int index, int trigger, int procedure, int execProcedure);

    int count() const { return int(m_records.size()); }
    const ErrorCountRecord &at(int index) const { return m_records.at(index); }
    const QVector<ErrorCountRecord> &records() const { return m_records; }
    void clear() { m_records.clear(); }

private:
    QVector<ErrorCountRecord> m_records;
};
