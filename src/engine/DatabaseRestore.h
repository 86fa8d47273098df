#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class RunObserver;
class Operator;
class ServerGuard;

// The restore of a database from its backup (<file>_Backup) through the services manager of
// the local server, over the database file, with the database's page size. The guard
// records it in the run's journal.
class DatabaseRestore
{
public:
    DatabaseRestore(ServerGuard &guard, RunObserver &events, Operator &op, const QString &serverName,
                    const QString &password, std::function<void()> pump);

    // The size of the database's pages, for its restore; 0 (logged) when it cannot be
    // read, and the restore then keeps the page size the backup holds.
    int DatabasePageSize(const QString &alias, const QString &path);
    // Restores the database from its backup with pages of pageSize bytes (0: as in the
    // backup). On failure untouched tells whether the file at the path is still the very
    // database that was there before: a restore refused because the database is in use
    // never touches it, one that went wrong later has replaced it.
    // What the database holds is counted first and recorded with the restore.
    bool RestoreDatabase(const QString &alias, const QString &path, int pageSize = 0, bool *untouched = nullptr);
    // Why the last restore failed; empty when it did not.
    QString lastFailure() const { return m_lastFailure; }

    // The line gbak writes last when a restore has gone all the way.
    static bool RestoreFinished(const QStringList &lines);

private:
    void error(const QString &source, const QString &message);

    ServerGuard &m_guard;
    RunObserver &m_events;
    Operator &m_op;
    QString m_serverName;
    QString m_password;
    std::function<void()> m_pump;
    QString m_lastFailure;
};
