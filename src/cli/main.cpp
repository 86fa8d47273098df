#include "app/AppLocations.h"
#include "cli/CliCommands.h"
#include "cli/ProgramState.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.value(0) == QLatin1String("--version")) {
        QTextStream(stdout) << "trelvo-cli " << TRELVO_VERSION << "\n";
        return 0;
    }
    // The locations of the program this tool serves: --location before the command, or
    // TRELVO_LOCATION, as for trelvo itself.
    QString location;
    if (args.value(0) == QLatin1String("--location") || args.value(0).startsWith(QLatin1String("--location="))) {
        const QString first = args.takeFirst();
        location = first.contains(QLatin1Char('=')) ? first.mid(first.indexOf(QLatin1Char('=')) + 1)
                                                    : (args.isEmpty() ? QString() : args.takeFirst());
        if (location.isEmpty()) {
            QTextStream(stderr) << "trelvo-cli: --location needs program, user or system\n";
            return 2;
        }
    }
    QString locationError;
    const AppLocations where = Cli::programLocations(location, &locationError);
    if (!locationError.isEmpty()) {
        QTextStream(stderr) << "trelvo-cli: " << locationError << "\n";
        return 2;
    }
    // The subcommands read the choice from the environment, as the program does.
    qputenv("TRELVO_LOCATION", AppLocations::modeName(where.mode).toUtf8());
    if (!where.registryUserFolder.isEmpty() && qEnvironmentVariableIsEmpty("TRELVO_REGISTRY_USER_DIR"))
        qputenv("TRELVO_REGISTRY_USER_DIR", QFile::encodeName(where.registryUserFolder));
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("check"))
        return runCheckCommand(args);
    if (command == QLatin1String("queue"))
        return runQueueCommand(args);
    if (command == QLatin1String("server"))
        return runServerCommand(args);
    if (command == QLatin1String("preflight"))
        return runPreflightCommand(args);
    if (command == QLatin1String("recover"))
        return runRecoverCommand(args);
    if (command == QLatin1String("unlock"))
        return runUnlockCommand(args);
    if (command == QLatin1String("unattended-options"))
        return runUnattendedOptionsCommand(args);
    if (command == QLatin1String("report"))
        return runReportCommand(args);
    if (command == QLatin1String("update"))
        return runUpdateCommand(args);
    QTextStream(stderr) << "usage: trelvo-cli [--location program|user|system] check|queue|server|preflight|recover|\n"
                           "                  unlock|unattended-options|report|update [options]\n"
                           "  trelvo-cli --version\n"
                           "  trelvo-cli check --config FILE --firma FILE --ext FOLDER"
                           " [--start-date DD.MM.YYYY] [--json]\n"
                           "  trelvo-cli queue --config FILE --firma FILE --ext FOLDER"
                           " --kind config|firma [--from DD.MM.YYYY] [--start-date DD.MM.YYYY] [--json]\n"
                           "  trelvo-cli server [--name NAME] [--firebird-root FOLDER] [--password-stdin |"
                           " --default-password-stdin | --clear-password | --clear-default-password]\n"
                           "  trelvo-cli preflight [--settings FILE] [--auto FOLDER]"
                           " [--config FILE --firma FILE --ext FOLDER] [--catalogue CONNECTION] [--json]\n"
                           "  trelvo-cli recover [--settings FILE] [--json]\n"
                           "  trelvo-cli unlock [--settings FILE]\n"
                           "  trelvo-cli unattended-options [--settings FILE] [--json] [NAME=0|1 ...]\n"
                           "  trelvo-cli report html [--output FILE] [--title TEXT] [--no-report HOST=WHY ...]"
                           " [--not-run HOST=WHY ...] REPORT.json...\n"
                           "  trelvo-cli update -D FOLDER [--report FILE.json] [--location program|user|system]\n";
    return 2;
}
