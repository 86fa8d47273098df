#pragma once

#include "catalog/DatabaseEntry.h"

#include <QList>

// The managed databases in the operator's order; runs and operations on checked rows
// always take them from first to last.
class DatabaseList
{
public:
    const QList<DatabaseEntry> &entries() const { return m_entries; }
    QList<DatabaseEntry> &entries() { return m_entries; }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const DatabaseEntry &at(qsizetype i) const { return m_entries.at(i); }
    DatabaseEntry &operator[](qsizetype i) { return m_entries[i]; }

    void clear() { m_entries.clear(); }
    void append(const DatabaseEntry &e) { m_entries.append(e); }

    void SetAllChecked(bool checked);
    bool anyChecked() const;
    void setChecked(qsizetype row, bool checked);

    // Return the new index of the moved row, or -1 when the move is not allowed:
    // the first row never moves and nothing moves above it.
    qsizetype MoveEntryUp(qsizetype selected);
    qsizetype MoveEntryDown(qsizetype selected);

    // Checks (never unchecks) the rows that lie on the configured server.
    void MarkEntriesOnServer(const QString &serverName);

private:
    QList<DatabaseEntry> m_entries;
};

namespace CatalogRules {
// The catalogue is the first row of the list, under the alias ConfigAlias() as the list
// gives it. A company row that names the catalogue, in any letter case or by its file, is
// passed over by CatalogueConflicts before anything touches it; so where only an alias
// travels (a log row, a version row, an object's record), the catalogue is that alias
// exactly, and "vuvurazor" is a company database like any other.
inline bool IsCatalogueRow(qsizetype row) { return row == 0; }
inline QString ConfigAlias() { return QStringLiteral("VuvuraZOR"); }
inline bool IsCatalogueAlias(const QString &alias) { return alias == ConfigAlias(); }
// The "on this server" rule: with a server name other than exactly "local", a row is on
// the server when its path contains the name in any letter case; with "local", when the
// path names a file on this machine. An empty name or an empty path is never on the server.
bool EntryIsOnServer(const QString &path, const QString &serverName);
}
