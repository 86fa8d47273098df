#include "platform/MachineLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

QString MachineLock::Folder()
{
    const QString set = qEnvironmentVariable("TRELVO_LOCK_DIR");
    if (!set.isEmpty()) {
        QDir().mkpath(set);
        return set;
    }
#ifndef Q_OS_WIN
    const QFileInfo run(QStringLiteral("/run/lock"));
    if (run.isDir() && run.isWritable())
        return run.absoluteFilePath();
#endif
    return QDir::tempPath();
}

MachineLock::MachineLock(const QString &name)
    : m_path(QDir(Folder()).filePath(name))
{
}

MachineLock::~MachineLock()
{
    unlock();
}

bool MachineLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    m_error.clear();
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(m_path);
    // Opened first without O_CREAT: in a sticky folder the system refuses to create (open
    // with O_CREAT) a file another user made, though it may be opened.
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        const mode_t old = ::umask(0);
        // Every user's program must be able to take it after this one.
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        ::umask(old);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        m_error = QDir::toNativeSeparators(m_path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        if (why != EWOULDBLOCK)
            m_error = QDir::toNativeSeparators(m_path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(why));
        return false;
    }
    m_fd = fd;
    return true;
#else
    HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_path).utf16()),
                             GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    return m_fd >= 0;
#endif
}

void MachineLock::writeNote(const QByteArray &note)
{
    if (m_fd < 0)
        return;
#ifndef Q_OS_WIN
    if (::ftruncate(m_fd, 0) == 0)
        (void)::pwrite(m_fd, note.constData(), size_t(note.size()), 0);
#else
    ::_chsize(m_fd, 0);
    ::_lseek(m_fd, 0, SEEK_SET);
    ::_write(m_fd, note.constData(), unsigned(note.size()));
#endif
}

QByteArray MachineLock::readNote() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096);
}

void MachineLock::unlock()
{
    if (m_fd < 0)
        return;
#ifndef Q_OS_WIN
    // The note stays: it is of no use once nobody holds the file, and removing the file
    // would let two programs lock two different files of one name.
    ::close(m_fd);
#else
    ::_close(m_fd);
#endif
    m_fd = -1;
}
