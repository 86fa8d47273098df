#pragma once

#include "results/ErrorViewActions.h"

#include <QRect>
#include <QWidget>

class ErrorResults;
class ErrorsGridView;
class ExecutionLog;
class ExecutionLogModel;
class GridSearchBar;
class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

// The tab "Greške": the error filter, "Učitaj log", the log grid with its popup menu and
// search bar, and the summary list. It shows the core log and results and follows their
// changes; what it cannot do itself (the script view, the block viewer, the failed-objects
// window, reading a log file) it asks for through signals.
class ErrorsTab : public QWidget
{
    Q_OBJECT
public:
    ErrorsTab(ExecutionLog *log, ErrorResults *results, QWidget *parent = nullptr);

    ErrorsGridView *grid() const { return m_grid; }
    ExecutionLogModel *model() const { return m_model; }
    QPushButton *loadLogButton() const { return m_loadLog; }
    // Presentation position of the current row; 0 when there is none.
    int currentPosition() const;

public slots:
    // Re-reads the summary list and the grid's layout (the grid follows new rows by itself).
    void refresh();
    // Groups the log by database.
    void groupByDatabase();
    // Selects the row at a presentation position and scrolls it into view; false when
    // there is no such row.
    bool selectPosition(int pos);
    // "Pronađi u greškama": selects the row with that "Line#"; false when none is shown.
    bool selectLogLine(const QString &lineNo);
    void showSearchBar();

signals:
    // "Pronađi u skriptu": show the script view of that kind (ScriptKind) and select its row.
    void findInScript(int scriptKind, int scriptRow);
    // Double-click or Enter on a data row with a code: open the block viewer, read-only,
    // without its toolbar, placed at the cell (global coordinates).
    void openBlockDetail(const LogRowDetail &request, const QRect &cellGlobalRect);
    // Double-click on a summary line: the failed objects of that database; afterwards the
    // log is to be grouped again.
    void summaryDoubleClicked(const QString &alias);
    // "Učitaj log".
    void loadLogRequested();

private:
    void onViewReset();
    void onFilterChosen(int item);
    void onContextMenu(const QPoint &pos);
    void onFindInScript();
    void openRow(const QModelIndex &index);
    void onSummaryDoubleClicked(QListWidgetItem *item);
    void search(const QString &text, bool forward);
    void fillSummary();
    void applyColumns();

    ExecutionLog *m_log;
    ErrorResults *m_results;
    ExecutionLogModel *m_model;
    QComboBox *m_filter;
    QPushButton *m_loadLog;
    ErrorsGridView *m_grid;
    GridSearchBar *m_searchBar;
    QListWidget *m_summary;
    QMenu *m_menu;
    QAction *m_findInScript;
    QAction *m_search;
};
