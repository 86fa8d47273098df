#include "app/MainState.h"
#include "catalog/fb/FbClient.h"
#include "catalog/fb/FbServices.h"
#include "engine/ProgressCaptions.h"
#include "engine/StatementLedger.h"
#include "engine/RunState.h"
#include "platform/TerminationSignals.h"
#include "results/LogRow.h"
#include "results/VersionList.h"
#include "script/ScriptView.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

const QString kConfigScript = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY, IME VARCHAR(30));
//end
/*Trig:KORISNICI_BI;
/**end
)");

// The caret stands alone on its line and ends the statement, which lets the semicolons inside the
// trigger body through. The SET TERM lines only frame it.
const QString kKorisniciBi = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER KORISNICI_BI FOR KORISNICI ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  NEW.IME = UPPER(NEW.IME);
END
^
SET TERM ; ^
)");

// Two versions; the second one calls a procedure and runs a program.
QString firmaScript(const QString &program)
{
    // Gives seven commands in all: three DDL statements, a trigger, a procedure, a procedure call
    // and a program. The tests count on this and on the two dates, since a start date between
    // 01.03.2011 and 06.03.2011 selects the second version alone. The second version needs the
    // first, because it alters ARTIKLI. %1 may hold several programs separated by commas, and each
    // becomes a row of its own.
    return QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60));
CREATE GENERATOR GEN_ARTIKLI;
//end
/*Trig:ARTIKLI_BI;
/**end

/**06.03.2011 - Cene*/
/*Verz:1.0.2.0
//begin
ALTER TABLE ARTIKLI ADD CENA NUMERIC(15,2);
//end
/*Proc:OSVEZI_CENE;
/*ExProc:OSVEZI_CENE;
/*ExProg:%1;
/**end
)").arg(program);
}

// Refers to both ARTIKLI and GEN_ARTIKLI, so it can be created only after the first version's two
// DDL statements have run. A run cut short between them makes this trigger fail.
const QString kArtikliBi = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_ARTIKLI, 1);
END
^
SET TERM ; ^
)");

// Uses the CENA column, which the second version adds, so the procedure has to be created after
// that version's ALTER TABLE.
const QString kOsveziCene = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER PROCEDURE OSVEZI_CENE
AS
BEGIN
  UPDATE ARTIKLI SET CENA = 0 WHERE CENA IS NULL;
END
^
SET TERM ; ^
)");

// Counts how often the test program ran, as each run appends one line to the marker file. A file
// that can't be opened gives "none", which keeps "never ran" apart from an empty file's "0".
QString lineCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("none");
    return QString::number(f.readAll().count('\n'));
}

// Statuses of the view's data rows, in view order.
QList<int> dataStatuses(const ScriptView &view)
{
    QList<int> out;
    // Row 0 is the header, so the scan starts at 1. Rows that aren't data, such as the empty row
    // of a view without commands, are passed over by isDataRow.
    for (int r = 1; r < view.rowCount(); ++r)
        if (view.isDataRow(r))
            out << int(view.row(r).Status);
    return out;
}

// Finds the first data row whose text matches exactly. Since row 0 is the header, a hit is at
// least 1, and callers test for > 0 when found and < 0 when absent.
int rowOf(const ScriptView &view, const QString &text)
{
    for (int r = 1; r < view.rowCount(); ++r)
        if (view.isDataRow(r) && view.row(r).Text == text)
            return r;
    return -1;
}

QStringList versionRows(const VersionList &list)
{
    QStringList out;
    for (const VersionRow &r : list.rows())
        out << QStringList{r.Alias, QString::number(r.ErrorCount), r.Version, ScriptView::dateText(r.VersionDate),
                           VersionList::StatusText(r.Status)}
                   .join(QLatin1Char('|'));
    return out;
}

} // namespace

// The update run and block execution against the private server.
class TestUpdateRun : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before all the others. If it fails or skips, the test functions
    // aren't run.
    void initTestCase();

    void updatesEveryCheckedDatabase();
    void viewWithOnlyItsHeader();
    void triggerListedTwiceRunsOnce();
    void triggerFileWithFailingSecondStatement();
    void sourceFileShapes_data();
    void sourceFileShapes();
    void ddlErrorAndTheQuestion_data();
    void ddlErrorAndTheQuestion();
    void stopLevels_data();
    void stopLevels();
    void reopenThatFailsInAPassIsOneLostConnection();
    void externalProgramThatFailsToStart();
    void databaseThatCannotBeOpened();
    void outcomeOfEveryDatabase();
    void unknownLastChange_data();
    void unknownLastChange();
    void lastChangeIsExcluded();
    void sourceDeletedAfterLoadingEndsTheRun();
    void badLastChangeEndsTheRun();
    void refusedWithoutCompleteUnchangedScripts_data();
    void refusedWithoutCompleteUnchangedScripts();
    void terminationSignalStopsAtTheNextRow();

private:
    // Config + two company databases with the main scripts; returns their connections.
    QStringList mainInstallation(RunInstallation &inst, const QString &program = QString());
};

void TestUpdateRun::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

QStringList TestUpdateRun::mainInstallation(RunInstallation &inst, const QString &program)
{
    // The default program appends a line to marker.txt, so the number of its runs can be read
    // afterwards with lineCount. A test that passes its own program gets no marker unless that
    // program writes one.
    const QString prog = program.isEmpty()
        ? inst.writeProgram(QStringLiteral("prog.sh"), QStringLiteral("echo x >> '%1'").arg(inst.path(QStringLiteral("marker.txt"))))
        : program;
    inst.writeConfigScript(kConfigScript);
    inst.writeFirmaScript(firmaScript(prog));
    inst.writeTrigger(skConfig, QStringLiteral("KORISNICI_BI"), kKorisniciBi);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), kArtikliBi);
    inst.writeProcedure(QStringLiteral("OSVEZI_CENE"), kOsveziCene);
    // Index 0 is the config database, 1 is FIRMA_A and 2 is FIRMA_B. The databases are added to
    // the installation in the same order, so the tests use one index for both this list and
    // MainState::databases().
    const QStringList dbs = {inst.createDatabase(QStringLiteral("config")), inst.createDatabase(QStringLiteral("a")),
                             inst.createDatabase(QStringLiteral("b"))};
    // A last change of 01.01.2011 is earlier than every version in the scripts, so by default each
    // database has all of its versions to run.
    inst.addDatabase(QStringLiteral("VuvuraZOR"), dbs[0], QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_A"), dbs[1], QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_B"), dbs[2], QStringLiteral("01.01.2011"));
    return dbs;
}

void TestUpdateRun::updatesEveryCheckedDatabase()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    QVERIFY(inst.loadScripts());
    MainState &s = inst.state();
    QVERIFY(s.startEnabled());
    QSignalSpy tabs(&s, &MainState::runShowTab);

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QVERIFY(RunInstallation::relationExists(dbs[0], QStringLiteral("KORISNICI")));
    QVERIFY(RunInstallation::triggerExists(dbs[0], QStringLiteral("KORISNICI_BI")));
    QVERIFY(!RunInstallation::relationExists(dbs[0], QStringLiteral("ARTIKLI")));
    for (const QString &db : dbs.mid(1)) {
        QVERIFY(RunInstallation::relationExists(db, QStringLiteral("ARTIKLI")));
        QVERIFY(RunInstallation::triggerExists(db, QStringLiteral("ARTIKLI_BI")));
        QVERIFY(RunInstallation::procedureExists(db, QStringLiteral("OSVEZI_CENE")));
        QCOMPARE(RunInstallation::query(db, QStringLiteral("select count(*) from RDB$RELATION_FIELDS where "
                                                             "RDB$RELATION_NAME = 'ARTIKLI' and RDB$FIELD_NAME = 'CENA'"))
                     .value(0)
                     .toInt(),
                 1);
    }
    // Once per company database.
    QCOMPARE(lineCount(inst.path(QStringLiteral("marker.txt"))), QStringLiteral("2"));

    // The view holds the last database's queue, every command done.
    QCOMPARE(dataStatuses(s.view()), (QList<int>{6, 6, 6, 6, 6, 6, 6}));
    QCOMPARE(versionRows(s.versions()),
             (QStringList{QStringLiteral("VuvuraZOR|0|1.0.0.1|01.02.2011|"), QStringLiteral("FIRMA_A|0|1.0.2.0|06.03.2011|"),
                          QStringLiteral("FIRMA_B|0|1.0.2.0|06.03.2011|")}));
    // Access is blocked before the first database and unblocked after the last.
    QCOMPARE(inst.logRows(),
             (QStringList{
                 QStringLiteral("Info|Update start|||2"), QStringLiteral("Info|Blokiran pristup bazi: FIRMA_A|||0"),
                 QStringLiteral("Info|Blokiran pristup bazi: FIRMA_B|||0"), QStringLiteral("Info|Započet update VuvuraZOR|||2"),
                 QStringLiteral("Info|Update baze VuvuraZOR završen|||2"), QStringLiteral("Info|Započet update FIRMA_A|||2"),
                 QStringLiteral("Info|Update baze FIRMA_A završen|||2"), QStringLiteral("Info|Započet update FIRMA_B|||2"),
                 QStringLiteral("Info|Update baze FIRMA_B završen|||2"), QStringLiteral("Info|Omogućen pristup bazi: FIRMA_A|||0"),
                 QStringLiteral("Info|Omogućen pristup bazi: FIRMA_B|||0")}));
    QVERIFY(s.log().isGrouped());
    QCOMPARE(s.results().summaryLines().size(), 3);
    QCOMPARE(s.results().errorCountTable().count(), 3);
    QVERIFY(s.run().VersionsPending);
    QVERIFY(!s.startEnabled());
    QVERIFY(!s.run().Running);

    // One window for the run; the last database's kinds as the progress showed them.
    QCOMPARE(inst.display().opened, 1);
    QCOMPARE(inst.display().closed, 1);
    const QStringList lines = inst.display().kindLines();
    const QStringList firma = {QStringLiteral("DDL: 1/3"), QStringLiteral("DDL: 2/3"), QStringLiteral("DDL: 3/3"),
                               QStringLiteral("Procedure: 1/1"), QStringLiteral("Triggeri: 1/1"),
                               QStringLiteral("Exec. Procedure: 1/1"), QStringLiteral("Exec. Program: 1/1")};
    QCOMPARE(lines.mid(lines.size() - firma.size()), firma);
    QCOMPARE(ProgressCaptions::totalPercent(inst.display().states.last()), QStringLiteral("100%"));
    QVERIFY(inst.display().steps().contains(QStringLiteral("Update --> Execute program")));

    QCOMPARE(tabs.first().first().toInt(), int(RunWindow::TabScript));
    QCOMPARE(tabs.last().first().toInt(), int(RunWindow::TabGreske));
    QCOMPARE(inst.op().busyDepth, 0);
}

void TestUpdateRun::viewWithOnlyItsHeader()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    // Up to date: nothing newer than its last change.
    s.databases()[2].LastChange = QDate(2020, 1, 1);
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    QVERIFY(inst.boxTexts().isEmpty());
    QCOMPARE(s.view().rowCount(), 2); // the header and the empty row
    // The up-to-date database reached no version of its own.
    QCOMPARE(versionRows(s.versions()), QStringList{QStringLiteral("FIRMA_A|0|1.0.2.0|06.03.2011|")});
    QVERIFY(inst.logMessages().contains(QStringLiteral("Update baze FIRMA_B završen")));
    QCOMPARE(s.results().summaryLines().size(), 2);
    QVERIFY(!RunInstallation::relationExists(dbs[2], QStringLiteral("ARTIKLI")));
}

// Two versions name the same trigger, and its source fails. The failure makes a second execution
// visible, because it would raise the error count to 2 and add a second log row.
void TestUpdateRun::triggerListedTwiceRunsOnce()
{
    RunInstallation inst;
    inst.writeConfigScript(kConfigScript);
    inst.writeFirmaScript(QStringLiteral(R"(Firma
/**01.03.2011 - Prva*/
/*Verz:1.0.1.0
/*Trig:LOS_BI;
/**end

/**02.03.2011 - Druga*/
/*Verz:1.0.2.0
/*Trig:LOS_BI;
/**end
)"));
    inst.writeTrigger(skConfig, QStringLiteral("KORISNICI_BI"), kKorisniciBi);
    // NEMA_TABELE is created by no script here, so the server rejects the trigger.
    inst.writeTrigger(skFirma, QStringLiteral("LOS_BI"),
                      QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER TRIGGER LOS_BI FOR NEMA_TABELE ACTIVE BEFORE INSERT "
                                     "AS BEGIN END\n^\nSET TERM ; ^\n"));
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), false);
    inst.addDatabase(QStringLiteral("FIRMA_A"), inst.createDatabase(QStringLiteral("a")), QStringLiteral("01.01.2011"));
    QVERIFY(inst.loadScripts());
    MainState &s = inst.state();

    s.RunUpdate();

    const ScriptView &v = s.view();
    QList<int> rows;
    for (int r = 1; r < v.rowCount(); ++r)
        if (v.isDataRow(r))
            rows << r;
    // Both versions keep their row in the view. The repeated trigger isn't dropped from the list,
    // only from the execution.
    QCOMPARE(rows.size(), 2);
    // Executed once: one failure, one log row; the second row shows the first's outcome.
    QCOMPARE(s.results().errorCountTable().at(0).Counts.Trigger, 1);
    QCOMPARE(inst.logRows().filter(QStringLiteral("FIRMA_A|(")).size(), 1);
    QCOMPARE(int(v.row(rows[0]).Status), 7);
    QCOMPARE(int(v.row(rows[1]).Status), 7);
    QVERIFY(v.row(rows[0]).ErrLine > 0);
    // The second row points to the same log line as the first, so either row leads to the one
    // logged error.
    QCOMPARE(v.row(rows[1]).ErrLine, v.row(rows[0]).ErrLine);
    // The single error is counted once, while the version shown is the later of the two.
    QCOMPARE(versionRows(s.versions()), QStringList{QStringLiteral("FIRMA_A|1|1.0.2.0|02.03.2011|")});
}

// A trigger file may hold several statements. The second one fails, and the test checks that the
// third still runs and that the file counts as one failed trigger with a status of its own.
void TestUpdateRun::triggerFileWithFailingSecondStatement()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER T_PRVI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 1 AS BEGIN END
^
CREATE OR ALTER TRIGGER T_DRUGI FOR NEMA_TABELE ACTIVE BEFORE INSERT POSITION 2 AS BEGIN END
^
CREATE OR ALTER TRIGGER T_TRECI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 3 AS BEGIN END
^
SET TERM ; ^
)"));
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    s.databases()[2].Checked = false;
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    QVERIFY(RunInstallation::triggerExists(dbs[1], QStringLiteral("T_PRVI")));
    // T_TRECI comes after the failing statement, so its presence proves that the rest of the file
    // was executed.
    QVERIFY(RunInstallation::triggerExists(dbs[1], QStringLiteral("T_TRECI")));
    const ScriptView &v = s.view();
    const int row = rowOf(v, QStringLiteral("ARTIKLI_BI"));
    QVERIFY(row > 0);
    // 9 marks a file of which one part succeeded and another failed. A command that went through
    // has 6 and one that failed as a whole has 7.
    QCOMPARE(int(v.row(row).Status), 9);
    const QStringList errors = inst.logRows().filter(QStringLiteral("FIRMA_A|("));
    QCOMPARE(errors.size(), 1);
    // The number in brackets is the row of the command in the view, which ties the log row to the
    // script.
    QVERIFY(errors[0].startsWith(QStringLiteral("FIRMA_A|(%1) - ").arg(row)));
    QVERIFY(errors[0].endsWith(QStringLiteral("|ARTIKLI_BI|01.03.2011/1.0.1.0|1")));
    QCOMPARE(v.row(row).ErrLine, 4); // after "Update start", the blocking and "Započet update FIRMA_A"
    QCOMPARE(s.results().errorCountTable().at(0).Counts.Trigger, 1);

    const RxIzvrseniTrigProc &t = s.results().trigProcTable();
    // The file has a record without a statement name, found here by an empty third key. The failed
    // statement has a separate record right behind it, which is why the next one is read at object
    // + 1.
    const int object = t.find(QStringLiteral("FIRMA_A"), QStringLiteral("ARTIKLI_BI"), QString(), bkTrigger);
    QVERIFY(object >= 0);
    QCOMPARE(int(t.at(object).STATUS), 9);
    QCOMPARE(t.at(object).TP_TODO, 1);
    const TrigProcRecord &failure = t.at(object + 1);
    QCOMPARE(failure.TP_FAJL, QStringLiteral("ARTIKLI_BI"));
    QCOMPARE(failure.TP_IME, QStringLiteral("T_DRUGI"));
    QCOMPARE(int(failure.STATUS), 7);
    QCOMPARE(failure.SCRIPT_LINE, row);
    QCOMPARE(failure.ERROR_LINE, v.row(row).ErrLine);
    int failures = 0;
    // Only records of single statements carry a TP_IME. Counting them shows that T_PRVI and
    // T_TRECI, which succeeded, left none and that T_DRUGI was recorded once.
    for (const TrigProcRecord &r : t.records())
        failures += r.TP_IME.isEmpty() ? 0 : 1;
    QCOMPARE(failures, 1);
}

void TestUpdateRun::sourceFileShapes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("created");

    // Statements are closed by a caret line. Without one no statement is complete, so nothing is
    // sent, yet the command still counts as done, with status 6 and no error.
    QTest::newRow("no ^ line: nothing to execute, done")
        << QStringLiteral("CREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE INSERT AS BEGIN END;\n")
        << false;
    QTest::newRow("set term in lower case is dropped")
        << QStringLiteral("set term ^ ;\nCREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE INSERT AS "
                          "BEGIN END\n^\nset term ; ^\n")
        << true;
}

void TestUpdateRun::sourceFileShapes()
{
    QFETCH(QString, source);
    QFETCH(bool, created);
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), source);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    s.databases()[2].Checked = false;
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    // Both shapes end with the same status, so only the check for the trigger in the database
    // tells "nothing executed" from "created".
    QCOMPARE(int(s.view().row(rowOf(s.view(), QStringLiteral("ARTIKLI_BI"))).Status), 6);
    QCOMPARE(RunInstallation::triggerExists(dbs[1], QStringLiteral("ARTIKLI_BI")), created);
    QCOMPARE(s.results().errorCountTable().at(0).Counts.Trigger, 0);
}

void TestUpdateRun::ddlErrorAndTheQuestion_data()
{
    QTest::addColumn<bool>("ask");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stopped");

    // The question is whether to break off the update, so Yes stops and No goes on. The first row
    // carries Yes on purpose: with the option off no box appears, and the answer must have no
    // effect.
    QTest::newRow("not asked") << false << int(Operator::Yes) << false;
    QTest::newRow("asked, go on") << true << int(Operator::No) << false;
    QTest::newRow("asked, stop") << true << int(Operator::Yes) << true;
}

namespace {

// One version whose first statement fails (its table is missing) and whose second succeeds.
const QString kOneVersionWithAFailure = QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
//begin
ALTER TABLE NEMA_TABELE ADD X INTEGER;
CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60));
//end
/**end
)");

} // namespace

void TestUpdateRun::ddlErrorAndTheQuestion()
{
    QFETCH(bool, ask);
    QFETCH(int, answer);
    QFETCH(bool, stopped);
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    inst.writeFirmaScript(kOneVersionWithAFailure);
    MainState &s = inst.state();
    s.options().NastPosleGres = ask;
    s.options().VratiBazu = true;
    s.databases()[0].Checked = false;
    QVERIFY(inst.loadScripts());
    inst.op().boxReplies << Operator::Button(answer);

    const RunOutcome outcome = s.RunUpdate();

    const ScriptView &v = s.view();
    const QStringList errors = inst.logRows().filter(QStringLiteral("|ALTER TABLE NEMA_TABELE"));
    QCOMPARE(errors.size(), 2); // one per company database
    if (!ask) {
        QVERIFY(inst.boxTexts().isEmpty());
    } else {
        // One question per company database.
        QCOMPARE(inst.op().boxes.size(), 2);
        const QStringList aliases = {QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")};
        for (int i = 0; i < 2; ++i) {
            const RecordingOperator::Box box = inst.op().boxes.at(i);
            QCOMPARE(box.icon, Operator::Error);
            QCOMPARE(box.buttons, int(Operator::Yes | Operator::No));
            QVERIFY(box.text.startsWith(QStringLiteral("Greška prilikom update-a.\r\n")));
            QVERIFY(box.text.contains(QStringLiteral("NEMA_TABELE")));
            QVERIFY(box.text.endsWith(QStringLiteral("\r\nŽelite li da prekinete update baze: ") + aliases[i]));
        }
    }
    // The first database goes on or stops after its error; the second always runs whole.
    QCOMPARE(RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")), !stopped);
    QVERIFY(RunInstallation::relationExists(dbs[2], QStringLiteral("ARTIKLI")));
    QCOMPARE(dataStatuses(v), (QList<int>{7, 6}));
    const QStringList messages = inst.logMessages();
    QCOMPARE(messages.contains(QStringLiteral("Vracanje baze FIRMA_A")), stopped);
    QCOMPARE(messages.contains(QStringLiteral("Baza FIRMA_A nije vraćena: ovaj update nije napravio kopiju baze")),
             stopped);
    // A database stopped after an error still gets its version row and summary; the row is
    // not offered for stamping when statements were left out.
    QCOMPARE(versionRows(s.versions()),
             (QStringList{QStringLiteral("FIRMA_A|1|1.0.1.0|01.03.2011|") + (stopped ? QStringLiteral("Update prekinut") : QString()),
                          QStringLiteral("FIRMA_B|1|1.0.1.0|01.03.2011|")}));
    QVERIFY(messages.contains(QStringLiteral("Update baze FIRMA_A završen")));
    // The outcome says the same: the stopped database keeps its version, held back.
    QCOMPARE(outcome.end, RunOutcome::Completed);
    QCOMPARE(outcome.databases.size(), 2);
    QCOMPARE(outcome.databases[0].result, stopped ? DatabaseOutcome::Stopped : DatabaseOutcome::FailuresRemain);
    QCOMPARE(outcome.databases[1].result, DatabaseOutcome::FailuresRemain);
    QCOMPARE(outcome.databases[0].version, QStringLiteral("1.0.1.0"));
    QCOMPARE(outcome.remainingFailures(), 2);
}

// A call that the time limit cancels only after it has ended (its commit in) leaves the
// cancel request on the attachment, which is opened anew for the next statement. The
// database is shut down meanwhile: the open fails, and the statements left in the pass are
// one lost connection, not failures of the script each.
void TestUpdateRun::reopenThatFailsInAPassIsOneLostConnection()
{
    RunInstallation inst;
    inst.writeConfigScript(kConfigScript);
    inst.writeFirmaScript(QStringLiteral(R"(Firma
/**01.03.2011 - Ceka*/
/*Verz:1.0.1.0
//begin
CREATE TABLE KRAJ (ID INTEGER);
CREATE TABLE T (ID INTEGER);
//end
/*Proc:CEKA;
/*Proc:UPISI;
/*ExProc:CEKA;
/*ExProc:UPISI;
/**end
)"));
    inst.writeTrigger(skConfig, QStringLiteral("KORISNICI_BI"), kKorisniciBi);
    // Spins until a row appears in KRAJ: a call that ends when the test says so.
    inst.writeProcedure(QStringLiteral("CEKA"),
                        QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE CEKA AS\nDECLARE I BIGINT = 0;\nBEGIN\n"
                                       "  WHILE (NOT EXISTS (SELECT 1 FROM KRAJ)) DO I = I + 1;\nEND\n^\nSET TERM ; ^\n"));
    inst.writeProcedure(QStringLiteral("UPISI"),
                        QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE UPISI AS\nBEGIN\n"
                                       "  INSERT INTO T (ID) VALUES (1);\nEND\n^\nSET TERM ; ^\n"));
    const QString config = inst.createDatabase(QStringLiteral("config"));
    const QString db = inst.createDatabase(QStringLiteral("a"));
    inst.addDatabase(QStringLiteral("VuvuraZOR"), config, QStringLiteral("01.01.2011"), false);
    inst.addDatabase(QStringLiteral("FIRMA_A"), db, QStringLiteral("01.01.2011"));
    const QString file = QString(db).remove(0, db.indexOf(QLatin1Char(':')) + 1);
    MainState &s = inst.state();
    s.options().MaxVremeNaredbe = 1;
    s.options().NastPosleGres = true;
    QVERIFY(inst.loadScripts());

    // The call is watched in turns: the termination check, then the time limit. At the first
    // turn inside CEKA's call the check holds the watch until the limit has passed (CEKA
    // spins on); at the next, before the limit is looked at, CEKA is let end, its commit
    // awaited (its ledger row), and the database shut down for everyone.
    const auto cekaRuns = [&] {
        return RunInstallation::query(db, QStringLiteral("select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
                                                         "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$SQL_TEXT "
                                                         "starting with 'EXECUTE PROCEDURE CEKA'"))
                   .value(0)
                   .toInt()
            > 0;
    };
    bool limitPassed = false;
    bool shutDown = false;
    s.setTerminationCheck([&] {
        if (shutDown)
            return false;
        if (!limitPassed) {
            // CEKA runs on the server: the watch of its call asks.
            if (!cekaRuns())
                return false;
            limitPassed = true;
            QThread::msleep(1000);
            return false;
        }
        shutDown = true;
        RunInstallation::execute(db, {QStringLiteral("INSERT INTO KRAJ (ID) VALUES (1)")});
        QElapsedTimer bound;
        bound.start();
        while (RunInstallation::query(db, QStringLiteral("select count(*) from %1 where NAREDBA starting with "
                                                         "'EXECUTE PROCEDURE CEKA'")
                                              .arg(StatementLedger::TableName()))
                   .value(0)
                   .toInt()
                   == 0
               && bound.elapsed() < 30000)
            QThread::msleep(5);
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.shutdown(file, FbServices::ShutdownMode::Full, 0);
        services.detach();
        return false;
    });

    s.RunUpdate();

    const QStringList rows = inst.logRows();
    const QString all = rows.join(QLatin1Char('\n'));
    QVERIFY2(shutDown, qPrintable(all));
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    services.bringOnline(file);
    services.detach();
    QVERIFY2(rows.filter(QStringLiteral("Update baze FIRMA_A nije završen: veza sa bazom je prekinuta")).size() == 1,
             qPrintable(all));
    // The call after CEKA never reached the database, and counts as no failure of the script.
    QVERIFY2(rows.filter(QStringLiteral("EXECUTE PROCEDURE UPISI")).isEmpty(), qPrintable(all));
    QCOMPARE(s.run().Counts.total(), 0);
    QCOMPARE(RunInstallation::query(db, QStringLiteral("select count(*) from T")).value(0).toInt(), 0);
    QCOMPARE(RunInstallation::query(db, QStringLiteral("select count(*) from %1 where NAREDBA starting with "
                                                       "'EXECUTE PROCEDURE CEKA'")
                                            .arg(StatementLedger::TableName()))
                 .value(0)
                 .toInt(),
             1);
    // Not stamped: the version waits for the next run.
    const QString version = versionRows(s.versions()).filter(QStringLiteral("FIRMA_A|")).value(0);
    QVERIFY2(version.startsWith(QStringLiteral("FIRMA_A|0|"))
                 && version.endsWith(VersionList::StatusText(VersionStatus::ConnectionLost)),
             qPrintable(version));
}

void TestUpdateRun::stopLevels_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("restOfFirstDatabase"); // the DDL statements after the stop
    QTest::addColumn<bool>("triggerPassRan");      // the trigger was executed (or failed) in FIRMA_A
    QTest::addColumn<bool>("secondDatabase");

    // Each choice stops more than the one before. Cancelling changes nothing, a block stop drops
    // the remaining DDL but still attempts the trigger, a database stop drops the rest of FIRMA_A,
    // and the last one drops FIRMA_B as well.
    QTest::newRow("Odustajem") << int(scCancel) << QStringList() << QString() << true << true << true;
    QTest::newRow("trenutnog bloka scripta")
        << int(scBlock) << QStringList() << QStringLiteral("Info|FIRMA_A: DDL blok scripta prekinut|||1") << false << true
        << true;
    QTest::newRow("update-a baze") << int(scDatabase) << QStringList{QStringLiteral("Update baze FIRMA_A prekinut!")}
                                   << QStringLiteral("Info|Update baze FIRMA_A prekinut akcijom korisnika|||1") << false
                                   << false << true;
    QTest::newRow("update-a svih baza") << int(scAllDatabases) << QStringList{QStringLiteral("Update svih baza prekinut!")}
                                        << QStringLiteral("Info|Update svih baza prekinut akcijom korisnika|||1") << false
                                        << false << false;
}

void TestUpdateRun::stopLevels()
{
    QFETCH(int, choice);
    QFETCH(QStringList, boxes);
    QFETCH(QString, row);
    QFETCH(bool, restOfFirstDatabase);
    QFETCH(bool, triggerPassRan);
    QFETCH(bool, secondDatabase);
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    // Only the stop's own boxes: what fails after a block was cut short is not asked about.
    s.options().NastPosleGres = false;
    QVERIFY(inst.loadScripts());
    // The answer that the display will give when the run asks what to stop.
    inst.display().answers << StopChoice(choice);
    // "Stop" is pressed while the first statement of FIRMA_A executes.
    bool pressed = false;
    // The callback runs during the update and looks at the newest progress state, with a default
    // one while none is recorded. The alias and the flag confine the stop to the first statement
    // of FIRMA_A, since FIRMA_B executes the same CREATE TABLE. Both are captured by reference, so
    // they have to outlive RunUpdate.
    inst.onPump([&] {
        const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
        if (!pressed && st.Alias == QLatin1String("FIRMA_A") && st.Action.startsWith(QLatin1String("CREATE TABLE"))) {
            pressed = true;
            inst.display().onStop();
            inst.display().onStop(); // several presses make one request
        }
    });

    s.RunUpdate();

    QCOMPARE(inst.display().asked, 1);
    // The request is used up by the answer. If it stayed set, the next stopping point would ask
    // again.
    QVERIFY(!s.run().StopRequested);
    QCOMPARE(inst.boxTexts(), boxes);
    if (!row.isEmpty())
        QVERIFY2(inst.logRows().contains(row), qPrintable(inst.logRows().join(QLatin1Char('\n'))));
    // The table exists at every level, because a stop takes effect only after the statement under
    // way has finished.
    QVERIFY(RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")));
    // CREATE GENERATOR directly follows the statement during which the stop was pressed, so the
    // generator shows whether the rest of the DDL ran.
    QCOMPARE(!RunInstallation::query(dbs[1], QStringLiteral("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = "
                                                              "'GEN_ARTIKLI'"))
                  .isEmpty(),
             restOfFirstDatabase);
    // After a block stop the trigger is attempted without its generator and ends as an error in
    // the log instead of a trigger in the database. Either trace therefore counts as handled.
    const bool triggerHandled = RunInstallation::triggerExists(dbs[1], QStringLiteral("ARTIKLI_BI"))
        || !inst.logRows().filter(QRegularExpression(QStringLiteral("^FIRMA_A\\|.*\\|ARTIKLI_BI\\|"))).isEmpty();
    QCOMPARE(triggerHandled, triggerPassRan);
    QCOMPARE(RunInstallation::relationExists(dbs[2], QStringLiteral("ARTIKLI")), secondDatabase);
    QCOMPARE(inst.logMessages().contains(QStringLiteral("Započet update FIRMA_B")), secondDatabase);
    // The stopped database keeps its version row, which stamping passes over once
    // statements were left out; the closing steps are always taken.
    QCOMPARE(s.versions().at(0).Alias, QStringLiteral("FIRMA_A"));
    QCOMPARE(VersionList::StatusText(s.versions().at(0).Status), choice == scCancel ? QString() : QStringLiteral("Update prekinut"));
    // FIRMA_B adds a second version row only if the run got that far.
    QCOMPARE(s.versions().count(), secondDatabase ? 2 : 1);
    QCOMPARE(inst.display().closed, 1);
    QVERIFY(s.log().isGrouped());
    QVERIFY(!s.run().Running);
    // The flag for stopping all databases stays readable after the run and is set by that choice
    // alone.
    QCOMPARE(s.run().StopAllDatabases, choice == scAllDatabases);
}

void TestUpdateRun::externalProgramThatFailsToStart()
{
    RunInstallation inst;
    // The program exists while the scripts are loaded and is removed afterwards, so the failure
    // arises when the run tries to start it.
    const QString gone = inst.writeProgram(QStringLiteral("nestaje.sh"), QStringLiteral("exit 0"));
    const QString fine = inst.writeProgram(QStringLiteral("radi.sh"),
                                           QStringLiteral("echo x >> '%1'").arg(inst.path(QStringLiteral("marker.txt"))));
    // Both programs go into one ExProg line. The first can't start and the second can, which shows
    // that the failure doesn't keep the next one from running.
    mainInstallation(inst, gone + QStringLiteral(", ") + fine);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    s.databases()[2].Checked = false;
    QVERIFY(inst.loadScripts());
    QVERIFY(QFile::remove(gone));

    s.RunUpdate();

    // A failed start raises two boxes in this order: the system's reason, then the message naming
    // the program.
    QCOMPARE(inst.boxTexts(), (QStringList{QStringLiteral("No such file or directory"),
                                           QStringLiteral("Greška prilikom pokretanja programa ") + gone}));
    QCOMPARE(inst.op().boxes.at(1).icon, Operator::Error);
    const int row = rowOf(s.view(), gone);
    QCOMPARE(inst.logRows().filter(QStringLiteral("FIRMA_A|(")),
             QStringList{QStringLiteral("FIRMA_A|(%1) - Greška prilikom pokretanja programa!|%2|06.03.2011/1.0.2.0|1")
                             .arg(row)
                             .arg(gone)});
    QCOMPARE(int(s.view().row(row).Status), 7);
    // The failure is logged and counted, but the row has no log line to lead to, hence -1.
    QCOMPARE(s.view().row(row).ErrLine, -1);
    QCOMPARE(int(s.view().row(rowOf(s.view(), fine)).Status), 6);
    QCOMPARE(lineCount(inst.path(QStringLiteral("marker.txt"))), QStringLiteral("1"));
    QCOMPARE(s.results().errorCountTable().at(0).Counts.ExecProgram, 1);
}

void TestUpdateRun::databaseThatCannotBeOpened()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    // The catalogue names a file that is not there, and the list shows what it names.
    const QString missing = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
    RunInstallation::execute(inst.catalogue(),
                             {QStringLiteral("update ALIAS set STAZA = '%1' where IME = 'FIRMA_A'").arg(missing)});
    s.databases()[1].Path = missing;
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    const QStringList rows = inst.logRows();
    const QStringList failed = rows.filter(QRegularExpression(QStringLiteral("^FIRMA_A\\|")));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed[0].endsWith(QStringLiteral("|||1")));
    QVERIFY(!failed[0].contains(QLatin1Char('\r')) && !failed[0].contains(QLatin1Char('\n')));
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Update baze FIRMA_A završen")));
    QCOMPARE(versionRows(s.versions()), QStringList{QStringLiteral("FIRMA_B|0|1.0.2.0|06.03.2011|")});
    QCOMPARE(s.results().summaryLines().size(), 1);
    QVERIFY(RunInstallation::relationExists(dbs[2], QStringLiteral("ARTIKLI")));
}

void TestUpdateRun::outcomeOfEveryDatabase()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    inst.writeFirmaScript(kOneVersionWithAFailure);
    MainState &s = inst.state();
    const QString missing = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
    RunInstallation::execute(inst.catalogue(),
                             {QStringLiteral("update ALIAS set STAZA = '%1' where IME = 'FIRMA_A'").arg(missing)});
    s.databases()[1].Path = missing;
    QVERIFY(inst.loadScripts());

    const RunOutcome outcome = s.RunUpdate();

    QCOMPARE(outcome.end, RunOutcome::Completed);
    QVERIFY(!outcome.runId.isEmpty());
    QCOMPARE(outcome.checked, (QStringList{QStringLiteral("VuvuraZOR"), QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")}));
    QCOMPARE(outcome.databases.size(), 3);
    const DatabaseOutcome &config = outcome.databases[0];
    QCOMPARE(config.alias, QStringLiteral("VuvuraZOR"));
    QCOMPARE(config.result, DatabaseOutcome::Updated);
    QCOMPARE(config.version, QStringLiteral("1.0.0.1"));
    QCOMPARE(config.versionDate, QDate(2011, 2, 1));
    QVERIFY(config.failures.isEmpty());

    const DatabaseOutcome &notOpened = outcome.databases[1];
    QCOMPARE(notOpened.alias, QStringLiteral("FIRMA_A"));
    QCOMPARE(notOpened.result, DatabaseOutcome::NotOpened);
    QVERIFY(!notOpened.ran());
    QVERIFY(notOpened.version.isEmpty());

    // The failure with its place in the script, the server's codes and its log row.
    const DatabaseOutcome &firma = outcome.databases[2];
    QCOMPARE(firma.alias, QStringLiteral("FIRMA_B"));
    QCOMPARE(firma.result, DatabaseOutcome::FailuresRemain);
    QCOMPARE(firma.version, QStringLiteral("1.0.1.0"));
    QCOMPARE(firma.versionDate, QDate(2011, 3, 1));
    QCOMPARE(firma.executed.Ddl, 1);
    QCOMPARE(firma.failed.Ddl, 1);
    QCOMPARE(firma.failed.total(), 1);
    QCOMPARE(firma.failures.size(), 1);
    const StatementFailure &f = firma.failures.first();
    QCOMPARE(f.kind, int(bkDdl));
    QVERIFY2(f.statement.startsWith(QStringLiteral("ALTER TABLE NEMA_TABELE")), qPrintable(f.statement));
    QCOMPARE(f.version, QStringLiteral("1.0.1.0"));
    QCOMPARE(f.versionDate, QDate(2011, 3, 1));
    QVERIFY(f.scriptRow > 0);
    QCOMPARE(f.sqlCode, -607);
    QVERIFY(!f.gdsCodes.isEmpty());
    QVERIFY(f.message.contains(QStringLiteral("NEMA_TABELE")));
    QVERIFY(f.logLine > 0);
    bool rowFound = false;
    for (const LogRow &r : s.log().rows())
        rowFound = rowFound || (r.LineNo == f.logLine && r.Source == QLatin1String("FIRMA_B") && r.Level == LogError);
    QVERIFY(rowFound);

    QCOMPARE(outcome.ranCount(), 2);
    QCOMPARE(outcome.remainingFailures(), 1);
    QVERIFY(!outcome.anyFailedObjects());
    QVERIFY(RunInstallation::relationExists(dbs[2], QStringLiteral("ARTIKLI")));
}

void TestUpdateRun::unknownLastChange_data()
{
    QTest::addColumn<bool>("autoMode");
    QTest::newRow("interactive") << false;
    QTest::newRow("unattended") << true;
}

void TestUpdateRun::unknownLastChange()
{
    QFETCH(bool, autoMode);
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    s.databases()[1].LastChange.reset();
    s.databases()[2].Checked = false;
    s.options().NastPosleGres = false;
    // A database without a last change starts from the default start date, whatever the
    // start date was raised to since.
    s.DefaultStartDate = QDate(2011, 3, 2);
    QVERIFY(inst.loadScripts());
    s.StartDate = QDate(2012, 1, 1);
    s.AutoMode = autoMode;

    s.RunUpdate();

    const QStringList expected = autoMode
        ? QStringList()
        : QStringList{QStringLiteral("Baza 'FIRMA_A' nema postavljen datum poslednje izmene. Trelvo će \r\n"
                                     "započeti sa izmenama od 02.03.2011.")};
    QCOMPARE(inst.boxTexts(), expected);
    if (!autoMode)
        QCOMPARE(inst.op().boxes.first().icon, Operator::Information);
    // From the start date: only the second version, which fails without the first
    // (the column, the procedure and its call).
    QVERIFY(!RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")));
    QCOMPARE(inst.logRows().filter(QStringLiteral("ALTER TABLE ARTIKLI")).size(), 1);
    QCOMPARE(versionRows(s.versions()), QStringList{QStringLiteral("FIRMA_A|3|1.0.2.0|06.03.2011|")});
    QCOMPARE(s.versions().at(0).Checked, false);
}

void TestUpdateRun::lastChangeIsExcluded()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    s.databases()[2].Checked = false;
    // The day of the first version: it is not executed again, the next day's is.
    s.databases()[1].LastChange = QDate(2011, 3, 1);
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    QCOMPARE(s.view().filter().Datum, QDate(2011, 3, 2));
    QVERIFY(rowOf(s.view(), QStringLiteral("ARTIKLI_BI")) < 0);
    QVERIFY(rowOf(s.view(), QStringLiteral("OSVEZI_CENE")) > 0);
    QVERIFY(!RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")));
}

void TestUpdateRun::sourceDeletedAfterLoadingEndsTheRun()
{
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    QVERIFY(inst.loadScripts());
    // The command is already queued, but its source is read from this file only during the run.
    QVERIFY(QFile::remove(inst.path(QStringLiteral("ext/Trigeri/Produkcija/Firma/ARTIKLI_BI.txt"))));

    s.RunUpdate();

    // The run ends at the missing file, takes its closing steps and says why.
    QVERIFY(RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")));
    // Unlike an SQL error, a missing source ends the whole run: FIRMA_A keeps the DDL done before
    // its triggers, and FIRMA_B isn't started.
    QVERIFY(!RunInstallation::relationExists(dbs[2], QStringLiteral("ARTIKLI")));
    const QStringList ended = inst.logRows().filter(QStringLiteral("Update prekinut zbog greške: "));
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended[0].startsWith(QStringLiteral("FIRMA_A|")));
    QVERIFY(ended[0].contains(QStringLiteral("ARTIKLI_BI")));
    QCOMPARE(inst.op().boxes.size(), 1);
    QVERIFY(inst.boxTexts().first().startsWith(QStringLiteral("Update je prekinut zbog greške:\r\n")));
    QCOMPARE(inst.display().closed, 1);
    QVERIFY(s.log().isGrouped());
    QVERIFY(!s.run().Running);
    QCOMPARE(inst.op().busyDepth, 0);
    // The work connection must be closed on this path too, along with the window and the busy
    // state.
    QVERIFY(!s.workConnection().isOpen());
}

void TestUpdateRun::badLastChangeEndsTheRun()
{
    RunInstallation inst;
    mainInstallation(inst);
    MainState &s = inst.state();
    // As read from a catalogue whose LAST_UPD holds no date.
    s.databases()[1].LastChange = QDate(2011, 2, 31);
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    QVERIFY(inst.logMessages().contains(QStringLiteral("Update baze VuvuraZOR završen")));
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Započet update FIRMA_B")));
    QCOMPARE(inst.logRows().filter(QStringLiteral("FIRMA_A|Update prekinut zbog greške: ")).size(), 1);
    QCOMPARE(inst.op().boxes.size(), 1);
    QCOMPARE(inst.display().closed, 1);
}

void TestUpdateRun::refusedWithoutCompleteUnchangedScripts_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("script changed after loading") << QStringLiteral("changed");
    QTest::newRow("load stopped by a missing Firma script") << QStringLiteral("missing");
}

void TestUpdateRun::refusedWithoutCompleteUnchangedScripts()
{
    QFETCH(QString, how);
    RunInstallation inst;
    mainInstallation(inst);
    MainState &s = inst.state();
    QVERIFY(inst.loadScripts());
    QString expected;
    if (how == QLatin1String("changed")) {
        // Rewrites the script file while the loaded copy stays as it was. RunUpdate has to notice
        // the difference and refuse, as it would otherwise run commands that no longer match the
        // file.
        inst.writeFirmaScript(firmaScript(QStringLiteral("/bin/true")) + QStringLiteral("\n"));
        expected = QStringLiteral("Script fajl ") + s.firmaScriptPath()
            + QStringLiteral(" je izmenjen posle učitavanja. Učitajte script ponovo.");
    } else {
        QVERIFY(QFile::remove(s.firmaScriptPath()));
        s.LoadScripts();
        QVERIFY(!s.startEnabled());
        // Loading without the Firma script has raised boxes of its own. They are cleared so that
        // the check below sees only the refusal from RunUpdate.
        inst.op().boxes.clear();
        expected = QStringLiteral("Script nije učitan u celosti. Učitajte script ponovo.");
    }

    s.RunUpdate();

    // RunUpdate is called directly, past the disabled start, so the refusal comes from its own
    // check. It happens before anything begins: no start message, no window and no pending
    // versions.
    QCOMPARE(inst.boxTexts(), QStringList{expected});
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Update start")));
    QCOMPARE(inst.display().opened, 0);
    QVERIFY(!s.run().VersionsPending);
}

void TestUpdateRun::terminationSignalStopsAtTheNextRow()
{
    // As the program does: the client's own handlers would end every attachment.
    FbClient::Initialize();
    // Installed before the signal is raised, since SIGTERM would by default end the test process.
    // The reset clears a request that may remain from earlier.
    TerminationSignals::install();
    TerminationSignals::reset();
    RunInstallation inst;
    const QStringList dbs = mainInstallation(inst);
    MainState &s = inst.state();
    s.databases()[0].Checked = false;
    // The run learns of the signal by calling this function, so the handler has nothing to do but
    // record the request.
    s.setTerminationCheck([] { return TerminationSignals::requested(); });
    QVERIFY(inst.loadScripts());
    bool raised = false;
    inst.onPump([&] {
        const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
        if (!raised && st.Alias == QLatin1String("FIRMA_A") && st.Action.startsWith(QLatin1String("CREATE TABLE"))) {
            raised = true;
            // std::raise returns only after the handler has run, so the request is already
            // recorded while the statement is still under way.
            std::raise(SIGTERM);
        }
    });

    s.RunUpdate();
    // The state is read and then reset before the first check. A failing QVERIFY leaves the
    // function at once and would otherwise leave the request set.
    const bool requested = TerminationSignals::requested();
    TerminationSignals::reset();

    QVERIFY(requested);
    // The statement under way was finished on a live connection; nothing after it ran.
    QVERIFY(RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")));
    // The generator is the next statement after the table. Its absence shows that the run stopped
    // at the very next row, not at the end of the block or the database.
    QVERIFY(RunInstallation::query(dbs[1], QStringLiteral("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = "
                                                            "'GEN_ARTIKLI'"))
                .isEmpty());
    QVERIFY(inst.logRows().contains(QStringLiteral("Info|Update svih baza prekinut signalom za završetak programa|||1")));
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Započet update FIRMA_B")));
    QVERIFY(inst.boxTexts().isEmpty());
    QCOMPARE(inst.display().closed, 1);
    QVERIFY(s.log().isGrouped());
    QVERIFY(!s.run().Running);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// after the class because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
