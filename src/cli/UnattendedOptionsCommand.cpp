#include "cli/CliCommands.h"

#include "app/SettingsStore.h"
#include "cli/CliSupport.h"
#include "cli/ProgramState.h"

#include <QDir>
#include <QFileInfo>

// trelvo-cli unattended-options: the safety options of the unattended run (trelvo -A and
// the night job), kept in the section [Automatski] of the program's settings file so that
// the window's own settings never change what the night does.

namespace {

using Cli::appendJsonString;
using Cli::writeOut;

const char *const kUsage =
    "usage: trelvo-cli unattended-options [--settings FILE] [--json] [NAME=0|1 ...]\n"
    "  Shows, or with NAME=0|1 first sets, the safety options of the unattended run in the\n"
    "  section [Automatski] of the program's settings file: SingleUsrMod (single-user mode),\n"
    "  VldBackRest (validation, backup and restore), KopiranjeBaza (a copy of each database).\n"
    "  An option not set there keeps the unattended default (copy on, the others off).\n"
    "  Exit code: 0 done, 1 the settings file could not be written, 2 wrong arguments.\n";

} // namespace

int runUnattendedOptionsCommand(const QStringList &args)
{
    QStringList optionArgs;
    QList<QPair<QString, bool>> values;
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--")) || !a.contains(QLatin1Char('='))) {
            optionArgs << a;
            continue;
        }
        const QString name = a.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = a.section(QLatin1Char('='), 1).trimmed();
        bool known = false;
        for (const QString &key : UnattendedOptionKeys())
            known = known || key.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            return Cli::usage(kUsage, QStringLiteral("unknown option: ") + name);
        // Only the two forms the file holds: "da" or "yes" would read as the default.
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            return Cli::usage(kUsage, QStringLiteral("%1 must be 0 or 1, not '%2'").arg(name, value));
        for (const auto &v : values)
            if (v.first.compare(name, Qt::CaseInsensitive) == 0)
                return Cli::usage(kUsage, QStringLiteral("option given twice: ") + name);
        values.append({name, value == QLatin1String("1")});
    }
    Cli::Options opt;
    const QString problem = Cli::parseOptions(optionArgs, {QStringLiteral("--settings")}, {QStringLiteral("--json")}, opt);
    if (!problem.isEmpty())
        return Cli::usage(kUsage, problem);
    const Cli::ProgramFiles files = Cli::programFiles(opt.value(QStringLiteral("--settings")));
    const SettingsStore store(files.settingsFile, files.logFolder);

    if (!values.isEmpty()) {
        // The system location's folder exists only once the night job has run.
        QDir().mkpath(QFileInfo(files.settingsFile).absolutePath());
        QString why;
        if (!store.SaveUnattendedOptions(values, &why)) {
            writeOut(stderr, QStringLiteral("trelvo-cli: %1 Opcije automatskog rada nisu upisane.\n").arg(why).toUtf8());
            return 1;
        }
    }

    AppSettings o = AppSettings::UnattendedDefaults();
    QStringList problems;
    const QStringList set = store.ReadUnattendedOptions(o, &problems);
    for (const QString &p : problems)
        writeOut(stderr, "upozorenje: " + p.toUtf8() + '\n');
    QByteArray out;
    if (opt.flag(QStringLiteral("--json"))) {
        out += "{\"settingsFile\": ";
        appendJsonString(out, files.settingsFile);
        out += ", \"options\": {";
        const QStringList keys = UnattendedOptionKeys();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i)
                out += ", ";
            appendJsonString(out, keys.at(i));
            out += QByteArray(": {\"value\": ") + (UnattendedOption(o, keys.at(i)) ? "true" : "false")
                + ", \"fromSection\": " + (set.contains(keys.at(i)) ? "true" : "false") + '}';
        }
        out += "}}\n";
    } else {
        out += QStringLiteral("Podešavanja: %1\n").arg(files.settingsFile).toUtf8();
        for (const QString &key : UnattendedOptionKeys())
            out += QStringLiteral("%1=%2 (%3)\n")
                       .arg(key, UnattendedOption(o, key) ? QStringLiteral("1") : QStringLiteral("0"),
                            set.contains(key) ? QLatin1Char('[') + UnattendedOptionsSection() + QLatin1Char(']')
                                              : QStringLiteral("podrazumevano"))
                       .toUtf8();
    }
    writeOut(stdout, out);
    std::fflush(stdout);
    return 0;
}
