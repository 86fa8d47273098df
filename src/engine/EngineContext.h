#pragma once

#include <QDate>
#include <QString>

#include <functional>

class DatabaseList;
class ErrorResults;
class ExecutionLog;
class FirebirdServerControl;
class Operator;
class Progress;
class ProgramRunner;
class RunHooks;
class RunJournal;
class ScriptView;
class VersionList;
class WorkConnection;
struct RunState;

// What the window does around a run; each may be empty (tests, the unattended run).
struct RunWindow {
    enum Tab { TabScript, TabGreske, TabUpisVerzije };
    std::function<void(Tab)> showTab;
    std::function<void(bool)> setScriptTabEnabled;
    std::function<void(bool)> setFiltrirajEnabled;
    // "Start" is disabled while the run works.
    std::function<void()> disableStart;
    // Scrolls the script view to a row; rowsPerPage is how many rows it shows at once.
    std::function<void(int)> scrollToRow;
    std::function<int()> rowsPerPage;
};

// A database of the run starts, ends, or cannot be opened (the unattended run follows the
// run with it).
struct DatabaseStep {
    enum Kind { Started, Finished, NotOpened, PassedOver };
    Kind kind = Started;
    QString alias;
    int scriptKind = 0;   // skConfig for the configuration database, skFirma otherwise
    QString why;          // PassedOver: the reason, as logged
};

// Everything the update run and block execution work with. The main state owns the pieces
// and hands them over by pointer; optional pieces may be null.
struct EngineContext {
    DatabaseList *databases = nullptr;
    ScriptView *view = nullptr;
    ExecutionLog *log = nullptr;
    ErrorResults *results = nullptr;
    VersionList *versions = nullptr;
    RunState *run = nullptr;
    Progress *progress = nullptr;
    Operator *op = nullptr;
    WorkConnection *db = nullptr;
    FirebirdServerControl *server = nullptr;   // optional
    ProgramRunner *programs = nullptr;
    RunHooks *hooks = nullptr;                 // optional
    RunJournal *journal = nullptr;             // optional: the run's journal

    bool AutoMode = false;
    bool NastPosleGres = true;
    bool VratiBazu = true;
    // Seconds a statement may run before it is cancelled; 0: as long as it takes.
    int StatementTimeLimit = 0;
    QDate StartDate;
    // The external folder of trigger and procedure sources.
    QString ExtFolder;
    // The SYSDBA password of every attachment; never logged.
    QString Password;
    // The stored server name: a database named without a server is reached through it.
    QString ServerName;

    std::function<void()> pump;
    // A termination signal arrived: the run stops as if the operator stopped all databases.
    std::function<bool()> terminationRequested;
    RunWindow window;
    // Optional: told about every database of the run.
    std::function<void(const DatabaseStep &)> databaseStep;

    void pumpEvents() const { if (pump) pump(); }
    bool terminating() const { return terminationRequested && terminationRequested(); }
    void tellDatabaseStep(DatabaseStep::Kind kind, const QString &alias, int scriptKind,
                          const QString &why = QString()) const
    { if (databaseStep) databaseStep(DatabaseStep{kind, alias, scriptKind, why}); }
};
