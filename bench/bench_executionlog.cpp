// Times the execution log at the size of a large update run: adding rows one by one,
// grouping, filtering and finding a row by its number.
#include "results/ExecutionLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTextStream out(stdout);
    ExecutionLog log;
    int appended = 0;
    // A view listens to every append; the counter stands in for it.
    QObject::connect(&log, &ExecutionLog::topLevelAppended, [&appended] { ++appended; });

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rows; ++i) {
        const QString source = QStringLiteral("FIRMA%1").arg(i % 37);
        const QString message = i % 3 == 0
            ? QStringLiteral("(%1) - attempt to store duplicate value (visible to active transactions) in unique index \"IX_A\"").arg(i)
            : QStringLiteral("(%1) - violation of FOREIGN KEY constraint \"FK_A\" on table \"A\"").arg(i);
        log.AddLogRow(source, message, QStringLiteral("insert into A values (1);"),
                      QStringLiteral("03.12.2012/1.0.6.56"), LogError);
    }
    const qint64 addMs = t.restart();
    log.GroupErrorsByDatabase();
    const qint64 groupMs = t.restart();
    log.GroupErrorsByDatabase();
    const qint64 regroupMs = t.restart();
    log.setFilter(FilterOther);
    const qint64 filterMs = t.restart();
    log.setFilter(FilterAll);
    const int pos = log.FindErrorRowByLine(QString::number(rows));
    const qint64 findMs = t.restart();

    out << "rows " << rows << " (appends seen: " << appended << ")\n"
        << "add " << addMs << " ms\n"
        << "group " << groupMs << " ms, again " << regroupMs << " ms\n"
        << "filter " << filterMs << " ms\n"
        << "unfilter + find last row " << findMs << " ms (position " << pos << ")\n";
    return 0;
}
