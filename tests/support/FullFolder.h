#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A folder on a small file system of its own (a tmpfs, which needs root), filled to the last
// byte when the test says so: a full disk under the files the program writes there. Unmounted
// when the guard goes; whatever is in it goes with it.
class FullFolder
{
public:
    explicit FullFolder(const QString &path, const char *size = "512k") : m_path(path)
    {
        m_mounted = ::geteuid() == 0
            && ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0,
                       (QByteArray("size=") + size).constData()) == 0;
    }
    ~FullFolder()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Writes a file of the test's own until nothing more fits; true when the disk is full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        const QByteArray block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
            // The last pieces that still fit, byte by byte.
            if (n < block.size()) {
                for (;;) {
                    const ssize_t one = ::write(fd, "x", 1);
                    if (one < 0) {
                        full = errno == ENOSPC;
                        break;
                    }
                }
                break;
            }
        }
        ::close(fd);
        return full;
    }
    // Room again.
    void makeRoom() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_path + QStringLiteral("/.filler"); }

    QString m_path;
    bool m_mounted = false;
};
