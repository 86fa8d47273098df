#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// Databases a test creates on the private server, in a temporary folder of its own, and
// drops again when it is done (dropAll, or the destructor).
class ScratchDatabases
{
public:
    ~ScratchDatabases();

    // Makes the folder under the server's data folder; false when that fails (errorString).
    bool open(const QString &prefix);
    QString errorString() const;
    // A path inside the folder (which need not exist).
    QString filePath(const QString &name) const { return m_dir->filePath(name); }

    // A new database "<name>.fdb" with the statements run on it; returns its connection.
    QString create(const QString &name, const QStringList &statements = {});
    void dropAll();

    // Each statement in a transaction of its own, committed.
    static void exec(const QString &connection, const QStringList &statements);
    static void exec(const QString &connection, const QString &sql) { exec(connection, QStringList{sql}); }
    // The first column of the first row, or an invalid value when there is no row.
    static QVariant scalar(const QString &connection, const QString &sql);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_created;
};
