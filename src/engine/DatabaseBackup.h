#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Operator;

// The backup of a database into <file>_Backup through the services manager of the local
// server, checked against what gbak reports it wrote. The backup file takes the owner and
// mode of the database: it holds every row.
class DatabaseBackup
{
public:
    // serverName names the local server; password is SYSDBA's; pump runs between the lines
    // the service sends.
    DatabaseBackup(Operator &op, const QString &serverName, const QString &password, std::function<void()> pump);

    bool BackupDatabase(const QString &path);
    // Why the last backup failed; empty when it did not.
    QString lastFailure() const { return m_lastFailure; }

    static QString BackupFileOf(const QString &localPath) { return localPath + QStringLiteral("_Backup"); }
    // The line gbak writes last when a backup has gone all the way.
    static bool BackupFinished(const QStringList &lines, qint64 *bytesWritten = nullptr);

private:
    Operator &m_op;
    QString m_serverName;
    QString m_password;
    std::function<void()> m_pump;
    QString m_lastFailure;
};
