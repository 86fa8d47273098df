#include "cli/CliCommands.h"

#include "app/AppLocations.h"
#include "app/CommandLine.h"
#include "app/UnattendedProgram.h"
#include "cli/CliSupport.h"
#include "cli/ProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// trelvo-cli update: the unattended update of the installation, as trelvo -A runs it, on a
// machine without a desktop (it loads no window system).

namespace {

const char *const kUsage =
    "usage: trelvo-cli [--location program|user|system] update -D FOLDER [--report FILE.json]\n"
    "                  [--location program|user|system]\n"
    "  Updates every database of the installation as trelvo -A -D FOLDER does: the same\n"
    "  recovery, lock, copies, run, re-execution, stamping, log file, report, companion\n"
    "  notices and standard-error lines. -D (or --folder) names the external folder.\n"
    "  Exit code: 0 done, 1 failures remain, 2 nothing updated (or wrong arguments).\n";

} // namespace

int runUpdateCommand(const QStringList &args)
{
    QString folder;
    QString report;
    QString location;
    bool haveFolder = false;
    bool haveReport = false;
    bool haveLocation = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            Cli::writeOut(stdout, kUsage);
            return 0;
        }
        QString name = a;
        QString value;
        bool valueInline = false;
        if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            name = a.section(QLatin1Char('='), 0, 0);
            value = a.section(QLatin1Char('='), 1);
            valueInline = true;
        }
        QString *target = nullptr;
        bool *seen = nullptr;
        if (name == QLatin1String("-D") || name == QLatin1String("--folder")) {
            target = &folder;
            seen = &haveFolder;
        } else if (name == QLatin1String("--report")) {
            target = &report;
            seen = &haveReport;
        } else if (name == QLatin1String("--location")) {
            target = &location;
            seen = &haveLocation;
        } else {
            return Cli::usage(kUsage, QStringLiteral("unknown argument: ") + a);
        }
        if (*seen)
            return Cli::usage(kUsage, QStringLiteral("given twice: ") + name);
        if (!valueInline) {
            // The argument after -D is the folder, whatever it looks like.
            if (i + 1 >= args.size())
                return Cli::usage(kUsage, name + QStringLiteral(" needs a value"));
            value = args.at(++i);
        }
        if (value.isEmpty())
            return Cli::usage(kUsage, name + QStringLiteral(" needs a value"));
        *target = value;
        *seen = true;
    }
    // Without the folder no script can be found: nothing is started.
    if (!haveFolder)
        return Cli::usage(kUsage, QStringLiteral("-D FOLDER (the external folder) is missing"));
    if (haveReport) {
        const QString problem = UnattendedProgram::ReportFileProblem(report);
        if (!problem.isEmpty()) {
            Cli::writeOut(stderr, ("trelvo-cli update: " + problem + QLatin1Char('\n')).toUtf8());
            return 2;
        }
    }
    // The locations of trelvo beside this tool, as every subcommand takes them.
    QString locationError;
    const AppLocations where = Cli::programLocations(location, &locationError);
    if (!locationError.isEmpty()) {
        Cli::writeOut(stderr, ("trelvo-cli update: " + locationError + QLatin1Char('\n')).toUtf8());
        return 2;
    }
    if (!where.registryUserFolder.isEmpty() && qEnvironmentVariableIsEmpty("TRELVO_REGISTRY_USER_DIR"))
        qputenv("TRELVO_REGISTRY_USER_DIR", QFile::encodeName(where.registryUserFolder));
    // The companion's switches, as it passes them to trelvo.
    const QString switchText = SwitchTextFromArguments({QStringLiteral("-A"), QStringLiteral("-D"), folder});
    return UnattendedProgram::Run(switchText, report, where);
}
