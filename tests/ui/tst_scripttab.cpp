/*
 * Drives the script tab with simulated clicks, keys and context menu requests, then checks the
 * widgets and the ScriptView behind them. Before each test a fresh view is built from a few
 * commands and a fresh tab is built on that view, while a recording operator and a file opener
 * stub note message boxes and paths. Choosing a script fills the view, after which the tests find
 * their rows by predicate and turn view rows into model indexes. View rows run one ahead of model
 * rows, so view row r is model row r - 1.
 */
#include "RecordingOperator.h"
#include "script/ScriptView.h"
#include "script/ui/ScriptTab.h"
#include "script/ui/ScriptViewModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

namespace {

// Sets only the five fields given; everything else in the struct stays as default construction
// leaves it.
CommandStruct cmd(const QString &title, const QDate &date, const QString &text, const QString &version, qint16 kind)
{
    CommandStruct c;
    c.Title = title;
    c.VersionDate = date;
    c.Text = text;
    c.Version = version;
    c.ScriptKind = kind;
    return c;
}

// The adjacent literals join into one string without line breaks, so a tall title row in
// titleRowsWrap can only come from word wrapping. That test also finds the row by comparing
// against this exact text.
const QString LongTitle = QStringLiteral(
    "Nova polja u tabelama artikala, partnera i dokumenata, promene u obracunu poreza i "
    "kamata, nove procedure za knjizenje izvoda i prenos pocetnog stanja iz prethodne godine, "
    "izmene u pregledima prometa po kontima i mestima troskova, nova polja u nalozima za "
    "magacin i veleprodaju, ispravke u obracunu zarada i izvestajima za poresku upravu");

} // namespace

class TestScriptTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void radioButtonFillsAndLoadClearsIt();
    void checkBoxesFollowTheFilter();
    void popupOnlyOnDataRows();
    void findInErrorsOnlyWithErrLine();
    void openScriptFile();
    void jumpToScriptLine();
    void searchBar();
    void enterOpensDataRowsOnly();
    void titleRowsWrap();

private:
    // The lookup matches both type and object name, so a widget of another class under the same
    // name counts as missing. qFatal ends the whole run, which is why callers use the result
    // without a null check. T cannot be deduced and must be named at the call.
    template<typename T>
    T *child(const char *name)
    {
        T *w = m_tab->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    // Buttons react to clicks on their indicator and caption only, not the whole width.
    static void clickBox(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }
    // Returns the first matching view row, or -1 if there is none. The scan starts at 1 because
    // view row 0 has no counterpart in the model.
    int viewRowWhere(const std::function<bool(int)> &pred) const
    {
        for (int r = 1; r < m_view->rowCount(); ++r)
            if (pred(r))
                return r;
        return -1;
    }
    // The point is in viewport coordinates, which both the context menu signal and clicks sent to
    // grid->viewport() expect. The row must be visible, since a hidden one has no usable
    // rectangle.
    QPoint cellCenter(int viewRow, int column) const
    {
        const QModelIndex i = m_tab->model()->indexOfViewRow(viewRow, column);
        return m_tab->grid()->visualRect(i).center();
    }

    // Handed to the view by address, so it is a member that outlives every view built on it.
    CommandLists m_lists;
    ScriptView *m_view = nullptr;
    RecordingOperator m_op;
    ScriptTab *m_tab = nullptr;
    QStringList m_opened;
    // The opener stub returns this value, reading it at call time, so a test can switch to failure
    // after the tab is built.
    bool m_openSucceeds = true;
};

void TestScriptTab::init()
{
    const QDate d(2011, 3, 15);
    // One m_lists object serves all the tests, so it is reset before three of its lists are
    // assigned again.
    m_lists.FreeCommandLists();
    m_lists.MessageList = {cmd("Konfig", d, "Poruka za config", "1.0.0.1", skConfig)};
    // All commands share one date, so a filled config script has a single date group holding two
    // titles, "Konfig" and LongTitle. The firma script gets one DDL and one trigger command, which
    // gives the tests two data rows of different kinds.
    m_lists.DdlList = {cmd(LongTitle, d, "create table A (I integer);\r\nalter table A add J integer;", "1.0.0.1", skConfig),
                       cmd("Firma", d, "create table F (I integer);", "3.0.0.1", skFirma)};
    m_lists.TriggerList = {cmd("Firma", d, "TRG_ARTIKLI", "3.0.0.1", skFirma)};
    m_view = new ScriptView(&m_lists);
    // Assigning a new value drops the boxes recorded by the previous test while the address passed
    // to the tab stays the same.
    m_op = RecordingOperator();
    m_opened.clear();
    m_openSucceeds = true;
    m_tab = new ScriptTab(m_view, &m_op, [](int kind) {
        return kind == skConfig ? QStringLiteral("/skripte/config.txt") : QStringLiteral("/skripte/firma.txt");
    });
    // The path is recorded before the result is returned, so attempts that fail are listed in
    // m_opened too.
    m_tab->setFileOpener([this](const QString &path) {
        m_opened << path;
        return m_openSucceeds;
    });
    m_tab->resize(1200, 700);
    m_tab->show();
    // Clicks and visualRect need a window that is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_tab));
}

void TestScriptTab::cleanup()
{
    // The tab holds a pointer to the view, so it is deleted first.
    delete m_tab;
    m_tab = nullptr;
    delete m_view;
    m_view = nullptr;
}

void TestScriptTab::radioButtonFillsAndLoadClearsIt()
{
    auto *rbFirma = child<QRadioButton>("rbFirmaScript");
    auto *rbConfig = child<QRadioButton>("rbConfigScript");
    QVERIFY(!rbFirma->isChecked() && !rbConfig->isChecked());
    QCOMPARE(m_tab->model()->rowCount(), 1); // the empty row

    // "Filtriraj" with no script chosen fills nothing.
    QTest::mouseClick(child<QPushButton>("btnFiltriraj"), Qt::LeftButton);
    // An unfilled view counts 2 rows where the model counts 1: row 0 plus the empty row.
    QCOMPARE(m_view->rowCount(), 2);

    clickBox(rbFirma);
    QCOMPARE(m_view->scriptChoice(), int(skFirma));
    QCOMPARE(m_tab->model()->rowCount(), m_view->rowCount() - 1);
    // findText returns a view row, or -1 when nothing matches.
    QCOMPARE(m_view->findText("TRG_ARTIKLI", 0, true) > 0, true);
    QCOMPARE(m_view->findText("Poruka za config", 0, true), -1);
    // The fill must leave no override cursor on the application and no suspended painting on the
    // grid.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_tab->grid()->updatesEnabled());
    // Grouped: title and number show only in their group rows.
    QCOMPARE(m_tab->grid()->header()->sectionSize(ScriptView::ColNaslov), 1);
    QVERIFY(m_tab->grid()->isColumnHidden(ScriptView::ColNr));
    QVERIFY(m_tab->grid()->isColumnHidden(ScriptView::ColErrLine));

    clickBox(rbConfig);
    QVERIFY(m_view->findText("Poruka za config", 0, true) > 0);
    QVERIFY(!rbFirma->isChecked());

    // A load unchecks both buttons and empties the view.
    m_view->clearScriptChoice();
    m_view->ClearScriptView();
    QVERIFY(!rbFirma->isChecked() && !rbConfig->isChecked());
    QCOMPARE(m_tab->model()->rowCount(), 1);
    // Without groups the title column gets its width back, 262 pixels instead of 1.
    QCOMPARE(m_tab->grid()->header()->sectionSize(ScriptView::ColNaslov), 262);
}

void TestScriptTab::checkBoxesFollowTheFilter()
{
    auto *sve = child<QCheckBox>("chkSve");
    auto *trig = child<QCheckBox>("chkTrigeri");
    auto *od = child<QCheckBox>("chkOdDatuma");
    auto *dtp = child<QDateEdit>("dtpOdDatuma");
    for (const char *name : {"chkSve", "chkDDL", "chkTrigeri", "chkProcedure", "chkExecProcedure",
                             "chkExecProgram", "chkPoruke", "chkOdDatuma"})
        QVERIFY2(child<QCheckBox>(name)->isChecked(), name);
    QCOMPARE(dtp->date(), QDate(2005, 12, 15));
    QVERIFY(dtp->isEnabled());

    // Unchecking a single box must uncheck "Sve" as well, both on screen and in the filter.
    clickBox(trig);
    QVERIFY(!trig->isChecked());
    QVERIFY(!sve->isChecked());
    QVERIFY(!m_view->filter().Trigeri && !m_view->filter().Sve);

    clickBox(od);
    QVERIFY(!dtp->isEnabled());
    QVERIFY(!m_view->filter().OdDatuma);

    // "Sve" checks everything again, the date box included.
    clickBox(sve);
    QVERIFY(trig->isChecked() && od->isChecked() && dtp->isEnabled());

    // One day after the date of every command from init. The date box had to be checked again
    // first, or this date would not limit the fill below.
    dtp->setDate(QDate(2011, 3, 16));
    QCOMPARE(m_view->filter().Datum, QDate(2011, 3, 16));
    // None of this fills the grid.
    QCOMPARE(m_view->rowCount(), 2);
    // The date filter takes effect at the next fill.
    clickBox(child<QRadioButton>("rbFirmaScript"));
    // The fill has run, but all commands dated March 15 fall before March 16, so the view again
    // holds just row 0 and the empty row.
    QCOMPARE(m_view->rowCount(), 2);
}

void TestScriptTab::popupOnlyOnDataRows()
{
    m_view->ChooseScript(skFirma);
    QTreeView *grid = m_tab->grid();
    QMenu *menu = m_tab->popupMenu();
    const int group = viewRowWhere([this](int r) { return m_view->isGroupRow(r); });
    const int data = viewRowWhere([this](int r) { return m_view->isDataRow(r); });
    QVERIFY(group > 0 && data > 0);

    emit grid->customContextMenuRequested(cellCenter(group, ScriptView::ColText));
    QVERIFY(!menu->isVisible());
    // Even on a data row, the group column does not bring up the menu.
    emit grid->customContextMenuRequested(cellCenter(data, ScriptView::ColGroup));
    QVERIFY(!menu->isVisible());
    emit grid->customContextMenuRequested(QPoint(5, grid->viewport()->height() - 3)); // below the rows
    QVERIFY(!menu->isVisible());

    emit grid->customContextMenuRequested(cellCenter(data, ScriptView::ColText));
    QVERIFY(menu->isVisible());
    QCOMPARE(m_tab->menuRow(), data);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text() + "|" + a->shortcut().toString();
    // toString() uses the portable format by default, so the expected shortcut text does not
    // depend on platform or language.
    QCOMPARE(captions, (QStringList{"Pronađi u greškama|F5", "Traži|Ctrl+F", "Otvori script fajl|Ctrl+O"}));
    menu->hide();
}

void TestScriptTab::findInErrorsOnlyWithErrLine()
{
    m_view->ChooseScript(skFirma);
    const int ddl = viewRowWhere([this](int r) { return m_view->isDataRow(r) && m_view->row(r).Akcija == bkDdl; });
    const int trg = viewRowWhere([this](int r) { return m_view->isDataRow(r) && m_view->row(r).Akcija == bkTrigger; });
    // No script is run here, so the failure and its line are set by hand, on the DDL row only.
    m_view->setStatus(ddl, RowStatus::Failed);
    m_view->setErrLine(ddl, 12);
    QSignalSpy spy(m_tab, &ScriptTab::findInErrorsRequested);
    auto *act = m_tab->findChild<QAction *>("actPronadjiUGreskama");
    QTreeView *grid = m_tab->grid();

    // A row that did not fail: the item does nothing.
    emit grid->customContextMenuRequested(cellCenter(trg, ScriptView::ColText));
    QVERIFY(!act->isEnabled());
    // trigger() is ignored on a disabled action. Enabling it by force shows that the handler
    // checks the row itself.
    act->setEnabled(true);
    act->trigger();
    QCOMPARE(spy.count(), 0);
    m_tab->popupMenu()->hide();

    emit grid->customContextMenuRequested(cellCenter(ddl, ScriptView::ColText));
    QVERIFY(act->isEnabled());
    act->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("12"));
    m_tab->popupMenu()->hide();

    // The shortcut without the menu acts on the selected row.
    grid->setFocus();
    grid->setCurrentIndex(m_tab->model()->indexOfViewRow(ddl, ScriptView::ColText));
    act->trigger();
    QCOMPARE(spy.count(), 2);

    // F5 on a failed row still works after the menu was last shown on a row that did not fail.
    emit grid->customContextMenuRequested(cellCenter(trg, ScriptView::ColText));
    m_tab->popupMenu()->hide();
    m_tab->activateWindow();
    // Shortcuts fire only in the active window, so the F5 key press has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(m_tab));
    grid->setFocus();
    grid->setCurrentIndex(m_tab->model()->indexOfViewRow(ddl, ScriptView::ColText));
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("12"));
    // ... and F5 on a row that did not fail does nothing.
    grid->setCurrentIndex(m_tab->model()->indexOfViewRow(trg, ScriptView::ColText));
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(spy.count(), 3);
}

void TestScriptTab::openScriptFile()
{
    auto *act = m_tab->findChild<QAction *>("actOtvoriScriptFajl");
    // No script chosen: nothing to open.
    act->trigger();
    // The path lambda from init returns the firma path for any kind but skConfig, so an empty list
    // shows that the tab stops before opening.
    QVERIFY(m_opened.isEmpty());
    QVERIFY(m_op.boxes.isEmpty());

    m_view->ChooseScript(skFirma);
    act->trigger();
    QCOMPARE(m_opened, QStringList{"/skripte/firma.txt"});
    QVERIFY(m_op.boxes.isEmpty());

    m_openSucceeds = false;
    act->trigger();
    QCOMPARE(m_op.boxes.size(), 1);
    QCOMPARE(m_op.boxes.at(0).text, QStringLiteral("Greška prilikom otvaranja scripta"));
    QCOMPARE(m_op.boxes.at(0).icon, Operator::Error);
    QCOMPARE(m_op.boxes.at(0).buttons, int(Operator::Ok));
}

// No script is chosen here, so the message alone decides the file: the number after the colon
// selects the script, 1 in "57:1" giving firma and 0 in "3:0" giving config. A message without
// leading numbers opens nothing, hence two paths from three calls.
void TestScriptTab::jumpToScriptLine()
{
    m_tab->JumpToScriptLine(QStringLiteral("57:1; Broj verzije nije u redu"));
    m_tab->JumpToScriptLine(QStringLiteral("3:0; Datum nije u odgovarajućem formatu"));
    m_tab->JumpToScriptLine(QStringLiteral("bez broja; poruka"));
    QCOMPARE(m_opened, (QStringList{"/skripte/firma.txt", "/skripte/config.txt"}));
    // A file that cannot be opened: nothing is shown.
    m_openSucceeds = false;
    m_tab->JumpToScriptLine(QStringLiteral("4:1; x"));
    QVERIFY(m_op.boxes.isEmpty());
}

void TestScriptTab::searchBar()
{
    m_view->ChooseScript(skFirma);
    QApplication::setActiveWindow(m_tab);
    // hasFocus() is true only inside the active window, so the focus checks depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_tab));
    QTreeView *grid = m_tab->grid();
    auto *bar = child<QWidget>("searchBar");
    auto *edit = child<QLineEdit>("edTrazi");
    QCOMPARE(child<QPushButton>("btnTraziDalje")->toolTip(), QStringLiteral("Sledeće pojavljivanje"));
    QCOMPARE(child<QPushButton>("btnTraziPre")->toolTip(), QStringLiteral("Prethodno pojavljivanje"));
    QVERIFY(!bar->isVisible());

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(edit->hasFocus());

    // Lower case and only part of the word, yet it must find TRG_ARTIKLI.
    QTest::keyClicks(edit, "trg_art");
    QTest::keyClick(edit, Qt::Key_Return);
    const int trg = m_view->findText("TRG_ARTIKLI", 0, true);
    QCOMPARE(ScriptViewModel::viewRow(grid->currentIndex()), trg);

    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(grid->hasFocus());
}

void TestScriptTab::enterOpensDataRowsOnly()
{
    m_view->ChooseScript(skFirma);
    QTreeView *grid = m_tab->grid();
    QSignalSpy spy(m_tab, &ScriptTab::openBlockDetail);
    const int group = viewRowWhere([this](int r) { return m_view->isGroupRow(r); });
    const int data = viewRowWhere([this](int r) { return m_view->isDataRow(r); });

    // Enter on a group row folds and unfolds it; it opens nothing.
    grid->setCurrentIndex(m_tab->model()->indexOfViewRow(group, ScriptView::ColText));
    QTest::keyClick(grid, Qt::Key_Return);
    // The model is flat, so folding hides rows under the root index instead of collapsing tree
    // children. data - 1 is the model row of view row data.
    QVERIFY(grid->isRowHidden(data - 1, QModelIndex()));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(!grid->isRowHidden(data - 1, QModelIndex()));
    QCOMPARE(spy.count(), 0);

    grid->setCurrentIndex(m_tab->model()->indexOfViewRow(data, ScriptView::ColText));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), data);

    // A double-click arrives after the press and release of its first click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(data, ScriptView::ColText));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(data, ScriptView::ColText));
    // The count rises by one from 1, so the single click before the double-click opened nothing.
    QCOMPARE(spy.count(), 2);
}

void TestScriptTab::titleRowsWrap()
{
    m_view->ChooseScript(skConfig);
    QTreeView *grid = m_tab->grid();
    // The level alone is not enough, since the "Konfig" title row has the same one.
    const int title = viewRowWhere([this](int r) {
        return m_view->row(r).Level == ScriptView::TitleGroup && m_view->title(r) == LongTitle;
    });
    const int data = viewRowWhere([this](int r) { return m_view->isDataRow(r); });
    const int titleHeight = grid->visualRect(m_tab->model()->indexOfViewRow(title, ScriptView::ColText)).height();
    const int dataHeight = grid->visualRect(m_tab->model()->indexOfViewRow(data, ScriptView::ColText)).height();
    QCOMPARE(dataHeight, 21);
    // More than two font heights means the title takes up over two lines of text; on failure the
    // measured height is printed.
    QVERIFY2(titleHeight > 2 * QFontMetrics(grid->font()).height(), qPrintable(QString::number(titleHeight)));

    // Folding a date group hides every row it holds; unfolding shows them again.
    const QModelIndex dateIdx = m_tab->model()->indexOfViewRow(1, ScriptView::ColGroup);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(dateIdx).center());
    // View row 1 is the only date group, so every row from 2 on belongs to it.
    for (int r = 2; r < m_view->rowCount(); ++r)
        QVERIFY(grid->isRowHidden(r - 1, QModelIndex()));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(dateIdx).center());
    for (int r = 2; r < m_view->rowCount(); ++r)
        QVERIFY(!grid->isRowHidden(r - 1, QModelIndex()));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the definition.
QTEST_MAIN(TestScriptTab)
#include "tst_scripttab.moc"
