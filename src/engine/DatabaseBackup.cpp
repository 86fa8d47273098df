#include "engine/DatabaseBackup.h"

#include "catalog/ServerLocation.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "engine/LocalServer.h"
#include "shared/Operator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// Gives a file the owner, group and mode of another (a link is never followed); true when
// it has them all.
bool takeAttributes(const QByteArray &file, const struct stat &from)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Owner first: changing it may clear the mode's set-id bits.
    if (::fchown(fd, from.st_uid, from.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), from.st_gid);
    (void)::fchmod(fd, from.st_mode & 0777);
    struct stat now {};
    const bool ok = ::fstat(fd, &now) == 0 && now.st_uid == from.st_uid && now.st_gid == from.st_gid
        && (now.st_mode & 0777) == (from.st_mode & 0777);
    ::close(fd);
    return ok;
}
#endif

// The backup file of a database takes the database's owner, group and mode, before the
// server writes it (a file the server creates is readable by everyone) and after.
class BackupFileAttributes
{
public:
    BackupFileAttributes(const QString &database, const QString &backupFile)
#ifndef Q_OS_WIN
        : m_name(QFile::encodeName(backupFile))
    {
        m_known = ::stat(QFile::encodeName(database).constData(), &m_database) == 0;
        if (!m_known)
            return;
        // Made by us, empty and closed to everybody until it has the database's owner,
        // then written into by the server. When it cannot get that owner, the server
        // might not be allowed to write into it: the server makes its own.
        const int fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool created = fd >= 0;
        if (created)
            ::close(fd);
        if (!takeAttributes(m_name, m_database) && created)
            ::unlink(m_name.constData());
    }
    ~BackupFileAttributes()
    {
        if (m_known)
            (void)takeAttributes(m_name, m_database);
    }
#else
    {
        Q_UNUSED(database);
        Q_UNUSED(backupFile);
    }
#endif
    BackupFileAttributes(const BackupFileAttributes &) = delete;
    BackupFileAttributes &operator=(const BackupFileAttributes &) = delete;

#ifndef Q_OS_WIN
private:
    QByteArray m_name;
    struct stat m_database {};
    bool m_known = false;
#endif
};

} // namespace

DatabaseBackup::DatabaseBackup(Operator &op, const QString &serverName, const QString &password,
                               std::function<void()> pump)
    : m_op(op), m_serverName(serverName), m_password(password), m_pump(std::move(pump))
{
}

bool DatabaseBackup::BackupFinished(const QStringList &lines, qint64 *bytesWritten)
{
    static const QRegularExpression closing(
        QStringLiteral("closing file, committing, and finishing\\.?(?:\\s+(\\d+)\\s+bytes written)?"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QRegularExpressionMatch m = closing.match(*it);
        if (!m.hasMatch())
            continue;
        if (bytesWritten)
            *bytesWritten = m.captured(1).isEmpty() ? -1 : m.captured(1).toLongLong();
        return true;
    }
    return false;
}

bool DatabaseBackup::BackupDatabase(const QString &path)
{
    m_lastFailure.clear();
    BusyScope busy(&m_op);
    const QString backupFile = BackupFileOf(ToUncPath(path));
    // Also a backup cut short holds rows of the database.
    BackupFileAttributes attributes(path, backupFile);
    try {
        FbServices services;
        services.attach(LocalServer::ServicesServer(m_serverName), m_password);
        services.setPump(LocalServer::ServicesPump(m_pump));
        const QStringList lines = services.backup(path, backupFile, true);
        qint64 written = -1;
        if (!BackupFinished(lines, &written)) {
            m_lastFailure = QStringLiteral("Backup nije završen: ") + QDir::toNativeSeparators(backupFile);
            return false;
        }
        // What the server says it wrote must be what lies on the disk.
        const QFileInfo info(backupFile);
        if (written >= 0 && info.exists() && info.size() != written) {
            m_lastFailure = QStringLiteral("Backup fajl %1 ima %2 bajtova umesto %3")
                                .arg(QDir::toNativeSeparators(backupFile))
                                .arg(info.size())
                                .arg(written);
            return false;
        }
        services.detach();
    } catch (const FbError &e) {
        m_lastFailure = e.text();
        return false;
    }
    return true;
}
