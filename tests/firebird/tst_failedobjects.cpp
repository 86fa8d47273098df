#include "app/MainState.h"
#include "engine/FailedObjects.h"
#include "engine/ui/TfrmIzvrsTrigProcError.h"
#include "results/LogRow.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

namespace {

// A procedure that needs the table STANJE, a trigger file whose first trigger calls that
// procedure and whose second needs STANJE, and a call of the procedure. Without STANJE
// all four fail; once STANJE exists they succeed, but only in the order procedures,
// triggers, calls.
const QString kFirma = QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60));
//end
/*Proc:OBRACUN;
/*Trig:ARTIKLI_BI;
/*ExProc:OBRACUN;
/**end
)");

// Firebird checks table names when it compiles the body, so without STANJE the CREATE itself
// fails, not just a later call. Each successful call adds exactly one row, which lets a test count
// the calls.
const QString kObracun = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER PROCEDURE OBRACUN
AS
BEGIN
  INSERT INTO STANJE (ID) VALUES (1);
END
^
SET TERM ; ^
)");

// One file with two triggers gives two failure rows under the same file name. T_PRVI depends on
// the procedure and T_DRUGI on the table, so they fail for different reasons.
const QString kArtikliBi = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER T_PRVI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 1
AS
BEGIN
  EXECUTE PROCEDURE OBRACUN;
END
^
CREATE OR ALTER TRIGGER T_DRUGI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 2
AS
BEGIN
  INSERT INTO STANJE (ID) VALUES (NEW.ID);
END
^
SET TERM ; ^
)");

// Two triggers on tables that do not exist yet: each can be made to succeed on its own.
const QString kTwoTables = QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
/*Trig:DVA_BI;
/**end
)");

// The bodies are empty, so the only thing each trigger needs is its own table. Creating NOVA1
// alone therefore repairs T_PRVI and leaves T_DRUGI failing.
const QString kDvaBi = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER T_PRVI FOR NOVA1 ACTIVE BEFORE INSERT POSITION 1 AS BEGIN END
^
CREATE OR ALTER TRIGGER T_DRUGI FOR NOVA2 ACTIVE BEFORE INSERT POSITION 2 AS BEGIN END
^
SET TERM ; ^
)");

// The config script names no trigger, procedure or call, so the failures in these tests come from
// the company script alone.
const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Nista*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER);
//end
/**end
)");

// Flattens each row to "type|file|name|status", so that one comparison covers content and order.
// In the expected texts type 3 is a procedure, 2 a trigger and 4 a call; status 7 means failed and
// 6 done. For example "2|ARTIKLI_BI|T_PRVI|7" is a trigger that still fails.
QStringList rowTexts(const FailedObjects &objects)
{
    QStringList out;
    for (const FailedObjectRow &r : objects.rows())
        out << QStringLiteral("%1|%2|%3|%4").arg(r.Tip).arg(r.TpFajl, r.TpIme).arg(int(r.Status));
    return out;
}

// Counts only the records that carry an object name. The record for the file as a whole has an
// empty TP_IME and stays in the table after success, so it must not be counted as a failure.
int failureRecords(const RxIzvrseniTrigProc &t, const QString &alias)
{
    int n = 0;
    for (const TrigProcRecord &r : t.records())
        n += r.ALIAS == alias && !r.TP_IME.isEmpty() ? 1 : 0;
    return n;
}

// Looks up the record of the whole file by passing an empty name, and gives "status/still to do".
// With two triggers in a file the tests see "7/2" when both failed, "9/1" when one of them is done
// and "6/0" when nothing is left.
QString objectOutcome(const RxIzvrseniTrigProc &t, const QString &alias, const QString &file, int kind)
{
    const int i = t.find(alias, file, QString(), kind);
    return i < 0 ? QStringLiteral("none") : QStringLiteral("%1/%2").arg(int(t.at(i).STATUS)).arg(t.at(i).TP_TODO);
}

} // namespace

// Failed triggers, procedures and procedure calls, executed again against the private server.
class TestFailedObjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void threePassesInTheirOrder();
    void oneOfTwoSucceedsThenTheOther();
    void databaseWithoutFailures();
    void databaseThatCannotBeOpened_data();
    void databaseThatCannotBeOpened();
    void sourceFileThatCannotBeRead();
    void reviewGoesThroughEveryDatabase_data();
    void reviewGoesThroughEveryDatabase();
    void windowReexecutesAndKeepsTheCounts_data();
    void windowReexecutesAndKeepsTheCounts();

private:
    // Company databases FIRMA_A (and FIRMA_B) updated with a script whose objects fail.
    QStringList install(RunInstallation &inst, const QString &firma, int companies = 1);
};

// Qt Test calls this before the first test, and every test below needs the server to create its
// databases.
void TestFailedObjects::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

// Writes all source files whichever company script is used; the script decides which of them are
// executed. VuvuraZOR is added first, so in databases() it has index 0 and the companies start at
// index 1. The tests that change a path or an alias rely on that order.
QStringList TestFailedObjects::install(RunInstallation &inst, const QString &firma, int companies)
{
    inst.writeConfigScript(kConfig);
    inst.writeFirmaScript(firma);
    inst.writeProcedure(QStringLiteral("OBRACUN"), kObracun);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), kArtikliBi);
    inst.writeTrigger(skFirma, QStringLiteral("DVA_BI"), kDvaBi);
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), false);
    QStringList dbs;
    for (int i = 0; i < companies; ++i) {
        // The letter follows the index: 0 gives FIRMA_A and 1 gives FIRMA_B.
        const QString name = QStringLiteral("FIRMA_") + QChar(u'A' + i);
        dbs << inst.createDatabase(name);
        inst.addDatabase(name, dbs.last(), QStringLiteral("01.01.2011"));
    }
    MainState &s = inst.state();
    s.options().NastPosleGres = false;
    // QVERIFY returns without a value and so does not compile in a function that returns a list;
    // qFatal ends the program instead.
    if (!inst.loadScripts())
        qFatal("scripts do not load");
    s.RunUpdate();
    return dbs;
}

// Follows the whole path with one failing procedure, two failing triggers and one failing call,
// where each pass needs the result of the one before it.
void TestFailedObjects::threePassesInTheirOrder()
{
    RunInstallation inst;
    const QStringList dbs = install(inst, kFirma);
    MainState &s = inst.state();
    const QString alias = QStringLiteral("FIRMA_A");
    // This is a copy, taken before anything is executed again, so later changes in the table do
    // not reach it.
    const ErrorCountRecord before = s.results().errorCountTable().at(0);
    QCOMPARE(before.Counts.Procedure, 1);
    QCOMPARE(before.Counts.Trigger, 2);
    QCOMPARE(before.Counts.ExecProcedure, 1);
    const QString summaryBefore = s.results().summaryLines().at(0);
    QVERIFY(summaryBefore.contains(QStringLiteral("<b>(Trig: 2)</b>")));

    // The missing table is created behind the program's back, on the database alone. The recorded
    // failures stay as they were until ReexecuteFailed() runs.
    RunInstallation::execute(dbs[0], {QStringLiteral("CREATE TABLE STANJE (ID INTEGER)")});
    FailedObjects objects = s.failedObjects(alias);
    QCOMPARE(objects.caption(), QStringLiteral("Neizvršeni triggeri i procedure - FIRMA_A"));
    // The list is already in the order of execution, which is not the order of the type numbers:
    // 3, then 2, 2, then 4.
    QCOMPARE(rowTexts(objects), (QStringList{QStringLiteral("3|OBRACUN|OBRACUN|7"), QStringLiteral("2|ARTIKLI_BI|T_PRVI|7"),
                                             QStringLiteral("2|ARTIKLI_BI|T_DRUGI|7"),
                                             QStringLiteral("4|OBRACUN|OBRACUN|7")}));
    QVERIFY(objects.canReexecute());
    QCOMPARE(objects.statusTexts(), (QStringList{QString(), QString(), QString()}));
    // Row 1 is the first trigger and leads to its source file. Row 3 is the procedure call, which
    // has no source file to show.
    QCOMPARE(objects.SourcePath(1), inst.path(QStringLiteral("ext/Trigeri/Produkcija/Firma/ARTIKLI_BI.txt")));
    QVERIFY(objects.SourcePath(3).isEmpty());

    QVERIFY(objects.ReexecuteFailed());

    // The trigger needs the procedure and the call needs both: all succeed only in this order.
    QCOMPARE(rowTexts(objects), (QStringList{QStringLiteral("3|OBRACUN|OBRACUN|6"), QStringLiteral("2|ARTIKLI_BI|T_PRVI|6"),
                                             QStringLiteral("2|ARTIKLI_BI|T_DRUGI|6"),
                                             QStringLiteral("4|OBRACUN|OBRACUN|6")}));
    QVERIFY2(objects.failureLines().isEmpty(), qPrintable(objects.failureLines().join(QLatin1Char('\n'))));
    QCOMPARE(objects.statusTexts(), (QStringList{QStringLiteral("Odrađeno procedura: 1"),
                                                 QStringLiteral("Odrađeno triggera: 2"),
                                                 QStringLiteral("Odrađeno execute procedura: 1")}));
    // One row proves that the call ran exactly once. The new triggers add nothing here, because no
    // row is inserted into ARTIKLI.
    QCOMPARE(RunInstallation::query(dbs[0], QStringLiteral("select count(*) from STANJE")).value(0).toInt(), 1);
    QVERIFY(RunInstallation::triggerExists(dbs[0], QStringLiteral("T_PRVI")));
    QVERIFY(RunInstallation::triggerExists(dbs[0], QStringLiteral("T_DRUGI")));
    QVERIFY(!s.workConnection().isOpen());

    const RxIzvrseniTrigProc &t = s.results().trigProcTable();
    // The named failure records are gone, while the three file records remain with status 6 and
    // nothing left to do.
    QCOMPARE(failureRecords(t, alias), 0);
    QCOMPARE(objectOutcome(t, alias, QStringLiteral("ARTIKLI_BI"), bkTrigger), QStringLiteral("6/0"));
    QCOMPARE(objectOutcome(t, alias, QStringLiteral("OBRACUN"), bkProcedure), QStringLiteral("6/0"));
    QCOMPARE(objectOutcome(t, alias, QStringLiteral("OBRACUN"), bkExecProcedure), QStringLiteral("6/0"));
    QCOMPARE(objects.triggerErrors(), 0);
    QCOMPARE(objects.procedureErrors(), 0);
    QCOMPARE(objects.execProcedureErrors(), 0);

    // The counts and the summary line change only with "OK".
    QCOMPARE(s.results().summaryLines().at(0), summaryBefore);
    objects.ApplyOk();
    // Counts of zero appear without the bold tags that marked "(Trig: 2)" before.
    QCOMPARE(s.results().summaryLines().at(0),
             QStringLiteral("FIRMA_A; Greške - (DDL: 0)  (Trig: 0)  (Proc: 0)  (ExecProc: 0)  (ExecProg: 0)  "));
    QVERIFY(!AnyFailedObjects(s.results().errorCountTable()));
}

// Checks a partial success: one trigger of a file is done while the other keeps failing, and a
// second run on the same FailedObjects finishes the job.
void TestFailedObjects::oneOfTwoSucceedsThenTheOther()
{
    RunInstallation inst;
    const QStringList dbs = install(inst, kTwoTables);
    MainState &s = inst.state();
    const QString alias = QStringLiteral("FIRMA_A");
    const RxIzvrseniTrigProc &t = s.results().trigProcTable();
    QCOMPARE(objectOutcome(t, alias, QStringLiteral("DVA_BI"), bkTrigger), QStringLiteral("7/2"));

    RunInstallation::execute(dbs[0], {QStringLiteral("CREATE TABLE NOVA1 (ID INTEGER)")});
    FailedObjects objects = s.failedObjects(alias);
    QCOMPARE(objects.triggerErrors(), 2);
    // The result is true although T_DRUGI still fails. False is reserved for a run that could not
    // be carried through, as in the tests with a missing database or source file.
    QVERIFY(objects.ReexecuteFailed());

    QCOMPARE(rowTexts(objects),
             (QStringList{QStringLiteral("2|DVA_BI|T_PRVI|6"), QStringLiteral("2|DVA_BI|T_DRUGI|7")}));
    QCOMPARE(objects.failureLines().size(), 1);
    QVERIFY(objects.failureLines().at(0).startsWith(QStringLiteral("T_DRUGI - (2); ")));
    QVERIFY(objects.failureLines().at(0).contains(QStringLiteral("NOVA2")));
    // The server text has several lines, but the failure must fit into one entry of the list.
    QVERIFY(!objects.failureLines().at(0).contains(QLatin1Char('\n')));
    QCOMPARE(objects.statusTexts().at(1), QStringLiteral("Odrađeno triggera: 1"));
    QCOMPARE(objects.triggerErrors(), 1);
    // Status 9 marks the file as partly done: T_PRVI succeeded and one trigger remains.
    QCOMPARE(objectOutcome(t, alias, QStringLiteral("DVA_BI"), bkTrigger), QStringLiteral("9/1"));
    QCOMPARE(failureRecords(t, alias), 1);

    // The second press runs only what is not done yet.
    RunInstallation::execute(dbs[0], {QStringLiteral("CREATE TABLE NOVA2 (ID INTEGER)")});
    QVERIFY(objects.ReexecuteFailed());
    QVERIFY(objects.failureLines().isEmpty());
    // The text counts the current run only, so it shows 1 again and not the total of 2.
    QCOMPARE(objects.statusTexts().at(1), QStringLiteral("Odrađeno triggera: 1"));
    QCOMPARE(objectOutcome(t, alias, QStringLiteral("DVA_BI"), bkTrigger), QStringLiteral("6/0"));
    QCOMPARE(failureRecords(t, alias), 0);
    QCOMPARE(objects.triggerErrors(), 0);

    // A single call after both runs is enough to bring the stored count from 2 to 0.
    objects.ApplyOk();
    QCOMPARE(s.results().errorCountTable().at(0).Counts.Trigger, 0);
}

void TestFailedObjects::databaseWithoutFailures()
{
    RunInstallation inst;
    install(inst, kTwoTables);
    MainState &s = inst.state();
    // VuvuraZOR was not even updated: no counts, nothing listed.
    FailedObjects objects = s.failedObjects(QStringLiteral("VuvuraZOR"));
    QVERIFY(objects.rows().isEmpty());
    QVERIFY(!objects.canReexecute());
    const int rows = s.log().count();
    // The path now leads to a file that does not exist, so an attempt to connect would fail and
    // add a log row. The unchanged row count below shows that no attempt was made.
    s.databases()[0].Path = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));

    QVERIFY(objects.ReexecuteFailed());

    // No connection was made, so nothing could fail.
    QCOMPARE(s.log().count(), rows);
    QVERIFY(inst.boxTexts().isEmpty());
    objects.ApplyOk();
    // The one line belongs to FIRMA_A. ApplyOk() must not add a line for a database that has no
    // counts.
    QCOMPARE(s.results().summaryLines().size(), 1);
}

void TestFailedObjects::databaseThatCannotBeOpened_data()
{
    QTest::addColumn<bool>("autoMode");
    QTest::newRow("interactive: logged and shown") << false;
    QTest::newRow("unattended: logged") << true;
}

// A failed connection makes ReexecuteFailed() return false and leaves the recorded failures
// untouched. It is logged in both modes, but a message box appears only when someone is there to
// read it.
void TestFailedObjects::databaseThatCannotBeOpened()
{
    QFETCH(bool, autoMode);
    RunInstallation inst;
    install(inst, kTwoTables);
    MainState &s = inst.state();
    s.AutoMode = autoMode;
    // Index 1 is FIRMA_A, because install() adds VuvuraZOR first.
    s.databases()[1].Path = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
    const int rows = s.log().count();
    FailedObjects objects = s.failedObjects(QStringLiteral("FIRMA_A"));

    QVERIFY(!objects.ReexecuteFailed());

    QCOMPARE(s.log().count(), rows + 1);
    // Only the rows written after the count was taken are examined; the earlier ones come from the
    // update itself.
    const QStringList logged = inst.logRows().mid(rows);
    QVERIFY(logged.at(0).startsWith(QStringLiteral("FIRMA_A|")));
    QVERIFY(logged.at(0).endsWith(QStringLiteral("|||1")));
    QVERIFY(logged.at(0).contains(QStringLiteral("nema.fdb")));
    if (autoMode) {
        QVERIFY(inst.boxTexts().isEmpty());
    } else {
        QCOMPARE(inst.op().boxes.size(), 1);
        QCOMPARE(inst.op().boxes.at(0).icon, Operator::Error);
        QVERIFY(inst.boxTexts().at(0).contains(QStringLiteral("nema.fdb")));
    }
    QCOMPARE(failureRecords(s.results().trigProcTable(), QStringLiteral("FIRMA_A")), 2);
    QVERIFY(!s.workConnection().isOpen());

    // A name that is no longer in the database list ends the same way.
    FailedObjects gone = s.failedObjects(QStringLiteral("FIRMA_A"));
    // The alias is changed after the list was built, so the list still asks for FIRMA_A. The path
    // is still the missing file, yet the message is about the list of databases: the lookup by
    // name comes before the connection.
    s.databases()[1].Alias = QStringLiteral("FIRMA_X");
    QVERIFY(!gone.ReexecuteFailed());
    QVERIFY(inst.logRows().last().startsWith(QStringLiteral("FIRMA_A|Baza FIRMA_A nije u listi baza.|")));
}

// A source file that disappears ends the run at that point. What was done before it is kept, and
// what follows stays failed.
void TestFailedObjects::sourceFileThatCannotBeRead()
{
    RunInstallation inst;
    const QStringList dbs = install(inst, kFirma);
    MainState &s = inst.state();
    RunInstallation::execute(dbs[0], {QStringLiteral("CREATE TABLE STANJE (ID INTEGER)")});
    // The file is removed only after install(), because the update has to read it for the failures
    // to be recorded at all.
    QVERIFY(QFile::remove(inst.path(QStringLiteral("ext/Trigeri/Produkcija/Firma/ARTIKLI_BI.txt"))));
    FailedObjects objects = s.failedObjects(QStringLiteral("FIRMA_A"));

    QVERIFY(!objects.ReexecuteFailed());

    // The procedure pass ran; the trigger pass ended at the file, and the calls never ran.
    QCOMPARE(rowTexts(objects), (QStringList{QStringLiteral("3|OBRACUN|OBRACUN|6"), QStringLiteral("2|ARTIKLI_BI|T_PRVI|7"),
                                             QStringLiteral("2|ARTIKLI_BI|T_DRUGI|7"),
                                             QStringLiteral("4|OBRACUN|OBRACUN|7")}));
    QVERIFY(inst.logRows().last().startsWith(QStringLiteral("FIRMA_A|")));
    QVERIFY(inst.logRows().last().contains(QStringLiteral("ARTIKLI_BI")));
    QCOMPARE(inst.op().boxes.size(), 1);
    QVERIFY(!s.workConnection().isOpen());
}

// The codes are those the notifier is expected to send: 6 when failures remain and none when
// everything was done.
void TestFailedObjects::reviewGoesThroughEveryDatabase_data()
{
    QTest::addColumn<bool>("firstReachable");
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("first cannot be opened: the second is still done, code 6") << false << QList<int>{6};
    QTest::newRow("both done: no code") << true << QList<int>{};
}

void TestFailedObjects::reviewGoesThroughEveryDatabase()
{
    QFETCH(bool, firstReachable);
    QFETCH(QList<int>, codes);
    RunInstallation inst;
    const QStringList dbs = install(inst, kTwoTables, 2);
    MainState &s = inst.state();
    for (const QString &db : dbs)
        RunInstallation::execute(db, {QStringLiteral("CREATE TABLE NOVA1 (ID INTEGER)"),
                                      QStringLiteral("CREATE TABLE NOVA2 (ID INTEGER)")});
    if (!firstReachable)
        s.databases()[1].Path = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
    s.AutoMode = true;
    inst.notifier().setAutoMode(true);

    const bool remain = ReviewFailedObjects(s.results(), s.events(), inst.notifier(),
                                            [&s](const QString &alias) { return s.failedObjects(alias); });

    QCOMPARE(remain, !firstReachable);
    QCOMPARE(inst.notifier().sent, codes);
    const RxBrojGresaka &counts = s.results().errorCountTable();
    QCOMPARE(counts.at(0).Counts.Trigger, firstReachable ? 0 : 2);
    QCOMPARE(counts.at(1).Counts.Trigger, 0);
    QVERIFY(RunInstallation::triggerExists(dbs[1], QStringLiteral("T_DRUGI")));
    QVERIFY(inst.logRows().contains(QStringLiteral("Info|Ponovo izvršavanje FIRMA_B: Odrađeno procedura: 0, "
                                                   "Odrađeno triggera: 2, Odrađeno execute procedura: 0|||2")));
    QVERIFY(inst.boxTexts().isEmpty());
    QCOMPARE(s.results().summaryLines().at(1).contains(QStringLiteral("<b>")), false);
}

void TestFailedObjects::windowReexecutesAndKeepsTheCounts_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void TestFailedObjects::windowReexecutesAndKeepsTheCounts()
{
    QFETCH(bool, closeBox);
    RunInstallation inst;
    const QStringList dbs = install(inst, kTwoTables);
    MainState &s = inst.state();
    // Every view of the two failures before: the version row, the log's rows.
    QCOMPARE(s.versions().count(), 1);
    QCOMPARE(s.versions().at(0).Alias, QStringLiteral("FIRMA_A"));
    QCOMPARE(s.versions().at(0).ErrorCount, 2);
    const FailedObjects listed = s.failedObjects(QStringLiteral("FIRMA_A"));
    const int firstLine = listed.rows().at(0).ErrorLine;
    const int secondLine = listed.rows().at(1).ErrorLine;
    const auto levelOf = [&s](int lineNo) {
        for (const LogRow &r : s.log().rows())
            if (r.LineNo == lineNo)
                return r.Level;
        return -1;
    };
    QCOMPARE(levelOf(firstLine), int(LogError));
    QCOMPARE(levelOf(secondLine), int(LogError));
    const int rowsBefore = s.log().count();

    RunInstallation::execute(dbs[0], {QStringLiteral("CREATE TABLE NOVA1 (ID INTEGER)")});
    TfrmIzvrsTrigProcError window(s.failedObjects(QStringLiteral("FIRMA_A")), &s.op());
    QCOMPARE(window.windowTitle(), QStringLiteral("Neizvršeni triggeri i procedure - FIRMA_A"));
    QVERIFY(window.reexecuteButton()->isEnabled());
    window.show();

    QTest::mouseClick(window.reexecuteButton(), Qt::LeftButton);

    const QStandardItem *group = window.model()->item(0);
    QCOMPARE(group->child(0, TfrmIzvrsTrigProcError::ColStatus)->data(Qt::UserRole).toInt(), 6);
    QCOMPARE(group->child(1, TfrmIzvrsTrigProcError::ColStatus)->data(Qt::UserRole).toInt(), 7);
    QCOMPARE(window.failureList()->count(), 1);
    QVERIFY(window.failureList()->item(0)->text().startsWith(QStringLiteral("T_DRUGI - (2); ")));
    QCOMPARE(window.statusTexts(), (QStringList{QStringLiteral("Odrađeno procedura: 0"),
                                                QStringLiteral("Odrađeno triggera: 1"),
                                                QStringLiteral("Odrađeno execute procedura: 0")}));
    if (closeBox)
        window.close();
    else
        QTest::mouseClick(window.okButton(), Qt::LeftButton);

    QVERIFY(!window.isVisible());
    // What was done on the database is kept in the counts and the summary line either way.
    QCOMPARE(s.results().errorCountTable().at(0).Counts.Trigger, 1);
    QVERIFY(s.results().summaryLines().at(0).contains(QStringLiteral("<b>(Trig: 1)</b>")));
    // ... and everything else that shows them says the same: the version list's count, the
    // mended failure's row in the log and a row that says when it was mended.
    QCOMPARE(s.versions().at(0).ErrorCount, 1);
    QCOMPARE(levelOf(firstLine), int(LogOk));
    QCOMPARE(levelOf(secondLine), int(LogError));
    QCOMPARE(s.log().count(), rowsBefore + 1);
    const LogRow &mended = s.log().rows().last();
    QCOMPARE(mended.Source, QStringLiteral("FIRMA_A"));
    QVERIFY2(mended.Result.endsWith(QStringLiteral(": Ponovo izvršeno bez greške: T_PRVI")), qPrintable(mended.Result));
    QCOMPARE(mended.Code, QStringLiteral("DVA_BI"));
    QCOMPARE(mended.Level, int(LogOk));
    QCOMPARE(mended.DateVersion, s.log().rows().at(firstLine - 1).DateVersion);
}

// The window test needs a QApplication, which QTEST_MAIN creates when widgets are in use. The moc
// file is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestFailedObjects)
#include "tst_failedobjects.moc"
