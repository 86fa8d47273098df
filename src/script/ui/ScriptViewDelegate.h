#pragma once

#include <QHash>
#include <QPair>
#include <QStyledItemDelegate>

class QTreeView;

// Draws the script grid: group rows across the row from their own column onwards (the
// title word-wrapped, its row as high as the wrapped text), the fold mark of a group row
// in the first column, data text on one line cut with an ellipsis, and the status cell
// always white.
class ScriptViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 21;

    explicit ScriptViewDelegate(QTreeView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The rectangle, in viewport coordinates, over which a group row of this level writes
    // its text: from its column to the end of the last column.
    QRect spanRect(int level, const QRect &cellRect) const;
    // Forgets the measured title heights (after a refill).
    void clearCache();

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QTreeView *m_view;
    // Wrapped height of a title at a span width: title -> (width, height).
    mutable QHash<QString, QPair<int, int>> m_titleHeights;
};
