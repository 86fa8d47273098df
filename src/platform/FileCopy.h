#pragma once

#include <QString>

#include <functional>

class FileCopySystem;

// Copies one file in chunks, reporting its progress, and replaces the target only once
// the whole copy has reached the disk: a copy that fails at any step leaves the target as
// it was and no file of its own behind. One algorithm for every system; only the system
// calls differ (FileCopySystem). The new file takes the owner, group and mode of a file of
// the caller's choice (the source unless said otherwise), as far as the system allows.
class FileCopy
{
public:
    // Why the callback is called: once at the start of the file with its size, then after
    // every chunk with the bytes copied so far.
    enum class Reason { StreamStart, ChunkCopied };
    using ProgressCallback = std::function<void(qint64 fileSize, qint64 copied, Reason reason)>;

    struct Result {
        bool ok = false;
        int errorCode = 0;   // errno of the step that failed
        QString reason;      // what went wrong, for the log; empty on success
        QString replaced;    // copyKeepingReplaced: where the file the target was lies now
    };

    // The size of the chunks in which a file is copied and reported.
    static constexpr qint64 ChunkSize = qint64(8) * 1024 * 1024;

    // Copies source over target. attributesFrom names the file whose owner, group and
    // mode the target takes; empty means the source. When it names a file that no longer
    // exists, the source's are taken.
    static Result copy(const QString &source, const QString &target, const ProgressCallback &progress = {},
                       const QString &attributesFrom = QString());
    // The same through the given system calls (a test puts faults in them).
    static Result copy(const QString &source, const QString &target, const ProgressCallback &progress,
                       const QString &attributesFrom, FileCopySystem &system);

    // As copy, but the file the target was is not freed on the way (freeing a large file
    // takes a good part of the time of its copy): just before the new file takes the
    // target's name, the old one is renamed to replacedAs, and stays there for the caller
    // to remove when nobody waits (Result::replaced names it; empty when there was no
    // target). Should the new file fail to take the name, the old one gets it back. What an
    // earlier copy left at replacedAs is settled first.
    static Result copyKeepingReplaced(const QString &source, const QString &target, const QString &replacedAs,
                                      const ProgressCallback &progress = {});
    static Result copyKeepingReplaced(const QString &source, const QString &target, const QString &replacedAs,
                                      const ProgressCallback &progress, FileCopySystem &system);

    // What a copy cut off after setting the target aside left. The target missing, the
    // file at replacedAs is the whole old target: it gets the name back. The target there,
    // it is whole (a new file takes the name only when whole) and the file aside is only in
    // the way: it is removed.
    enum class Settled { Nothing, Restored, Removed, Failed };
    static Settled settleReplaced(const QString &target, const QString &replacedAs);
    static Settled settleReplaced(const QString &target, const QString &replacedAs, FileCopySystem &system);

    // The reason text of a system error, with the two that an administrator most often
    // meets said plainly: no space left and no permission.
    static QString reasonText(int errorCode);

private:
    static Result copyTo(const QString &source, const QString &target, const ProgressCallback &progress,
                         const QString &attributesFrom, const QString &replacedAs, FileCopySystem &system);
};
