#pragma once

#include "engine/AccessModes.h"
#include "engine/DatabaseCopy.h"
#include "engine/EngineContext.h"
#include "engine/KeptCopies.h"
#include "engine/RunHooks.h"

#include <QList>
#include <QString>

#include <functional>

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
// A database returned after an error gets this run's copy back. One object serves one run.
class SafetyActions : public RunHooks
{
public:
    SafetyActions(const EngineContext &context, SafetyOptions options);

    void pointA() override {}
    void pointB() override;
    bool pointC(int databaseRow) override;
    void pointD() override;

    bool hasCopyOfThisRun(const QString &alias, const QString &path) override;
    bool returnDatabase(const QString &alias, const QString &path) override;

    DatabaseCopy &copies() { return m_copy; }
    AccessModes &accessModes() { return m_access; }

private:
    // After a restore the database is online again: back into single-user mode.
    void afterRestore(int row);
    // Point D's steps, each taken whatever the one before it did.
    template<typename Step>
    void closingStep(Step step);

    EngineContext m_ctx;
    SafetyOptions m_options;
    DatabaseCopy m_copy;
    AccessModes m_access;
    // Rows that validation, backup and restore left "OK" (a later copy must not hide a
    // failure of theirs).
    QList<int> m_validationFailed;
    // The server ran when the run began: point D starts it again should it have died.
    bool m_serverWasRunning = false;
};
