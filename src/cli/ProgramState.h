#pragma once

#include "platform/CompanionNotifier.h"
#include "shared/Operator.h"

#include "app/AppLocations.h"

#include <QString>
#include <QStringList>

// What the subcommands that work as the program does share: its files and a main state
// that shows no box and tells no companion.
namespace Cli {

// Boxes of the program's own code are not shown here; what matters is reported.
class QuietOperator : public Operator
{
public:
    Button showBox(Icon, const QString &text, int, Button defaultButton) override
    {
        texts << text;
        return defaultButton;
    }
    bool askText(const QString &, const QString &, QString &) override { return false; }
    QString chooseFolder(const QString &, const QString &) override { return QString(); }
    QString chooseOpenFile(const QString &, const QStringList &, const QString &) override { return QString(); }
    QStringList texts;
};

// A check is not a run: the companion program hears nothing of it.
class SilentNotifier : public CompanionNotifier
{
public:
    bool NotifyCompanion(int) override { return false; }
};

// The locations of trelvo beside this tool: option ("program", "user", "system"), else
// TRELVO_LOCATION, else the program's own choice. error receives why option is refused.
AppLocations programLocations(const QString &option, QString *error);

// The program's settings file and log folder (where it keeps its journal): those of its
// location, or settingsOption and the folder Log beside it when one is named.
struct ProgramFiles {
    QString settingsFile;
    QString logFolder;    // empty: Log beside the settings file
};
ProgramFiles programFiles(const QString &settingsOption);

} // namespace Cli
