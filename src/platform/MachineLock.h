#pragma once

#include <QByteArray>
#include <QString>

// An exclusive lock that every program on this machine sees, whoever runs it: a file in
// the machine's lock folder, locked while held (the system lets it go when the holder
// dies) and holding a short note of who holds it. For what no database can lock, as the
// time in which the server is stopped.
class MachineLock
{
public:
    // name: a file name of letters, digits, '-' and '.'.
    explicit MachineLock(const QString &name);
    ~MachineLock();
    MachineLock(const MachineLock &) = delete;
    MachineLock &operator=(const MachineLock &) = delete;

    // Takes the lock without waiting; false when another holds it or the file cannot be
    // made (error() says which).
    bool tryLock();
    // Replaces the note (only while held).
    void writeNote(const QByteArray &note);
    // The note of whoever holds (or last held) the lock; empty when there is none.
    QByteArray readNote() const;
    void unlock();
    QString path() const { return m_path; }
    const QString &error() const { return m_error; }

    // TRELVO_LOCK_DIR when set; otherwise the system's lock folder every user may write
    // (/run/lock), or the temporary folder where there is none.
    static QString Folder();

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
