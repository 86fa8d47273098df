#pragma once

#include <QStyledItemDelegate>

class QTreeView;

// Draws the log grid: the "Rezultat" column (the source on heading rows) as word-wrapped
// text inset by 2 pixels, giving the row its height (text + 7 pixels, 20 when empty), and
// the status icon centred in its cell.
class ExecutionLogDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int Inset = 2;
    static constexpr int ExtraHeight = 7;
    static constexpr int EmptyHeight = 20;

    explicit ExecutionLogDelegate(QTreeView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor selectionColour();
    static QColor headingColour();

private:
    QFont fontFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QTreeView *m_view;
};
