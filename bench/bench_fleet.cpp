// A fleet of company databases updated by one run, against isql on each of them: the
// whole run's time (connects, five passes per database, the log, the version rows) and the
// overhead per database, against the sum of the same statements through isql. Also the
// longest gap between two event pumps outside the server's own time.
//
//   eval "$(bash scripts/firebird.sh env)"; build/bench/bench_fleet [--databases N] [--statements M] [--reps R]
//
// Goal: Trelvo / isql <= 1.1; no gap over 100 ms outside the server's time.

#include "BenchUtil.h"
#include "EngineBench.h"

#include "catalog/DatabaseList.h"
#include "engine/BlockExecutor.h"
#include "engine/Progress.h"
#include "engine/RunState.h"
#include "engine/ServerGuard.h"
#include "engine/UpdateRun.h"
#include "engine/WorkConnection.h"
#include "platform/ProgramRunner.h"
#include "results/ErrorResults.h"
#include "results/ExecutionLog.h"
#include "results/VersionList.h"
#include "script/ScriptParser.h"
#include "script/ScriptView.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace EngineBench;

// Compares one update run over many databases with separate isql runs of the same statements. The
// script and the isql input are generated once; databases, database list and run state are new in
// every repetition.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int databases = 20, statements = 100, reps = 3;
    // Read in pairs, with minimums of 1, 5 and 1, so a value that is not a number falls back to
    // the minimum.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--databases")) databases = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--statements")) statements = qMax(5, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--reps")) reps = qMax(1, args[i + 1].toInt());
    }
    const Server server = serverFromEnvironment();
    QTemporaryDir dir(QDir(server.data).filePath(QStringLiteral("fleet-XXXXXX")));
    const QList<Statement> list = makeStatements(QStringLiteral("F"), statements);
    const QString script = writeScript(dir.filePath(QStringLiteral("firma.txt")), list);
    const QString input = writeIsqlInput(dir.filePath(QStringLiteral("fleet.sql")), list);

    // Parsed once, outside the timings, and used by every repetition; RunParts keeps a pointer to
    // it, so it must outlive them.
    CommandLists lists;
    if (!parseFirma(script, dir.path(), lists)) {
        std::fprintf(stderr, "the generated script does not parse\n");
        return 1;
    }

    QList<double> trelvo, isql, gaps;
    for (int rep = 0; rep < reps; ++rep) {
        DatabaseList list;
        // The list opens with an entry that has no path and is not marked as checked here; the
        // company databases follow it.
        DatabaseEntry config;
        config.Alias = QStringLiteral("VuvuraZOR");
        config.LastChange = QStringLiteral("01.01.2011");
        list.append(config);
        QStringList isqlDbs;
        for (int d = 0; d < databases; ++d) {
            DatabaseEntry e;
            e.Alias = QStringLiteral("FIRMA_%1").arg(d);
            // Earlier than the script's only version, dated 01.02.2011, so that version is still
            // due for each database.
            e.LastChange = QStringLiteral("01.01.2011");
            e.Path = createDatabase(server, dir.filePath(QStringLiteral("t%1_%2.fdb").arg(rep).arg(d)));
            e.Checked = true;
            list.append(e);
            // A twin for isql, because the statements create tables and can run only once on a
            // database.
            isqlDbs << createDatabase(server, dir.filePath(QStringLiteral("i%1_%2.fdb").arg(rep).arg(d)));
        }

        // Declared before the executor, the guard and the update run, which are built from its
        // members, so it is destroyed after them.
        RunParts parts(lists, server.password);
        // Set before executor() passes the options on.
        parts.options.ExtFolder = dir.path();
        BlockExecutor executor = parts.executor();
        ServerGuard guard(nullptr, nullptr, parts.log, parts.progress, parts.op, parts.pump, QString(), server.password);
        UpdateRun::Options options;
        options.AutoMode = true;
        options.StartDate = QDate(2011, 1, 1);
        options.ExtFolder = dir.path();
        options.Password = server.password;

        double isqlSum = 0;
        // Odd repetitions run isql first and even ones run it last, so neither side always
        // benefits from a server warmed by the other. With the default 3 repetitions isql goes
        // last, first, last.
        if (rep % 2)
            for (const QString &c : isqlDbs)
                isqlSum += runIsql(server, input, c);
        QElapsedTimer t;
        t.start();
        // Preparing the objects above is not timed; constructing the update run and running it is.
        parts.startGapClock();
        UpdateRun(list, parts.view, parts.log, parts.results, parts.versions, parts.run, parts.progress, parts.op,
                  parts.db, executor, nullptr, guard, options, parts.runSignals(), RunWindow(), {})
            .RunUpdate();
        // Read before anything is printed, so the output does not count.
        trelvo << double(t.nsecsElapsed()) / 1e6;
        std::fprintf(stderr, "run %.1f ms, of it waiting for the server %.1f ms\n", trelvo.last(),
                     double(parts.db.serverNanoseconds()) / 1e6);
        if (!(rep % 2))
            for (const QString &c : isqlDbs)
                isqlSum += runIsql(server, input, c);
        isql << isqlSum;
        gaps << parts.longestGapMs;

        // The script has one version, so a full run leaves one version row and one error count row
        // per database: 20 databases must give 20 of each. A run that skipped some would look
        // faster than it is.
        if (parts.versions.count() != databases || parts.results.errorCountTable().count() != databases) {
            std::fprintf(stderr, "the run did not update every database\n");
            return 1;
        }
        // Failed statements also end the benchmark, since the work would no longer match that of
        // isql.
        for (const ErrorCountRecord &r : parts.results.errorCountTable().records())
            if (r.Counts.Ddl) {
                std::fprintf(stderr, "%s: %d statements failed\n", qPrintable(r.ALIAS), r.Counts.Ddl);
                return 1;
            }
    }
    const double t = median(trelvo), i = median(isql);
    std::printf("databases: %d x %d statements, reps: %d\n", databases, statements, reps);
    std::printf("Trelvo run:      %.1f ms (median)\n", t);
    std::printf("isql, summed:    %.1f ms (median)\n", i);
    std::printf("ratio Trelvo / isql: %.3f (goal <= 1.1)\n", t / i);
    // The difference of the medians shared over the databases: 2200 ms against 2000 ms for 20
    // databases is 10 ms each. It is negative when the run beats isql.
    std::printf("overhead per database: %.1f ms\n", (t - i) / databases);
    std::printf("longest gap between event pumps outside the server's time: %.1f ms (median of runs; goal <= 100)\n",
                median(gaps));
    return 0;
}
