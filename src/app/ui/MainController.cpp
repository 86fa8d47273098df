#include "app/ui/MainController.h"

#include "app/MainState.h"
#include "app/UnattendedProgram.h"
#include "app/UnattendedRun.h"
#include "app/WindowPlacement.h"
#include "app/ui/DialogOperator.h"
#include "app/ui/EditorController.h"
#include "app/ui/TMainForm.h"
#include "catalog/FirebirdServerControl.h"
#include "catalog/ui/DatabaseListModel.h"
#include "engine/Progress.h"
#include "engine/RunJournal.h"
#include "engine/ui/ProgressWindowFactory.h"
#include "engine/ui/TfrmIzvrsTrigProcError.h"
#include "platform/DisplayPlatform.h"
#include "platform/TerminationSignals.h"
#include "catalog/ui/TfrmKonKoris.h"
#include "results/ui/ErrorsGridView.h"
#include "results/ui/ErrorsTab.h"
#include "results/ui/TfrmPregledPoruka.h"
#include "results/ui/VersionsPanel.h"
#include "script/ui/BlockDetailOpener.h"
#include "script/ui/ScriptTab.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

MainController::MainController(Registry &registry, SettingsStore &settings, CompanionNotifier &notifier,
                               QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_notifier(notifier)
    , m_dialogs(std::make_unique<DialogOperator>())
{
    m_state = std::make_unique<MainState>(registry, settings, notifier, m_dialogs.get());
    m_state->setPump([] { QCoreApplication::processEvents(); });
    m_window = std::make_unique<TMainForm>();
    m_dialogs->setParent(m_window.get());

    TMainForm *w = m_window.get();
    MainState *s = m_state.get();
    m_scriptTab = new ScriptTab(&s->view(), &s->op(), [s](int kind) { return s->scriptPath(kind); });
    m_errorsTab = new ErrorsTab(&s->log(), &s->results());
    w->setScriptPage(m_scriptTab);
    w->setErrorsPage(m_errorsTab);
    w->setDatabaseList(&s->databases());
    w->installEventFilter(this);

    connect(w, &TMainForm::connectRequested, s, &MainState::ConnectCatalogue);
    connect(w, &TMainForm::loadScriptsRequested, s, &MainState::LoadScripts);
    connect(w, &TMainForm::recheckRequested, s, &MainState::RecheckScript);
    connect(w, &TMainForm::pickExtFolderRequested, s, &MainState::ChooseExtFolder);
    connect(w, &TMainForm::pickConfigScriptRequested, s, &MainState::ChooseConfigScript);
    connect(w, &TMainForm::pickFirmaScriptRequested, s, &MainState::ChooseFirmaScript);
    connect(w, &TMainForm::databaseSelectionChanged, s, &MainState::DatabaseSelectionChanged);
    // The editor tab and the settings dialog.
    m_editor = new EditorController(*s, *w, this);
#ifdef Q_OS_WIN
    connect(w, &TMainForm::scriptErrorDoubleClicked, m_scriptTab, &ScriptTab::JumpToScriptLine);
#else
    // No Notepad to scroll here: the script opens in the program's own editor.
    connect(w, &TMainForm::scriptErrorDoubleClicked, m_editor, &EditorController::JumpToScriptLine);
#endif
    connect(w, &TMainForm::startRequested, this, &MainController::startRun);
    connect(w, &TMainForm::openAccountsRequested, this, &MainController::openAccounts);
    s->setMessageWindow([w](const MessagePreview::Request &request) {
        return TfrmPregledPoruka::showMessages(request, w);
    });

    // What the window does around an update run.
    ScriptTab *scriptTab = m_scriptTab;
    s->setViewScroller([scriptTab](int row) { scriptTab->scrollToViewRow(row); },
                       [scriptTab] { return scriptTab->rowsPerPage(); });
    connect(s, &MainState::runShowTab, this, [w](int tab) {
        switch (tab) {
        case RunWindow::TabScript: w->showInnerTab(TMainForm::TabScript); break;
        case RunWindow::TabGreske: w->showInnerTab(TMainForm::TabGreske); break;
        case RunWindow::TabUpisVerzije: w->showInnerTab(TMainForm::TabUpisVerzije); break;
        default: break;
        }
    });
    connect(s, &MainState::runScriptTabEnabled, m_scriptTab, &QWidget::setEnabled);
    connect(s, &MainState::runFiltrirajEnabled, this,
            [scriptTab](bool on) { scriptTab->btnFiltriraj()->setEnabled(on); });
    s->setTerminationCheck([] { return TerminationSignals::requested(); });
    s->setProgressDisplayFactory(MakeProgressWindowFactory(w));
    // Found once, when the program starts.
    s->setServerControl(FirebirdServerControl::createNative(registry, s->op()));

    connect(s, &MainState::stateChanged, this, &MainController::showState);
    connect(s, &MainState::databasesChanged, this, &MainController::showDatabases);
    connect(s, &MainState::scriptErrorsChanged, this, &MainController::showScriptErrors);

    // Results of a run: the version list, log files, connected users.
    m_versionsPanel = new VersionsPanel(&s->versions(), w->versionsArea());
    w->versionsArea()->layout()->addWidget(m_versionsPanel);
    connect(m_versionsPanel, &VersionsPanel::writeVersionsRequested, s, &MainState::WriteVersions);
    connect(m_errorsTab, &ErrorsTab::loadLogRequested, s, &MainState::LoadErrorLog);
    connect(w, &TMainForm::openLogFileRequested, this, &MainController::openLogFile);
    connect(w, &TMainForm::connectedUsersRequested, this, &MainController::showConnectedUsers);

    connect(m_errorsTab, &ErrorsTab::findInScript, this, &MainController::findInScript);
    connect(m_scriptTab, &ScriptTab::findInErrorsRequested, this, &MainController::findInErrors);

    connect(w, &TMainForm::firstShown, this, &MainController::firstShown);
    connect(m_errorsTab, &ErrorsTab::summaryDoubleClicked, this, &MainController::showFailedObjects);
    // The block detail viewer, from a script view row and from a log row.
    connect(m_scriptTab, &ScriptTab::openBlockDetail, this,
            [scriptTab, s](int row) { OpenBlockDetail(*scriptTab, row, s->extFolder(), s->op()); });
    connect(m_errorsTab, &ErrorsTab::openBlockDetail, this,
            [this, s](const LogRowDetail &request, const QRect &cell) {
                OpenLogRowDetail(request, cell, m_errorsTab->grid(), s->op());
            });
}

MainController::~MainController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void MainController::create(const QString &switchText)
{
    m_state->Create(switchText);
    // Until the run says otherwise: a program ended before its run updated nothing.
    if (m_state->AutoMode)
        m_exitStatus = UnattendedRun::ExitNothingUpdated;
    m_window->ebVuvuraZORPath()->setText(m_state->vuvuraZORPath());
    m_window->setEditorTabVisible(m_state->options().PrikaziEditor);
    m_editor->settingsLoaded();
    m_window->pcMain()->setCurrentIndex(0);
    m_window->showInnerTab(TMainForm::TabBaza);
    m_window->setProgramVersion(QCoreApplication::applicationVersion());
    if (FirebirdServerControl *server = m_state->serverControl())
        m_window->setGuardPresent(server->GuardianPresent());
    restorePlacement();
    showState();
    showDatabases();
    showScriptErrors();
}

void MainController::start()
{
    if (!m_state->AutoMode || DisplayPlatform::ShowsWindows(QGuiApplication::platformName())) {
        m_window->show();
        return;
    }
    // Laying out and painting windows nobody sees would cost the run most of its own CPU.
    m_windowless = true;
    m_state->setProgressDisplayFactory(UnattendedProgram::UnseenProgress());
    m_state->setViewScroller({}, {});
    QTimer::singleShot(0, this, &MainController::runUnattended);
}

void MainController::showState()
{
    TMainForm *w = m_window.get();
    const MainState &s = *m_state;
    w->ebExtTPPath()->setText(s.extFolder());
    w->ebConfigScriptPath()->setText(s.configScriptPath());
    w->ebFirmaScriptPath()->setText(s.firmaScriptPath());
    w->btnConfigConnect()->setEnabled(s.connectEnabled());
    w->btnUcitajScript()->setEnabled(s.loadScriptsEnabled());
    w->btnStart()->setEnabled(s.startEnabled());
    w->btnProvera()->setEnabled(s.proveraEnabled());
    m_errorsTab->loadLogButton()->setEnabled(s.loadLogEnabled());
    w->sbOtvoriNaloge()->setEnabled(s.openAccountsEnabled());
    w->setScriptsLoaded(s.ScriptsLoaded);
}

void MainController::showDatabases()
{
    m_window->refreshDatabaseList();
}

void MainController::showScriptErrors()
{
    m_window->setScriptErrors(m_state->scriptErrors().lines());
    m_errorsTab->refresh();
}

void MainController::findInScript(int scriptKind, int scriptRow)
{
    ScriptView &view = m_state->view();
    if (view.scriptChoice() != scriptKind)
        view.ChooseScript(scriptKind);
    m_window->showInnerTab(TMainForm::TabScript);
    m_scriptTab->selectScriptRow(scriptRow);
}

void MainController::findInErrors(const QString &errLine)
{
    m_window->showInnerTab(TMainForm::TabGreske);
    m_errorsTab->selectLogLine(errLine);
}

void MainController::watchTerminationSignals(TerminationSignals *watcher)
{
    connect(watcher, &TerminationSignals::terminationRequested, this, &MainController::terminationRequested);
}

void MainController::startRun()
{
    m_state->RunUpdate();
    // A termination signal during the run: the run has taken its closing steps.
    if (m_terminating || TerminationSignals::requested())
        terminationRequested();
}

void MainController::openAccounts()
{
    m_state->OpenAccounts();
    if (m_terminating || TerminationSignals::requested())
        terminationRequested();
}

void MainController::terminationRequested()
{
    m_terminating = true;
    // A question open now is answered as if closed; no new one is shown after this.
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    // A running update stops at its next row and ends the program when it returns; the
    // unattended run then saves its log and closes the window itself.
    if (m_state->run().Running || m_unattendedRunning)
        return;
    m_window->close();
}

bool MainController::closeAllowed()
{
    MainState &s = *m_state;
    // Ending on a signal asks nothing: nobody may be there to answer.
    if (m_terminating)
        return true;
    // Unattended, the window closes itself when the sequence is done, and asks nothing:
    // a question answered with its default would keep it open with nobody to close it.
    if (s.AutoMode)
        return !m_unattendedRunning;
    bool versionsRefused = false;
    if (s.run().VersionsPending
        && s.op().showBox(Operator::Question, QStringLiteral("Verzije nisu upisane. Želite li ih upisati?"),
                          Operator::Yes | Operator::No, Operator::Yes) == Operator::Yes) {
        m_window->showInnerTab(TMainForm::TabUpisVerzije);
        versionsRefused = true;
    }
    // The unsaved documents are asked about all the same; no answer there lifts a refusal.
    const bool documentsAllowed = m_editor->closeQuestion();
    if (versionsRefused)
        m_window->showInnerTab(TMainForm::TabUpisVerzije);
    if (versionsRefused || !documentsAllowed)
        return false;
    // Closing without the versions written: the operator has declined them.
    s.DeclinePendingVersions();
    return true;
}

void MainController::openLogFile()
{
    m_window->showInnerTab(TMainForm::TabGreske);
    m_state->LoadErrorLog();
}

void MainController::showConnectedUsers()
{
    const int row = m_window->selectedDatabaseRow();
    if (row < 0 || row >= m_state->databases().count())
        return;
    const DatabaseEntry &e = m_state->databases().at(row);
    TfrmKonKoris dialog(e.Alias, e.Path, m_state->databasePassword(), m_state->op(), m_window.get());
    dialog.exec();
}

void MainController::firstShown()
{
    // After the show step has returned, so that the window is on the screen meanwhile.
    if (m_state->AutoMode) {
        QTimer::singleShot(0, this, &MainController::runUnattended);
    } else {
        m_editor->firstShown();
        // What a run that did not end left behind is undone before anything else is done.
        QTimer::singleShot(0, this, [this] {
            if (QFileInfo::exists(RunJournal::PathIn(m_state->logFolder())))
                m_state->RecoverInterruptedRun();
        });
    }
}

void MainController::runUnattended()
{
    // The window is closing already.
    if (m_terminating) {
        m_exitStatus = UnattendedRun::ExitNothingUpdated;
        return;
    }
    // The same sequence as without a window (trelvo-cli update); the window only shows it.
    m_unattendedRunning = true;
    const UnattendedProgram::Outcome outcome = UnattendedProgram::RunOn(
        *m_state, m_notifier, [this] { return m_terminating || TerminationSignals::requested(); });
    m_exitStatus = outcome.status;
    m_unattendedRunning = false;
    if (outcome.endedOnScriptErrors)
        QMetaObject::invokeMethod(m_window.get(), &QWidget::close, Qt::QueuedConnection);
    else
        m_window->close();
}

void MainController::showFailedObjects(const QString &alias)
{
    TfrmIzvrsTrigProcError window(m_state->failedObjects(alias), &m_state->op(), m_window.get());
    window.exec();
    m_state->log().GroupErrorsByDatabase();
}

bool MainController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        if (!closeAllowed()) {
            event->ignore();
            return true;
        }
        // A window never shown has no place of its own to keep.
        if (!m_windowless)
            savePlacement();
        m_editor->storeLayout();
        m_state->SaveSettings();
        m_state->lists().FreeCommandLists();
        m_editor->destroyPages();
        if (m_windowless)
            emit closedWithoutWindow();
    }
    return QObject::eventFilter(watched, event);
}

void MainController::restorePlacement()
{
    WindowPlacement p;
    if (!LoadWindowPlacement(m_registry, p))
        return;
    const QRect normal(QPoint(p.NormPos[0], p.NormPos[1]), QPoint(p.NormPos[2] - 1, p.NormPos[3] - 1));
    if (normal.width() >= 200 && normal.height() >= 150)
        m_window->setGeometry(normal);
    // 3 is "shown maximised"
    if (p.ShowCmd == 3)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

void MainController::savePlacement()
{
    WindowPlacement p;
    const QRect normal = m_window->normalGeometry().isValid() ? m_window->normalGeometry() : m_window->geometry();
    p.ShowCmd = m_window->isMaximized() ? 3 : 1;
    p.PixelsPerInch = m_window->screen() ? qRound(m_window->screen()->logicalDotsPerInch()) : 96;
    p.MinMaxPos = {-1, -1, -1, -1};
    p.NormPos = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
    SaveWindowPlacement(m_registry, p);
}
