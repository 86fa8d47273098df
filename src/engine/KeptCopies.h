#pragma once

#include <QList>
#include <QString>

// Copies that a run took before it changed anything and that it did not live to use: the
// run was killed after it began to change the database. Such a copy is the last state of
// the database before the unfinished update, so no later run replaces it until the
// database's update has been completed. Kept in a small file beside the log.
class KeptCopies
{
public:
    struct Entry {
        QString alias;
        QString file;   // the database file on this machine
        QString copy;   // <file>_updcopy
        QString run;    // the id of the run that took it
        QString taken;  // when, as the journal gives it
    };

    static QString PathIn(const QString &logFolder);

    // The list in the folder; empty when there is none or it cannot be read.
    static QList<Entry> load(const QString &logFolder);
    // Writes the list (removes the file when it is empty); false when that failed.
    static bool save(const QString &logFolder, const QList<Entry> &entries);

    // The kept copy of a database file, or null when there is none (or its file is gone).
    static const Entry *find(const QList<Entry> &entries, const QString &file);
    // Adds an entry, replacing one of the same file only when it has no copy on the disk.
    static void add(QList<Entry> &entries, const Entry &entry);
    // The database's update has been completed: its copy may be replaced again.
    static bool release(const QString &logFolder, const QString &file);
};
