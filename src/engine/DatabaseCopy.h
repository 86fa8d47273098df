#pragma once

#include "engine/KeptCopies.h"
#include "engine/RunSignals.h"
#include "engine/ServerGuard.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class DatabaseList;
class RunObserver;
class Operator;
class Progress;
class WorkConnection;

// The copies that secure the checked databases before an update: every database file
// copied beside itself as <file>_updcopy while the server is stopped, and a copy put back
// in place of its database after an error. Every path is reduced to the file of this
// machine first; a row that names no file (the catalogue through its alias) is asked of
// the server, which knows the file behind it. Outcomes are written into Status of each
// checked row.
class DatabaseCopy
{
public:
    // runSignals: the window's turn during the copy, and the termination check that ends it;
    // serverName and password: the stored server name and SYSDBA's password, with which a
    // row that names no file is attached to learn its file.
    DatabaseCopy(DatabaseList &databases, WorkConnection &db, ServerGuard &guard, RunObserver &events,
                 Progress &progress, Operator &op, RunSignals runSignals, const QString &serverName = QString(),
                 const QString &password = QString());

    // Stops the server, copies every checked database file to <file>_updcopy and starts
    // the server again, also when the copy ends by an error; the copies replaced are freed
    // only after the start. Status becomes Ok or Failed
    // per row (every row fails when the server could not be stopped).
    void CopyCheckedDatabases();
    // The last CopyCheckedDatabases could not stop the server or start it again.
    bool serverFailed() const { return m_serverFailed; }

    // Puts this run's copy back in place of a database: the run's own attachment lets go of
    // the file, then the guard stops the server, puts the copy back only when the server is
    // verified down, and starts it again, whatever happened.
    ServerGuard::PutBack PutCopyBack(const QString &alias, const QString &localPath);
    // The sum of the sizes of the existing files of the checked rows.
    qint64 CheckedDatabasesSize() const;

    // Whether this object (one run) made the copy of the file, and the copy is still there.
    bool hasCopyOfThisRun(const QString &localPath) const;

    // Copies that an interrupted run took before it changed their databases: they are not
    // replaced, they stand for this run's copy.
    void setKeptCopies(const QList<KeptCopies::Entry> &kept) { m_keptCopies = kept; }

    static QString CopyFileOf(const QString &localPath) { return localPath + QStringLiteral("_updcopy"); }

    // The file of this machine a row's connection string leads to: the path itself when it
    // is a file here; otherwise, for a database of this machine's server (an alias of its
    // databases.conf), the file the attachment reports as its own, when that is a file
    // here. Empty when there is none.
    static QString LocalFileOf(const QString &connection, const QString &serverName, const QString &password);

private:
    // LocalPathOf of a row's connection string, or the file the server named for it.
    QString fileOf(const QString &localPath) const { return m_files.value(localPath, localPath); }
    // Asks the server for the files of the checked rows that name none; before the stop.
    void findServerFiles();
    bool copyRow(int row);
    void info(const QString &source, const QString &message);
    void error(const QString &source, const QString &message);

    DatabaseList &m_databases;
    WorkConnection &m_db;
    ServerGuard &m_guard;
    RunObserver &m_events;
    Progress &m_progress;
    Operator &m_op;
    std::function<void()> m_pump;
    std::function<bool()> m_terminating;
    QString m_serverName;
    QString m_password;
    // LocalPathOf of a row that names no file of this machine -> the file behind it.
    QHash<QString, QString> m_files;
    QSet<QString> m_copied;
    QList<KeptCopies::Entry> m_keptCopies;
    bool m_serverFailed = false;
};
