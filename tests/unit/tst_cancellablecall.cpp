#include "catalog/fb/FbError.h"
#include "engine/CancellableCall.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

// A call that no cancel brings back (as one inside the client library on a server that
// does not answer), without a server: the call waits for the test.
class TestCancellableCall : public QObject
{
    Q_OBJECT
private slots:
    void callThatNeverComesBackIsLeftBehind();
};

void TestCancellableCall::callThatNeverComesBackIsLeftBehind()
{
    auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    auto owned = std::make_shared<int>(7);
    const std::weak_ptr<int> stillOwned = owned;
    auto sawItsState = std::make_shared<std::atomic<bool>>(false);
    const int leftBefore = CancellableCall::LeftBehind();
    {
        CancellableCall call;
        CancellableCall::Watch watch;
        watch.cancel = [](qint64) { return true; };
        QElapsedTimer waited;
        waited.start();
        QVERIFY_THROWS_EXCEPTION(FbError, call.run(FbCanceller(), [owned, released, sawItsState] {
            released.wait();
            *sawItsState = *owned == 7;
        }, watch));
        const qint64 ms = waited.elapsed();
        // Given up once the cancel has had its time, not before and not much after.
        QVERIFY2(ms >= CancellableCall::CancelPatienceMs && ms < CancellableCall::CancelPatienceMs + 1000,
                 qPrintable(QString::number(ms)));
        QVERIFY(call.cancelAsked());
        QVERIFY(call.gaveUp());
        QVERIFY(call.leftBehind());
        QCOMPARE(CancellableCall::LeftBehind(), leftBefore + 1);
        // Its thread is still taken: no other call is made on it.
        bool ranAgain = false;
        QVERIFY_THROWS_EXCEPTION(FbError, call.run(FbCanceller(), [&ranAgain] { ranAgain = true; }, {}));
        QVERIFY(!ranAgain);
        // Destroyed while the call is still inside: nothing waits for it.
    }
    owned.reset();
    QVERIFY2(!stillOwned.expired(), "the call keeps what it works with");
    release->set_value();
    QTRY_VERIFY(sawItsState->load());
    QTRY_VERIFY(stillOwned.expired());
}

QTEST_GUILESS_MAIN(TestCancellableCall)
#include "tst_cancellablecall.moc"
