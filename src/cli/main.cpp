#include "cli/CliCommands.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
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
    QTextStream(stderr) << "usage: trelvo-cli check|queue|server|preflight|recover [options]\n"
                           "  trelvo-cli check --config FILE --firma FILE --ext FOLDER"
                           " [--start-date DD.MM.YYYY] [--json]\n"
                           "  trelvo-cli queue --config FILE --firma FILE --ext FOLDER"
                           " --kind config|firma [--from DD.MM.YYYY] [--start-date DD.MM.YYYY] [--json]\n"
                           "  trelvo-cli server [--name NAME] [--firebird-root FOLDER] [--password-stdin |"
                           " --default-password-stdin | --clear-password | --clear-default-password]\n"
                           "  trelvo-cli preflight [--settings FILE] [--auto FOLDER]"
                           " [--config FILE --firma FILE --ext FOLDER] [--catalogue CONNECTION] [--json]\n"
                           "  trelvo-cli recover [--settings FILE] [--json]\n";
    return 2;
}
