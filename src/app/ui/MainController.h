#pragma once

#include <QObject>

#include <memory>

class CompanionNotifier;
class DialogOperator;
class EditorController;
class ErrorsTab;
class MainState;
class Registry;
class ScriptTab;
class VersionsPanel;
class SettingsStore;
class TerminationSignals;
class TMainForm;

// Joins the main window to the core state: the window's requests call core operations and
// every change of the state is shown again. Owns the window and its tabs.
class MainController : public QObject
{
    Q_OBJECT
public:
    MainController(Registry &registry, SettingsStore &settings, CompanionNotifier &notifier,
                   QObject *parent = nullptr);
    ~MainController() override;

    // Start-up with the switch text that follows the program's path.
    void create(const QString &switchText);

    // Shows the window, whose first show starts an unattended run. Unattended on a platform
    // where nobody can see a window (offscreen), the run starts without any window shown:
    // nothing is laid out or painted, and its progress goes to standard error only. (The
    // program hands such a run over before any window exists, see UnattendedProgram; this
    // is left for a platform chosen by Qt's own -platform option.)
    void start();
    // The run went on without windows: true after start() chose that.
    bool windowless() const { return m_windowless; }

    // SIGTERM and SIGINT end the program: a run stops at its next row, then the window closes.
    void watchTerminationSignals(TerminationSignals *watcher);

    // The program's exit status: that of the unattended run, 0 interactively.
    int exitStatus() const { return m_exitStatus; }

    MainState &state() { return *m_state; }
    TMainForm &window() { return *m_window; }
    ScriptTab &scriptTab() { return *m_scriptTab; }
    ErrorsTab &errorsTab() { return *m_errorsTab; }
    VersionsPanel &versionsPanel() { return *m_versionsPanel; }
    EditorController &editor() { return *m_editor; }

signals:
    // The window closed without having been shown; nothing else ends the event loop then.
    void closedWithoutWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();
    void showDatabases();
    void showScriptErrors();
    void findInScript(int scriptKind, int scriptRow);
    void findInErrors(const QString &errLine);
    bool closeAllowed();
    void startRun();
    void openAccounts();
    void terminationRequested();
    void openLogFile();
    void showConnectedUsers();
    void firstShown();
    void runUnattended();
    void showFailedObjects(const QString &alias);
    void restorePlacement();
    void savePlacement();

    Registry &m_registry;
    CompanionNotifier &m_notifier;
    std::unique_ptr<DialogOperator> m_dialogs;
    std::unique_ptr<MainState> m_state;
    std::unique_ptr<TMainForm> m_window;
    ScriptTab *m_scriptTab = nullptr;
    ErrorsTab *m_errorsTab = nullptr;
    bool m_terminating = false;
    bool m_unattendedRunning = false;
    bool m_windowless = false;
    int m_exitStatus = 0;
    VersionsPanel *m_versionsPanel = nullptr;
    EditorController *m_editor = nullptr;
};
