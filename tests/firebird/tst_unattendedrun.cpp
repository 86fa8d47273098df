/*
 * Runs the whole unattended update against databases created for the test and checks what it
 * leaves behind: exit status, versions stamped in the databases, log rows and files, progress
 * lines and the codes handed to the notifier. A test owns a RunInstallation, lets install() build
 * the catalogue and scripts in it, changes one thing that should go wrong, and then starts the
 * sequence. State, notifier and log belong to that installation, so tests and data rows share no
 * results. Changes to scripts, paths or databases have to come after install() and before the run.
 */
#include "app/MainState.h"
#include "app/UnattendedRun.h"
#include "platform/Cp1250.h"
#include "results/LogRow.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY);
//end
/**end
)");

QString firma(const QString &body)
{
    return QStringLiteral("Firma\n/**01.03.2011 - Artikli*/\n/*Verz:1.0.1.0\n") + body + QStringLiteral("/**end\n");
}

// The table is created before the trigger is named, since ARTIKLI_BI is defined on ARTIKLI. The
// script carries only the trigger's name; its SQL is written separately by install().
const QString kCleanFirma = firma(QStringLiteral(
    "//begin\nCREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY);\n//end\n/*Trig:ARTIKLI_BI;\n"));

// SET TERM changes the terminator to ^ so that semicolons can stand inside a trigger body, and
// puts it back afterwards.
const QString kArtikliBi = QStringLiteral(
    "SET TERM ^ ;\nCREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE INSERT AS BEGIN END\n^\nSET TERM ; ^\n");

// A catalogue and its databases on the private server, for runs of the whole sequence.
struct Catalogue {
    QString path;
    // Index 0 is FIRMA_A and index 1 is FIRMA_B; the tests rely on this order.
    QStringList companies;
};

} // namespace

// The unattended sequence without a window, against the private server.
class TestUnattendedRun : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object and pairs a _data slot with its test by
    // name, so both must be renamed together.
    void initTestCase();

    void cleanRunUpdatesAndStampsEverything();
    void twoSyntaxErrors();
    void catalogueNotReachable_data();
    void catalogueNotReachable();
    void scriptsMissing();
    void failedObjectsOfAnEarlierDatabaseAreReviewed();
    void outcomes_data();
    void outcomes();

private:
    // VuvuraZOR (last change 01.01.2011), FIRMA_A (01.01.2011) and FIRMA_B (no change).
    Catalogue install(RunInstallation &inst, const QString &firmaScript);
    // Runs the sequence once and returns its exit status; the progress lines are copied out only
    // when a list is passed.
    int run(RunInstallation &inst, QStringList *lines = nullptr);
    static QStringList logFiles(RunInstallation &inst);
};

void TestUnattendedRun::initTestCase()
{
    // Qt Test calls initTestCase once before the tests, so they need no server check of their own.
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

Catalogue TestUnattendedRun::install(RunInstallation &inst, const QString &firmaScript)
{
    Catalogue c;
    c.path = inst.createDatabase(QStringLiteral("vuvurazor"));
    RunInstallation::createCatalogueTables(c.path, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    c.companies << inst.createCompanyDatabase(QStringLiteral("firma_a")) << inst.createCompanyDatabase(QStringLiteral("firma_b"));
    RunInstallation::addCatalogueAlias(c.path, QStringLiteral("FIRMA_A"), c.companies[0],
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    // A null date stands for a company database with no recorded change, so both the dated and the
    // undated case are covered by one catalogue.
    RunInstallation::addCatalogueAlias(c.path, QStringLiteral("FIRMA_B"), c.companies[1], QDateTime());
    inst.writeUnattendedScripts(kConfig, firmaScript);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), kArtikliBi);
    inst.startUnattended();
    // The catalogue path is set last. A test that needs another catalogue, as
    // catalogueNotReachable() does, overrides it after install() returns.
    inst.state().setVuvuraZORPath(c.path);
    return c;
}

int TestUnattendedRun::run(RunInstallation &inst, QStringList *lines)
{
    // The sequence object lives only for this call. A test that wants to ask it something after
    // the run has to build its own, as twoSyntaxErrors() does.
    UnattendedRun run(inst.state(), inst.notifier());
    QStringList written;
    run.setLineWriter([&written](const QString &line) { written << line; });
    const int status = run.Run();
    if (lines)
        *lines = written;
    return status;
}

QStringList TestUnattendedRun::logFiles(RunInstallation &inst)
{
    // The log files; the run's report lies beside each.
    return QDir(inst.path(QStringLiteral("Log"))).entryList({QStringLiteral("*_log.txt")}, QDir::Files);
}

void TestUnattendedRun::cleanRunUpdatesAndStampsEverything()
{
    RunInstallation inst;
    const Catalogue c = install(inst, kCleanFirma);
    MainState &s = inst.state();
    QVERIFY(s.AutoMode);
    QStringList lines;

    QCOMPARE(run(inst, &lines), int(UnattendedRun::ExitDone));

    for (const QString &db : c.companies) {
        QVERIFY(RunInstallation::triggerExists(db, QStringLiteral("ARTIKLI_BI")));
        // value(0) on an empty result gives an invalid variant and so an empty string: a missing
        // row fails the comparison instead of reading out of range.
        QCOMPARE(RunInstallation::query(db, QStringLiteral("select VREDNOST from PARAMETRI where NAZIV = 'db_version'"))
                     .value(0)
                     .toString(),
                 QStringLiteral("1.0.1.0"));
    }
    QCOMPARE(RunInstallation::query(c.path, QStringLiteral("select VERSION from ALIAS order by IME")),
             (QVariantList{QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
    // The cast drops the time of day, leaving the date from the script header to compare.
    QCOMPARE(RunInstallation::query(c.path, QStringLiteral("select cast(LAST_UPD as date) from ALIAS order by IME")),
             (QVariantList{QDate(2011, 3, 1), QDate(2011, 3, 1)}));
    QCOMPARE(RunInstallation::query(c.path, QStringLiteral("select VERZIJA from MODUL where ID = 99")).value(0).toString(),
             QStringLiteral("1.0.0.1"));
    QVERIFY(!s.run().VersionsPending);
    QVERIFY(inst.notifier().sent.isEmpty());
    QVERIFY(inst.boxTexts().isEmpty());

    // One log file, written at the very end: it holds the stamping too.
    const QStringList files = logFiles(inst);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.at(0).endsWith(QStringLiteral("_log.txt")));
    // The log is decoded from code page 1250 before the search, because the expected text contains
    // a letter outside ASCII.
    QFile f(inst.path(QStringLiteral("Log/")) + files.at(0));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = Cp1250::decode(f.readAll());
    QVERIFY(text.contains(QStringLiteral("Update baze FIRMA_B završen")));

    // Skips the first two lines, then expects a start and an end line per database: the catalogue
    // first, then the companies. The last number is the error total so far.
    QCOMPARE(lines.mid(2, 6),
             (QStringList{QStringLiteral("baza 1/3 VuvuraZOR: Config script, započet update; grešaka do sada: 0"),
                          QStringLiteral("baza 1/3 VuvuraZOR: Config script, update završen; grešaka do sada: 0"),
                          QStringLiteral("baza 2/3 FIRMA_A: Firma script, započet update; grešaka do sada: 0"),
                          QStringLiteral("baza 2/3 FIRMA_A: Firma script, update završen; grešaka do sada: 0"),
                          QStringLiteral("baza 3/3 FIRMA_B: Firma script, započet update; grešaka do sada: 0"),
                          QStringLiteral("baza 3/3 FIRMA_B: Firma script, update završen; grešaka do sada: 0")}));
    // Three stamps: the catalogue and its two companies.
    QVERIFY(lines.contains(QStringLiteral("upis verzija: upisano 3, nije uspelo 0")));
    QCOMPARE(lines.at(lines.size() - 3), QStringLiteral("log: ") + f.fileName());
    // The report beside the log file.
    QCOMPARE(lines.at(lines.size() - 2),
             QStringLiteral("izveštaj: ") + QString(f.fileName()).replace(QStringLiteral("_log.txt"), QStringLiteral("_report.json")));
    QCOMPARE(lines.last(), QStringLiteral("kraj, izlazni status 0"));
}

void TestUnattendedRun::twoSyntaxErrors()
{
    RunInstallation inst;
    // The script names two triggers for which no file is written, next to a valid CREATE TABLE.
    // That the table is still absent at the end shows that script errors stop the run before any
    // DDL is executed.
    const Catalogue c = install(inst, firma(QStringLiteral("//begin\nCREATE TABLE ARTIKLI (ID INTEGER);\n//end\n"
                                                           "/*Trig:NEMA1;\n/*Trig:NEMA2;\n")));
    MainState &s = inst.state();
    // Built directly instead of through run(), because endedOnScriptErrors() and logFile() are
    // read after the run.
    UnattendedRun sequence(s, inst.notifier());
    sequence.setLineWriter([](const QString &) {});

    QCOMPARE(sequence.Run(), int(UnattendedRun::ExitNothingUpdated));

    QVERIFY(sequence.endedOnScriptErrors());
    QCOMPARE(s.scriptErrors().count(), 2);
    // Code 4 is sent once per script error, while the log below gathers both errors in a single
    // row, each ended by CR LF.
    QCOMPARE(inst.notifier().sent, (QList<int>{4, 4}));
    const QStringList rows = inst.logRows().filter(QRegularExpression(QStringLiteral("^Script Error\\|")));
    QCOMPARE(rows.size(), 1);
    const QString expected = s.scriptErrors().lines().at(0) + QStringLiteral("\r\n") + s.scriptErrors().lines().at(1)
        + QStringLiteral("\r\n");
    QCOMPARE(rows.at(0), QStringLiteral("Script Error|") + expected + QStringLiteral("|||1"));
    QCOMPARE(logFiles(inst).size(), 1);
    QCOMPARE(sequence.logFile(), inst.path(QStringLiteral("Log/")) + logFiles(inst).at(0));
    // Nothing was updated or stamped.
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Update start")));
    QVERIFY(!RunInstallation::relationExists(c.companies[0], QStringLiteral("ARTIKLI")));
    QVERIFY(RunInstallation::query(c.path, QStringLiteral("select VERSION from ALIAS where VERSION is not null")).isEmpty());
}

void TestUnattendedRun::catalogueNotReachable_data()
{
    QTest::addColumn<QString>("firmaScript");
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("clean scripts") << kCleanFirma << QList<int>{3};
    // The scripts are still checked: their errors reach the companion too.
    QTest::newRow("two syntax errors") << firma(QStringLiteral("/*Trig:NEMA1;\n/*Trig:NEMA2;\n")) << QList<int>{3, 4, 4};
}

void TestUnattendedRun::catalogueNotReachable()
{
    QFETCH(QString, firmaScript);
    QFETCH(QList<int>, codes);
    RunInstallation inst;
    install(inst, firmaScript);
    MainState &s = inst.state();
    // Points to a database file that was never created, replacing the path set by install().
    s.setVuvuraZORPath(RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb"))));
    QStringList lines;

    QCOMPARE(run(inst, &lines), int(UnattendedRun::ExitNothingUpdated));

    QCOMPARE(inst.notifier().sent, codes);
    QVERIFY(inst.logRows().contains(QStringLiteral("Info|Nije uspelo otvaranje Config baze|||1")));
    // More than one code means that script errors followed the 3. They share one log row, so codes
    // 3, 4, 4 still give a count of 1.
    QCOMPARE(inst.logRows().filter(QRegularExpression(QStringLiteral("^Script Error\\|"))).size(), codes.size() > 1 ? 1 : 0);
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Update start")));
    QCOMPARE(logFiles(inst).size(), 1);
    QCOMPARE(lines.last(), QStringLiteral("kraj, izlazni status 2"));
}

void TestUnattendedRun::scriptsMissing()
{
    RunInstallation inst;
    install(inst, kCleanFirma);
    // The check on remove() also proves that install() had written the file; otherwise the test
    // could pass for the wrong reason.
    QVERIFY(QFile::remove(inst.path(QStringLiteral("ext/Izmene na bazi/UputstvoBaza_DEZ.txt"))));

    QCOMPARE(run(inst), int(UnattendedRun::ExitNothingUpdated));

    // The box became a log row, answered without anybody.
    QVERIFY(!inst.logMessages().filter(QRegularExpression(QStringLiteral("^Fajl .*UputstvoBaza_DEZ.txt ne postoji!$")))
                 .isEmpty());
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Update start")));
    QCOMPARE(logFiles(inst).size(), 1);
}

// A failure on a database before the last one is executed again too; here the procedure
// call that follows the triggers makes the failed trigger's table, so the review mends it.
void TestUnattendedRun::failedObjectsOfAnEarlierDatabaseAreReviewed()
{
    RunInstallation inst;
    // On FIRMA_A the trigger fails because NOVA does not exist yet, then the procedure call
    // creates it, and the second attempt succeeds. The order of these three entries is what makes
    // the test work.
    const Catalogue c = install(inst, firma(QStringLiteral("/*Proc:NAPRAVI;\n/*Trig:NOVA_BI;\n/*ExProc:NAPRAVI;\n")));
    // PSQL does not accept DDL directly, hence EXECUTE STATEMENT. The existence check lets the
    // same call pass on FIRMA_B, where NOVA is already there.
    inst.writeProcedure(QStringLiteral("NAPRAVI"), QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER PROCEDURE NAPRAVI
AS
BEGIN
  IF (NOT EXISTS(SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NOVA')) THEN
    EXECUTE STATEMENT 'CREATE TABLE NOVA (ID INTEGER)';
END
^
SET TERM ; ^
)"));
    inst.writeTrigger(skFirma, QStringLiteral("NOVA_BI"),
                      QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER TRIGGER NOVA_BI FOR NOVA ACTIVE BEFORE INSERT AS BEGIN "
                                     "END\n^\nSET TERM ; ^\n"));
    // The last database has the table already: only FIRMA_A fails.
    RunInstallation::execute(c.companies[1], {QStringLiteral("CREATE TABLE NOVA (ID INTEGER)")});

    const int status = run(inst);

    MainState &s = inst.state();
    // Exactly one row: the first failure stays in the log, and the successful second attempt adds
    // no other error row.
    QVERIFY(inst.logRows().filter(QRegularExpression(QStringLiteral("^FIRMA_A\\|\\(\\d+\\) - .*\\|NOVA_BI\\|"))).size() == 1);
    QVERIFY(RunInstallation::triggerExists(c.companies[0], QStringLiteral("NOVA_BI")));
    // Entry 0 is the catalogue, so entry 1 is FIRMA_A. Its trigger count is back to zero after the
    // review, which is why the run ends with ExitDone and no code.
    QCOMPARE(s.results().errorCountTable().at(1).Counts.Trigger, 0);
    QVERIFY(inst.notifier().sent.isEmpty());
    QCOMPARE(status, int(UnattendedRun::ExitDone));
}

void TestUnattendedRun::outcomes_data()
{
    QTest::addColumn<QString>("firmaScript");
    QTest::addColumn<bool>("companyAUnreachable");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("codes");

    // LOS_BI is defined on NEMA, a table neither company has, so it fails on both of them and
    // again when repeated. Code 6 is still sent only once.
    QTest::newRow("a trigger that fails again: code 6")
        << firma(QStringLiteral("/*Trig:LOS_BI;\n")) << false << int(UnattendedRun::ExitFailuresRemain) << QList<int>{6};
    QTest::newRow("a DDL failure: no review, no code")
        << firma(QStringLiteral("//begin\nALTER TABLE NEMA ADD X INTEGER;\n//end\n")) << false
        << int(UnattendedRun::ExitFailuresRemain) << QList<int>{};
    QTest::newRow("a database that cannot be opened") << kCleanFirma << true << int(UnattendedRun::ExitFailuresRemain)
                                                      << QList<int>{};
}

void TestUnattendedRun::outcomes()
{
    QFETCH(QString, firmaScript);
    QFETCH(bool, companyAUnreachable);
    QFETCH(int, status);
    QFETCH(QList<int>, codes);
    RunInstallation inst;
    const Catalogue c = install(inst, firmaScript);
    inst.writeTrigger(skFirma, QStringLiteral("LOS_BI"),
                      QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER TRIGGER LOS_BI FOR NEMA ACTIVE BEFORE INSERT AS BEGIN "
                                     "END\n^\nSET TERM ; ^\n"));
    // Only the catalogue entry is redirected; the FIRMA_A database itself remains. FIRMA_B keeps
    // its path and must still be updated.
    if (companyAUnreachable)
        RunInstallation::execute(c.path, {QStringLiteral("update ALIAS set STAZA = '%1' where IME = 'FIRMA_A'")
                                              .arg(RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb"))))});
    QStringList lines;

    QCOMPARE(run(inst, &lines), status);

    QCOMPARE(inst.notifier().sent, codes);
    QCOMPARE(logFiles(inst).size(), 1);
    // Whatever failed, the databases that were reached carry their versions.
    QCOMPARE(RunInstallation::query(c.companies[1], QStringLiteral("select VREDNOST from PARAMETRI")).value(0).toString(),
             QStringLiteral("1.0.1.0"));
    if (companyAUnreachable) {
        QVERIFY(lines.contains(QStringLiteral("baza 2/3 FIRMA_A: Firma script, baza nije otvorena; grešaka do sada: 1")));
        // The total stays at 1: the failed opening of FIRMA_A is carried forward and FIRMA_B adds
        // nothing.
        QVERIFY(lines.contains(QStringLiteral("baza 3/3 FIRMA_B: Firma script, update završen; grešaka do sada: 1")));
    }
    if (!codes.isEmpty()) {
        // Two rows, one repeated attempt for each company database. Only the trigger case expects
        // a code, so the other rows skip this block.
        QCOMPARE(inst.logRows().filter(QStringLiteral("|Ponovo izvršavanje: LOS_BI - (1); ")).size(), 2);
        QVERIFY(lines.contains(QStringLiteral("ponovo izvršeni neizvršeni triggeri i procedure; greške ostaju")));
    }
}

// The guiless main creates a QCoreApplication, so the sequence is run without any GUI. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
