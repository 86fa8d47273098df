#include "app/MainState.h"
#include "app/ui/MainController.h"
#include "app/ui/TMainForm.h"
#include "catalog/PasswordScramble.h"
#include "catalog/ServerLocation.h"
#include "platform/CompanionNotifier.h"
#include "platform/PosixRegistry.h"
#include "engine/AccountOpening.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "engine/ServerGuard.h"
#include "catalog/ServerLocation.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"

#include "FullFolder.h"
#include "RunInstallation.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A table of accounts and the procedure that opens them. A failing procedure changes the
// table first and then raises its exception, so that a rollback shows.
QString companyDatabase(RunInstallation &inst, const QString &name, bool fails)
{
    const QString db = inst.createDatabase(name);
    QStringList sql = {
        QStringLiteral("create table NALOZI (KORISNIK varchar(20) not null primary key, OTVOREN smallint)"),
        QStringLiteral("insert into NALOZI values ('pera', 0)"),
        QStringLiteral("create exception NALOZI_ZAKLJUCANI 'Nalozi su zaključani'"),
    };
    // Both variants write the same 1. Only the exception in the failing one makes the difference,
    // so reading 0 afterwards means that the update was undone.
    sql << (fails ? QStringLiteral("create procedure OTVORINALOGENABAZI as begin "
                                   "update NALOZI set OTVOREN = 1; exception NALOZI_ZAKLJUCANI; end")
                  : QStringLiteral("create procedure OTVORINALOGENABAZI as begin update NALOZI set OTVOREN = 1; end"));
    RunInstallation::execute(db, sql);
    return db;
}

int opened(const QString &db)
{
    // The table has one row, so its first value is enough. An empty result would also read as 0.
    return RunInstallation::query(db, QStringLiteral("select OTVOREN from NALOZI")).value(0).toInt();
}

QString summary(int succeeded, int tried)
{
    // The second number counts the databases tried, not the ones checked: a stop after the first
    // of two checked databases gives 1 and 1.
    return QStringLiteral("Uspesno otvoreni nalozi korisnika na baza: %1 od ukupno baza: %2.").arg(succeeded).arg(tried);
}

QString journalPath(MainState &s)
{
    return RunJournal::PathIn(s.logFolder());
}

void writeJournal(const QString &path, const QList<QPair<RunJournal::Type, QJsonObject>> &records)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    int n = 1;
    for (const auto &r : records)
        f.write(RunJournal::encode(n++, r.first, r.second));
}

} // namespace

// "Otvori naloge na izabranim bazama" against the private server.
class TestOpenAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void opensEveryCheckedDatabase();
    void noCheckedRow();
    void databaseThatCannotBeReached();
    void stopLeftByAnEarlierRunIsNoStop();
    void stopPressedMeanwhile_data();
    void stopPressedMeanwhile();
    void terminationSignalEndsIt();
    void refusedWhileAnUpdateRuns();
    void stepsAreInTheRunJournal();
    void interruptedOpeningIsToldFirst();
    void unrecoverableJournalRefusesIt();
    void journalThatCannotBeWrittenStopsIt();
    void logFileWhenSnimiGres_data();
    void logFileWhenSnimiGres();
    void enabledOnceTheCatalogueIsRead();
    void theButtonOnTheWindow();

private:
    // The configuration database (with a procedure that succeeds), FIRMA_A (succeeds),
    // FIRMA_B (unchecked) and FIRMA_C (fails on purpose).
    QStringList installation(RunInstallation &inst);
};

void TestOpenAccounts::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

QStringList TestOpenAccounts::installation(RunInstallation &inst)
{
    // The order matters: tests use the same index for this list and for the rows of s.databases(),
    // 0 for VuvuraZOR up to 3 for FIRMA_C. As set up, three rows are checked and two of them
    // succeed, hence the summary(2, 3) in several tests.
    const QStringList dbs = {companyDatabase(inst, QStringLiteral("config"), false),
                             companyDatabase(inst, QStringLiteral("a"), false),
                             companyDatabase(inst, QStringLiteral("b"), false),
                             companyDatabase(inst, QStringLiteral("c"), true)};
    inst.addDatabase(QStringLiteral("VuvuraZOR"), dbs[0], QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_A"), dbs[1], QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_B"), dbs[2], QStringLiteral("01.01.2011"), false);
    inst.addDatabase(QStringLiteral("FIRMA_C"), dbs[3], QStringLiteral("?"));
    return dbs;
}

void TestOpenAccounts::opensEveryCheckedDatabase()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    s.options().SnimiGres = false;
    // Left by an earlier update run: the opening adds to it.
    s.run().Counts.ExecProcedure = 2;
    // Created before the call, so that it catches the signal at the start as well as the one at
    // the end.
    QSignalSpy scriptTab(&s, &MainState::runScriptTabEnabled);

    s.OpenAccounts();

    QCOMPARE(inst.boxTexts(), QStringList{summary(2, 3)});
    QCOMPARE(inst.op().boxes.first().icon, Operator::Information);
    // The configuration database is one of the checked rows like any other.
    QCOMPARE(opened(dbs[0]), 1);
    // FIRMA_A is opened, and FIRMA_B below keeps its 0 because its row is not checked.
    QCOMPARE(opened(dbs[1]), 1);
    QCOMPARE(opened(dbs[2]), 0);
    // Rolled back: the update before the exception is gone.
    QCOMPARE(opened(dbs[3]), 0);
    // 2 from before plus the one failure on FIRMA_C.
    QCOMPARE(s.run().Counts.ExecProcedure, 3);

    const QStringList rows = inst.logRows();
    // An opening and a closing row for each of the three checked databases, and one error row.
    QCOMPARE(rows.size(), 7);
    QString error;
    // The Info rows begin with "Info", while an error row begins with the alias of its database.
    // That is how the row is found here.
    for (const QString &r : rows)
        if (r.startsWith(QLatin1String("FIRMA_C|")))
            error = r;
    QVERIFY2(error.contains(QStringLiteral("NALOZI_ZAKLJUCANI")) && error.contains(QStringLiteral("Nalozi su zaključani")),
             qPrintable(error));
    // The error row carries the statement that failed and ends in 1, where the Info rows end in 2.
    QVERIFY2(error.endsWith(QStringLiteral("|EXECUTE PROCEDURE OTVORINALOGENABAZI||1")), qPrintable(error));
    // The server's message in one line.
    for (const LogRow &r : s.log().rows())
        QVERIFY2(!r.Result.contains(QLatin1Char('\n')) && !r.Result.contains(QLatin1Char('\r')), qPrintable(r.Result));
    // The server's wording is checked only in parts above, so that row is taken out and the
    // remaining six are compared exactly.
    QStringList others = rows;
    others.removeAll(error);
    QCOMPARE(others, (QStringList{QStringLiteral("Info|Započeto otvaranje naloga na bazi VuvuraZOR|||2"),
                                  QStringLiteral("Info|Otvaranje naloga na bazi VuvuraZOR završeno|||2"),
                                  QStringLiteral("Info|Započeto otvaranje naloga na bazi FIRMA_A|||2"),
                                  QStringLiteral("Info|Otvaranje naloga na bazi FIRMA_A završeno|||2"),
                                  QStringLiteral("Info|Započeto otvaranje naloga na bazi FIRMA_C|||2"),
                                  QStringLiteral("Info|Otvaranje naloga na bazi FIRMA_C završeno|||2")}));
    // The failure sits between the opening and the closing row of its database.
    QCOMPARE(rows.indexOf(error), 5);
    QVERIFY(s.log().isGrouped());

    QCOMPARE(inst.display().opened, 1);
    QCOMPARE(inst.display().closed, 1);
    QCOMPARE(inst.display().steps(), QStringList{QStringLiteral("Otvaranje naloga na bazi")});
    QCOMPARE(inst.display().states.last().Alias, QStringLiteral("FIRMA_C"));
    // Disabled once at the start and enabled once at the end, not once for each database.
    QCOMPARE(scriptTab.size(), 2);
    QCOMPARE(scriptTab.at(0).at(0).toBool(), false);
    QCOMPARE(scriptTab.at(1).at(0).toBool(), true);
    // Depth 0 alone would also hold if the busy state had never been entered, so the number of
    // calls is checked with it.
    QCOMPARE(inst.op().busyDepth, 0);
    QVERIFY(inst.op().busyCalls > 0);
    QVERIFY(!s.run().Running);
    QVERIFY(!QFile::exists(journalPath(s)));
    // Nothing of an update run: no versions to write, "Start" as before.
    QVERIFY(!s.run().VersionsPending);
    QCOMPARE(s.versions().count(), 0);
}

void TestOpenAccounts::noCheckedRow()
{
    RunInstallation inst;
    installation(inst);
    MainState &s = inst.state();
    s.databases().SetAllChecked(false);

    // Nothing checked is not refused: the display opens and closes as usual and the summary
    // reports 0 of 0.
    s.OpenAccounts();

    QCOMPARE(inst.boxTexts(), QStringList{summary(0, 0)});
    QVERIFY(inst.logRows().isEmpty());
    QCOMPARE(inst.display().opened, 1);
    QCOMPARE(inst.display().closed, 1);
}

void TestOpenAccounts::databaseThatCannotBeReached()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    // Leaves three rows to try: FIRMA_A, which cannot be reached, FIRMA_B, which succeeds, and
    // FIRMA_C, whose procedure fails. That makes 1 of 3.
    s.databases()[0].Checked = false;
    // A file that is not there, between two that are.
    s.databases()[1].Path = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
    s.databases()[2].Checked = true;

    s.OpenAccounts();

    QCOMPARE(inst.boxTexts(), QStringList{summary(1, 3)});
    const QStringList rows = inst.logRows();
    const QString failed = rows.value(1);
    // Row 0 announces FIRMA_A and row 1 is its failure. The statement field is empty here, unlike
    // in a failure of the procedure, because the connection already failed.
    QVERIFY2(failed.startsWith(QStringLiteral("FIRMA_A|")) && failed.endsWith(QStringLiteral("|||1")), qPrintable(failed));
    QVERIFY2(failed.contains(QStringLiteral("nema.fdb")), qPrintable(failed));
    QVERIFY(!s.log().rows().at(1).Result.contains(QLatin1Char('\n')));
    // No closing row for it; the next database is opened.
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Otvaranje naloga na bazi FIRMA_A završeno")));
    QCOMPARE(rows.value(2), QStringLiteral("Info|Započeto otvaranje naloga na bazi FIRMA_B|||2"));
    QCOMPARE(opened(dbs[2]), 1);
    // Not a failure of the procedure.
    QCOMPARE(s.run().Counts.ExecProcedure, 1);
}

void TestOpenAccounts::stopLeftByAnEarlierRunIsNoStop()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    // An update run stopped for all databases, and a "Stop" it left unanswered.
    s.run().StopAllDatabases = true;
    s.run().StopRequested = true;

    // Both flags have to be cleared before the first database is looked at. Otherwise the opening
    // would end at once, or would ask the stop question that nobody caused in this run.
    s.OpenAccounts();

    QCOMPARE(inst.boxTexts(), QStringList{summary(2, 3)});
    QCOMPARE(opened(dbs[1]), 1);
    // The display was never asked what to stop, so the old request did not count as a new one.
    QCOMPARE(inst.display().asked, 0);
    QVERIFY(!s.run().StopAllDatabases);
    QVERIFY(!s.run().StopRequested);
}

void TestOpenAccounts::stopPressedMeanwhile_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stops");
    // The first three answers differ for an update, but an opening ends the same way with each of
    // them. Only scCancel lets it continue.
    QTest::newRow("update-a svih baza") << int(scAllDatabases) << true;
    QTest::newRow("update-a baze") << int(scDatabase) << true;
    QTest::newRow("trenutnog bloka scripta") << int(scBlock) << true;
    QTest::newRow("Odustajem") << int(scCancel) << false;
}

void TestOpenAccounts::stopPressedMeanwhile()
{
    QFETCH(int, answer);
    QFETCH(bool, stops);
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    // Leaves FIRMA_A and FIRMA_C checked, so exactly one database comes after the one during which
    // "Stop" is pressed.
    s.databases()[0].Checked = false;
    // Queued beforehand, since the question comes up inside OpenAccounts.
    inst.display().answers.enqueue(StopChoice(answer));
    bool pressed = false;
    // "Stop" while the first database is worked on.
    inst.display().onState = [&](const ProgressState &state) {
        // The display may get more than one state for the same database. The flag keeps it to a
        // single press, which matches the single queued answer.
        if (!pressed && state.Alias == QLatin1String("FIRMA_A")) {
            pressed = true;
            inst.display().onStop();
        }
    };

    s.OpenAccounts();

    QCOMPARE(inst.display().asked, 1);
    QVERIFY(!s.run().StopRequested);
    // Whatever the answer, the database being worked on is finished. A stop takes effect only
    // before the next one.
    QCOMPARE(opened(dbs[1]), 1);
    if (stops) {
        // Ended before the next database, which stays as it was.
        QVERIFY(!inst.logMessages().contains(QStringLiteral("Započeto otvaranje naloga na bazi FIRMA_C")));
        QVERIFY(inst.logMessages().contains(QStringLiteral("Otvaranje naloga prekinuto akcijom korisnika")));
        // FIRMA_C was not reached, so it is missing from the second number as well: 1 of 1.
        QCOMPARE(inst.boxTexts(), QStringList{QStringLiteral("Otvaranje naloga je prekinuto.\r\n") + summary(1, 1)});
        QCOMPARE(inst.op().boxes.first().icon, Operator::Warning);
        // No log file for a stopped opening.
        QVERIFY(QDir(s.logFolder()).entryList({QStringLiteral("*_log.*")}, QDir::Files).isEmpty());
    } else {
        // After scCancel, FIRMA_C is tried and fails on purpose: 1 of 2.
        QCOMPARE(inst.boxTexts(), QStringList{summary(1, 2)});
    }
    QCOMPARE(inst.display().closed, 1);
    QVERIFY(!s.run().Running);
    QVERIFY(!QFile::exists(journalPath(s)));
}

void TestOpenAccounts::terminationSignalEndsIt()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    // True from the first check on, so the opening ends before any database is touched and the log
    // holds nothing but the reason.
    s.setTerminationCheck([] { return true; });

    s.OpenAccounts();

    // Nobody is asked anything while the program ends.
    QVERIFY(inst.boxTexts().isEmpty());
    QCOMPARE(inst.logMessages(), QStringList{QStringLiteral("Otvaranje naloga prekinuto signalom za završetak programa")});
    QCOMPARE(opened(dbs[0]), 0);
    QCOMPARE(inst.display().closed, 1);
    QVERIFY(!s.run().Running);
}

void TestOpenAccounts::refusedWhileAnUpdateRuns()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    // Set by hand to stand for a running update; no update is started here.
    s.run().Running = true;
    QVERIFY(!s.openAccountsEnabled());

    s.OpenAccounts();

    QCOMPARE(inst.boxTexts(), QStringList{QStringLiteral("Update je u toku; nalozi nisu otvoreni.")});
    QCOMPARE(inst.display().opened, 0);
    QCOMPARE(opened(dbs[1]), 0);
    // The flag belongs to the update, so the refusal must leave it set. The test clears it itself
    // before the second half.
    QVERIFY(s.run().Running);
    s.run().Running = false;

    // Nor may an update start while the opening runs.
    bool refusedStart = false;
    inst.display().onState = [&](const ProgressState &) {
        // Checks on the first state only. The flag also proves afterwards that the callback ran,
        // because a QVERIFY in a lambda that is never called cannot fail.
        if (!refusedStart) {
            refusedStart = true;
            QVERIFY(!s.startEnabled());
            QVERIFY(!s.StartRefusal().isEmpty());
        }
    };
    s.OpenAccounts();
    QVERIFY(refusedStart);
}

void TestOpenAccounts::stepsAreInTheRunJournal()
{
    RunInstallation inst;
    installation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    RunJournal::Contents seen;
    inst.display().onState = [&](const ProgressState &state) {
        if (state.Alias == QLatin1String("FIRMA_C"))
            seen = RunJournal::read(journalPath(s));
    };

    s.OpenAccounts();

    QStringList types;
    for (const RunJournal::Record &r : seen.records)
        types << RunJournal::TypeName(r.type) + QLatin1Char(' ') + r.fields.value(QStringLiteral("alias")).toString();
    // A database's start is recorded before anything of it is done, even shown.
    QCOMPARE(types, (QStringList{QStringLiteral("run "), QStringLiteral("db-start FIRMA_A"),
                                 QStringLiteral("db-end FIRMA_A"), QStringLiteral("db-start FIRMA_C")}));
    QCOMPARE(seen.records.first().fields.value(QStringLiteral("operation")).toString(), QStringLiteral("accounts"));
    QVERIFY(seen.records.at(2).fields.value(QStringLiteral("opened")).toBool());
    QVERIFY(seen.records.at(1).fields.value(QStringLiteral("file")).toString().endsWith(QLatin1String("a.fdb")));
    // Finished with the opening.
    QVERIFY(!QFile::exists(journalPath(s)));
    QVERIFY(QDir(s.logFolder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty());
}

void TestOpenAccounts::interruptedOpeningIsToldFirst()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    s.options().SnimiGres = false;
    // The program died while the procedure ran on FIRMA_A.
    writeJournal(journalPath(s),
                 {{RunJournal::Run, QJsonObject{{QStringLiteral("run"), QStringLiteral("r1")},
                                                {QStringLiteral("operation"), QStringLiteral("accounts")}}},
                  {RunJournal::DatabaseStart,
                   QJsonObject{{QStringLiteral("alias"), QStringLiteral("FIRMA_A")}, {QStringLiteral("file"), dbs[1]}}}});

    s.OpenAccounts();

    const QStringList boxes = inst.boxTexts();
    QCOMPARE(boxes.size(), 2);
    // The start time changes from run to run, so the pattern accepts any text up to the closing
    // parenthesis.
    QVERIFY2(QRegularExpression(QStringLiteral("^Prethodno otvaranje naloga \\(započeto [^)]+\\) nije završeno\\.\r\n"))
                 .match(boxes.at(0))
                 .hasMatch(),
             qPrintable(boxes.at(0)));
    QVERIFY2(boxes.at(0).contains(
                 QStringLiteral("Otvaranje naloga na bazi FIRMA_A je prekinuto: proverite da li su nalozi otvoreni.")),
             qPrintable(boxes.at(0)));
    // The report does not take FIRMA_A out of the new opening; it is tried again and counted like
    // the others.
    QCOMPARE(boxes.at(1), summary(2, 3));
    // Set aside for the record; the opening kept a journal of its own and finished it.
    QVERIFY(!QFile::exists(journalPath(s)));
    QCOMPARE(QDir(s.logFolder()).entryList({QStringLiteral("*_prekinut-update.journal")}, QDir::Files).size(), 1);
}

void TestOpenAccounts::unrecoverableJournalRefusesIt()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    // A blocked database whose catalogue cannot be reached: the block cannot be lifted.
    writeJournal(journalPath(s),
                 {{RunJournal::Run, QJsonObject{{QStringLiteral("run"), QStringLiteral("r1")}}},
                  {RunJournal::Block,
                   QJsonObject{{QStringLiteral("alias"), QStringLiteral("FIRMA_A")},
                               {QStringLiteral("catalogue"),
                                RunInstallation::connectionOf(inst.path(QStringLiteral("nema/katalog.fdb")))},
                               {QStringLiteral("before"), QStringLiteral("1.0")},
                               {QStringLiteral("after"), QStringLiteral("1.0 X")}}}});

    s.OpenAccounts();

    // Only the last box is compared, as the recovery may have shown boxes of its own before the
    // refusal.
    QCOMPARE(inst.boxTexts().last(), QStringLiteral("Prethodni update nije do kraja vraćen; nalozi nisu otvoreni."));
    QCOMPARE(inst.display().opened, 0);
    QCOMPARE(opened(dbs[1]), 0);
    // The journal has to stay, because it still records the block that was not lifted.
    QVERIFY(QFile::exists(journalPath(s)));
}

// The opening keeps a journal as the update does, and stops the same way when a record of
// it cannot be made durable: before the database it was to announce, and before any after it.
void TestOpenAccounts::journalThatCannotBeWrittenStopsIt()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    MainState &s = inst.state();
    s.options().SnimiGres = false;
    QVERIFY(QDir().mkpath(s.logFolder()));
    FullFolder disk(s.logFolder());
    if (!disk.mounted())
        QSKIP("a log folder on a small file system of its own needs root (mount tmpfs)");

    // Full before: refused, no journal left behind, no database touched.
    QVERIFY(disk.fill());
    s.OpenAccounts();
    QCOMPARE(inst.boxTexts().size(), 1);
    QVERIFY2(inst.boxTexts().first().startsWith(QStringLiteral("Dnevnik update-a ne može da se otvori: "))
                 && inst.boxTexts().first().endsWith(QStringLiteral(". Nalozi nisu otvoreni.")),
             qPrintable(inst.boxTexts().first()));
    QVERIFY(!QFile::exists(journalPath(s)));
    QCOMPARE(opened(dbs[0]) + opened(dbs[1]), 0);
    disk.makeRoom();
    inst.op().boxes.clear();

    // Room in the journal's page for the records of the first database, and not one byte of
    // the disk more: the start of the second one is not recorded.
    RunJournal journal;
    QString error;
    QVERIFY2(journal.begin(s.logFolder(), {{QStringLiteral("run"), QStringLiteral("r-9")},
                                           {QStringLiteral("operation"), QStringLiteral("accounts")}},
                           &error),
             qPrintable(error));
    QVERIFY(disk.fill());
    const auto fileOf = [](const QString &connection) { return LocalPathOf(connection); };
    const QJsonObject first{{QStringLiteral("alias"), QStringLiteral("VuvuraZOR")}, {QStringLiteral("file"), fileOf(dbs[0])}};
    QJsonObject firstEnd = first;
    firstEnd.insert(QStringLiteral("opened"), true);
    const qint64 room = RunJournal::encode(3, RunJournal::DatabaseStart, first).size()
        + RunJournal::encode(4, RunJournal::DatabaseEnd, firstEnd).size() + 10;
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(journal.path()).constData(), &st), 0);
    const qint64 slack = qint64(st.st_blocks) * 512 - st.st_size;
    // A record nobody acts on fills the page up to the room left.
    const qint64 padding = slack - room - RunJournal::encode(2, RunJournal::Undone, {{QStringLiteral("pad"), QString()}}).size();
    QVERIFY2(padding >= 0, qPrintable(QString::number(slack)));
    QVERIFY(journal.record(RunJournal::Undone, {{QStringLiteral("pad"), QString(int(padding), QLatin1Char('p'))}}));
    const std::unique_ptr<ServerGuard> guard = s.serverGuard(&journal);

    const AccountOpening::Outcome outcome = AccountOpening(s.databases(), s.workConnection(), s.run(), s.events(),
                                                           s.op(), *guard, s.databasePassword(), {})
                                                .OpenAccounts();

    QCOMPARE(outcome.tried, 1);
    QCOMPARE(opened(dbs[0]), 1);
    QCOMPARE(opened(dbs[1]), 0);
    QCOMPARE(opened(dbs[3]), 0);
    QVERIFY(journal.failed());
    QCOMPARE(inst.boxTexts().size(), 1);
    QVERIFY2(inst.boxTexts().first().startsWith(QStringLiteral("Otvaranje naloga je prekinuto zbog greške:\r\n"
                                                               "Dnevnik update-a nije upisan: ")
                                                + QDir::toNativeSeparators(journal.path())),
             qPrintable(inst.boxTexts().first()));
    QVERIFY(!inst.logRows().contains(QStringLiteral("Info|Započeto otvaranje naloga na bazi FIRMA_A|||2")));
    // The journal ends with the first database's end: what it holds is whole.
    const RunJournal::Contents contents = RunJournal::read(journal.path());
    QCOMPARE(contents.unreadableLines, 0);
    QCOMPARE(contents.records.last().type, RunJournal::DatabaseEnd);
    QCOMPARE(contents.records.last().fields.value(QStringLiteral("alias")).toString(), QStringLiteral("VuvuraZOR"));
    journal.finish();
}

void TestOpenAccounts::logFileWhenSnimiGres_data()
{
    QTest::addColumn<bool>("snimiGres");
    QTest::newRow("SnimiGres") << true;
    QTest::newRow("without") << false;
}

void TestOpenAccounts::logFileWhenSnimiGres()
{
    QFETCH(bool, snimiGres);
    RunInstallation inst;
    installation(inst);
    MainState &s = inst.state();
    s.options().SnimiGres = snimiGres;

    s.OpenAccounts();

    // The pattern leaves the extension open, so the test does not depend on the format of the log
    // file.
    const QStringList files = QDir(s.logFolder()).entryList({QStringLiteral("*_log.*")}, QDir::Files);
    QCOMPARE(files.size(), snimiGres ? 1 : 0);
    QCOMPARE(inst.boxTexts().last(), summary(2, 3));
}

void TestOpenAccounts::enabledOnceTheCatalogueIsRead()
{
    RunInstallation inst;
    const QString cat = inst.catalogue();
    // The path "x" leads to no database. The button depends on the catalogue having been read, not
    // on its databases being reachable.
    RunInstallation::execute(cat, {QStringLiteral("insert into ALIAS (IME, STAZA) values ('FIRMA_A', 'x')")});
    MainState &s = inst.state();
    QVERIFY(!s.openAccountsEnabled());
    s.ConnectCatalogue();
    // One row was inserted, but the catalogue itself is listed as a database too.
    QCOMPARE(s.databases().count(), 2);
    QVERIFY(s.openAccountsEnabled());
}

// The operator's way: "Konektuj", every row checked, "Otvori naloge na izabranim bazama",
// and the summary in a box over the main window.
void TestOpenAccounts::theButtonOnTheWindow()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst);
    QTemporaryDir dir;
    PosixRegistry registry;
    // Both stores are moved into the temporary folder before anything is written, so the test
    // neither reads nor changes the settings of the machine it runs on.
    registry.setStoreFolder(Registry::LocalMachine, dir.filePath(QStringLiteral("machine")));
    registry.setStoreFolder(Registry::CurrentUser, dir.filePath(QStringLiteral("user")));
    // Server and password have to be in the registry before "Konektuj" is pressed. The password is
    // stored in its scrambled form.
    registry.writeString(Registry::LocalMachine, ServerLocation::MakerKey, QStringLiteral("server_name"),
                         TestEnv::firebirdServer());
    registry.writeString(Registry::LocalMachine, ServerLocation::PasswordKey, QStringLiteral("sys_pass"),
                         PasswordScramble::ScramblePassword(TestEnv::firebirdPassword()));
    SettingsStore settings(dir.filePath(QStringLiteral("trelvo.INI")));
    CompanionNotifier notifier;
    MainController c(registry, settings, notifier);
    c.create(QString());
    // Points the program at the test's catalogue, which is where the click on "Konektuj" connects.
    c.state().setVuvuraZORPath(inst.catalogue());
    TMainForm &w = c.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.sbOtvoriNaloge()->isEnabled());
    QCOMPARE(w.sbOtvoriNaloge()->text(), QStringLiteral("Otvori naloge na izabranim bazama"));

    QTest::mouseClick(w.btnConfigConnect(), Qt::LeftButton);
    // The catalogue and the three FIRMA databases.
    QCOMPARE(c.state().databases().count(), 4);
    QVERIFY(w.sbOtvoriNaloge()->isEnabled());
    // This also checks FIRMA_B, which the installation leaves unchecked, so unlike in the other
    // tests its accounts are opened.
    c.state().CheckAllDatabases();

    QString box;
    QTimer poll;
    // The message box runs its own event loop inside the click, and mouseClick does not return
    // until it is closed. The timer fires in that loop, keeps the text and closes the box, so it
    // has to be running before the click.
    connect(&poll, &QTimer::timeout, [&] {
        if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box = m->text();
            m->close();
        }
    });
    poll.start(10);
    QTest::mouseClick(w.sbOtvoriNaloge(), Qt::LeftButton);
    poll.stop();

    // The catalogue itself has no such procedure; FIRMA_C fails on purpose.
    QCOMPARE(box, summary(2, 4));
    QCOMPARE(opened(dbs[1]), 1);
    QCOMPARE(opened(dbs[2]), 1);
    QVERIFY(w.sbOtvoriNaloge()->isEnabled());
    // A busy cursor left behind would stay over the whole application after the opening.
    QVERIFY(!QApplication::overrideCursor());
    // SnimiGres is on by default: the log is in a file beside the program's settings.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("Log"))).entryList({QStringLiteral("*_log.*")}, QDir::Files).size(), 1);
}

QTEST_MAIN(TestOpenAccounts)
#include "tst_openaccounts.moc"
