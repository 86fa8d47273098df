#include "catalog/DatabaseList.h"

void DatabaseList::SetAllChecked(bool checked)
{
    for (DatabaseEntry &e : m_entries)
        e.Checked = checked;
}

bool DatabaseList::anyChecked() const
{
    for (const DatabaseEntry &e : m_entries)
        if (e.Checked)
            return true;
    return false;
}

void DatabaseList::setChecked(qsizetype row, bool checked)
{
    if (row >= 0 && row < m_entries.size())
        m_entries[row].Checked = checked;
}

qsizetype DatabaseList::MoveEntryUp(qsizetype selected)
{
    if (selected < 2 || selected >= m_entries.size())
        return -1;
    m_entries.move(selected, selected - 1);
    return selected - 1;
}

qsizetype DatabaseList::MoveEntryDown(qsizetype selected)
{
    if (selected < 1 || selected >= m_entries.size() - 1)
        return -1;
    m_entries.move(selected, selected + 1);
    return selected + 1;
}

void DatabaseList::MarkEntriesOnServer(const QString &serverName)
{
    for (DatabaseEntry &e : m_entries)
        if (CatalogRules::EntryIsOnServer(e.Path, serverName))
            e.Checked = true;
}

namespace CatalogRules {

bool EntryIsOnServer(const QString &path, const QString &serverName)
{
    // Letter case counts for "local" itself: "Local" takes the substring rule.
    if (serverName != QLatin1String("local"))
        return path.contains(serverName, Qt::CaseInsensitive);
    return IsLocalPath(path);
}

bool IsLocalPathWindows(const QString &path)
{
    return path.count(QLatin1Char(':')) == 1;
}

bool IsLocalPathPosix(const QString &path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return !path.isEmpty();
    QString server = path.left(colon);
    const qsizetype slash = server.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        server.truncate(slash);
    return server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool IsLocalPath(const QString &path)
{
#ifdef Q_OS_WIN
    return IsLocalPathWindows(path);
#else
    return IsLocalPathPosix(path);
#endif
}

} // namespace CatalogRules
