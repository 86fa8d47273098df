#include "platform/HeldFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// Whether a path still names the file held open: the check that tells a restore that
// replaced a database from one that never touched it.
class TestHeldFile : public QObject
{
    Q_OBJECT

private slots:
    void pathStillNamesTheHeldFile_data();
    void pathStillNamesTheHeldFile();
    void nothingHeld();
};

namespace {

void write(const QString &file, const QByteArray &data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), qint64(data.size()));
}

} // namespace

void TestHeldFile::pathStillNamesTheHeldFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("same");

    QTest::newRow("untouched") << "none" << true;
    // Written in place (the server works in the file): still the same file.
    QTest::newRow("rewritten in place") << "rewrite" << true;
    // Dropped and created again under its name, as a restore with replace does.
    QTest::newRow("deleted and created again") << "recreate" << false;
    QTest::newRow("another file renamed over it") << "rename" << false;
    QTest::newRow("deleted") << "delete" << false;
    // The held file moved away: the path names another file.
    QTest::newRow("moved away, another in its place") << "moveaway" << false;
}

void TestHeldFile::pathStillNamesTheHeldFile()
{
    QFETCH(QString, change);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("baza.fdb"));
    write(db, "original");

    HeldFile held(db);
    QVERIFY(held.isHeld());
    if (change == QLatin1String("rewrite")) {
        write(db, "changed in place");
    } else if (change == QLatin1String("recreate")) {
        QVERIFY(QFile::remove(db));
        write(db, "restored");
    } else if (change == QLatin1String("rename")) {
        const QString other = dir.filePath(QStringLiteral("new"));
        write(other, "restored");
        QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(db).constData()) == 0);
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(db));
    } else if (change == QLatin1String("moveaway")) {
        QVERIFY(QFile::rename(db, dir.filePath(QStringLiteral("old"))));
        write(db, "restored");
    }
    QCOMPARE(held.isAt(db), same);
    held.release();
    QVERIFY(!held.isAt(db));
}

void TestHeldFile::nothingHeld()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nema.fdb"));
    HeldFile held(missing);
    QVERIFY(!held.isHeld());
    write(missing, "created later");
    QVERIFY(!held.isAt(missing));
    QVERIFY(!HeldFile().isAt(missing));
}

QTEST_GUILESS_MAIN(TestHeldFile)
#include "tst_heldfile.moc"
