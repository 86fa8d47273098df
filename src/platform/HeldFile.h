#pragma once

#include <QString>

// Holds a file open, read-only, so that it can later be told whether a path still names
// that very file: a restore that replaces a database deletes the file and creates a new
// one under the same name, while one that fails early leaves the file untouched. While
// held, the file's identity cannot be given to a new file, so an equal identity means
// the same file. Holding never locks the file or keeps anyone from writing or deleting it.
class HeldFile
{
public:
    HeldFile() = default;
    // Opens the file; isHeld() tells whether that worked.
    explicit HeldFile(const QString &path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isHeld() const;
    // Whether path names the held file, and that file has not been deleted. False when
    // nothing is held.
    bool isAt(const QString &path) const;
    // Lets go of the file.
    void release();

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
