#pragma once

#include "app/RunReportRecorder.h"
#include "app/SettingsStore.h"
#include "app/UnattendedOperator.h"
#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "engine/BlockExecutor.h"
#include "engine/ExecutionLogReader.h"
#include "engine/FailedObjects.h"
#include "engine/InstallationLock.h"
#include "engine/Progress.h"
#include "engine/RunHooks.h"
#include "engine/SafetyActions.h"
#include "engine/RunRecovery.h"
#include "engine/RunSignals.h"
#include "engine/RunState.h"
#include "engine/RunOutcome.h"
#include "engine/RunReaders.h"
#include "engine/RunWindow.h"
#include "engine/ServerGuard.h"
#include "engine/WorkConnection.h"
#include "platform/ProgramRunner.h"
#include "results/ErrorResults.h"
#include "results/ExecutionLog.h"
#include "results/MessagePreview.h"
#include "results/VersionList.h"
#include "script/CommandStruct.h"
#include "script/ScriptErrorList.h"
#include "script/ScriptParser.h"
#include "script/ScriptView.h"

#include <QDate>
#include <QDateTime>
#include <QVector>
#include <QObject>

#include <functional>
#include <memory>

class CatalogueGateway;
class CompanionNotifier;
class FirebirdServerControl;
class Registry;
class RunJournal;

// Everything the main window holds and every operation on it, so that the operations run
// (and are tested) without a window; the window only shows this state and calls in.
class MainState : public QObject
{
    Q_OBJECT

public:
    MainState(Registry &registry, SettingsStore &settings, CompanionNotifier &notifier,
              Operator *interactiveOperator, QObject *parent = nullptr);
    ~MainState() override;

    // Start-up: switches, password, catalogue connection string, settings, start date.
    void Create(const QString &switchText);

    // The enabled state of "Učitaj script" and "Start".
    void UpdateActionStates();
    // "Učitaj script" and "Provera". A load without syntax errors shows the scripts'
    // messages first (interactively), and loads again when the operator asks for it there.
    void LoadScripts();
    void RecheckScript();
    // The messages of the versions the next update applies, in the message window; true
    // when it was closed with "OK" and "Ponovo učitaj script" checked. Never unattended.
    bool ShowScriptMessages();
    // The date the messages are collected from: the "Od datuma:" date of the tab "Script",
    // or the date the scripts were read from when that is earlier, so that no message of a
    // version a checked database still needs is left out.
    QDate MessagesFromDate() const;
    // The window ShowScriptMessages opens; none: nothing is shown.
    void setMessageWindow(MessagePreview::Window window) { m_messageWindow = std::move(window); }
    // Reads the catalogue into the database list, then recomputes the enabled actions;
    // never leaves the connection open.
    void ConnectCatalogue();
    // The log row of a catalogue that could not be read.
    static QString CatalogueFailedMessage() { return QStringLiteral("Nije uspelo otvaranje Config baze"); }
    // The server's message when the catalogue could not be read last time; empty otherwise.
    const QString &lastCatalogueError() const { return m_lastCatalogueError; }
    // The pickers of the tab "Baza".
    void ChooseExtFolder();
    void ChooseConfigScript();
    void ChooseFirmaScript();
    // Check marks of the database list changed (clicks, select all, deselect all).
    void DatabaseSelectionChanged() { UpdateActionStates(); }
    // Checks every row of the database list (the unattended run updates them all).
    void CheckAllDatabases();
    // Writes the settings file (interactive runs only); false when nothing was written.
    bool SaveSettings();

    // "Start": updates every checked database. Refuses (with a message) unless both
    // scripts are loaded completely, without syntax errors, unchanged on disk since, and
    // from a date no later than any checked database needs. A view whose filters leave
    // statements out is run only after the operator agrees, and its versions are not
    // stamped. Returns how the run went (NotStarted when it was refused).
    RunOutcome RunUpdate();
    // "Otvori naloge na izabranim bazama": OTVORINALOGENABAZI on every checked database,
    // with the care of an update run: refused while one runs, an interrupted run undone
    // first, its steps in the run journal.
    void OpenAccounts();
    // Why "Start" would be refused now; empty when a run may start.
    QString StartRefusal() const;
    // Undoes what an update that did not end left in force (its journal in the log
    // folder): logged, kept in a log file of its own, shown in a box interactively.
    RunRecovery::Report RecoverInterruptedRun();

    // One run per installation: whatever changes the server or a database's state holds
    // the installation's lock while it works (a hold inside a hold shares it). False, with
    // the reason as the operator reads it (logged as well), when another program holds it,
    // the catalogue cannot be reached, or a program that held it before died and what it
    // left cannot be undone from here; nothing may be changed then.
    enum class Hold {
        Held,
        Refused,      // another program holds it, or what one left cannot be undone from here
        Unreachable,  // the catalogue does not answer: nothing can be changed anyway
    };
    Hold holdInstallation(const QString &operation, QString *refusal);
    void letGoOfInstallation();
    // The lock while it is held; null otherwise.
    InstallationLock *installationLock() const;
    // Told what taking the lock has to say as it happens: that another program holds it
    // and this one waits, what a program that died with it left and how it was undone
    // (the unattended run's progress lines).
    void setInstallationNotice(std::function<void(const QString &)> notice) { m_installationNotice = std::move(notice); }
    // A hold for the length of a scope.
    class InstallationScope
    {
    public:
        InstallationScope(MainState &state, const QString &operation)
            : m_state(state), m_hold(state.holdInstallation(operation, &m_refusal)) {}
        ~InstallationScope() { if (m_hold == Hold::Held) m_state.letGoOfInstallation(); }
        InstallationScope(const InstallationScope &) = delete;
        InstallationScope &operator=(const InstallationScope &) = delete;
        explicit operator bool() const { return m_hold == Hold::Held; }
        Hold outcome() const { return m_hold; }
        const QString &refusal() const { return m_refusal; }

    private:
        MainState &m_state;
        QString m_refusal;
        Hold m_hold;
    };
    // What each operation is called for the programs that find it holding the lock.
    static QString OperationUpdate() { return QStringLiteral("update"); }
    static QString OperationRecovery() { return QStringLiteral("vraćanje prekinutog update-a"); }
    static QString OperationAccounts() { return QStringLiteral("otvaranje naloga"); }
    static QString OperationStamping() { return QStringLiteral("upis verzija"); }
    static QString OperationReexecution() { return QStringLiteral("ponovno izvršavanje triggera i procedura"); }
    // Checked rows whose catalogue row changed since the list was read (another program
    // stamped it, a person edited it): "alias: what changed", one line each.
    QStringList CatalogueChangesSinceRead();
    // The folder of the log files and the run journal.
    QString logFolder() const;
    // The date the scripts are parsed from: the earliest that a checked database needs
    // (the day after its last change, DefaultStartDate without one), StartDate when that
    // is earlier or nothing is checked.
    QDate ParseStartDate() const;
    // The date the loaded scripts were parsed from; invalid until they are.
    QDate parsedFrom() const { return m_parsedFrom; }

    // The pieces of the run the program (or a test) provides.
    void setServerControl(std::unique_ptr<FirebirdServerControl> control);
    FirebirdServerControl *serverControl() const { return m_serverControl.get(); }
    void setProgressDisplayFactory(ProgressDisplayFactory factory);
    // The safety options of a run, from the settings, the server name and the catalogue.
    SafetyOptions safetyOptions();
    // A termination signal arrived (asked at every row of a run).
    void setTerminationCheck(std::function<bool()> check);
    // The script view's scrolling during a run.
    void setViewScroller(std::function<void(int)> scrollTo, std::function<int()> rowsPerPage);
    Progress &progress() { return m_progress; }
    RunState &run() { return m_run; }
    WorkConnection &workConnection() { return m_db; }
    // The window's events and the termination check, as long operations look at them.
    RunSignals runSignals() const { return RunSignals{m_pump, m_terminationCheck}; }
    // The guard of the server and the databases' state, with the run's journal (or none).
    std::unique_ptr<ServerGuard> serverGuard(RunJournal *journal = nullptr);
    // The safety actions of a run, whose steps the guard takes.
    std::unique_ptr<SafetyActions> safetyActions(ServerGuard &guard, const SafetyOptions &options);
    // The failed triggers, procedures and calls of a database of the last run.
    FailedObjects failedObjects(const QString &alias);

    // --- results of a run: log files, web notice, version stamping
    // The folder of the program, where the settings file and the folder "Log" lie.
    QString programFolder() const;
    // Writes the log file in the form RepFmt gives (SnimiGres is the caller's to check);
    // returns the file written, or empty.
    QString SaveErrorLog();
    // "Učitaj log" and "Otvori log fajl".
    void LoadErrorLog();
    // The web notice about stamped versions; true when the endpoint accepted it.
    bool WriteRemoteLog(const QString &message, bool reportErrors);
    // "Upiši verzije": stamps the confirmed versions, reloads the database list and
    // copies the versions into the databases.
    void WriteVersions();
    // The program closes with versions not written, and the operator does not want them
    // written: the databases' records of executed statements go, as after writing.
    void DeclinePendingVersions();

    // Runs pending window events at the points where long operations allow it.
    void setPump(std::function<void()> pump);
    void pump() const { if (m_pump) m_pump(); }

    Operator &op() { return m_operator; }
    ServerLocation &serverLocation() { return m_serverLocation; }
    CommandLists &lists() { return m_lists; }
    ScriptErrorList &scriptErrors() { return m_scriptErrors; }
    DatabaseList &databases() { return m_databases; }
    ScriptView &view() { return m_view; }
    ExecutionLog &log() { return m_log; }
    // The one stream of the run's events: the log reads it, and whoever else is added.
    RunEvents &events() { return m_events; }
    ErrorResults &results() { return m_results; }
    // The version list of the tab "Upis verzije".
    VersionList &versions() { return m_versions; }
    // The report of the run (beside the log file; -A --report names another file too).
    RunReportRecorder &runReport() { return m_report; }
    const AppSettings &options() const { return m_options; }
    // Unattended: the safety options the settings file's [Automatski] set.
    const QStringList &unattendedOptionsSet() const { return m_unattendedOptionsSet; }
    AppSettings &options() { return m_options; }
    // The SYSDBA password every attachment uses; never shown or logged.
    const QString &databasePassword() const { return m_password; }

    // The path fields of the tab "Baza".
    QString extFolder() const { return m_options.ExtProcTrigPath; }
    QString configScriptPath() const { return m_options.ConfigScriptPath; }
    QString firmaScriptPath() const { return m_options.FirmaScriptPath; }
    QString scriptPath(int scriptKind) const
    { return scriptKind == skConfig ? configScriptPath() : firmaScriptPath(); }
    void setExtFolder(const QString &path);
    void setConfigScriptPath(const QString &path);
    void setFirmaScriptPath(const QString &path);
    bool extFolderSet() const;
    bool configScriptSet() const;
    bool firmaScriptSet() const;
    QString vuvuraZORPath() const { return m_vuvuraZORPath; }
    void setVuvuraZORPath(const QString &path) { m_vuvuraZORPath = path; }

    bool AutoMode = false;
    bool ScriptsLoaded = false;
    QDate StartDate;
    QDate DefaultStartDate;

    bool connectEnabled() const { return m_connectEnabled; }
    bool loadScriptsEnabled() const { return m_loadScriptsEnabled; }
    bool startEnabled() const { return m_startEnabled; }
    bool proveraEnabled() const { return m_proveraEnabled; }
    bool loadLogEnabled() const { return m_loadLogEnabled; }
    bool openAccountsEnabled() const { return m_openAccountsEnabled && !m_run.Running; }

signals:
    // Flags, paths or enabled states changed.
    void stateChanged();
    void databasesChanged();
    void scriptErrorsChanged();
    // What the window does around a run.
    void runShowTab(int tab);
    void runScriptTabEnabled(bool enabled);
    void runFiltrirajEnabled(bool enabled);
    void runFinished();

private:
    // The record of executed statements of a database whose update is closed.
    void ClearStatementRecord(const QString &alias, const QString &path);
    // The journal of a run under way, folder given; used by both recoveries.
    RunRecovery::Report recoverIn(const QString &folder);
    // Begins the journal of an operation (its record: who runs it, where, and the fields of
    // operation) and names it in the installation's lock; false with the reason.
    bool beginJournal(RunJournal &journal, const QString &runId, const QJsonObject &operation, QString *error);
    // A holder of the lock before this one did not let go: what it left is undone when its
    // journal can be reached from here; false (refusal set) when not.
    bool takeOverUnfinished(const InstallationLock::Result &previous, QString *refusal);
    // The catalogue row of a list entry as it is now; false when it cannot be read.
    bool freshEntry(int row, DatabaseEntry &entry);
    bool freshEntry(CatalogueGateway &catalogue, int row, DatabaseEntry &entry);
    // Starts the server for a run's recovery and waits until it answers.
    bool startServerForRecovery();
    // Version rows whose catalogue row changed since the list was read are not stamped.
    void holdBackChangedRows();
    void installationNotice(const QString &text) const;
    // Reads the database list on the given catalogue attachment, opening it when it is
    // not open; it is left open when the reading succeeds.
    void connectCatalogueOn(CatalogueGateway &catalogue);
    // One load of both scripts; true when it was complete.
    bool readScripts();
    // How a run's block execution is set: the options of the settings, unattended or not.
    BlockExecutor::Options blockOptions() const;
    // The window as a reader of the run: "Start", the tabs, the script view's scrolling.
    class WindowReader : public RunObserver
    {
    public:
        explicit WindowReader(MainState &state) : m_state(state) {}
        void runStarted(const RunStart &start) override;
        void databasesBegin() override;
        void passStarted(int blockKind) override;
        void rowReached(int viewRow) override;
        void runEnded(const RunOutcome &outcome) override;
        void operationStarted() override;
        void operationEnded() override;

    private:
        MainState &m_state;
        int m_rowsPerPage = 1;
    };
    // What the report names besides the run.
    RunReportRecorder::Context reportContext() const;
    // Asks before a run whose view filters leave statements out or take every date.
    bool ConfirmNarrowedRun();
    ParserSettings parserSettings() const;
    // What the loaded scripts looked like on disk, to notice a change before a run.
    struct ScriptFingerprint {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        QByteArray hash;
        bool operator==(const ScriptFingerprint &o) const
        { return path == o.path && size == o.size && modified == o.modified && hash == o.hash; }
    };
    static ScriptFingerprint fingerprintOf(const QString &path);
    void scriptsParsed(bool complete);

    RunState m_run;
    Registry &m_registry;
    SettingsStore &m_settingsStore;
    CompanionNotifier &m_notifier;
    ExecutionLog m_log;
    RunEvents m_events;
    ExecutionLogReader m_logReader{m_log};
    ErrorResults m_results;
    VersionList m_versions;
    UnattendedOperator m_unattended;
    SwitchingOperator m_operator;
    ServerLocation m_serverLocation;
    CommandLists m_lists;
    ScriptErrorList m_scriptErrors;
    DatabaseList m_databases;
    ScriptView m_view;
    AppSettings m_options;
    QStringList m_unattendedOptionsSet;
    QString m_password;
    QString m_vuvuraZORPath;
    QString m_lastCatalogueError;
    // What the last recovery found not whole: passed over by every run of this program.
    QList<RunRecovery::Report::NotWhole> m_notWhole;
    std::function<void()> m_pump;
    Progress m_progress;
    WorkConnection m_db;
    std::unique_ptr<FirebirdServerControl> m_serverControl;
    ProgramRunner m_programs;
    std::function<bool()> m_terminationCheck;
    std::function<void(int)> m_scrollTo;
    std::function<int()> m_rowsPerPage;
    MessagePreview::Window m_messageWindow;
    std::unique_ptr<InstallationLock> m_installation;
    int m_installationDepth = 0;
    std::function<void(const QString &)> m_installationNotice;
    QVector<ScriptFingerprint> m_loadedScripts;
    QDate m_parsedFrom;
    // The readers of the run's events besides the log.
    ErrorResultsReader m_resultsReader{m_results};
    VersionListReader m_versionsReader{m_versions};
    RunReportRecorder m_report{m_databases, m_versions, m_results, m_scriptErrors, [this] { return reportContext(); }};
    ProgressReader m_progressReader{m_progress};
    WindowReader m_windowReader{*this};

    bool m_connectEnabled = false;
    bool m_loadScriptsEnabled = false;
    bool m_startEnabled = false;
    bool m_proveraEnabled = false;
    bool m_loadLogEnabled = false;
    bool m_openAccountsEnabled = false;
};
