#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "platform/FileCopySystem.h"

// POSIX file calls: open/read/write/close, copy_file_range where the kernel offers it,
// fdatasync, rename and an fsync of the folder.
class PosixFileCopySystem : public FileCopySystem
{
public:
    int openRead(const QString &path, Handle &handle, qint64 &size, bool &regular) override;
    int createTemp(const QString &target, Handle &handle, QString &tempPath) override;
    int kernelCopy(Handle in, Handle out, qint64 max, qint64 &copied) override;
    int read(Handle in, char *buffer, qint64 max, qint64 &got) override;
    int write(Handle out, const char *data, qint64 size, qint64 &written) override;
    void copyAttributes(Handle source, Handle out, const QString &attributesFrom) override;
    int flush(Handle out) override;
    int close(Handle handle) override;
    int replace(const QString &from, const QString &to) override;
    void syncFolder(const QString &folder) override;
    int remove(const QString &path) override;
};

#endif // !Q_OS_WIN
