// Parser benchmark: generates a large script pair and reports parse time, throughput, peak
// memory, and the time to only read and split the same files, with the ratio parse/read.
//
//   bench_parser [--versions N] [--reps R] [--seed S] [--dir FOLDER]
//
// Peak memory is measured in fresh child processes (this program re-run with --child), as
// the rise of VmHWM over the resident size just before the work.

#include "BenchUtil.h"
#include "ScriptGenerator.h"

#include "script/ScriptFormat.h"
#include "script/ScriptParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct Inputs {
    QString config, firma, ext;
    QStringList includes;
    QDate start;
};

// The work measured: parsing both scripts as loading does.
qint64 parseAll(const Inputs &in, CommandLists &lists, ScriptErrorList &errors)
{
    ParserSettings settings;
    settings.StartDate = in.start;
    settings.ExtFolder = in.ext;
    ParseScript(in.config, skConfig, settings, lists, errors);
    ParseScript(in.firma, skFirma, settings, lists, errors);
    return lists.totalCount();
}

// The floor it is compared with: read, decode and split into lines the same files.
qint64 readAll(const Inputs &in)
{
    qint64 lines = 0;
    auto one = [&](const QString &path) {
        const QString text = ScriptFormat::readTextFile(path);
        lines += ScriptFormat::splitLines(text).size();
    };
    one(in.config);
    one(in.firma);
    for (const QString &inc : in.includes)
        one(inc);
    return lines;
}

int child(const QStringList &args)
{
    // --child parse|read config firma ext start includes...
    Inputs in{args[1], args[2], args[3], args.mid(5), QDate::fromString(args[4], QStringLiteral("dd.MM.yyyy"))};
    (void)Cp1250::decode("x"); // load the codec before the baseline
    const qint64 before = statusKb("VmRSS:");
    qint64 result;
    CommandLists lists;
    ScriptErrorList errors;
    if (args[0] == QLatin1String("parse"))
        result = parseAll(in, lists, errors);
    else
        result = readAll(in);
    const qint64 hwm = statusKb("VmHWM:");
    std::printf("%lld %lld %lld\n", before, hwm, result);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--child"))
        return child(args.mid(1));

    int versions = 20000, reps = 7;
    quint32 seed = 2024;
    QString dirArg;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--versions")) versions = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--reps")) reps = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seed")) seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--dir")) dirArg = args[i + 1];
    }
    QTemporaryDir tmp;
    const QString dir = dirArg.isEmpty() ? tmp.path() : dirArg;

    QElapsedTimer t;
    t.start();
    const GeneratedScripts g = generateScripts(dir, versions, seed);
    std::printf("generated %d + %d versions in %.1f s into %s\n", g.configVersions, g.firmaVersions,
                t.elapsed() / 1000.0, qPrintable(dir));
    const Inputs in{g.configPath, g.firmaPath, g.extFolder, g.includeFiles, g.firstDate};
    const qint64 bytes = g.scriptBytes + g.includeBytes;
    const qint64 lines = g.scriptLines + g.includeLines;
    std::printf("files: %.2f MB (scripts %.2f MB, %d include files %.2f MB), lines: %lld (scripts %lld)\n",
                bytes / 1e6, g.scriptBytes / 1e6, int(g.includeFiles.size()), g.includeBytes / 1e6, lines, g.scriptLines);

    // Sanity: the generated scripts are clean and every block is found.
    {
        CommandLists lists;
        ScriptErrorList errors;
        parseAll(in, lists, errors);
        if (!errors.isEmpty() || lists.MessageList.size() != g.messages || lists.DdlList.size() != g.ddl
            || lists.TriggerList.size() != g.triggers || lists.ProcedureList.size() != g.procedures
            || lists.ExecProcedureList.size() != g.execProcedures || lists.ExecProgramList.size() != g.execPrograms) {
            std::fprintf(stderr, "unexpected parse result: %lld errors (first: %s)\n", qint64(errors.count()),
                         errors.isEmpty() ? "" : qPrintable(errors.lines().first()));
            return 1;
        }
        std::printf("commands: %lld (messages %lld, DDL %lld, triggers %lld, procedures %lld, calls %lld, programs %lld)\n",
                    qint64(lists.totalCount()), g.messages, g.ddl, g.triggers, g.procedures, g.execProcedures, g.execPrograms);
    }

    QList<double> parseMs, readMs;
    for (int i = 0; i < reps; ++i) {
        {
            CommandLists lists;
            ScriptErrorList errors;
            t.start();
            parseAll(in, lists, errors);
            parseMs << t.nsecsElapsed() / 1e6;
        }
        t.start();
        readAll(in);
        readMs << t.nsecsElapsed() / 1e6;
    }
    const double parse = median(parseMs), read = median(readMs);

    auto memory = [&](const char *mode) {
        QList<double> rise, peak;
        for (int i = 0; i < 3; ++i) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(),
                    QStringList{"--child", QString::fromLatin1(mode), in.config, in.firma, in.ext,
                                in.start.toString(QStringLiteral("dd.MM.yyyy"))} + in.includes);
            p.waitForFinished(-1);
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (f.size() < 3)
                return std::make_pair(-1.0, -1.0);
            rise << (f[1].toLongLong() - f[0].toLongLong()) * 1024.0;
            peak << f[1].toLongLong() * 1024.0;
        }
        return std::make_pair(median(rise), median(peak));
    };
    const auto parseMem = memory("parse");
    const auto readMem = memory("read");

    std::printf("\nmedians of %d runs\n", reps);
    std::printf("parse:            %8.1f ms  %10.0f lines/s  %7.1f MB/s\n", parse, lines / (parse / 1000), bytes / 1e6 / (parse / 1000));
    std::printf("read+split only:  %8.1f ms  %10.0f lines/s  %7.1f MB/s\n", read, lines / (read / 1000), bytes / 1e6 / (read / 1000));
    std::printf("ratio parse/read: %8.2f   (goal <= 3)\n", parse / read);
    std::printf("peak memory, parse: rise %.1f MB = %.2f x files (goal <= 4); whole process VmHWM %.1f MB = %.2f x files\n",
                parseMem.first / 1e6, parseMem.first / bytes, parseMem.second / 1e6, parseMem.second / bytes);
    std::printf("peak memory, read:  rise %.1f MB = %.2f x files; whole process VmHWM %.1f MB\n",
                readMem.first / 1e6, readMem.first / bytes, readMem.second / 1e6);
    return 0;
}
