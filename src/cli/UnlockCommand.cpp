#include "cli/CliCommands.h"

#include "app/MainState.h"
#include "app/SettingsStore.h"
#include "cli/CliSupport.h"
#include "cli/ProgramState.h"
#include "engine/InstallationLock.h"
#include "platform/CompanionNotifier.h"
#include "platform/Registry.h"

#include <QFileInfo>

// trelvo-cli unlock: a program that held the installation's lock died on another machine
// (or left a journal nobody here may read); once a person has looked at the server, the
// databases and their blocks by hand, this says so, and the installation may be worked on
// again. It changes nothing else.

namespace {

const char *const kUsage =
    "usage: trelvo-cli unlock [--settings FILE]\n"
    "  Declares finished the work of a program that held the installation's lock and did not let\n"
    "  go of it (it died), after you have checked by hand what it left: the server, the databases'\n"
    "  single-user mode, their blocks in the catalogue. Refused while a program holds the lock.\n"
    "  Exit code: 0 done (or nothing to do), 1 refused or the catalogue not reached, 2 wrong arguments.\n";

} // namespace

int runUnlockCommand(const QStringList &args)
{
    Cli::Options opt;
    const QString problem = Cli::parseOptions(args, {QStringLiteral("--settings")}, {}, opt);
    if (!problem.isEmpty())
        return Cli::usage(kUsage, problem);
    const Cli::ProgramFiles files = Cli::programFiles(opt.value(QStringLiteral("--settings")));
    if (opt.has(QStringLiteral("--settings")) && !QFileInfo(files.settingsFile).isFile())
        return Cli::usage(kUsage, QStringLiteral("no settings file: ") + files.settingsFile);

    std::unique_ptr<Registry> registry = Registry::createNative();
    SettingsStore store(files.settingsFile, files.logFolder);
    Cli::SilentNotifier notifier;
    Cli::QuietOperator op;
    MainState state(*registry, store, notifier, &op);
    state.Create(QString());

    InstallationLock lock(state.vuvuraZORPath(), state.databasePassword(), state.serverLocation().GetServerName());
    InstallationLock::Waiting how;
    how.waitMs = 3000;
    const InstallationLock::Result result = lock.acquire(QStringLiteral("unlock"), how);
    if (result.outcome == InstallationLock::Result::Busy) {
        Cli::writeOut(stderr, (InstallationLock::BusyMessage(result.holder) + QLatin1Char('\n')).toUtf8());
        return 1;
    }
    if (!result.acquired()) {
        Cli::writeOut(stderr, (QStringLiteral("Config baza nije dostupna: ") + result.error + QLatin1Char('\n')).toUtf8());
        return 1;
    }
    const QString line = result.previousUnfinished
        ? QStringLiteral("Rad programa koji nije pustio instalaciju (%1: %2, dnevnik %3) proglašen je završenim.")
              .arg(result.holder.operation, InstallationLock::HolderText(result.holder),
                   result.holder.journal.isEmpty() ? QStringLiteral("-") : result.holder.journal)
        : QStringLiteral("Instalacija nije bila zauzeta; ništa nije menjano.");
    lock.confirm();
    lock.release();
    Cli::writeOut(stdout, (line + QLatin1Char('\n')).toUtf8());
    return 0;
}
