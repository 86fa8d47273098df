#include "app/ui/DialogOperator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// The interactive operator's message boxes: the caption a box is given, or the program's
// name, with the exact text and the chosen default.
class TestDialogOperator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caption_data();
    void caption();
};

void TestDialogOperator::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Trelvo"));
}

void TestDialogOperator::caption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::newRow("none: the program's name") << QString() << QStringLiteral("Trelvo");
    QTest::newRow("its own") << QStringLiteral("Greška") << QStringLiteral("Greška");
}

void TestDialogOperator::caption()
{
    QFETCH(QString, caption);
    QFETCH(QString, title);
    DialogOperator op;
    QString seenTitle;
    QString seenText;
    // The box is modal: it is read and answered from the event loop it runs.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seenTitle = box->windowTitle();
        seenText = box->text();
        box->button(QMessageBox::No)->click();
    });
    const Operator::Button answer =
        caption.isEmpty()
            ? op.showBox(Operator::Error, QStringLiteral("Nije navedena putanja do baze."), Operator::Yes | Operator::No,
                         Operator::Yes)
            : op.showCaptionedBox(caption, Operator::Error, QStringLiteral("Nije navedena putanja do baze."),
                                  Operator::Yes | Operator::No, Operator::Yes);
    QCOMPARE(answer, Operator::No);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, QStringLiteral("Nije navedena putanja do baze."));
}

QTEST_MAIN(TestDialogOperator)
#include "tst_dialogoperator.moc"
