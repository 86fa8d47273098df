#pragma once

#include "script/RowStatus.h"

#include <QHash>
#include <QString>
#include <QVector>

// One record of the executed triggers, procedures, procedure calls and programs: an object
// record (TP_IME empty) or a failure record of one statement. -1 means "not set".
struct TrigProcRecord {
    QString ALIAS;
    int TIP = -1;          // block kind 2..5
    QString TP_FAJL;       // source file name without folder and extension, or the call text
    QString TP_IME;        // object name of the failed statement; empty on object records
    int SCRIPT_LINE = -1;  // row of the block in the script view
    int ERROR_LINE = -1;   // "Line#" of the log row of the failure
    RowStatus STATUS = RowStatus::None;
    int TP_TODO = -1;      // statements of the file not executed
};

// In-memory table of one update run, in the order records were added. The texts are kept
// whole: a procedure call is executed again from TP_FAJL, and the rows of the script view
// find their records by their full text.
class RxIzvrseniTrigProc
{
public:
    // Display width of the text fields.
    static constexpr int TextWidth = 35;

    int count() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.isEmpty(); }
    const TrigProcRecord &at(int index) const { return m_records.at(index); }
    const QVector<TrigProcRecord> &records() const { return m_records; }

    // Appends a record; returns its index.
    int append(const TrigProcRecord &record);
    // Index of the first record at or after `from` whose ALIAS, TP_FAJL, TP_IME and TIP
    // equal the values, texts compared without regard to case; -1 when none.
    int find(const QString &alias, const QString &file, const QString &name, int kind,
             int from = 0) const;
    // Sets STATUS and TP_TODO of a record.
    void setOutcome(int index, RowStatus status, int todo);
    void update(int index, const TrigProcRecord &record);
    void removeAt(int index);
    void clear();

private:
    static QString key(const QString &alias, const QString &file, const QString &name, int kind);
    void ensureIndex() const;

    QVector<TrigProcRecord> m_records;
    // Lookup by key -> record indices in ascending order; rebuilt after updates and removals.
    mutable QHash<QString, QVector<int>> m_index;
    mutable bool m_indexValid = true;
};
