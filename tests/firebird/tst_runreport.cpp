/*
 * Runs an update from the window's side against real databases and checks the JSON report it
 * leaves in the Log folder. install sets up four databases that each take another path: the
 * catalogue, one updated with failures, one whose file is missing and one unchecked. windowRun
 * executes the run once with a log file and once without, then reads the report back and compares
 * versions, statement counts and failures with what the scripts below must produce. The expected
 * numbers come from those scripts, so changing a statement there means changing the counts too.
 */
#include "app/MainState.h"
#include "results/RunReport.h"
#include "script/CommandStruct.h"

#include "ReportSchema.h"
#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>

namespace {

// The catalogue's own script: one step that succeeds, which makes VuvuraZOR the second database in
// the "updated" total.
const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY);
//end
/**end
)");

// One DDL statement fails, and the second of the three triggers of ARTIKLI_BI.
const QString kFirma = QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY);
//end
/**end

/**06.03.2011 - Cene*/
/*Verz:1.0.2.0
//begin
ALTER TABLE ARTIKLI ADD CENA NUMERIC(15,2);
ALTER TABLE NEMA_TABELE ADD X INTEGER;
//end
/*Trig:ARTIKLI_BI;
/*Proc:BROJ_ARTIKALA;
/*ExProc:BROJ_ARTIKALA;
/**end
)");

// Three statements, parted by ^. T_DRUGI names a table that does not exist and fails, while
// T_TRECI after it must still be created, giving 2 executed and 1 failed.
const QString kArtikliBi = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER T_PRVI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 1 AS BEGIN END
^
CREATE OR ALTER TRIGGER T_DRUGI FOR NEMA_TABELE ACTIVE BEFORE INSERT POSITION 2 AS BEGIN END
^
CREATE OR ALTER TRIGGER T_TRECI FOR ARTIKLI ACTIVE BEFORE INSERT POSITION 3 AS BEGIN END
^
SET TERM ; ^
)");

// The script both creates this procedure and executes it, so it counts once under procedure and
// once under execProcedure. It reads ARTIKLI, which the first step creates.
const QString kProcedure = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER PROCEDURE BROJ_ARTIKALA AS DECLARE N INTEGER; BEGIN SELECT COUNT(*) FROM ARTIKLI INTO :N; END
^
SET TERM ; ^
)");

// An alias that is not in the report gives an empty object, so the comparisons on its fields fail.
QJsonObject databaseOf(const QJsonObject &report, const QString &alias)
{
    for (const QJsonValue &v : report.value(QStringLiteral("databases")).toArray())
        if (v.toObject().value(QStringLiteral("alias")).toString() == alias)
            return v.toObject();
    return QJsonObject();
}

// Takes "executed" or "failed" from a database's statements. The numbers read from JSON still
// compare equal to the ints of counts, because QVariant compares numeric types by value.
QVariantMap countsOf(const QJsonObject &database, const QString &which)
{
    return database.value(QStringLiteral("statements")).toObject().value(which).toObject().toVariantMap();
}

// The expected map with all five kinds. Maps are compared whole, so a kind missing from the
// report, or an extra one, fails as well.
QVariantMap counts(int ddl, int procedure, int trigger, int execProcedure, int execProgram)
{
    return {{QStringLiteral("ddl"), ddl},
            {QStringLiteral("procedure"), procedure},
            {QStringLiteral("trigger"), trigger},
            {QStringLiteral("execProcedure"), execProcedure},
            {QStringLiteral("execProgram"), execProgram}};
}

} // namespace

// The report a run from the window leaves beside its log file.
class TestRunReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowRun_data();
    void windowRun();

private:
    // VuvuraZOR, FIRMA_A (updated), FIRMA_X (its file does not exist), FIRMA_U (unchecked).
    void install(RunInstallation &inst);
};

void TestRunReport::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

// The order of the addDatabase calls matters: it gives the order of the databases in the report,
// and index 1 below means FIRMA_A.
void TestRunReport::install(RunInstallation &inst)
{
    inst.writeConfigScript(kConfig);
    inst.writeFirmaScript(kFirma);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), kArtikliBi);
    inst.writeProcedure(QStringLiteral("BROJ_ARTIKALA"), kProcedure);
    const QString config = inst.createDatabase(QStringLiteral("config"));
    inst.addDatabase(QStringLiteral("VuvuraZOR"), config, QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_A"), inst.createDatabase(QStringLiteral("a")), QStringLiteral("01.01.2011"),
                     true, QStringLiteral("1.0.0.0"));
    // As the catalogue's list shows it.
    inst.state().databases()[1].VersionText = QStringLiteral("1.0.0.0");
    // No file is created at this path, so opening the database has to fail.
    inst.addDatabase(QStringLiteral("FIRMA_X"), RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb"))),
                     QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_U"), inst.createDatabase(QStringLiteral("u")), QStringLiteral("01.01.2011"),
                     false);
}

void TestRunReport::windowRun_data()
{
    // The report must be written in both cases; the log file affects its name check and its
    // logFile field.
    QTest::addColumn<bool>("logFile");
    QTest::newRow("beside the log file") << true;
    QTest::newRow("without a log file") << false;
}

void TestRunReport::windowRun()
{
    QFETCH(bool, logFile);
    RunInstallation inst;
    install(inst);
    MainState &s = inst.state();
    s.options().NastPosleGres = false;
    // This option decides whether the run writes a log file.
    s.options().SnimiGres = logFile;
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    const QDir logs(inst.path(QStringLiteral("Log")));
    const QStringList reports = logs.entryList({QStringLiteral("*_report.json")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    const QString file = logs.filePath(reports.first());
    if (logFile) {
        const QStringList logFiles = logs.entryList({QStringLiteral("*_log.txt")}, QDir::Files);
        QCOMPARE(logFiles.size(), 1);
        // The report's path can be derived from the log's, so somebody holding one file finds the
        // other.
        QCOMPARE(RunReport::pathBesideLog(logs.filePath(logFiles.first())), file);
    }
    const QString problems = ReportSchema::violations(file);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The raw bytes are searched, so the password would be found in any field, error messages
    // included.
    QVERIFY(!raw.readAll().contains(TestEnv::firebirdPassword().toUtf8()));

    const QJsonObject r = ReportSchema::read(file);
    QCOMPARE(r.value(QStringLiteral("mode")).toString(), QStringLiteral("window"));
    // A run from the window has no process exit status to report, so the field is present as null.
    QVERIFY(r.value(QStringLiteral("exitStatus")).isNull());
    QCOMPARE(r.value(QStringLiteral("runId")).toString(), s.run().RunId);
    QCOMPARE(r.value(QStringLiteral("logFile")).isNull(), !logFile);
    const QJsonArray scripts = r.value(QStringLiteral("scripts")).toArray();
    QCOMPARE(scripts.size(), 2);
    QCOMPARE(scripts.at(1).toObject().value(QStringLiteral("path")).toString(), inst.path(QStringLiteral("firma.txt")));
    // A SHA-256 is 32 bytes, written as 64 hex digits.
    QCOMPARE(scripts.at(1).toObject().value(QStringLiteral("sha256")).toString().size(), 64);

    // The unchecked database is not part of the run.
    QStringList aliases;
    for (const QJsonValue &v : r.value(QStringLiteral("databases")).toArray())
        aliases << v.toObject().value(QStringLiteral("alias")).toString();
    QCOMPARE(aliases, (QStringList{QStringLiteral("VuvuraZOR"), QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_X")}));

    const QJsonObject a = databaseOf(r, QStringLiteral("FIRMA_A"));
    QCOMPARE(a.value(QStringLiteral("outcome")).toString(), QStringLiteral("updated"));
    QCOMPARE(a.value(QStringLiteral("versionBefore")).toString(), QStringLiteral("1.0.0.0"));
    QCOMPARE(a.value(QStringLiteral("versionReached")).toString(), QStringLiteral("1.0.2.0"));
    // Reached, not yet written: that is the operator's "Upiši verzije".
    QCOMPARE(a.value(QStringLiteral("stamped")).toBool(), false);
    QCOMPARE(a.value(QStringLiteral("versionStatus")).toString(), QString());
    // Executed DDL is CREATE TABLE ARTIKLI and the CENA column, so 2; then 1 procedure, 2 of 3
    // triggers, 1 procedure call and no program.
    QCOMPARE(countsOf(a, QStringLiteral("executed")), counts(2, 1, 2, 1, 0));
    // The ALTER of NEMA_TABELE and T_DRUGI, one each.
    QCOMPARE(countsOf(a, QStringLiteral("failed")), counts(1, 0, 1, 0, 0));
    const QJsonArray failures = a.value(QStringLiteral("failures")).toArray();
    QCOMPARE(failures.size(), 2);
    // Failures stand in the order they happened: the DDL of the step comes before its triggers.
    const QJsonObject ddl = failures.at(0).toObject();
    QCOMPARE(ddl.value(QStringLiteral("kind")).toString(), QStringLiteral("ddl"));
    QVERIFY(ddl.value(QStringLiteral("statement")).toString().startsWith(QStringLiteral("ALTER TABLE NEMA_TABELE")));
    QVERIFY2(ddl.value(QStringLiteral("message")).toString().contains(QStringLiteral("NEMA_TABELE")),
             qPrintable(ddl.value(QStringLiteral("message")).toString()));
    // Date and version of the step the statement belongs to, joined by a slash.
    QCOMPARE(ddl.value(QStringLiteral("version")).toString(), QStringLiteral("06.03.2011/1.0.2.0"));
    const QJsonObject trigger = failures.at(1).toObject();
    QCOMPARE(trigger.value(QStringLiteral("kind")).toString(), QStringLiteral("trigger"));
    // A failed trigger is named by its script, ARTIKLI_BI, and not by the single trigger T_DRUGI
    // inside it.
    QCOMPARE(trigger.value(QStringLiteral("statement")).toString(), QStringLiteral("ARTIKLI_BI"));
    QCOMPARE(a.value(QStringLiteral("started")).toString().isEmpty(), false);
    QVERIFY(a.value(QStringLiteral("durationMs")).toDouble() >= 0);

    const QJsonObject x = databaseOf(r, QStringLiteral("FIRMA_X"));
    QCOMPARE(x.value(QStringLiteral("outcome")).toString(), QStringLiteral("notOpened"));
    QVERIFY(!x.value(QStringLiteral("reason")).toString().isEmpty());
    // A database that could not be opened still carries the full set of counts, all zero.
    QCOMPARE(countsOf(x, QStringLiteral("executed")), counts(0, 0, 0, 0, 0));

    const QJsonObject totals = r.value(QStringLiteral("totals")).toObject();
    // Just failed statements are counted: the two of FIRMA_A, and not FIRMA_X, which could not be
    // opened.
    QCOMPARE(totals.value(QStringLiteral("failures")).toInt(), 2);
    // VuvuraZOR and FIRMA_A; failed statements do not keep a database out of this total.
    QCOMPARE(totals.value(QStringLiteral("updated")).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
