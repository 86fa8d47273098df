#pragma once

#include "engine/EngineContext.h"
#include "engine/KeptCopies.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Securing the checked databases before an update: a copy of every database file beside
// itself (the server stopped meanwhile), and validation, backup and restore of each, with
// the copy put back when the restore fails. Every path is reduced to the file of this
// machine first; the services and attachments go to the local server with the SYSDBA
// credentials. Outcomes are written into Status of each checked row.
class DatabaseCopy
{
public:
    // serverName is the stored server name, which names the local server.
    DatabaseCopy(const EngineContext &context, const QString &serverName);

    // Stops the server, copies every checked database file to <file>_updcopy and starts
    // the server again, also when the copy ends by an error. Status becomes "OK" or
    // "Greška" per row; nothing is written when the server could not be stopped.
    void CopyCheckedDatabases();
    // The copy, then validation, backup and restore of every row whose copy succeeded.
    void ValidateBackupRestoreDatabases();

    // 0 no errors found, 1 errors found, -1 not validated.
    int ValidateDatabase(const QString &alias, const QString &path);
    // The backup file takes the owner and mode of the database: it holds every row.
    bool BackupDatabase(const QString &path);
    // The size of the database's pages, for its restore; 0 (logged) when it cannot be
    // read, and the restore then keeps the page size the backup holds.
    int DatabasePageSize(const QString &alias, const QString &path);
    // Restores the database from its backup with pages of pageSize bytes (0: as in the
    // backup). On failure untouched tells whether the file at the path is still the very
    // database that was there before: a restore refused because the database is in use
    // never touches it, one that went wrong later has replaced it.
    bool RestoreDatabase(const QString &path, int pageSize = 0, bool *untouched = nullptr);
    // Copies <path>_updcopy over the database file; the file takes the copy's owner and
    // mode, which are the database's. The server must be down: see PutCopyBack.
    bool RestoreDatabaseCopy(const QString &path);

    // How putting a copy back went.
    struct PutBack {
        bool stopped = false;   // the server was verified down
        bool returned = false;  // the copy is in place of the database file
        bool started = false;   // the server runs again
    };
    // Puts this run's copy back in place of a database: stops the server and puts the
    // copy back only when the server is verified down, then starts it again, whatever
    // happened; each step is shown and logged. A server that does not stop leaves the
    // database file as it is.
    PutBack PutCopyBack(const QString &alias, const QString &localPath);
    // The sum of the sizes of the existing files of the checked rows.
    qint64 CheckedDatabasesSize() const;

    // Whether this object (one run) made the copy of the file, and the copy is still there.
    bool hasCopyOfThisRun(const QString &localPath) const;
    // Why the last copy, backup or restore failed; empty when it did not.
    QString lastFailure() const { return m_lastFailure; }

    // Copies that an interrupted run took before it changed their databases: they are not
    // replaced, they stand for this run's copy.
    void setKeptCopies(const QList<KeptCopies::Entry> &kept) { m_keptCopies = kept; }

    // Called after a database has been restored (the restore brings it online).
    void setAfterRestore(std::function<void(int row)> afterRestore) { m_afterRestore = std::move(afterRestore); }

    static QString CopyFileOf(const QString &localPath) { return localPath + QStringLiteral("_updcopy"); }
    static QString BackupFileOf(const QString &localPath) { return localPath + QStringLiteral("_Backup"); }
    // The line gbak writes last when a backup or a restore has gone all the way.
    static bool BackupFinished(const QStringList &lines, qint64 *bytesWritten = nullptr);
    static bool RestoreFinished(const QStringList &lines);

private:
    enum class Stop { Stopped, StillRunning };
    // How one database of the validation sequence ended.
    enum class RowEnd { Done, Failed, ServerFailed };
    // Stop, then look: whether the server and its guardian have gone.
    Stop stopServer(int sleepMs);
    // Start, then look: whether the server runs again (warned and logged when not).
    bool startServer(int sleepMs);
    bool serverUp();
    bool serverAnswers() const;
    bool copyRow(int row);
    // One database of the validation sequence; a failure of the server ends the sequence.
    RowEnd validateRow(int row, bool &validated, bool &backedUp, bool &restored);
    // A database the sequence did not validate: it is not updated.
    void notValidated(int row, const QString &why);
    void info(const QString &source, const QString &message);
    void error(const QString &source, const QString &message);
    QString servicesServer() const;
    std::function<void()> servicesPump() const;

    EngineContext m_ctx;
    QString m_serverName;
    QSet<QString> m_copied;
    QList<KeptCopies::Entry> m_keptCopies;
    QString m_lastFailure;
    // The last copy could not stop the server or start it again.
    bool m_copyServerFailed = false;
    std::function<void(int)> m_afterRestore;
};
