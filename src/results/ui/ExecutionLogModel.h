#pragma once

#include "results/ExecutionLog.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QTimer>

// Shows the presentation of an ExecutionLog as a tree: heading rows at the top level with
// their data rows below them, and data rows outside any group at the top level.
// The internal id of an index is the row's position in the presentation.
// Appended rows reach the view in batches, at most a few times a second: every insert
// makes the tree lay out all its rows again, and an update run adds a row per failure.
class ExecutionLogModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        PositionRole = Qt::UserRole + 1, // int: position in the presentation
        RowKindRole,                     // int: LogViewRow::Kind
        StatusIconRole,                  // int: icon of the shared list, -1 for none
    };

    explicit ExecutionLogModel(ExecutionLog *log, QObject *parent = nullptr);

    ExecutionLog *log() const { return m_log; }
    // Shows the rows appended since the last batch at once.
    void flush();
    QModelIndex indexForPosition(int pos, int column = ExecutionLog::ColResult) const;
    int positionOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void onAppended();

    ExecutionLog *m_log;
    int m_shownTop = 0; // top-level rows the view knows about
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
};
