#include "engine/RunJournal.h"
#include "engine/RunRecovery.h"
#include "platform/WholeFile.h"

#include "FullFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The run's journal and the files beside it on a disk that fills: a record that cannot be
// made durable is refused, and so is every record after it, the file ending with the last
// whole one; a journal that cannot begin leaves nothing behind; a file that cannot be
// written whole is not left under its name.
class TestRunJournal : public QObject
{
    Q_OBJECT

private slots:
    void recordsAfterTheDiskFilledAreRefused();
    void journalThatCannotBeginLeavesNoFile();
    void wholeFileOnAFullDisk();
    void journalOfAnEarlierProgramIsRead();
    void recoveryGoesOnWithTheJournalItHolds();
    void whatARecoveryRecordedIsNotInForce();
};

namespace {

QJsonObject step(int i)
{
    // Large enough that a few of them need a page of their own.
    return QJsonObject{{QStringLiteral("alias"), QStringLiteral("FIRMA_%1").arg(i)},
                       {QStringLiteral("file"), QString(300, QLatin1Char('f'))}};
}

} // namespace

void TestRunJournal::recordsAfterTheDiskFilledAreRefused()
{
    QTemporaryDir dir;
    FullFolder folder(dir.path());
    if (!folder.mounted())
        QSKIP("a small file system of its own needs root");
    RunJournal journal;
    QString error;
    QVERIFY2(journal.begin(dir.path(), {{QStringLiteral("run"), QStringLiteral("r-1")}}, &error), qPrintable(error));
    QVERIFY(journal.record(RunJournal::ServerStop));
    QVERIFY(folder.fill());

    // What is left of the journal's last page takes a few records, then none.
    int written = 0;
    while (journal.record(RunJournal::DatabaseStart, step(written)))
        QVERIFY2(++written < 100, "a full disk took every record");
    QVERIFY(journal.failed());
    QVERIFY2(journal.lastError().startsWith(QDir::toNativeSeparators(journal.path()) + QStringLiteral(": ")),
             qPrintable(journal.lastError()));
    const QString firstFailure = journal.lastError();

    // Room again: the journal stays stopped, with the reason it stopped for.
    folder.makeRoom();
    QVERIFY(!journal.record(RunJournal::ServerStart));
    QCOMPARE(journal.lastError(), firstFailure);

    // Every record written is whole and readable, nothing after them.
    const RunJournal::Contents contents = RunJournal::read(journal.path());
    QCOMPARE(contents.unreadableLines, 0);
    QCOMPARE(contents.records.size(), 2 + written);
    QCOMPARE(contents.records.last().type, written > 0 ? RunJournal::DatabaseStart : RunJournal::ServerStop);
    QVERIFY(!contents.ended());

    journal.finish();
    QVERIFY(!QFile::exists(journal.path()));
}

void TestRunJournal::journalThatCannotBeginLeavesNoFile()
{
    QTemporaryDir dir;
    FullFolder folder(dir.path());
    if (!folder.mounted())
        QSKIP("a small file system of its own needs root");
    QVERIFY(folder.fill());

    RunJournal journal;
    QString error;
    QVERIFY(!journal.begin(dir.path(), {{QStringLiteral("run"), QStringLiteral("r-2")}}, &error));
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(RunJournal::PathIn(dir.path())) + QStringLiteral(": ")),
             qPrintable(error));
    // An empty journal would be taken for one that cannot be read.
    QVERIFY(!QFile::exists(RunJournal::PathIn(dir.path())));
    QVERIFY(!journal.isOpen());
}

void TestRunJournal::wholeFileOnAFullDisk()
{
    QTemporaryDir dir;
    FullFolder folder(dir.path());
    if (!folder.mounted())
        QSKIP("a small file system of its own needs root");
    const QString earlier = dir.filePath(QStringLiteral("earlier.txt"));
    QVERIFY(WriteWholeFile(earlier, "the earlier file"));
    QVERIFY(folder.fill());

    // Small enough to sit in a buffer until the end: the failure shows only at the flush.
    QString error;
    const QString file = dir.filePath(QStringLiteral("report.json"));
    QVERIFY(!WriteWholeFile(file, QByteArray(300, 'r'), &error));
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(file) + QStringLiteral(": ")), qPrintable(error));
    QVERIFY(!QFile::exists(file));
    // A file replaced by one that does not fit stays as it was.
    QVERIFY(!WriteWholeFile(earlier, QByteArray(8192, 'n')));
    QFile f(earlier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the earlier file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral(".filler"), QStringLiteral("earlier.txt")}));
}

// The file names each record's type by its text, as programs before this one wrote it: a
// journal they left is read whole, and a type a later program added is read and let be.
void TestRunJournal::journalOfAnEarlierProgramIsRead()
{
    const RunJournal::Contents contents = RunJournal::read(QStringLiteral(TRELVO_TEST_DATA "/journal/older.journal"));
    QCOMPARE(contents.unreadableLines, 0);
    QList<RunJournal::Type> types;
    for (const RunJournal::Record &r : contents.records)
        types << r.type;
    const QList<RunJournal::Type> expected{
        RunJournal::Run,          RunJournal::ServerStop,   RunJournal::Shutdown,      RunJournal::Block,
        RunJournal::CopyStart,    RunJournal::CopyDone,     RunJournal::ServerStart,   RunJournal::DatabaseStart,
        RunJournal::RestoreStart, RunJournal::RestoreDone,  RunJournal::BackupStart,   RunJournal::BackupDone,
        RunJournal::PutBackStart, RunJournal::PutBackDone,  RunJournal::DatabaseEnd,   RunJournal::Online,
        RunJournal::Unblock,      RunJournal::Unknown,      RunJournal::Undone,        RunJournal::End};
    QCOMPARE(types, expected);
    QVERIFY(contents.ended());
    QCOMPARE(contents.records.at(2).fields.value(QStringLiteral("alias")).toString(), QStringLiteral("FIRMA_A"));

    // What this program writes reads back as the same type, under the same name.
    QTemporaryDir dir;
    RunJournal journal;
    QString error;
    QVERIFY2(journal.begin(dir.path(), {{QStringLiteral("run"), QStringLiteral("r-3")}}, &error), qPrintable(error));
    for (RunJournal::Type t : expected)
        if (t != RunJournal::Unknown && t != RunJournal::Run)
            QVERIFY(journal.record(t));
    const RunJournal::Contents written = RunJournal::read(journal.path());
    QCOMPARE(written.records.size(), expected.size() - 1);
    for (int i = 0; i < written.records.size(); ++i) {
        const RunJournal::Record &r = written.records.at(i);
        QCOMPARE(r.fields.value(QStringLiteral("t")).toString(), QString(RunJournal::TypeName(r.type)));
    }
    QCOMPARE(RunJournal::TypeName(RunJournal::DatabaseStart), QLatin1String("db-start"));
    journal.finish();
}

// Recovery takes the one lock of a journal a run left, and goes on with it: its own
// records follow the run's, and a record the disk cannot take cuts the file back to the
// records before it, never further.
void TestRunJournal::recoveryGoesOnWithTheJournalItHolds()
{
    QTemporaryDir dir;
    FullFolder folder(dir.path());
    if (!folder.mounted())
        QSKIP("a small file system of its own needs root");
    const QString path = RunJournal::PathIn(dir.path());
    {
        RunJournal run;
        QVERIFY(run.begin(dir.path(), {{QStringLiteral("run"), QStringLiteral("r-3")}}, nullptr));
        QVERIFY(run.record(RunJournal::ServerStop));
        QVERIFY(run.record(RunJournal::Shutdown, step(0)));
        // While the run lives, nobody else takes its journal.
        RunJournal other;
        QCOMPARE(other.take(path, nullptr), RunJournal::Taken::Held);
    } // killed: the file stays, unfinished

    RunJournal recovery;
    QCOMPARE(recovery.take(path, nullptr), RunJournal::Taken::Taken);
    RunJournal second;
    QCOMPARE(second.take(path, nullptr), RunJournal::Taken::Held);
    const RunJournal::Contents before = RunJournal::read(path);
    QCOMPARE(before.records.size(), 3);
    QString error;
    QVERIFY2(recovery.resume(before, &error), qPrintable(error));
    QVERIFY(recovery.record(RunJournal::Recovery));
    QVERIFY(folder.fill());
    int written = 0;
    while (recovery.record(RunJournal::Online, step(written)))
        QVERIFY2(++written < 100, "a full disk took every record");
    folder.makeRoom();

    const RunJournal::Contents after = RunJournal::read(path);
    QCOMPARE(after.unreadableLines, 0);
    QCOMPARE(after.records.size(), 4 + written);
    QCOMPARE(after.records.at(2).type, RunJournal::Shutdown);
    QCOMPARE(after.records.at(3).type, RunJournal::Recovery);
}

// The steps a recovery that died had taken (its records after the run's) are not taken
// again; a copy the run began after such a record is in force again.
void TestRunJournal::whatARecoveryRecordedIsNotInForce()
{
    const QString file = QStringLiteral("/db/firma.fdb");
    const QString copy = QStringLiteral("/db/firma.fdb_updcopy");
    const QJsonObject db{{QStringLiteral("alias"), QStringLiteral("FIRMA")}, {QStringLiteral("file"), file}};
    const QJsonObject copying{{QStringLiteral("alias"), QStringLiteral("FIRMA")}, {QStringLiteral("file"), file},
                              {QStringLiteral("copy"), copy}};
    RunJournal::Contents contents;
    const auto add = [&](RunJournal::Type type, QJsonObject fields) {
        contents.records.append({int(contents.records.size()) + 1, type, fields});
    };
    add(RunJournal::Run, {});
    add(RunJournal::Shutdown, db);
    add(RunJournal::Block, {{QStringLiteral("alias"), QStringLiteral("FIRMA")}, {QStringLiteral("after"), QStringLiteral("-1")}});
    add(RunJournal::CopyStart, copying);
    RunRecovery::Pending p = RunRecovery::pending(contents);
    QCOMPARE(p.copying.size(), 1);
    QVERIFY(!p.nothingInForce());

    add(RunJournal::Recovery, {});
    add(RunJournal::Online, db);
    add(RunJournal::Unblock, {{QStringLiteral("alias"), QStringLiteral("FIRMA")}});
    add(RunJournal::Undone, {{QStringLiteral("step"), RunJournal::UndoName(RunJournal::Undo::Temporaries)},
                             {QStringLiteral("file"), copy}});
    add(RunJournal::Undone, {{QStringLiteral("step"), RunJournal::UndoName(RunJournal::Undo::ReplacedCopy)},
                             {QStringLiteral("copy"), copy}});
    // A step this program does not know is let be.
    add(RunJournal::Undone, {{QStringLiteral("step"), QStringLiteral("later-kind")}, {QStringLiteral("file"), file}});
    p = RunRecovery::pending(contents);
    QVERIFY(p.nothingInForce());
    QVERIFY(p.temporariesRemoved.contains(copy));
    QVERIFY(p.replacedSettled.contains(copy));

    add(RunJournal::CopyStart, copying);
    p = RunRecovery::pending(contents);
    QCOMPARE(p.copying.size(), 1);
    QVERIFY(!p.temporariesRemoved.contains(copy));
    QVERIFY(!p.replacedSettled.contains(copy));
    QCOMPARE(RunJournal::UndoOf(u"replaced-copy"), RunJournal::Undo::ReplacedCopy);
    QCOMPARE(RunJournal::UndoOf(u"later-kind"), RunJournal::Undo::Unknown);
}

QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_runjournal.moc"
