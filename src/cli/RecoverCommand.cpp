#include "cli/CliCommands.h"

#include "app/AppLocations.h"
#include "app/MainState.h"
#include "app/SettingsStore.h"
#include "catalog/FirebirdServerControl.h"
#include "cli/CliSupport.h"
#include "engine/RunRecovery.h"
#include "platform/CompanionNotifier.h"
#include "platform/Registry.h"
#include "shared/Operator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// trelvo-cli recover: undoes what an update that did not end left in force, as the
// program does when it starts: the server started, databases brought online and
// unblocked, unfinished copies removed, the copies taken before the update kept.

namespace {

using Cli::appendJsonString;

const char *const kUsage =
    "usage: trelvo-cli recover [--settings FILE] [--json]\n"
    "  Looks for the journal of an update that did not end (in the program's log folder, or in the\n"
    "  folder Log beside FILE) and undoes what it still holds in force: starts the Firebird\n"
    "  server, brings the databases online, unblocks them in the catalogue, removes unfinished copies.\n"
    "  Exit code: 0 nothing was left or everything is back, 1 something is not, 2 wrong arguments.\n";

class QuietOperator : public Operator
{
public:
    Button showBox(Icon, const QString &, int, Button defaultButton) override { return defaultButton; }
    bool askText(const QString &, const QString &, QString &) override { return false; }
    QString chooseFolder(const QString &, const QString &) override { return QString(); }
    QString chooseOpenFile(const QString &, const QStringList &, const QString &) override { return QString(); }
};

class SilentNotifier : public CompanionNotifier
{
public:
    bool NotifyCompanion(int) override { return false; }
};

QString outcomeName(RunRecovery::Report::Outcome outcome)
{
    switch (outcome) {
    case RunRecovery::Report::NothingFound: return QStringLiteral("nothing");
    case RunRecovery::Report::Recovered: return QStringLiteral("recovered");
    case RunRecovery::Report::Incomplete: return QStringLiteral("incomplete");
    case RunRecovery::Report::RunInProgress: return QStringLiteral("running");
    case RunRecovery::Report::Unreadable: return QStringLiteral("unreadable");
    }
    return QString();
}

void appendList(QByteArray &out, const QStringList &list)
{
    out += '[';
    for (int i = 0; i < list.size(); ++i) {
        if (i)
            out += ", ";
        appendJsonString(out, list.at(i));
    }
    out += ']';
}

} // namespace

int runRecoverCommand(const QStringList &args)
{
    Cli::Options opt;
    const QString problem = Cli::parseOptions(args, {QStringLiteral("--settings")}, {QStringLiteral("--json")}, opt);
    if (!problem.isEmpty())
        return Cli::usage(kUsage, problem);
    // The program's settings file and log folder (where it keeps its journal), unless a
    // settings file is named: then the folder Log beside it.
    QString settingsPath = opt.value(QStringLiteral("--settings"));
    QString logFolder;
    if (settingsPath.isEmpty()) {
        const AppLocations where = AppLocations::choose(
            QString(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trelvo")),
            AppLocations::Environment::current(), nullptr);
        settingsPath = where.settingsFile;
        logFolder = where.logFolder;
    } else if (!QFileInfo(settingsPath).isFile()) {
        return Cli::usage(kUsage, QStringLiteral("no settings file: ") + settingsPath);
    }

    std::unique_ptr<Registry> registry = Registry::createNative();
    SettingsStore store(settingsPath, logFolder);
    SilentNotifier notifier;
    QuietOperator op;
    MainState state(*registry, store, notifier, &op);
    state.Create(QString());
    state.setServerControl(FirebirdServerControl::createNative(*registry, state.op()));
    const RunRecovery::Report report = state.RecoverInterruptedRun();

    if (opt.flag(QStringLiteral("--json"))) {
        QByteArray out = "{\"ok\": ";
        out += report.everythingBack() ? "true" : "false";
        out += ", \"outcome\": ";
        appendJsonString(out, outcomeName(report.outcome));
        out += ", \"journal\": ";
        appendJsonString(out, report.found() ? QDir::toNativeSeparators(report.journal) : QString());
        out += ", \"run\": ";
        appendJsonString(out, report.runId);
        out += ", \"done\": ";
        appendList(out, report.done);
        out += ", \"problems\": ";
        appendList(out, report.problems);
        out += ", \"warnings\": ";
        appendList(out, report.warnings);
        out += ", \"unreadableLines\": " + QByteArray::number(report.unreadableLines);
        out += ", \"keptCopies\": [";
        for (int i = 0; i < report.kept.size(); ++i) {
            const KeptCopies::Entry &e = report.kept.at(i);
            out += i ? ", {\"alias\": " : "{\"alias\": ";
            appendJsonString(out, e.alias);
            out += ", \"file\": ";
            appendJsonString(out, e.file);
            out += ", \"copy\": ";
            appendJsonString(out, e.copy);
            out += '}';
        }
        out += "]}\n";
        Cli::writeOut(stdout, out);
    } else {
        const QStringList lines = report.found()
            ? report.lines()
            : QStringList{QStringLiteral("Nema prekinutog update-a; ništa nije trebalo vratiti.")};
        Cli::writeOut(stdout, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    std::fflush(stdout);
    return report.everythingBack() ? 0 : 1;
}
