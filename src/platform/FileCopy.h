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

    // The reason text of a system error, with the two that an administrator most often
    // meets said plainly: no space left and no permission.
    static QString reasonText(int errorCode);
};
