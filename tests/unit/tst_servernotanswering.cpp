#include "catalog/fb/FbError.h"
#include "engine/ExecutionLogReader.h"
#include "engine/CancellableCall.h"
#include "engine/Progress.h"
#include "engine/ServerGuard.h"
#include "results/ExecutionLog.h"

#include "RecordingOperator.h"

#include <QElapsedTimer>
#include <QtTest>

#include <future>
#include <memory>

// The server steps of a run (shutdown, bring online, block, unblock) once the program is
// to end, with a step that the server never answers (it waits for the test instead).
class TestServerNotAnswering : public QObject
{
    Q_OBJECT
private slots:
    void stepNotAnsweredEndsTheServerSteps();
    void failureOfAStepIsNoSilence();
};

namespace {

struct Guard {
    ExecutionLog log;
    ExecutionLogReader events{log};
    Progress progress;
    RecordingOperator op;
    ServerGuard guard{nullptr, nullptr, events, progress, op, {}, QStringLiteral("localhost/1"), QStringLiteral("x")};
    Guard() { guard.setTerminationCheck([] { return true; }); }
    QStringList messages() const
    {
        QStringList out;
        for (const LogRow &r : log.rows())
            out << r.Result;
        return out;
    }
};

} // namespace

void TestServerNotAnswering::stepNotAnsweredEndsTheServerSteps()
{
    Guard g;
    auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!g.guard.onServer([released] { released.wait(); }));
    QVERIFY2(waited.elapsed() < CancellableCall::CancelPatienceMs + 1000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(g.guard.serverNotAnswering());
    const QStringList said = g.messages().filter(QStringLiteral("Server ne odgovara"));
    QCOMPARE(said.size(), 1);
    QVERIFY(said.first().contains(QStringLiteral("sledeće pokretanje programa")));

    // The steps after it are not tried: none waits, none is said twice.
    bool ran = false;
    waited.restart();
    QVERIFY(!g.guard.onServer([&ran] { ran = true; }));
    QVERIFY(!g.guard.bringDatabaseOnline(QStringLiteral("FIRMA_A"), QStringLiteral("/data/a.fdb")));
    QVERIFY(!g.guard.shutdownDatabase(QStringLiteral("FIRMA_A"), QStringLiteral("/data/a.fdb")));
    QVERIFY(!ran);
    QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(g.messages().filter(QStringLiteral("Server ne odgovara")).size(), 1);
    release->set_value();
}

void TestServerNotAnswering::failureOfAStepIsNoSilence()
{
    Guard g;
    QVERIFY_THROWS_EXCEPTION(FbError, g.guard.onServer([] { throw FbError(QStringLiteral("refused")); }));
    QVERIFY(!g.guard.serverNotAnswering());
    bool ran = false;
    QVERIFY(g.guard.onServer([&ran] { ran = true; }));
    QVERIFY(ran);
}

QTEST_GUILESS_MAIN(TestServerNotAnswering)
#include "tst_servernotanswering.moc"
