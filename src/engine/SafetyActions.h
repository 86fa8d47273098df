#pragma once

#include "engine/AccessModes.h"
#include "engine/DatabaseBackup.h"
#include "engine/DatabaseCopy.h"
#include "engine/DatabaseRestore.h"
#include "engine/DatabaseValidation.h"
#include "engine/KeptCopies.h"
#include "engine/RunHooks.h"
#include "engine/RunSignals.h"

#include <QList>
#include <QString>

#include <functional>

class DatabaseList;
class RunObserver;
class Operator;
class Progress;
class ServerGuard;
class WorkConnection;
struct RunState;

// The options and the outside operations the safety actions of a run take.
struct SafetyOptions {
    bool SingleUsrMod = false;
    bool VldBackRest = false;
    bool KopiranjeBaza = false;
    bool SnimiGres = false;
    // The stored server name (it names the local server) and the configuration
    // database's connection string (the catalogue that blocks access).
    QString ServerName;
    QString Catalogue;
    // Writes the log file.
    std::function<void()> SaveErrorLog;
    // Copies an interrupted run took before it changed their databases: never replaced.
    QList<KeptCopies::Entry> Kept;
};

// The safety actions around one update run, at its fixed points:
//  A  nothing is sent: the run has reached no version yet that a notice could name;
//  B  single-user mode, validation/backup/restore, the copy, then blocked access;
//  C  with validation on, a database whose safety steps failed is passed over;
//  D  multi-user mode, unblocked access and the log file, however the run ends.
// A database returned after an error gets this run's copy back. One object serves one run;
// the guard takes every step that changes the server or a database's state.
class SafetyActions : public RunHooks
{
public:
    // password: SYSDBA's, for the services and the catalogue.
    SafetyActions(DatabaseList &databases, WorkConnection &db, RunState &run, RunObserver &events, Progress &progress,
                  Operator &op, ServerGuard &guard, SafetyOptions options,
                  const QString &password);

    void pointA() override {}
    void pointB() override;
    bool pointC(int databaseRow) override;
    void pointD() override;

    bool accessBlocked(const QString &alias) override { return m_access.blocked(alias); }
    bool hasCopyOfThisRun(const QString &alias, const QString &path) override;
    bool returnDatabase(const QString &alias, const QString &path) override;

private:
    // The copy, then validation, backup and restore of every row whose copy succeeded.
    void ValidateBackupRestoreDatabases();
    // Where one database of the validation sequence got to.
    enum class RowEnd {
        NotValidated,   // validation failed (or was refused)
        Validated,      // validated; the backup failed
        BackedUp,       // backed up; the restore failed, the database is as it was or put back
        Restored,       // every step done
        ServerFailed,   // the server could not be stopped or started: this row and every later one fail
    };
    RowEnd validateRow(int row);
    // A database the sequence did not validate: it is not updated.
    void notValidated(int row, const QString &why);
    // After a restore the database is online again: back into single-user mode.
    void afterRestore(int row);
    // Point D's steps, each taken whatever the one before it did.
    template<typename Step>
    void closingStep(Step step);
    void info(const QString &source, const QString &message);
    void error(const QString &source, const QString &message);

    DatabaseList &m_databases;
    RunState &m_run;
    RunObserver &m_events;
    Progress &m_progress;
    Operator &m_op;
    ServerGuard &m_guard;
    RunSignals m_signals;
    SafetyOptions m_options;
    QString m_password;
    DatabaseCopy m_copy;
    DatabaseValidation m_validation;
    DatabaseBackup m_backup;
    DatabaseRestore m_restore;
    AccessModes m_access;
    // Rows that validation, backup and restore did not leave Ok (a later copy must not
    // hide a failure of theirs).
    QList<int> m_validationFailed;
    // The server ran when the run began: point D starts it again should it have died.
    bool m_serverWasRunning = false;
};
