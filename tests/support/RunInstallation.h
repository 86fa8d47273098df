#pragma once

#include "app/MainState.h"
#include "catalog/FirebirdServerControl.h"
#include "engine/Progress.h"
#include "platform/CompanionNotifier.h"
#include "platform/PosixRegistry.h"

#include "RecordingNotifier.h"
#include "RecordingOperator.h"

#include <QDateTime>
#include <QList>
#include <QProcessEnvironment>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

// What the progress window of a test shows and answers.
struct DisplayRecord {
    QList<ProgressState> states;
    QQueue<StopChoice> answers; // the stop dialog's answers; "Odustajem" when none is left
    int opened = 0;
    int closed = 0;
    int asked = 0;
    std::function<void()> onStop; // the window's "Stop" button
    // Called with every state the window shows, as it shows it.
    std::function<void(const ProgressState &)> onState;

    QStringList kindLines() const;
    QStringList steps() const;
};

// A small installation for update runs on the private server: a folder with the external
// folder (sources of triggers and procedures), the two scripts and the databases, and a
// main state on its own registry and settings file that knows the server and password.
class FbAttachment;

class RunInstallation
{
public:
    RunInstallation();

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString extFolder() const { return path(QStringLiteral("ext/")); }
    // Windows-1250 text files, lines joined with CR LF.
    void writeFile(const QString &relative, const QString &text);
    void writeTrigger(int scriptKind, const QString &name, const QString &text);
    void writeProcedure(const QString &name, const QString &text);
    void writeConfigScript(const QString &text) { writeFile(QStringLiteral("config.txt"), text); }
    void writeFirmaScript(const QString &text) { writeFile(QStringLiteral("firma.txt"), text); }
    // An executable shell script; returns its path.
    QString writeProgram(const QString &name, const QString &body);

    // A new, empty database on the private server; returns its connection string.
    // folder is relative to the installation ("db" when empty).
    QString createDatabase(const QString &name, const QString &folder = QString());
    static QString connectionOf(const QString &file);

    // The main state pointed at this installation (scripts loaded when asked to).
    MainState &state() { return *m_state; }
    RecordingOperator &op() { return m_op; }
    DisplayRecord &display() { return m_display; }
    RecordingNotifier &notifier() { return m_notifier; }
    bool loadScripts();
    // Starts the main state again as the companion starts the program: "-A -D <ext>". The
    // scripts are then ext/Izmene na bazi/UputstvoConfig_DEZ.txt and UputstvoBaza_DEZ.txt.
    void startUnattended();
    void writeUnattendedScripts(const QString &config, const QString &firma);
    // A row of the database list; every row but the first (the configuration database) is
    // also written into the catalogue's ALIAS with the version given (null when empty).
    void addDatabase(const QString &alias, const QString &connection, const QString &lastChange, bool checked = true,
                     const QString &version = QString());
    // The installation's catalogue (tables ALIAS and MODUL), which the main state reaches
    // as its configuration database; created with the first database.
    QString catalogue();
    // ALIAS.VERSION of an alias in the catalogue; null when NULL.
    QVariant catalogueVersion(const QString &alias);
    // The server control of the private instance, given to the main state: runs with the
    // copy or the validation stop and start the private server.
    void useServerControl();
    // A control of the private instance of its own, for a test that wraps it.
    std::unique_ptr<FirebirdServerControl> serverControl();
    // The environment of the program started on this installation as a service starts it:
    // no display, this installation's registry folders, its tmp/ as the temporary folder
    // (where the companion's socket is looked for).
    QProcessEnvironment headlessProgramEnvironment() const;
    // Called at every event pump of the run (before each row, after each progress step).
    void onPump(std::function<void()> hook) { m_pumpHook = std::move(hook); }

    // Log rows as "source|message without its time|code|date/version|level".
    QStringList logRows() const;
    QStringList logMessages() const;
    QStringList boxTexts() const { return m_op.boxTexts(); }

    // First column of every row of a query on the database.
    static QVariantList query(const QString &connection, const QString &sql);
    // CURRENT_CONNECTION of the attachment. While another attachment holds the database
    // open, a database's attachment numbers grow by one per attachment.
    static qint64 currentConnection(FbAttachment &attachment);
    static bool relationExists(const QString &connection, const QString &name);
    static bool triggerExists(const QString &connection, const QString &name);
    static bool procedureExists(const QString &connection, const QString &name);
    // Runs statements (DDL or DML, each committed) on the database.
    static void execute(const QString &connection, const QStringList &statements);
    // Makes the database a catalogue: ALIAS, MODUL (row 99 with the given last change,
    // none when invalid) and PARAMETRI.
    static void createCatalogueTables(const QString &connection, const QDateTime &configLastChange);
    // The catalogue behind the server's alias, made anew with its tables: the alias names
    // one file on the server, which an earlier case may have left.
    static void recreateCatalogue(const QString &connection, const QDateTime &configLastChange);
    // A row of ALIAS; an invalid last change is stored as null.
    static void addCatalogueAlias(const QString &catalogue, const QString &alias, const QString &connection,
                                  const QDateTime &lastChange);
    // A company database with the PARAMETRI row db_version, as installations keep it.
    QString createCompanyDatabase(const QString &name);

private:
    QTemporaryDir m_dir;
    PosixRegistry m_registry;
    std::unique_ptr<SettingsStore> m_settings;
    RecordingNotifier m_notifier;
    RecordingOperator m_op;
    DisplayRecord m_display;
    std::function<void()> m_pumpHook;
    std::unique_ptr<MainState> m_state;
    QString m_catalogue;
};
