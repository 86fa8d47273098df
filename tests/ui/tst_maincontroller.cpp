/*
 * Runs the main controller with its real window on a registry store and settings file kept in a
 * temporary folder. make() builds a controller from a switch text: an empty one gives the
 * operator's mode, "-A" the unattended one. The tests change the state and look at the window, or
 * act on the window and look at the state, log, exit status and settings file. Where an action
 * opens a modal window, a timer is armed beforehand, because the call that opens it does not
 * return until something closes it.
 */
#include "app/MainState.h"
#include "app/ui/MainController.h"
#include "app/ui/TMainForm.h"
#include "app/ui/WindowActivity.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "script/ScriptView.h"
#include "script/ui/ScriptViewModel.h"
#include "catalog/PasswordScramble.h"
#include "catalog/ServerLocation.h"
#include "platform/CompanionNotifier.h"
#include "platform/PosixRegistry.h"
#include "platform/Cp1250.h"
#include "results/ui/ErrorsTab.h"
#include "results/ui/TfrmPregledPoruka.h"
#include "script/ui/ScriptTab.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

// The window joined to the core state: what the operator sees follows the state, and
// closing the window keeps the settings.
class TestMainController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void closeSavesSettingsInteractively();
    void unattendedCloseWritesNothing();
    void windowShowsState();
    void closeAsksAboutPendingVersions();
    void jumpsBetweenLogAndScript();
    void unattendedRunStartsOnFirstShowAndCloses();
    void unattendedCloseAsksNothing();
    void unattendedWithoutDisplayShowsNoWindow();
    void interactiveStartShowsTheWindow();
    void summaryLineOpensFailedObjects();
    void loadShowsTheMessagesAndReloads();

private:
    std::unique_ptr<MainController> make(const QString &switchText);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PosixRegistry> m_registry;
    std::unique_ptr<SettingsStore> m_settings;
    // Not rebuilt by init(): one object serves all the tests.
    CompanionNotifier m_notifier;
};

// Gives each test its own registry stores and settings path, so nothing saved by one test is seen
// by the next.
void TestMainController::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_registry = std::make_unique<PosixRegistry>();
    // Both roots are redirected before the first write, which keeps the test away from the stores
    // of the user running it.
    m_registry->setStoreFolder(Registry::LocalMachine, m_dir->filePath(QStringLiteral("machine")));
    m_registry->setStoreFolder(Registry::CurrentUser, m_dir->filePath(QStringLiteral("user")));
    // A stored server name, so start-up asks nothing.
    QVERIFY(m_registry->writeString(Registry::LocalMachine, ServerLocation::MakerKey,
                                    QStringLiteral("server_name"), QStringLiteral("localhost/3999")));
    // Several tests take the existence of this file as the sign that settings were saved, so
    // nothing may write it during set-up.
    m_settings = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("trelvo.INI")));
}

// The controller works on the fixture's registry, settings and notifier, so it must go before
// init() replaces them; the tests ensure this by holding it in a local variable. Tests that need
// the window on screen call show() or start() themselves.
std::unique_ptr<MainController> TestMainController::make(const QString &switchText)
{
    auto c = std::make_unique<MainController>(*m_registry, *m_settings, m_notifier);
    c->create(switchText);
    return c;
}

void TestMainController::closeSavesSettingsInteractively()
{
    auto c = make(QString());
    // The start date of the state comes back from the settings as the default date.
    c->state().StartDate = QDate(2012, 9, 10);
    c->state().setConfigScriptPath(QStringLiteral("/srv/skripte/config.txt"));
    QVERIFY(c->window().close());
    const AppSettings saved = m_settings->LoadSettings();
    QCOMPARE(saved.DefaultDate, QDate(2012, 9, 10));
    QCOMPARE(saved.ConfigScriptPath, QStringLiteral("/srv/skripte/config.txt"));
    // The placeholder of a path never chosen is not written.
    QCOMPARE(saved.FirmaScriptPath, FirmaScriptPathPlaceholder());
}

void TestMainController::unattendedCloseWritesNothing()
{
    // The folder is passed without quotes here and within quotes in the later unattended tests.
    // The AutoMode check makes sure the switch was understood, as otherwise the missing settings
    // file would prove nothing.
    auto c = make(QStringLiteral("-A -D ") + m_dir->path());
    QVERIFY(c->state().AutoMode);
    QVERIFY(c->window().close());
    QVERIFY(!QFile::exists(m_settings->path()));
}

void TestMainController::windowShowsState()
{
    auto c = make(QString());
    TMainForm &w = c->window();
    // The field joins the server name stored by init() and the catalogue database with a colon.
    QCOMPARE(w.ebVuvuraZORPath()->text(), QStringLiteral("localhost/3999:VuvuraZOR"));
    QVERIFY(w.btnConfigConnect()->isEnabled());
    QCOMPARE(w.ebConfigScriptPath()->text(), ConfigScriptPathPlaceholder());
    // Loading needs both script paths, and at this point both are still placeholders.
    QVERIFY(!w.btnUcitajScript()->isEnabled());

    // Neither file exists; choosing the paths is enough to enable the button, as nothing is read
    // before loading.
    c->state().setConfigScriptPath(m_dir->filePath(QStringLiteral("a.txt")));
    c->state().setFirmaScriptPath(m_dir->filePath(QStringLiteral("b.txt")));
    // Pushes the changed state into the window. The checks that follow, here and for the loaded
    // flag below, come after this call.
    c->state().UpdateActionStates();
    QVERIFY(w.btnUcitajScript()->isEnabled());
    QCOMPARE(w.ebFirmaScriptPath()->text(), m_dir->filePath(QStringLiteral("b.txt")));

    // The tab guard follows the loaded flag.
    QVERIFY(!w.scriptsLoaded());
    c->state().ScriptsLoaded = true;
    c->state().UpdateActionStates();
    QVERIFY(w.scriptsLoaded());
    // Accepts both layouts: the script tab may be the page itself or sit somewhere inside it.
    QVERIFY(w.scriptPage()->isAncestorOf(&c->scriptTab()) || w.scriptPage() == &c->scriptTab());
}

void TestMainController::closeAsksAboutPendingVersions()
{
    auto c = make(QString());
    c->state().run().VersionsPending = true;
    // Unanswered, the question takes its default (Yes): the window stays open on
    // "Upis verzije" and nothing is saved.
    c->window().show();
    // Starts on another tab, so that finding "Upis verzije" current afterwards proves the window
    // moved there.
    c->window().showInnerTab(TMainForm::TabBaza);
    // The question blocks close(), so the key press has to be queued first. Return presses the
    // default button of the box.
    QTimer::singleShot(0, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(!c->window().close());
    QCOMPARE(c->window().currentInnerTab(), TMainForm::TabUpisVerzije);
    QVERIFY(!QFile::exists(m_settings->path()));
}

// "Pronađi u skriptu" on a failure of a company database shows the Firma script at the
// failed row; "Pronađi u greškama" on that row comes back to the log row.
void TestMainController::jumpsBetweenLogAndScript()
{
    auto c = make(QString());
    MainState &s = c->state();
    // One command with two statements. Each statement gets its own row in the script view, which
    // puts the first on row 4 and the second on row 5.
    CommandStruct ddl;
    ddl.Title = QStringLiteral("Nova polja");
    ddl.VersionDate = QDate(2011, 3, 15);
    ddl.Version = QStringLiteral("3.0.0.1");
    ddl.ScriptKind = skFirma;
    ddl.Text = QStringLiteral("create table A (I integer);\r\nalter table A add J integer;");
    s.lists().DdlList = {ddl};
    c->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&c->window()));

    // Rows 1 to 3 are the group rows; the second statement is row 5.
    s.log().AddLogRow(QStringLiteral("Info"), QStringLiteral("Update start"), QString(), QString(), LogInfo);
    // The returned line number identifies this entry and is later stored on the script row for the
    // way back. The 5 in brackets equals the row of the statement, and the SQL text ends in "; "
    // exactly as the view shows it.
    const int line = s.log().AddLogRow(QStringLiteral("FIRMA1"), QStringLiteral("(5) - Column unknown J"),
                                       QStringLiteral("alter table A add J integer; "), QString(), LogError);
    s.log().GroupErrorsByDatabase(); // H(FIRMA1) D2 H(Info) D1
    ErrorsTab &errors = c->errorsTab();
    errors.refresh();
    // Positions count from 1 and include the group headers: 1 is the FIRMA1 header, 2 its failure,
    // 3 the Info header and 4 the start message.
    QVERIFY(errors.selectPosition(2));
    errors.findChild<QAction *>(QStringLiteral("actPronadjiUSkriptu"))->trigger();

    QCOMPARE(s.view().scriptChoice(), int(skFirma));
    QCOMPARE(c->window().currentInnerTab(), TMainForm::TabScript);
    // The jump must set the current cell in the grid as well as switch the tab; viewRow() turns
    // the grid's index back into the row numbering of the view.
    const QModelIndex current = c->scriptTab().grid()->currentIndex();
    QCOMPARE(ScriptViewModel::viewRow(current), 5);
    QCOMPARE(current.column(), int(ScriptView::ColNaslov));
    QCOMPARE(s.view().cell(5, ScriptView::ColText), QStringLiteral("alter table A add J integer; "));

    // This stored line is the link back to the log. The log was regrouped after the line was
    // added, so the line number and the position in the tab are different things: the jump has to
    // find position 2 from it.
    s.view().setErrLine(5, line);
    c->scriptTab().findChild<QAction *>(QStringLiteral("actPronadjiUGreskama"))->trigger();
    QCOMPARE(c->window().currentInnerTab(), TMainForm::TabGreske);
    QCOMPARE(errors.currentPosition(), 2);

    // A row whose log line is gone: the tab is shown, nothing matching is selected.
    s.log().ClearErrorGrid();
    c->window().showInnerTab(TMainForm::TabScript);
    c->scriptTab().findChild<QAction *>(QStringLiteral("actPronadjiUGreskama"))->trigger();
    QCOMPARE(c->window().currentInnerTab(), TMainForm::TabGreske);
    // Position 0 means that no row is current.
    QCOMPARE(errors.currentPosition(), 0);
}

// Shown with "-A", the window runs the unattended sequence by itself and closes; here the
// catalogue is not reachable, so nothing is updated.
void TestMainController::unattendedRunStartsOnFirstShowAndCloses()
{
    auto c = make(QStringLiteral("-A -D \"") + m_dir->path() + QLatin1Char('"'));
    QVERIFY(c->state().AutoMode);
    c->window().show();

    // The sequence goes on in the event loop after show(), so the test keeps processing events
    // until the window has closed itself, for at most 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!c->window().isVisible(), 30000);
    // An unattended run that cannot reach the catalogue ends with status 2, the same with or
    // without a visible window.
    QCOMPARE(c->exitStatus(), 2);
    QVERIFY(c->state().log().count() > 0);
    // The log goes into the Log folder below the one given with -D, one file per run.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("Log"))).entryList({QStringLiteral("*_log.txt")}, QDir::Files).size(), 1);
    QVERIFY(!QFile::exists(m_settings->path()));
}

void TestMainController::unattendedCloseAsksNothing()
{
    auto c = make(QStringLiteral("-A -D \"") + m_dir->path() + QLatin1Char('"'));
    // The same flag makes the operator's window ask and stay open in
    // closeAsksAboutPendingVersions(); "-A" is what makes the difference here.
    c->state().run().VersionsPending = true;
    bool asked = false;
    QTimer guard;
    // Looks for a modal window every 10 ms while close() runs. Should a question appear, it is
    // noted and closed, so the test fails instead of hanging.
    connect(&guard, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            asked = true;
            box->close();
        }
    });
    guard.start(10);

    // Nobody would answer: the window closes without the question.
    QVERIFY(c->window().close());
    QVERIFY(!asked);
}

// Unattended where nobody can see a window (the tests' offscreen platform): the sequence
// runs all the same, nothing is shown or painted, and the controller says when it is done.
void TestMainController::unattendedWithoutDisplayShowsNoWindow()
{
    // Turned on before watchIfAsked(), which decides by this logging category whether to count.
    // The guard on the next line resets the rules on every way out, including the early return of
    // a failed check.
    QLoggingCategory::setFilterRules(QStringLiteral("trelvo.windows.debug=true"));
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    WindowActivity activity;
    activity.watchIfAsked();
    auto c = make(QStringLiteral("-A -D \"") + m_dir->path() + QLatin1Char('"'));
    // Connected before start(), so the signal cannot be missed however early it comes.
    QSignalSpy closed(c.get(), &MainController::closedWithoutWindow);

    c->start();

    QVERIFY(c->windowless());
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    QCOMPARE(c->exitStatus(), 2);
    QVERIFY(c->state().log().count() > 0);
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("Log"))).entryList({QStringLiteral("*_log.txt")}, QDir::Files).size(), 1);
    QVERIFY(!QFile::exists(m_settings->path()));
    QCOMPARE(activity.windowsShown(), 0);
    QCOMPARE(activity.paintEvents(), 0);
    // A second look that does not depend on the counters: top-level widgets may exist, but none
    // may be visible.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

// The operator's window is shown on any platform, the tests' own included.
void TestMainController::interactiveStartShowsTheWindow()
{
    auto c = make(QString());
    QSignalSpy closed(c.get(), &MainController::closedWithoutWindow);
    c->start();
    QVERIFY(!c->windowless());
    QVERIFY(c->window().isVisible());
    QVERIFY(c->window().close());
    // The signal belongs to runs without a window; closing a visible one must not send it.
    QCOMPARE(closed.count(), 0);
}

void TestMainController::summaryLineOpensFailedObjects()
{
    auto c = make(QString());
    MainState &s = c->state();
    ErrorCounts counts;
    counts.Trigger = 1;
    // Stores counts but no failure records, so the window opens for FIRMA_A with an empty list.
    // The title is enough to show which database was passed on.
    s.results().StoreDatabaseErrors(QStringLiteral("FIRMA_A"), counts);
    s.log().AddLogRow(QStringLiteral("FIRMA_A"), QStringLiteral("(5) - greška"), QStringLiteral("T"), QString(), LogError);
    c->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&c->window()));
    c->window().showInnerTab(TMainForm::TabGreske);
    QString title;
    // Runs inside the event loop of the modal window, reads its title and closes it; without that,
    // the double click below would not return.
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            w->close();
        }
    });

    QListWidget *summary = c->errorsTab().findChild<QListWidget *>(QStringLiteral("lbIzvestErrors"));
    QVERIFY(summary);
    QCOMPARE(summary->count(), 1);
    // Sends the list's signal directly instead of aiming a mouse at the line. The connected code
    // runs within this statement, so the title is known when it ends.
    emit summary->itemDoubleClicked(summary->item(0));

    QCOMPARE(title, QStringLiteral("Neizvršeni triggeri i procedure - FIRMA_A"));
    // The log is grouped again when the window closes.
    QVERIFY(s.log().isGrouped());
}

// "Učitaj script" shows the scripts' messages in their window, over the main window; "OK"
// with "Ponovo učitaj script" loads them again, and the window comes again.
void TestMainController::loadShowsTheMessagesAndReloads()
{
    // Writes a script in code page 1250 with CR LF line ends, so the texts below can use plain \n.
    // The replacement works on a copy and leaves the argument alone.
    const auto write = [this](const QString &name, const QString &text) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Cp1250::encode(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    };
    // One message in each script, two in all, which is where "1/2" comes from. Both blocks are
    // dated 1 March 2012, after the start date of 1 January set below.
    write(QStringLiteral("config.txt"), QStringLiteral("/**01.03.2012 - A*/\n/*Verz:1.0.0.1\n/*Msg:Kopija baze;\n/**end\n"));
    write(QStringLiteral("firma.txt"), QStringLiteral("/**01.03.2012 - B*/\n/*Verz:2.0.0.1\n/*Msg:Odjava korisnika;\n/**end\n"));
    auto c = make(QString());
    MainState &s = c->state();
    s.StartDate = QDate(2012, 1, 1);
    s.DefaultStartDate = s.StartDate;
    s.setExtFolder(m_dir->path() + QLatin1Char('/'));
    s.setConfigScriptPath(m_dir->filePath(QStringLiteral("config.txt")));
    s.setFirmaScriptPath(m_dir->filePath(QStringLiteral("firma.txt")));
    // Enables the load button for the two paths; a click on a disabled button would do nothing.
    s.UpdateActionStates();
    c->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&c->window()));

    QStringList seen;
    int shown = 0;
    // A repeating timer, because the message window comes twice within one click on the load
    // button and a single shot would meet just the first.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TfrmPregledPoruka *>(QApplication::activeModalWidget());
        // The property marks a window already handled, so later ticks leave it alone until it has
        // closed. The second window is a new object without the mark and is counted again.
        if (!w || !w->isVisible() || !w->property("seen").isNull())
            return;
        w->setProperty("seen", true);
        ++shown;
        seen << w->findChild<QLabel *>(QStringLiteral("lblPozicija"))->text();
        QCOMPARE(w->parentWidget(), static_cast<QWidget *>(&c->window()));
        // Ticked for the first window and cleared for the second: the first "OK" loads the scripts
        // again, the second ends the loop.
        w->findChild<QCheckBox *>(QStringLiteral("chkPonovoUcitaj"))->setChecked(shown == 1);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    poll.start(10);
    // Returns after both message windows have been closed, so the timer can be stopped right after
    // it.
    QTest::mouseClick(c->window().btnUcitajScript(), Qt::LeftButton);
    poll.stop();

    QCOMPARE(shown, 2);
    // The second window starts again at the first message, and the total stays 2, so reloading
    // does not add the messages a second time.
    QCOMPARE(seen, (QStringList{QStringLiteral("Poruka: 1/2"), QStringLiteral("Poruka: 1/2")}));
    QVERIFY(s.ScriptsLoaded);
    // Opening accounts waits for the catalogue.
    QVERIFY(!c->window().sbOtvoriNaloge()->isEnabled());
}

QTEST_MAIN(TestMainController)
#include "tst_maincontroller.moc"
