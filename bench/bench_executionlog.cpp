// Times the execution log at the size of a large update run: adding rows one by one,
// grouping, filtering and finding a row by its number, on a fresh log in every repetition.
//
//   bench_executionlog [rows] [--reps R]
#include "BenchUtil.h"

#include "results/ExecutionLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int rows = 100000, reps = 5;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--reps") && i + 1 < args.size())
            reps = qMax(1, args[++i].toInt());
        else
            rows = qMax(1, args[i].toInt());
    }
    printLoad("at the start");
    QList<double> add, group, regroup, filter, find;
    // Both keep the value of the last repetition for the report.
    int appended = 0, pos = -1;
    for (int rep = 0; rep < reps; ++rep) {
        ExecutionLog log;
        appended = 0;
        // A view listens to every append; the counter stands in for it.
        QObject::connect(&log, &ExecutionLog::topLevelAppended, [&appended] { ++appended; });
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i) {
            // Rows spread over 37 sources, so row 37 returns to the source of row 0. Every third
            // message is a duplicate value, the rest foreign key violations, and the row number
            // makes each text different.
            const QString source = QStringLiteral("FIRMA%1").arg(i % 37);
            const QString message = i % 3 == 0
                ? QStringLiteral("(%1) - attempt to store duplicate value (visible to active transactions) in unique index \"IX_A\"").arg(i)
                : QStringLiteral("(%1) - violation of FOREIGN KEY constraint \"FK_A\" on table \"A\"").arg(i);
            log.AddLogRow(source, message, QStringLiteral("insert into A values (1);"),
                          QStringLiteral("03.12.2012/1.0.6.56"), LogError);
        }
        add << t.nsecsElapsed() / 1e6;
        // Restarts the same timer. The steps build on one another: grouping needs the filled log,
        // and the later steps work on the grouped one, so their order decides what is measured.
        t.start();
        log.GroupErrorsByDatabase();
        group << t.nsecsElapsed() / 1e6;
        t.start();
        // Repeated without any change to the log, to time grouping of rows that are already
        // grouped.
        log.GroupErrorsByDatabase();
        regroup << t.nsecsElapsed() / 1e6;
        t.start();
        log.setFilter(FilterOther);
        filter << t.nsecsElapsed() / 1e6;
        t.start();
        // The filter is lifted before the search so that it runs over the full log; this figure
        // therefore covers both calls.
        log.setFilter(FilterAll);
        pos = log.FindErrorRowByLine(QString::number(rows));
        find << t.nsecsElapsed() / 1e6;
    }
    // The count of appends lets the reader check that the signal was really delivered during the
    // timed loop.
    std::printf("rows %d (appends seen: %d), %d runs; ms: median (min, max)\n", rows, appended, reps);
    std::printf("add                       %s\n", spread(add).constData());
    std::printf("group                     %s\n", spread(group).constData());
    std::printf("group again               %s\n", spread(regroup).constData());
    std::printf("filter                    %s\n", spread(filter).constData());
    std::printf("unfilter + find last row %s (position %d)\n", spread(find).constData(), pos);
    printLoad("at the end");
    return 0;
}
