// Block execution against isql: the same statements (DDL and DML, each committed on its
// own) on fresh databases of the private server, run by ExecuteBlocks (connection,
// five passes, the reconnects between them) and by "isql -q -i" with AUTODDL and a
// COMMIT after each DML. Reports both medians, their ratio and the longest gap between
// two event pumps.
//
//   eval "$(bash scripts/firebird.sh env)"; build/bench/bench_engine [--statements N] [--reps R]
//
// Goal: Trelvo / isql <= 1.0.

#include "BenchUtil.h"
#include "EngineBench.h"

#include "engine/BlockExecutor.h"
#include "engine/Progress.h"
#include "engine/RunState.h"
#include "engine/StatementLedger.h"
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

namespace {

// The figures of one timed run; failures is the Ddl error count left in the run state.
struct TrelvoRun {
    double ms = 0;
    double longestGapMs = 0;
    int failures = 0;
};

TrelvoRun runTrelvo(const Server &server, const CommandLists &lists, const QString &connection, bool record)
{
    RunParts parts(lists, server.password);
    parts.view.resetDdlNumber();
    parts.view.ChooseScript(skFirma);

    QElapsedTimer t;
    t.start();
    parts.startGapClock();
    parts.db.open(connection, server.password);
    BlockExecutor executor = parts.executor();
    if (record) {
        // As a run does: the record made when missing, each statement recorded with it.
        if (!StatementLedger::Exists(parts.db.attachment()))
            StatementLedger::Create(parts.db.attachment());
        parts.db.setRunId(QStringLiteral("bench"));
        executor.setLedger(true, {});
    }
    parts.db.startTransaction();
    const DatabaseOutcome outcome = executor.ExecuteBlocks(QStringLiteral("BENCH"));
    parts.db.close();
    TrelvoRun r;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.longestGapMs = parts.longestGapMs;
    r.failures = outcome.failed.Ddl;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int statements = 1500, reps = 5;
    // Options come in pairs of name and value; an unknown name is skipped with its value. Text
    // that is not a number converts to 0 and is raised to the minimum, so "--statements abc" runs
    // 5.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--statements")) statements = qMax(5, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--reps")) reps = qMax(1, args[i + 1].toInt());
    }
    const Server server = serverFromEnvironment();
    // Placed under the server's data folder, because the server must be able to create the
    // databases inside it.
    QTemporaryDir dir(QDir(server.data).filePath(QStringLiteral("bench-XXXXXX")));
    const QList<Statement> list = makeStatements(QStringLiteral("B"), statements);
    const QString script = writeScript(dir.filePath(QStringLiteral("firma.txt")), list);
    const QString input = writeIsqlInput(dir.filePath(QStringLiteral("bench.sql")), list);

    CommandLists lists;
    // An empty list is refused as well: such a run would execute nothing and report a meaningless
    // time.
    if (!parseFirma(script, dir.path(), lists) || lists.DdlList.isEmpty()) {
        std::fprintf(stderr, "the generated script does not parse\n");
        return 1;
    }

    printLoad("at the start");
    QList<double> trelvo, recorded, isql, gaps;
    for (int rep = 0; rep < reps; ++rep) {
        // Each of the three runs needs a database of its own, since the statements create the same
        // tables and would fail on a second pass. Creating them is not timed.
        const QString a = createDatabase(server, dir.filePath(QStringLiteral("t%1.fdb").arg(rep)));
        const QString c = createDatabase(server, dir.filePath(QStringLiteral("r%1.fdb").arg(rep)));
        const QString b = createDatabase(server, dir.filePath(QStringLiteral("i%1.fdb").arg(rep)));
        // Rotate which goes first, so that none always meets a warmer server.
        for (int k = 0; k < 3; ++k) {
            // Repetition 0 runs isql, unrecorded, recorded; repetition 1 starts with unrecorded
            // and repetition 2 with recorded. Each list gains one value per repetition, which the
            // paired ratios below rely on.
            switch ((rep + k) % 3) {
            case 0:
                isql << runIsql(server, input, b);
                break;
            case 1:
            case 2: {
                const bool record = (rep + k) % 3 == 2;
                const TrelvoRun r = runTrelvo(server, lists, record ? c : a, record);
                // A run with failed statements did different work from isql, so the benchmark
                // stops instead of reporting it.
                if (r.failures) {
                    std::fprintf(stderr, "%d statements failed in Trelvo's run\n", r.failures);
                    return 1;
                }
                (record ? recorded : trelvo) << r.ms;
                // Gaps are taken from the recorded runs only.
                if (record)
                    gaps << r.longestGapMs;
                break;
            }
            }
        }
    }
    const double t = median(trelvo), w = median(recorded), i = median(isql);
    // Rounds up, because statements 0, 5, 10 and so on create tables: 7 statements contain 2 of
    // them.
    std::printf("statements: %d (%d DDL), reps: %d\n", statements, (statements + 4) / 5, reps);
    std::printf("Trelvo ExecuteBlocks, statements recorded: %.1f ms (median; min %.1f, max %.1f)\n", w,
                minimum(recorded), maximum(recorded));
    std::printf("Trelvo ExecuteBlocks, not recorded:       %.1f ms (median; min %.1f, max %.1f)\n", t,
                minimum(trelvo), maximum(trelvo));
    std::printf("isql -q -i:                               %.1f ms (median; min %.1f, max %.1f)\n", i,
                minimum(isql), maximum(isql));
    // The ratio per repetition compares runs made close together; the one of the medians may
    // combine values from different repetitions, so the two can differ.
    std::printf("ratio Trelvo (recorded) / isql:  %s (per rep; goal <= 1.0); of the medians %.3f\n",
                spread(ratios(recorded, isql), 3).constData(), w / i);
    std::printf("cost of the record: %s (recorded / not recorded, per rep; goal <= 1.05); of the medians %.3f\n",
                spread(ratios(recorded, trelvo), 3).constData(), w / t);
    std::printf("longest gap between event pumps outside the server's time: %s ms (goal <= 100)\n",
                spread(gaps).constData());
    printLoad("at the end");
    return 0;
}
