#pragma once

#include <QDateTime>
#include <QString>

// One row of the database list. The first row always describes the configuration database.
struct DatabaseEntry {
    QString Alias;
    QString LastChange;      // "dd.MM.yyyy", or "?" when the catalogue has no last change
    QString Path;
    QString Status;          // "", "OK" or "Greška" (copy, validation, backup, restore)
    QString VersionText;
    QString SingleUser;      // "", "OK" or "Greška"
    bool Checked = false;
    QDateTime LastChangeTime; // the full LAST_UPD value; null when "?"

    bool hasUnknownLastChange() const { return LastChange == QLatin1String("?"); }
};
