#pragma once

#include <QAbstractTableModel>

class DatabaseList;

// The database list as the list view shows it: one row per entry, the check box in the
// first column. The rows themselves live in DatabaseList; this adapter only shows them,
// writes the check boxes back and moves rows through the list's own rules.
class DatabaseListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColAlias = 0, ColLastChange, ColPath, ColStatus, ColVersion, ColSingleUser, ColumnCount };

    explicit DatabaseListModel(QObject *parent = nullptr);

    // The list is not owned; it must outlive the model or be replaced first.
    void setDatabaseList(DatabaseList *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // After the list was rebuilt or changed wholesale.
    void reset();
    // After the fields of one entry changed (Status, SingleUser, ...).
    void entryChanged(int row);

    void setAllChecked(bool checked);
    // Both return the row's new index, or -1 when the list refuses the move.
    int moveUp(int row);
    int moveDown(int row);

    static const QColor &unknownLastChangeColor();

signals:
    // The operator (or setAllChecked) changed check boxes; row is -1 for all rows.
    void checkedChanged(int row, bool checked);

private:
    int applyMove(int row, int newRow);

    DatabaseList *m_list = nullptr;
};
