#pragma once

#include <QAbstractTableModel>
#include <QSet>

class ScriptView;

// Shows the script view's rows as a flat table: model row r is view row r + 1 (the
// view's header row is the grid's header). Group rows are ordinary rows told apart by
// LevelRole; the delegate draws them across the row. While the view is being filled
// the model shows no rows, so the grid never reads a half-built view.
class ScriptViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles {
        LevelRole = Qt::UserRole + 1, // ScriptView::Level of the row
        CollapsedRole,                // a group row whose rows are folded away
        GroupTextRole,                // the text a group row shows across the row
    };

    explicit ScriptViewModel(ScriptView *view, QObject *parent = nullptr);

    ScriptView *scriptView() const { return m_view; }
    static int viewRow(const QModelIndex &index) { return index.isValid() ? index.row() + 1 : -1; }
    QModelIndex indexOfViewRow(int viewRow, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Folding of group rows is a matter of the grid only; a reset unfolds everything.
    bool isCollapsed(int viewRow) const { return m_collapsed.contains(viewRow); }
    void setCollapsed(int viewRow, bool collapsed);
    void clearCollapsed();

private:
    void onAboutToChange();
    void onChanged();
    void onRowChanged(int row);

    ScriptView *m_view;
    int m_count = 0;
    QSet<int> m_collapsed;
};
