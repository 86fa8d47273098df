#include "catalog/ui/DatabaseListModel.h"

#include "catalog/DatabaseList.h"

#include <QColor>

DatabaseListModel::DatabaseListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DatabaseListModel::setDatabaseList(DatabaseList *list)
{
    // The pointer changes between the two reset calls, so views drop their indexes into the old
    // list before reading the new one. A null list gives an empty table.
    beginResetModel();
    m_list = list;
    endResetModel();
}

int DatabaseListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a table, hence no rows.
    if (parent.isValid() || !m_list)
        return 0;
    return int(m_list->count());
}

int DatabaseListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const QColor &DatabaseListModel::unknownLastChangeColor()
{
    static const QColor red(224, 18, 74);
    return red;
}

QVariant DatabaseListModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid() || index.row() >= m_list->count())
        return {};
    const DatabaseEntry &e = m_list->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case ColAlias: return e.Alias;
        case ColLastChange: return LastChangeText(e.LastChange);
        case ColPath: return e.Path;
        case ColStatus: return StepStateText(e.Status);
        case ColVersion: return e.VersionText;
        case ColSingleUser: return StepStateText(e.SingleUser);
        }
        break;
    case Qt::CheckStateRole:
        if (index.column() == ColAlias)
            return e.Checked ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == ColAlias || index.column() == ColPath)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        // A database the catalogue knows no change for stands out in the whole row.
        if (e.hasUnknownLastChange())
            return unknownLastChangeColor();
        break;
    }
    return {};
}

bool DatabaseListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_list || !index.isValid() || role != Qt::CheckStateRole || index.column() != ColAlias
        || index.row() >= m_list->count())
        return false;
    // Anything other than Qt::Checked, including Qt::PartiallyChecked, counts as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    // Setting the state an entry already has succeeds without emitting either signal.
    if (m_list->at(index.row()).Checked == checked)
        return true;
    m_list->setChecked(index.row(), checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit checkedChanged(index.row(), checked);
    return true;
}

QVariant DatabaseListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColAlias: return QStringLiteral("Alias");
        case ColLastChange: return QStringLiteral("Posled. izmena");
        case ColPath: return QStringLiteral("Putanja");
        case ColStatus: return QStringLiteral("Status");
        case ColVersion: return QStringLiteral("Verzija");
        case ColSingleUser: return QStringLiteral("Single user");
        }
    }
    if (role == Qt::TextAlignmentRole) {
        if (section == ColAlias || section == ColPath)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags DatabaseListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColAlias)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void DatabaseListModel::reset()
{
    beginResetModel();
    endResetModel();
}

void DatabaseListModel::entryChanged(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void DatabaseListModel::setAllChecked(bool checked)
{
    if (!m_list)
        return;
    m_list->SetAllChecked(checked);
    // An empty table has no last row to build an index from, so dataChanged is skipped;
    // checkedChanged is still emitted below.
    if (rowCount() > 0)
        emit dataChanged(index(0, ColAlias), index(rowCount() - 1, ColAlias), {Qt::CheckStateRole});
    // Row -1 stands for all rows, where setData() gives the one row that changed.
    emit checkedChanged(-1, checked);
}

int DatabaseListModel::moveUp(int row)
{
    if (!m_list)
        return -1;
    // Has to be emitted before the list swaps its entries, so that views can save their state
    // against the old order. applyMove() emits the matching layoutChanged.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    return applyMove(row, int(m_list->MoveEntryUp(row)));
}

int DatabaseListModel::moveDown(int row)
{
    if (!m_list)
        return -1;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    return applyMove(row, int(m_list->MoveEntryDown(row)));
}

// The list has already swapped the two rows (or refused); keep persistent indexes,
// and with them the selection, on the rows they pointed at.
int DatabaseListModel::applyMove(int row, int newRow)
{
    if (newRow >= 0) {
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // Moving row 3 up gives row = 3 and newRow = 2: indexes on 3 go to 2, those on 2 go to 3,
        // and others keep their row. Columns never change.
        for (const QModelIndex &i : from) {
            int r = i.row();
            if (r == row)
                r = newRow;
            else if (r == newRow)
                r = row;
            to.append(index(r, i.column()));
        }
        changePersistentIndexList(from, to);
    }
    // Emitted for a refused move (negative newRow) too, because layoutAboutToBeChanged has already
    // gone out and the two must pair up.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return newRow;
}
