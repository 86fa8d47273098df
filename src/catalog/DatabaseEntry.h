#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What a safety step of the run (the copy, validation, backup and restore; single-user
// mode) made of a database.
enum class StepState { None, Ok, Failed };

// The text the database list shows for it: "", "OK" or "Greška".
inline QString StepStateText(StepState state)
{
    switch (state) {
    case StepState::Ok: return QStringLiteral("OK");
    case StepState::Failed: return QStringLiteral("Greška");
    case StepState::None: break;
    }
    return QString();
}

// The text the database list shows for a last change: dd.MM.yyyy, "?" when the catalogue
// has none (and empty for a value that is no date).
inline QString LastChangeText(const std::optional<QDate> &lastChange)
{
    return lastChange ? lastChange->toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("?");
}

// One row of the database list. The first row always describes the configuration database.
struct DatabaseEntry {
    QString Alias;
    std::optional<QDate> LastChange;  // none when the catalogue has no last change
    QString Path;
    StepState Status = StepState::None;      // copy, validation, backup, restore
    QString VersionText;
    StepState SingleUser = StepState::None;  // single-user mode
    bool Checked = false;
    QDateTime LastChangeTime; // the full LAST_UPD value; null when there is none

    bool hasUnknownLastChange() const { return !LastChange; }

    // What differs between two readings of one catalogue row: its path, its last change,
    // its version (a block's leading "-" does not count); empty when nothing does.
    static QString ChangeBetween(const DatabaseEntry &was, const DatabaseEntry &now)
    {
        const auto unblocked = [](const QString &v) { return v.startsWith(QLatin1Char('-')) ? v.mid(1) : v; };
        const auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("-") : v; };
        QStringList what;
        if (was.Path != now.Path)
            what << QStringLiteral("staza %1 -> %2").arg(shown(was.Path), shown(now.Path));
        if (was.LastChangeTime != now.LastChangeTime)
            what << QStringLiteral("poslednja izmena %1 -> %2")
                        .arg(shown(LastChangeText(was.LastChange)), shown(LastChangeText(now.LastChange)));
        if (unblocked(was.VersionText) != unblocked(now.VersionText))
            what << QStringLiteral("verzija %1 -> %2").arg(shown(was.VersionText), shown(now.VersionText));
        return what.join(QStringLiteral(", "));
    }
};
