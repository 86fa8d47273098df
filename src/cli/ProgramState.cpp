#include "cli/ProgramState.h"

#include "app/AppLocations.h"

#include <QCoreApplication>
#include <QDir>

namespace Cli {

AppLocations programLocations(const QString &option, QString *error)
{
    return AppLocations::choose(option, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trelvo")),
                                AppLocations::Environment::current(), error);
}

ProgramFiles programFiles(const QString &settingsOption)
{
    ProgramFiles files;
    if (!settingsOption.isEmpty()) {
        files.settingsFile = settingsOption;
        return files;
    }
    const AppLocations where = programLocations(QString(), nullptr);
    files.settingsFile = where.settingsFile;
    files.logFolder = where.logFolder;
    return files;
}

} // namespace Cli
