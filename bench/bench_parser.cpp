// Parser benchmark: generates a large script pair and reports parse time, throughput and
// peak memory against the floor: reading the same files as the parser reads them (pieces
// of 1 MiB, decoded from Windows-1250) and finding their line ends, without a string per
// line. Parse and floor are interleaved, alternating which goes first. Also the whole
// "trelvo-cli check" as a process against "cat files | wc -l".
//
//   bench_parser [--versions N] [--reps R] [--seed S] [--dir FOLDER]
//
// Goals: parse <= 2 x the floor; peak memory rise <= 4 x the files.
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
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef TRELVO_CLI_PATH
#define TRELVO_CLI_PATH ""
#endif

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

constexpr qint64 kPiece = qint64(1) << 20;

// The files the parse reads: both scripts and every include file.
QStringList filesOf(const Inputs &in)
{
    return QStringList{in.config, in.firma} + in.includes;
}

// The floor: every file read in pieces of the parser's size, each piece decoded, its line
// ends found (CR, LF or CR LF); no line becomes a string of its own.
qint64 readAll(const Inputs &in)
{
    qint64 lines = 0;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (const QString &path : filesOf(in)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            std::exit(3);
        bool afterCr = false;
        for (;;) {
            const qint64 got = f.read(piece.data(), kPiece);
            if (got <= 0)
                break;
            const QString text = Cp1250::decode(QByteArray::fromRawData(piece.constData(), qsizetype(got)));
            for (const QChar c : text) {
                if (c == QLatin1Char('\n')) {
                    if (!afterCr)
                        ++lines;
                    afterCr = false;
                } else if (c == QLatin1Char('\r')) {
                    ++lines;
                    afterCr = true;
                } else {
                    afterCr = false;
                }
            }
        }
    }
    return lines;
}

// Where the parse's time goes, first part: the parser's own reading alone. The scripts
// through the reader the parse uses, line by line, the include files read whole as the
// parse reads them; nothing is looked at.
qint64 parserReading(const Inputs &in)
{
    qint64 lines = 0;
    for (const QString &script : {in.config, in.firma}) {
        ScriptFormat::TextFileReader reader(script);
        QStringView line;
        while (reader.next(line))
            ++lines;
    }
    for (const QString &include : in.includes)
        lines += ScriptFormat::readTextFile(include).size() > 0 ? 1 : 0;
    return lines;
}

// The same without decoding: the bytes alone, to show what the decoding costs.
qint64 readBytes(const Inputs &in)
{
    qint64 lines = 0;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (const QString &path : filesOf(in)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            std::exit(3);
        for (;;) {
            const qint64 got = f.read(piece.data(), kPiece);
            if (got <= 0)
                break;
            for (const char *p = piece.constData(), *end = p + got; (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))));
                 ++p)
                ++lines;
        }
    }
    return lines;
}

double runProcess(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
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
    qint64 commandCount = 0;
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
        commandCount = qint64(lists.totalCount());
        std::printf("commands: %lld (messages %lld, DDL %lld, triggers %lld, procedures %lld, calls %lld, programs %lld)\n",
                    qint64(lists.totalCount()), g.messages, g.ddl, g.triggers, g.procedures, g.execProcedures, g.execPrograms);
    }

    printLoad("at the start");
    QList<double> parseMs, readMs, bytesMs, readingMs;
    qint64 floorLines = 0;
    for (int i = 0; i < reps; ++i) {
        const auto parseOnce = [&] {
            CommandLists lists;
            ScriptErrorList errors;
            t.start();
            parseAll(in, lists, errors);
            parseMs << t.nsecsElapsed() / 1e6;
        };
        const auto floorOnce = [&] {
            t.start();
            floorLines = readAll(in);
            readMs << t.nsecsElapsed() / 1e6;
            t.start();
            readBytes(in);
            bytesMs << t.nsecsElapsed() / 1e6;
            t.start();
            parserReading(in);
            readingMs << t.nsecsElapsed() / 1e6;
        };
        if (i % 2) {
            floorOnce();
            parseOnce();
        } else {
            parseOnce();
            floorOnce();
        }
    }
    if (floorLines != lines)
        std::fprintf(stderr, "the floor found %lld lines, the files hold %lld\n", floorLines, lines);

    // The whole command as a person runs it, against reading the same files in the shell.
    QList<double> checkMs, catMs;
    const QString cli = QStringLiteral(TRELVO_CLI_PATH);
    if (QFileInfo(cli).isExecutable()) {
        QStringList quoted;
        for (const QString &f : filesOf(in))
            quoted << QLatin1Char('\'') + f + QLatin1Char('\'');
        const QString catWc = QStringLiteral("cat ") + quoted.join(QLatin1Char(' ')) + QStringLiteral(" | wc -l");
        const QStringList check{QStringLiteral("check"), QStringLiteral("--config"), in.config, QStringLiteral("--firma"),
                                in.firma, QStringLiteral("--ext"), in.ext, QStringLiteral("--start-date"),
                                in.start.toString(QStringLiteral("dd.MM.yyyy"))};
        for (int i = 0; i < reps; ++i) {
            if (i % 2) {
                catMs << runProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), catWc});
                checkMs << runProcess(cli, check);
            } else {
                checkMs << runProcess(cli, check);
                catMs << runProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), catWc});
            }
        }
    }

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

    const double parse = median(parseMs), read = median(readMs);
    std::printf("\n%d runs, interleaved; ms: median (min, max)\n", reps);
    std::printf("parse:                       %s  %10.0f lines/s  %7.1f MB/s\n", spread(parseMs).constData(),
                lines / (parse / 1000), bytes / 1e6 / (parse / 1000));
    std::printf("floor, read + decode + line ends: %s  %10.0f lines/s  %7.1f MB/s\n", spread(readMs).constData(),
                lines / (read / 1000), bytes / 1e6 / (read / 1000));
    std::printf("  of it without decoding (bytes, line ends): %s\n", spread(bytesMs).constData());
    std::printf("ratio parse / floor: %s (pairs; goal <= 2); of the medians %.2f\n",
                spread(ratios(parseMs, readMs), 2).constData(), parse / read);
    // Where the parse's time goes: its reading (the floor's work, done its own way), and the
    // rest, which is looking at every line and building the commands.
    const double reading = median(readingMs);
    std::printf("where the parse's time goes: its reading (scripts line by line, include files whole) %s = %.2f x the "
                "floor; the rest (markers, segments, %lld commands, source files looked up) %.1f ms = %.2f x the floor\n",
                spread(readingMs).constData(), reading / read, commandCount, parse - reading, (parse - reading) / read);
    if (!checkMs.isEmpty())
        std::printf("trelvo-cli check: %s; cat | wc -l %s; ratio %s (pairs); of the medians %.2f\n",
                    spread(checkMs).constData(), spread(catMs).constData(), spread(ratios(checkMs, catMs), 2).constData(),
                    median(checkMs) / median(catMs));
    std::printf("peak memory, parse: rise %.1f MB = %.2f x files (goal <= 4); whole process VmHWM %.1f MB = %.2f x files\n",
                parseMem.first / 1e6, parseMem.first / bytes, parseMem.second / 1e6, parseMem.second / bytes);
    std::printf("peak memory, floor: rise %.1f MB = %.2f x files; whole process VmHWM %.1f MB\n",
                readMem.first / 1e6, readMem.first / bytes, readMem.second / 1e6);
    printLoad("at the end");
    return 0;
}
