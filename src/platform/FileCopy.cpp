#include "platform/FileCopy.h"

#include "platform/FileCopySystem.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

QString FileCopy::reasonText(int errorCode)
{
    switch (errorCode) {
    case 0:
        return QString();
#ifdef EDQUOT
    case EDQUOT:
#endif
    case ENOSPC:
        return QStringLiteral("nema dovoljno prostora na disku");
    case EACCES:
    case EPERM:
        return QStringLiteral("nema dozvole za pristup");
    case EROFS:
        return QStringLiteral("disk je samo za čitanje");
    case ENOENT:
        return QStringLiteral("fajl ne postoji");
    default:
        return QString::fromLocal8Bit(std::strerror(errorCode));
    }
}

namespace {

FileCopy::Result failure(int errorCode, const QString &file, const QString &text = QString())
{
    FileCopy::Result r;
    r.errorCode = errorCode;
    r.reason = QDir::toNativeSeparators(file) + QStringLiteral(": ")
        + (text.isEmpty() ? FileCopy::reasonText(errorCode) : text);
    return r;
}

// The source, closed when the copy ends.
class Source
{
public:
    explicit Source(FileCopySystem &system) : m_system(system) {}
    ~Source()
    {
        if (handle != FileCopySystem::NoHandle)
            (void)m_system.close(handle);
    }
    FileCopySystem::Handle handle = FileCopySystem::NoHandle;

private:
    FileCopySystem &m_system;
};

// The copy under its own name beside the target: closed and removed unless it has
// replaced the target.
class Temp
{
public:
    explicit Temp(FileCopySystem &system) : m_system(system) {}
    ~Temp()
    {
        if (handle != FileCopySystem::NoHandle)
            (void)m_system.close(handle);
        if (!path.isEmpty() && !m_placed)
            (void)m_system.remove(path);
    }
    // The errno of a failed close (0 on success); the handle is released either way.
    int close()
    {
        const int err = m_system.close(handle);
        handle = FileCopySystem::NoHandle;
        return err;
    }
    void placed() { m_placed = true; }

    FileCopySystem::Handle handle = FileCopySystem::NoHandle;
    QString path;

private:
    FileCopySystem &m_system;
    bool m_placed = false;
};

bool targetFull(int err)
{
#ifdef EDQUOT
    if (err == EDQUOT)
        return true;
#endif
    return err == ENOSPC || err == EFBIG;
}

// Writes all of data; a write that makes no progress means the disk takes no more.
int writeAll(FileCopySystem &system, FileCopySystem::Handle out, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        qint64 n = 0;
        if (const int err = system.write(out, data + done, size - done, n))
            return err;
        if (n <= 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

} // namespace

FileCopy::Result FileCopy::copy(const QString &source, const QString &target, const ProgressCallback &progress,
                                const QString &attributesFrom)
{
    return copy(source, target, progress, attributesFrom, FileCopySystem::native());
}

FileCopy::Result FileCopy::copy(const QString &source, const QString &target, const ProgressCallback &progress,
                                const QString &attributesFrom, FileCopySystem &system)
{
    return copyTo(source, target, progress, attributesFrom, QString(), system);
}

FileCopy::Result FileCopy::copyKeepingReplaced(const QString &source, const QString &target,
                                               const QString &replacedAs, const ProgressCallback &progress)
{
    return copyKeepingReplaced(source, target, replacedAs, progress, FileCopySystem::native());
}

FileCopy::Result FileCopy::copyKeepingReplaced(const QString &source, const QString &target,
                                               const QString &replacedAs, const ProgressCallback &progress,
                                               FileCopySystem &system)
{
    // A file aside that cannot take the target's name back is the only whole old copy:
    // nothing may be done that could replace it.
    if (settleReplaced(target, replacedAs, system) == Settled::Failed)
        return failure(EIO, replacedAs, QStringLiteral("prethodna kopija nije vraćena pod ime ")
                                            + QDir::toNativeSeparators(target));
    return copyTo(source, target, progress, QString(), replacedAs, system);
}

FileCopy::Settled FileCopy::settleReplaced(const QString &target, const QString &replacedAs)
{
    return settleReplaced(target, replacedAs, FileCopySystem::native());
}

FileCopy::Settled FileCopy::settleReplaced(const QString &target, const QString &replacedAs, FileCopySystem &system)
{
    if (replacedAs.isEmpty() || !QFileInfo::exists(replacedAs))
        return Settled::Nothing;
    if (!QFileInfo::exists(target)) {
        if (system.replace(replacedAs, target))
            return Settled::Failed;
        system.syncFolder(QFileInfo(target).absolutePath());
        return Settled::Restored;
    }
    return system.remove(replacedAs) ? Settled::Failed : Settled::Removed;
}

FileCopy::Result FileCopy::copyTo(const QString &source, const QString &target, const ProgressCallback &progress,
                                  const QString &attributesFrom, const QString &replacedAs, FileCopySystem &system)
{
    Source in(system);
    qint64 size = 0;
    bool regular = false;
    if (const int err = system.openRead(source, in.handle, size, regular))
        return failure(err, source);
    if (!regular)
        return failure(EINVAL, source);

    // The copy grows under a name of its own beside the target, so that the target is
    // replaced in one step, and only by a whole copy.
    Temp out(system);
    if (const int err = system.createTemp(target, out.handle, out.path))
        return failure(err, target);

    if (progress)
        progress(size, 0, Reason::StreamStart);

    qint64 copied = 0;
    bool inKernel = true;
    std::vector<char> buffer;
    for (;;) {
        qint64 n = 0;
        if (inKernel) {
            const int err = system.kernelCopy(in.handle, out.handle, ChunkSize, n);
            if (err == FileCopySystem::KernelCopyUnavailable) {
                // Not offered between these two files: copy through our own buffer.
                inKernel = false;
                continue;
            }
            if (err)
                return failure(err, targetFull(err) ? target : source);
        } else {
            if (buffer.empty())
                buffer.resize(size_t(1024 * 1024));
            // One report per chunk of ChunkSize, as with the copy in the kernel.
            while (n < ChunkSize) {
                qint64 got = 0;
                if (const int err = system.read(in.handle, buffer.data(), qint64(buffer.size()), got))
                    return failure(err, source);
                if (got == 0)
                    break;
                if (const int err = writeAll(system, out.handle, buffer.data(), got))
                    return failure(err, target);
                n += got;
            }
        }
        if (n == 0)
            break;
        copied += n;
        if (progress)
            progress(size, copied, Reason::ChunkCopied);
    }
    // A source that ends before its size has not been read whole.
    if (copied < size)
        return failure(EIO, source,
                       QStringLiteral("fajl je pročitan samo delom (%1 od %2 bajtova)").arg(copied).arg(size));

    system.copyAttributes(in.handle, out.handle, attributesFrom);
    if (const int err = system.flush(out.handle))
        return failure(err, target);
    if (const int err = out.close())
        return failure(err, target);
    // The old target out of the way by a rename, which frees nothing.
    QString replaced;
    if (!replacedAs.isEmpty()) {
        const int err = system.replace(target, replacedAs);
        if (err && err != ENOENT)
            return failure(err, target);
        if (!err)
            replaced = replacedAs;
    }
    if (const int err = system.replace(out.path, target)) {
        // The old one takes its name back; should even that fail, the next copy (or the
        // recovery of the run) gives it back, before anything can replace it.
        if (!replaced.isEmpty() && system.replace(replaced, target) == 0)
            replaced.clear();
        Result r = failure(err, target);
        r.replaced = replaced;
        return r;
    }
    out.placed();

    // The new name must reach the disk too.
    system.syncFolder(QFileInfo(target).absolutePath());

    Result ok;
    ok.ok = true;
    ok.replaced = replaced;
    return ok;
}
