#pragma once

#include <QString>
#include <QtGlobal>

// The system calls of a file copy, one backend per system, so that FileCopy holds the one
// algorithm and a test can put faults between it and the disk.
//
// Every call returns 0 on success or the error code of the failure, as errno names it
// (a Windows backend gives the errno of the same meaning, EIO when there is none).
class FileCopySystem
{
public:
    // A file descriptor or a Win32 HANDLE.
    using Handle = qintptr;
    static constexpr Handle NoHandle = -1;
    // kernelCopy: this system cannot copy between these two files in the kernel.
    static constexpr int KernelCopyUnavailable = -1;

    virtual ~FileCopySystem() = default;

    // Opens a file for reading; size is its size then, regular false for anything that
    // is not a plain file.
    virtual int openRead(const QString &path, Handle &handle, qint64 &size, bool &regular) = 0;
    // Creates a new, empty file under a name of its own beside target, for writing.
    virtual int createTemp(const QString &target, Handle &handle, QString &tempPath) = 0;
    // Copies up to max bytes from in to out without passing them through this program;
    // copied 0 at the end of in. KernelCopyUnavailable when not offered here.
    virtual int kernelCopy(Handle in, Handle out, qint64 max, qint64 &copied) = 0;
    // One read of up to max bytes; got 0 at the end of the file.
    virtual int read(Handle in, char *buffer, qint64 max, qint64 &got) = 0;
    // One write of up to size bytes; written may fall short of size.
    virtual int write(Handle out, const char *data, qint64 size, qint64 &written) = 0;
    // Gives the new file the owner and mode of attributesFrom (of the file open as source
    // when empty or gone), as far as the system allows; nothing where files carry none.
    virtual void copyAttributes(Handle source, Handle out, const QString &attributesFrom) = 0;
    // Until the data is on the disk.
    virtual int flush(Handle out) = 0;
    // The handle is released even when closing reports an error.
    virtual int close(Handle handle) = 0;
    // Puts from over to in one step, replacing what to was.
    virtual int replace(const QString &from, const QString &to) = 0;
    // Makes a folder's entries durable, where the system needs that (no error is reported:
    // the copy is in place by then).
    virtual void syncFolder(const QString &folder) = 0;
    virtual int remove(const QString &path) = 0;

    // The backend of this system.
    static FileCopySystem &native();
};
