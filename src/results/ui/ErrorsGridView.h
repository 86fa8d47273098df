#pragma once

#include <QTreeView>

// The log grid (asgScrExecErrors): a tree whose heading rows can be collapsed. Enter on
// the current row asks for the row to be opened, as a double-click does.
class ErrorsGridView : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;

signals:
    void enterPressed(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
};
