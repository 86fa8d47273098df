#include "cli/CliCommands.h"

#include "cli/CliSupport.h"
#include "platform/FileReader.h"
#include "results/FleetPage.h"
#include "results/JsonSchema.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

// trelvo-cli report html: one page for the run reports of many servers (the fleet page the
// Ansible playbook writes beside the reports it brings back).

namespace {

using Cli::writeOut;

const char *const kUsage =
    "usage: trelvo-cli report html [--output FILE] [--title TEXT] [--no-report HOST=WHY ...]\n"
    "                              [--not-run HOST=WHY ...] [--] REPORT.json...\n"
    "  Writes one self-contained HTML page for the run reports (trelvo -A --report, or those beside\n"
    "  the log files): servers by databases with the versions before and after, the outcome, the\n"
    "  failures of every database and the totals. Every report is checked against the report's\n"
    "  schema first; one that does not pass is named on the page with the reasons.\n"
    "  --no-report names a server that ran but brought no report, --not-run one that was not started.\n"
    "  The page goes to standard output, or with --output to FILE (replaced whole or not at all).\n"
    "  Exit code: 0 every report valid, 1 the page names a report that is not, 2 wrong arguments\n"
    "  or no page written.\n";

// Larger than any report of a real installation; a bigger file is not one.
constexpr qint64 kMaxReportBytes = 64 << 20;

void say(const QString &text)
{
    writeOut(stderr, ("trelvo-cli: " + text + '\n').toUtf8());
}

} // namespace

int runReportCommand(const QStringList &args)
{
    if (args.value(0) != QLatin1String("html"))
        return Cli::usage(kUsage, args.isEmpty() ? QString() : QStringLiteral("unknown report form: ") + args.value(0));

    QString output;
    QString title;
    bool outputGiven = false, titleGiven = false;
    QStringList files;
    QList<QPair<QString, QString>> withoutReport, notRun;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            files << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const bool known = a == QLatin1String("--output") || a == QLatin1String("--title")
            || a == QLatin1String("--no-report") || a == QLatin1String("--not-run");
        if (!known)
            return Cli::usage(kUsage, QStringLiteral("unknown argument: ") + a);
        if (i + 1 >= args.size())
            return Cli::usage(kUsage, QStringLiteral("missing value for ") + a);
        const QString value = args.at(++i);
        if (a == QLatin1String("--output") || a == QLatin1String("--title")) {
            bool &given = a == QLatin1String("--output") ? outputGiven : titleGiven;
            if (given)
                return Cli::usage(kUsage, QStringLiteral("option given twice: ") + a);
            given = true;
            (a == QLatin1String("--output") ? output : title) = value;
            if (value.isEmpty())
                return Cli::usage(kUsage, a + QStringLiteral(" needs a value"));
            continue;
        }
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        const QString host = eq < 0 ? value : value.left(eq);
        if (host.trimmed().isEmpty())
            return Cli::usage(kUsage, a + QStringLiteral(" needs HOST=WHY, not '") + value + QLatin1Char('\''));
        (a == QLatin1String("--no-report") ? withoutReport : notRun).append({host, eq < 0 ? QString() : value.mid(eq + 1)});
    }
    if (files.isEmpty() && withoutReport.isEmpty() && notRun.isEmpty())
        return Cli::usage(kUsage, QStringLiteral("no report named"));

    QFile schemaFile(QStringLiteral(":/trelvo/run-report.schema.json"));
    JsonSchema schema;
    QString schemaProblem;
    if (!schemaFile.open(QIODevice::ReadOnly) || !schema.load(schemaFile.readAll(), &schemaProblem)) {
        say(QStringLiteral("the report schema cannot be used: ") + (schemaProblem.isEmpty() ? schemaFile.errorString() : schemaProblem));
        return 2;
    }

    FleetPage page(schema);
    if (titleGiven)
        page.setTitle(title);
    for (const QString &file : files) {
        try {
            page.addReport(file, ReadWholeFile(file, kMaxReportBytes));
        } catch (const FileReadError &e) {
            page.addUnreadable(file, e.message());
            say(e.message());
        }
    }
    for (const auto &h : withoutReport)
        page.addWithoutReport(h.first, h.second);
    for (const auto &h : notRun)
        page.addNotRun(h.first, h.second);
    if (page.invalidCount())
        say(QStringLiteral("%1 of %2 reports are not valid; the page names them").arg(page.invalidCount()).arg(files.size()));

    const QByteArray html = page.html();
    if (outputGiven) {
        QSaveFile out(output);
        if (!out.open(QIODevice::WriteOnly) || out.write(html) != html.size() || !out.commit()) {
            say(QStringLiteral("the page could not be written to %1: %2").arg(output, out.errorString()));
            return 2;
        }
    } else {
        writeOut(stdout, html);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            say(QStringLiteral("the page could not be written to standard output"));
            return 2;
        }
    }
    return page.invalidCount() ? 1 : 0;
}
