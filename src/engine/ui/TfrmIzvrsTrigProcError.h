#pragma once

#include "engine/FailedObjects.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QTreeView;

// "Neizvršeni triggeri i procedure - <alias>": the failed triggers, procedures and
// procedure calls of one database, their re-execution ("Ponovo izvrši"), what failed
// again, and "OK", which stores the remaining counts. Shown modally from the summary list.
class TfrmIzvrsTrigProcError : public QDialog
{
    Q_OBJECT
public:
    // Opens the source file of a row for viewing and editing; the default is the block
    // detail viewer (OpenSourceFileEditable).
    using SourceViewer = std::function<void(const QString &path, QWidget *window)>;

    // Shows the failed objects of one database; op takes the busy cursor of a re-execution.
    TfrmIzvrsTrigProcError(FailedObjects objects, Operator *op, QWidget *parent = nullptr);

    FailedObjects &objects() { return m_objects; }
    QTreeView *grid() const { return m_grid; }
    QStandardItemModel *model() const { return m_model; }
    QToolButton *reexecuteButton() const { return m_reexecute; }
    QListWidget *failureList() const { return m_failures; }
    QPushButton *okButton() const { return m_ok; }
    QStringList statusTexts() const;

    void setSourceViewer(SourceViewer viewer) { m_viewer = std::move(viewer); }

    // Grid rows of the list: the group row, then one data row per failure.
    static constexpr int ColMarker = 0;
    static constexpr int ColAlias = 1;
    static constexpr int ColAkcija = 2;
    static constexpr int ColFajl = 3;
    static constexpr int ColIme = 4;
    static constexpr int ColStatus = 5;
    static constexpr int ColErrLine = 6;

public slots:
    // "Ponovo izvrši".
    void ReexecuteFailed();
    // Double-click on a data row (list row from 0): its source file, when it has one.
    void openSource(int row);
    // "OK" and the close box both keep what the re-execution did.
    void done(int result) override;

private:
    void fillGrid();
    void showStatuses();
    void onDoubleClicked(const QModelIndex &index);
    // DBTrigProcGridClickCell: a click on a cell does nothing.
    void DBTrigProcGridClickCell() {}

    FailedObjects m_objects;
    Operator *m_op;
    QTreeView *m_grid;
    QStandardItemModel *m_model;
    QToolButton *m_reexecute;
    QListWidget *m_failures;
    QLabel *m_panels[3];
    QPushButton *m_ok;
    SourceViewer m_viewer;
    bool m_running = false;
    bool m_applied = false;
};
