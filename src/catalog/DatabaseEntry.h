#pragma once

#include <QDateTime>
#include <QString>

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

// One row of the database list. The first row always describes the configuration database.
struct DatabaseEntry {
    QString Alias;
    QString LastChange;      // "dd.MM.yyyy", or "?" when the catalogue has no last change
    QString Path;
    StepState Status = StepState::None;      // copy, validation, backup, restore
    QString VersionText;
    StepState SingleUser = StepState::None;  // single-user mode
    bool Checked = false;
    QDateTime LastChangeTime; // the full LAST_UPD value; null when "?"

    bool hasUnknownLastChange() const { return LastChange == QLatin1String("?"); }
};
