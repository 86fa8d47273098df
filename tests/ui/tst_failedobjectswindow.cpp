#include "catalog/DatabaseList.h"
#include "engine/ExecutionLogReader.h"
#include "engine/RunState.h"
#include "engine/WorkConnection.h"
#include "engine/ui/SourceFileViewer.h"
#include "engine/ui/TfrmIzvrsTrigProcError.h"
#include "script/ui/TfrmScriptDetail.h"
#include "results/ErrorResults.h"
#include "results/ExecutionLog.h"
#include "script/CommandStruct.h"

#include "RecordingOperator.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// An item view accepts a double click only on the index that was pressed before it; otherwise it
// treats the event as a plain press. The single click first makes the index at this point the
// pressed one.
void doubleClick(QWidget *viewport, const QPoint &at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

TrigProcRecord record(const QString &alias, int kind, const QString &file, const QString &name, int status,
                      int errorLine, int todo)
{
    TrigProcRecord r;
    r.ALIAS = alias;
    r.TIP = kind;
    r.TP_FAJL = file;
    r.TP_IME = name;
    r.STATUS = RowStatus(status);
    r.ERROR_LINE = errorLine;
    r.SCRIPT_LINE = 3;
    r.TP_TODO = todo;
    return r;
}

} // namespace

// The window of failed triggers and procedures, without a server: what it lists, what it
// opens, and what it does when the database cannot be reached.
class TestFailedObjectsWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void listsTheFailuresOfItsDatabase();
    void nothingToList();
    void doubleClickOpensTheSourceFile_data();
    void doubleClickOpensTheSourceFile();
    void sourceOpensEditableInTheViewer();
    void databaseNotInTheList();
    void viewerPlacement();

private:
    FailedObjects objects(const QString &alias);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseList> m_databases;
    std::unique_ptr<ErrorResults> m_results;
    std::unique_ptr<ExecutionLog> m_log;
    std::unique_ptr<ExecutionLogReader> m_events;
    std::unique_ptr<WorkConnection> m_db;
    std::unique_ptr<RunState> m_run;
    // Held by value, so the pointer to it that the windows receive stays the same when init()
    // clears it by assignment.
    RecordingOperator m_op;
};

void TestFailedObjectsWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_databases = std::make_unique<DatabaseList>();
    m_results = std::make_unique<ErrorResults>();
    m_log = std::make_unique<ExecutionLog>();
    m_events = std::make_unique<ExecutionLogReader>(*m_log);
    m_db = std::make_unique<WorkConnection>();
    m_run = std::make_unique<RunState>();
    m_op = RecordingOperator();

    // FIRMA_A: a trigger file with one failed statement, a procedure, a procedure call.
    ErrorCounts counts;
    counts.Trigger = 1;
    counts.Procedure = 1;
    counts.ExecProcedure = 1;
    counts.Ddl = 2;
    m_results->StoreDatabaseErrors(QStringLiteral("FIRMA_A"), counts);
    m_results->StoreDatabaseErrors(QStringLiteral("VuvuraZOR"), counts);
    RxIzvrseniTrigProc &t = m_results->trigProcTable();
    t.append(record(QStringLiteral("FIRMA_A"), bkProcedure, QStringLiteral("OBRACUN"), QString(), 7, -1, 1));
    t.append(record(QStringLiteral("FIRMA_A"), bkProcedure, QStringLiteral("OBRACUN"), QStringLiteral("OBRACUN"), 7, 4, -1));
    t.append(record(QStringLiteral("FIRMA_A"), bkTrigger, QStringLiteral("ARTIKLI_BI"), QString(), 9, -1, 1));
    t.append(record(QStringLiteral("FIRMA_A"), bkTrigger, QStringLiteral("ARTIKLI_BI"), QStringLiteral("T_DRUGI"), 7, 5, -1));
    t.append(record(QStringLiteral("FIRMA_B"), bkTrigger, QStringLiteral("ARTIKLI_BI"), QStringLiteral("T_DRUGI"), 7, 8, -1));
    t.append(record(QStringLiteral("firma_a"), bkExecProcedure, QStringLiteral("OBRACUN(1)"), QStringLiteral("OBRACUN(1)"), 7, 6, -1));
    t.append(record(QStringLiteral("VuvuraZOR"), bkTrigger, QStringLiteral("KORISNICI_BI"), QStringLiteral("K_BI"), 7, 9, -1));

    const QString ext = m_dir->filePath(QStringLiteral("ext/"));
    QDir().mkpath(ext + QStringLiteral("Trigeri/Produkcija/Firma"));
    QDir().mkpath(ext + QStringLiteral("Trigeri/Produkcija/Config"));
    QDir().mkpath(ext + QStringLiteral("Procedure/Produkcija"));
    for (const QString &file : {QStringLiteral("Trigeri/Produkcija/Firma/ARTIKLI_BI.txt"),
                                QStringLiteral("Trigeri/Produkcija/Config/KORISNICI_BI.txt")}) {
        QFile f(ext + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SET TERM ^ ;\r\n^\r\n");
    }
}

FailedObjects TestFailedObjectsWindow::objects(const QString &alias)
{
    return FailedObjects(alias, *m_results, *m_databases, *m_db, *m_events, &m_op, m_dir->filePath(QStringLiteral("ext/")),
                         QString(), m_run->RunId, {});
}

void TestFailedObjectsWindow::listsTheFailuresOfItsDatabase()
{
    TfrmIzvrsTrigProcError w(objects(QStringLiteral("FIRMA_A")), &m_op);
    QCOMPARE(w.windowTitle(), QStringLiteral("Neizvršeni triggeri i procedure - FIRMA_A"));
    QVERIFY(w.reexecuteButton()->isEnabled());
    QCOMPARE(w.reexecuteButton()->toolTip(), QStringLiteral("Ponovo izvrši"));
    QCOMPARE(w.okButton()->text(), QStringLiteral("OK"));
    // The three status texts are empty until a re-execution is tried; databaseNotInTheList() shows
    // them turning into counters.
    QCOMPARE(w.statusTexts(), (QStringList{QString(), QString(), QString()}));

    // One group row carrying the alias; the failure records below it, in table order,
    // letter case of the alias ignored; object records and other databases are left out.
    QStandardItemModel *m = w.model();
    QCOMPARE(m->rowCount(), 1);
    QStandardItem *group = m->item(0);
    QCOMPARE(group->text(), QStringLiteral("FIRMA_A"));
    QVERIFY(group->font().bold());
    QCOMPARE(group->background().color(), QColor(222, 224, 239));
    QCOMPARE(group->rowCount(), 3);
    QStringList rows;
    for (int r = 0; r < group->rowCount(); ++r)
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(group->child(r, TfrmIzvrsTrigProcError::ColAkcija)->data(Qt::UserRole).toInt())
                    .arg(group->child(r, TfrmIzvrsTrigProcError::ColFajl)->text(),
                         group->child(r, TfrmIzvrsTrigProcError::ColIme)->text())
                    .arg(group->child(r, TfrmIzvrsTrigProcError::ColStatus)->data(Qt::UserRole).toInt())
                    .arg(group->child(r, TfrmIzvrsTrigProcError::ColErrLine)->text());
    QCOMPARE(rows, (QStringList{QStringLiteral("3|OBRACUN|OBRACUN|7|4"), QStringLiteral("2|ARTIKLI_BI|T_DRUGI|7|5"),
                                QStringLiteral("4|OBRACUN(1)|OBRACUN(1)|7|6")}));
    QVERIFY(!group->child(0, TfrmIzvrsTrigProcError::ColStatus)->icon().isNull());
    QHeaderView *header = w.grid()->header();
    QCOMPARE(m->headerData(TfrmIzvrsTrigProcError::ColIme, Qt::Horizontal).toString(),
             QStringLiteral("Ime procedure/triggera"));
    // Hidden columns still carry data in the model, which is why the error line could be read
    // above.
    QVERIFY(w.grid()->isColumnHidden(TfrmIzvrsTrigProcError::ColAlias));
    QVERIFY(w.grid()->isColumnHidden(TfrmIzvrsTrigProcError::ColErrLine));
    QCOMPARE(header->sectionResizeMode(TfrmIzvrsTrigProcError::ColMarker), QHeaderView::Fixed);
    // One failure of each kind belongs to FIRMA_A. The triggers of FIRMA_B and VuvuraZOR must not
    // be added to its count.
    QCOMPARE(w.objects().triggerErrors(), 1);
    QCOMPARE(w.objects().procedureErrors(), 1);
    QCOMPARE(w.objects().execProcedureErrors(), 1);
}

void TestFailedObjectsWindow::nothingToList()
{
    // No record carries FIRMA_C, so not even an empty group row is made, and there is nothing to
    // execute again.
    TfrmIzvrsTrigProcError w(objects(QStringLiteral("FIRMA_C")), &m_op);
    QCOMPARE(w.model()->rowCount(), 0);
    QVERIFY(!w.reexecuteButton()->isEnabled());
}

// QtTest pairs this with the test of the same name by the _data suffix and runs that test once per
// row. The row column counts the failures below the group row, so the single failure of VuvuraZOR
// is row 0.
void TestFailedObjectsWindow::doubleClickOpensTheSourceFile_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("opened"); // relative to ext/, empty when nothing opens

    QTest::newRow("trigger of a company database") << "FIRMA_A" << 1 << "Trigeri/Produkcija/Firma/ARTIKLI_BI.txt";
    QTest::newRow("trigger of the configuration database") << "VuvuraZOR" << 0
                                                           << "Trigeri/Produkcija/Config/KORISNICI_BI.txt";
    QTest::newRow("procedure whose file is missing") << "FIRMA_A" << 0 << "";
    QTest::newRow("procedure call") << "FIRMA_A" << 2 << "";
}

void TestFailedObjectsWindow::doubleClickOpensTheSourceFile()
{
    QFETCH(QString, alias);
    QFETCH(int, row);
    QFETCH(QString, opened);
    TfrmIzvrsTrigProcError w(objects(alias), &m_op);
    QStringList paths;
    QWidget *over = nullptr;
    // Replaces the real viewer by a recorder, so no modal window opens and a double click returns
    // straight away with the path noted.
    w.setSourceViewer([&](const QString &path, QWidget *window) {
        paths << path;
        over = window;
    });
    w.show();
    // The clicks are aimed with visualRect(), which needs a window that is already laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The group row opens nothing.
    const QModelIndex groupIndex = w.model()->index(0, TfrmIzvrsTrigProcError::ColMarker);
    doubleClick(w.grid()->viewport(), w.grid()->visualRect(groupIndex).center());
    QVERIFY(paths.isEmpty());

    const QModelIndex cell = w.model()->index(row, TfrmIzvrsTrigProcError::ColFajl, groupIndex);
    // A double click on the group row may have folded it, and a folded child has an empty
    // rectangle. QTreeView::scrollTo() unfolds the parents and brings the cell into view before
    // its position is asked for.
    w.grid()->scrollTo(cell);
    doubleClick(w.grid()->viewport(), w.grid()->visualRect(cell).center());

    if (opened.isEmpty()) {
        QVERIFY(paths.isEmpty());
    } else {
        // The whole list is compared, so the click and double click together must open the file
        // exactly once.
        QCOMPARE(paths, QStringList{m_dir->filePath(QStringLiteral("ext/")) + opened});
        QCOMPARE(over, &w);
    }
}

// The block detail viewer on the source file: toolbar, editable, saving to the file, beside
// the window.
void TestFailedObjectsWindow::sourceOpensEditableInTheViewer()
{
    TfrmIzvrsTrigProcError w(objects(QStringLiteral("FIRMA_A")), &m_op);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString file = m_dir->filePath(QStringLiteral("ext/Trigeri/Produkcija/Firma/ARTIKLI_BI.txt"));
    QString title;
    QString savePath;
    bool editable = false;
    bool toolbar = false;
    QPoint at;
    QTimer::singleShot(0, [&] {
        auto *viewer = qobject_cast<TfrmScriptDetail *>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        title = viewer->windowTitle();
        savePath = viewer->savePath();
        editable = viewer->isEditable();
        toolbar = viewer->toolbarVisible();
        at = viewer->frameGeometry().topLeft();
        viewer->reject();
    });

    w.openSource(1);

    QCOMPARE(title, QStringLiteral("ARTIKLI_BI.txt"));
    QCOMPARE(savePath, file);
    QVERIFY(editable);
    QVERIFY(toolbar);
    QCOMPARE(at.x(), w.frameGeometry().left() + 20);
}

void TestFailedObjectsWindow::databaseNotInTheList()
{
    // init() leaves the database list empty, so looking up FIRMA_A fails before there is anything
    // to connect to.
    TfrmIzvrsTrigProcError w(objects(QStringLiteral("FIRMA_A")), &m_op);
    // Taken before the attempt, to show after "OK" that the summary line has not changed.
    const QString summary = m_results->summaryLines().at(0);
    w.show();

    QTest::mouseClick(w.reexecuteButton(), Qt::LeftButton);

    // Logged and shown; nothing was executed, so "OK" keeps the counts.
    QCOMPARE(m_op.boxTexts(), QStringList{QStringLiteral("Baza FIRMA_A nije u listi baza.")});
    QCOMPARE(m_log->count(), 1);
    QCOMPARE(m_log->rows().at(0).Source, QStringLiteral("FIRMA_A"));
    QCOMPARE(w.failureList()->count(), 0);
    QCOMPARE(w.statusTexts(), (QStringList{QStringLiteral("Odrađeno procedura: 0"), QStringLiteral("Odrađeno triggera: 0"),
                                           QStringLiteral("Odrađeno execute procedura: 0")}));
    // The button stays enabled after the failed attempt, so the operator can try again.
    QVERIFY(w.reexecuteButton()->isEnabled());
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(m_results->summaryLines().at(0), summary);
    QCOMPARE(m_results->errorCountTable().at(0).Counts.Trigger, 1);
    // All seven records appended by init() are still there, the object records included.
    QCOMPARE(m_results->trigProcTable().count(), 7);
}

// In the first case x is 100 + 20 = 120, and y is 50 + (400 - 200) / 2 = 150.
void TestFailedObjectsWindow::viewerPlacement()
{
    // 20 pixels right of the window's left edge, centred vertically on it.
    QCOMPARE(SourceViewerPosition(QRect(100, 50, 600, 400), QSize(300, 200)), QPoint(120, 150));
    // A viewer taller than the window gives a negative offset, (300 - 500) / 2 = -100, and the
    // result is not limited to the screen.
    QCOMPARE(SourceViewerPosition(QRect(0, 0, 600, 300), QSize(500, 500)), QPoint(20, -100));
}

QTEST_MAIN(TestFailedObjectsWindow)
#include "tst_failedobjectswindow.moc"
