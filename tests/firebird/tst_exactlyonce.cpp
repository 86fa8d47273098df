#include "engine/StatementLedger.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString kConfig = QStringLiteral("Config\n/**01.02.2011 - K*/\n/*Verz:1.0.0.1\n//begin\n"
                                       "CREATE TABLE K (ID INTEGER);\n//end\n/**end\n");

QString firma(const QString &first, int updates, const QString &tail = QString())
{
    QString out = QStringLiteral("Firma\n/**01.03.2011 - Brojac*/\n/*Verz:1.0.1.0\n//begin\n"
                                 "CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\n"
                                 "INSERT INTO BROJAC (ID, N) VALUES (1, 0);\n")
        + first;
    for (int i = 0; i < updates; ++i)
        out += QStringLiteral("UPDATE BROJAC SET N = N + 1 WHERE ID = 1;\n");
    return out + QStringLiteral("//end\n") + tail + QStringLiteral("/**end\n");
}

// The loop is far too long to finish within a test, so a run that calls VRTI gets past it only by
// cancelling.
const QString kVrti = QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE VRTI AS\nDECLARE I BIGINT = 0;\nBEGIN\n"
                                     "  WHILE (I < 100000000000) DO I = I + 1;\nEND\n^\nSET TERM ; ^\n");

int counter(const QString &db)
{
    return RunInstallation::query(db, QStringLiteral("select N from BROJAC")).value(0).toInt();
}

// Counts every recorded statement, CREATE TABLE and INSERT included, so it is higher than the
// counter.
int recorded(const QString &db)
{
    return RunInstallation::query(db, QStringLiteral("select count(*) from ") + StatementLedger::TableName())
        .value(0)
        .toInt();
}

} // namespace

// A database whose update did not finish gets the rest of its statements, never one a
// second time; a run that did finish behaves as it always has.
class TestExactlyOnce : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void stoppedDatabaseGetsTheRestOnce();
    void finishedRunNotWrittenRunsAgainAsBefore();
    void changedScriptAfterAnInterruptedRun_data();
    void changedScriptAfterAnInterruptedRun();
    void stopOfTheRunCancelsAStatementUnderWay();
    void timeLimitCancelsAStatement();

private:
    // FIRMA_A (and FIRMA_B when asked) behind an unchecked configuration row.
    QStringList install(RunInstallation &inst, const QString &firmaScript, bool second = false);
    // "Stop" is pressed, with the answer given, once the run has shown this many updates.
    void stopAfterUpdates(RunInstallation &inst, int updates, StopChoice answer);
};

void TestExactlyOnce::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

// Returns the paths in the order of the rows: configuration at 0, FIRMA_A at 1, FIRMA_B at 2 when
// asked for. The cases use the same positions in databases(). All rows start at 01.01.2011, before
// the script's 01.03.2011, so the version is due.
QStringList TestExactlyOnce::install(RunInstallation &inst, const QString &firmaScript, bool second)
{
    inst.writeConfigScript(kConfig);
    inst.writeFirmaScript(firmaScript);
    inst.writeProcedure(QStringLiteral("VRTI"), kVrti);
    QStringList dbs{inst.createDatabase(QStringLiteral("config")), inst.createDatabase(QStringLiteral("a"))};
    inst.addDatabase(QStringLiteral("VuvuraZOR"), dbs[0], QStringLiteral("01.01.2011"), false);
    inst.addDatabase(QStringLiteral("FIRMA_A"), dbs[1], QStringLiteral("01.01.2011"));
    if (second) {
        dbs << inst.createDatabase(QStringLiteral("b"));
        inst.addDatabase(QStringLiteral("FIRMA_B"), dbs[2], QStringLiteral("01.01.2011"));
    }
    return dbs;
}

void TestExactlyOnce::stopAfterUpdates(RunInstallation &inst, int updates, StopChoice answer)
{
    // The answer has to be waiting before "Stop" is pressed, because the question comes up inside
    // the run.
    inst.display().answers << answer;
    // Shared, because the callback outlives this function and must remember the press from one
    // pump to the next. inst is held by reference and must live as long as the callback.
    auto pressed = std::make_shared<bool>(false);
    inst.onPump([&inst, updates, pressed] {
        // Counted afresh from all states shown so far, so several updates between two pumps are
        // not missed.
        int seen = 0;
        for (const ProgressState &st : inst.display().states)
            seen += st.Action.startsWith(QLatin1String("UPDATE BROJAC")) ? 1 : 0;
        // The flag is set before onStop(), so a pump during the question cannot press a second
        // time.
        if (!*pressed && seen >= updates) {
            *pressed = true;
            inst.display().onStop();
        }
    });
}

void TestExactlyOnce::stoppedDatabaseGetsTheRestOnce()
{
    RunInstallation inst;
    const QStringList dbs = install(inst, firma(QString(), 60));
    MainState &s = inst.state();
    QVERIFY(inst.loadScripts());
    stopAfterUpdates(inst, 20, scDatabase);

    s.RunUpdate();

    const int first = counter(dbs[1]);
    // The exact number is not fixed: some updates may run between the press and the stop. It must
    // only lie strictly between nothing and everything.
    QVERIFY2(first > 0 && first < 60, qPrintable(QString::number(first)));
    QCOMPARE(VersionList::StatusText(s.versions().at(0).Status), QStringLiteral("Update prekinut"));
    // The stopped database's version is not written; its record stays for the next run.
    s.versions().setChecked(0, true);
    s.WriteVersions();
    // The two extra rows are CREATE TABLE and INSERT: a counter of 20 goes with 22 records.
    QCOMPARE(recorded(dbs[1]), first + 2);

    inst.onPump({});
    s.databases()[0].Checked = false;
    s.databases()[1].Checked = true;
    s.RunUpdate();

    // The second run adds only 60 - first. Had it started over, a first stop at 20 would end at
    // 80.
    QCOMPARE(counter(dbs[1]), 60);
    QVERIFY2(inst.logMessages().contains(
                 QStringLiteral("Naredbi koje je izvršio prekinuti update: %1; ne izvršavaju se ponovo").arg(first + 2)),
             qPrintable(inst.logMessages().join(QLatin1Char('\n'))));
    QVERIFY(s.versions().at(0).Status == VersionStatus::None);
    s.versions().setChecked(0, true);
    s.WriteVersions();
    QCOMPARE(VersionList::StatusText(s.versions().at(0).Status), QStringLiteral("Verzija upisana"));
    // Written: the record has done its work.
    QCOMPARE(recorded(dbs[1]), 0);
}

void TestExactlyOnce::finishedRunNotWrittenRunsAgainAsBefore()
{
    RunInstallation inst;
    // There is no table NEMA, so this statement fails; it stands ahead of the updates, and the
    // counter of 5 shows that they ran all the same.
    const QStringList dbs = install(inst, firma(QStringLiteral("ALTER TABLE NEMA ADD X INTEGER;\n"), 5));
    MainState &s = inst.state();
    s.options().NastPosleGres = false;
    QVERIFY(inst.loadScripts());
    s.RunUpdate();
    QCOMPARE(counter(dbs[1]), 5);
    // The operator does not confirm the version: the next run starts from the same date,
    // and runs every statement again, the one that failed included.
    s.WriteVersions();
    // The run reached its end, so nothing is kept that would make the next one skip statements,
    // even though the version was not confirmed.
    QCOMPARE(recorded(dbs[1]), 0);

    s.RunUpdate();

    // 5 + 5: every update ran a second time, on the row left by the first run.
    QCOMPARE(counter(dbs[1]), 10);
    QVERIFY(inst.logRows().filter(QStringLiteral("NEMA")).size() >= 1);
    QVERIFY(!inst.logMessages().join(QLatin1Char('\n')).contains(QStringLiteral("prekinuti update")));
}

void TestExactlyOnce::changedScriptAfterAnInterruptedRun_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("the operator goes on") << true;
    QTest::newRow("the operator stops") << false;
}

void TestExactlyOnce::changedScriptAfterAnInterruptedRun()
{
    QFETCH(bool, goOn);
    RunInstallation inst;
    // The table statement is committed before the updates, so by the time of the stop it is among
    // the recorded ones.
    const QStringList dbs = install(inst, firma(QStringLiteral("CREATE TABLE STARA (ID INTEGER);\n"), 30));
    MainState &s = inst.state();
    QVERIFY(inst.loadScripts());
    stopAfterUpdates(inst, 10, scDatabase);
    s.RunUpdate();
    const int first = counter(dbs[1]);
    // The stopped version is not written, so the records stay and can be compared with the changed
    // script.
    s.WriteVersions();
    inst.onPump({});

    // Somebody renames the table in the script after the stop.
    inst.writeFirmaScript(firma(QStringLiteral("CREATE TABLE NOVA (ID INTEGER);\n"), 30));
    QVERIFY(inst.loadScripts());
    s.databases()[0].Checked = false;
    // Queued before the run, which asks its question before it touches the database.
    inst.op().boxReplies << (goOn ? Operator::Yes : Operator::No);
    const int boxesBefore = inst.boxTexts().size();
    s.RunUpdate();

    // Boxes from the first run are left out, so first() is the question of this one.
    const QStringList boxes = inst.boxTexts().mid(boxesBefore);
    QVERIFY(!boxes.isEmpty());
    // Only STARA has no match. CREATE TABLE BROJAC, the INSERT and the updates read as before,
    // hence the (1).
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Prekinuti update je na bazi FIRMA_A izvršio naredbe kojih nema "
                                                     "u učitanom scriptu (1): 01.03.2011 1.0.1.0: CREATE TABLE STARA")),
             qPrintable(boxes.first()));
    QVERIFY(boxes.first().contains(QStringLiteral("Želite li da nastavite update baze FIRMA_A?")));
    if (goOn) {
        // Only the 30 - first missing updates are added, and NOVA is created as a statement not
        // yet executed.
        QCOMPARE(counter(dbs[1]), 30);
        QVERIFY(RunInstallation::relationExists(dbs[1], QStringLiteral("NOVA")));
    } else {
        QCOMPARE(counter(dbs[1]), first);
        QVERIFY(!RunInstallation::relationExists(dbs[1], QStringLiteral("NOVA")));
        // Without a row in the version list there is nothing that could be written for FIRMA_A.
        QVERIFY(s.versions().rows().isEmpty());
        QVERIFY(inst.logMessages().filter(QStringLiteral("Update baze preskočen.")).size() == 1);
    }
}

void TestExactlyOnce::stopOfTheRunCancelsAStatementUnderWay()
{
    RunInstallation inst;
    const QStringList dbs = install(inst, firma(QString(), 1, QStringLiteral("/*Proc:VRTI;\n/*ExProc:VRTI;\n")), true);
    MainState &s = inst.state();
    QVERIFY(inst.loadScripts());
    inst.display().answers << scAllDatabases;
    QElapsedTimer sinceCall;
    QElapsedTimer sincePress;
    inst.onPump([&] {
        const ProgressState st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
        if (!sinceCall.isValid() && st.Action == QLatin1String("VRTI") && st.Kind == bkExecProcedure)
            sinceCall.start();
        // The window answers while the call runs; "Stop" is pressed a second into it.
        if (sinceCall.isValid() && !sincePress.isValid() && sinceCall.elapsed() > 1000) {
            sincePress.start();
            inst.display().onStop();
        }
    });

    s.RunUpdate();

    QVERIFY(sincePress.isValid());
    QVERIFY2(sincePress.elapsed() < 5000, qPrintable(QString::number(sincePress.elapsed())));
    QCOMPARE(inst.display().asked, 1);
    QVERIFY(!inst.logRows().filter(QStringLiteral("FIRMA_A|Naredba prekinuta posle")).isEmpty());
    QVERIFY(inst.logMessages().contains(QStringLiteral("Update svih baza prekinut akcijom korisnika")));
    QVERIFY(inst.boxTexts().contains(QStringLiteral("Update svih baza prekinut!")));
    QCOMPARE(VersionList::StatusText(s.versions().at(0).Status), QStringLiteral("Update prekinut"));
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Započet update FIRMA_B")));
    // The call is no failure of the script.
    QCOMPARE(s.results().errorCountTable().at(0).Counts.ExecProcedure, 0);
}

void TestExactlyOnce::timeLimitCancelsAStatement()
{
    RunInstallation inst;
    const QStringList dbs = install(inst, firma(QString(), 1, QStringLiteral("/*Proc:VRTI;\n/*ExProc:VRTI;\n")), true);
    MainState &s = inst.state();
    // In seconds. The limit applies to a single statement, so the short ones before the call are
    // not affected.
    s.options().MaxVremeNaredbe = 1;
    QVERIFY(inst.loadScripts());
    QElapsedTimer clock;
    clock.start();

    s.RunUpdate();

    // Two calls cut off after about a second each, with ample room for the rest of the work.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    const QStringList cancelled =
        inst.logMessages().filter(QStringLiteral("naredba traje duže od 1 s (MaxVremeNaredbe)"));
    // One for each database, which shows that the first cancellation did not end the run.
    QCOMPARE(cancelled.size(), 2);
    // Each database ends there, the run goes on with the next; neither version is stamped.
    QCOMPARE(s.versions().count(), 2);
    QCOMPARE(VersionList::StatusText(s.versions().at(0).Status), QStringLiteral("Update prekinut"));
    QCOMPARE(VersionList::StatusText(s.versions().at(1).Status), QStringLiteral("Update prekinut"));
    // The update before the call was already committed and stays, though FIRMA_B ended as
    // interrupted.
    QCOMPARE(counter(dbs[2]), 1);
}

QTEST_GUILESS_MAIN(TestExactlyOnce)
#include "tst_exactlyonce.moc"
