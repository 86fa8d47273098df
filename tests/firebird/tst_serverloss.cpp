// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "app/MainState.h"
#include "catalog/PosixFirebirdServerControl.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "results/LogRow.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>

// The private server dies in the middle of an update run. It runs alone (RUN_SERIAL) and
// always leaves the server running again.
class TestServerLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverKilledDuringARun();

private:
    static void killInstance();
    static bool attachable(const QString &connection);
    void restartServer();
};

namespace {

// The catalogue's script. It has finished before the kill, so its row ANA is the committed data
// that must survive.
const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY, IME VARCHAR(30));
INSERT INTO KORISNICI (ID, IME) VALUES (1, 'ANA');
//end
/**end
)");

// Three DDL statements, then a procedure, a trigger and an execution of the procedure. The kill
// comes at the first statement, so each later kind must show a count of zero.
const QString kFirma = QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60));
CREATE GENERATOR GEN_ARTIKLI;
ALTER TABLE ARTIKLI ADD CENA NUMERIC(15,2);
//end
/*Proc:OSVEZI;
/*Trig:ARTIKLI_BI;
/*ExProc:OSVEZI;
/**end
)");

} // namespace

void TestServerLoss::initTestCase()
{
    if (!TestEnv::firebirdAvailable() || TestEnv::firebirdRoot().isEmpty())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

void TestServerLoss::cleanupTestCase()
{
    // A failed check leaves serverKilledDuringARun before its own restart. This brings the server
    // back in that case, and does nothing when it already answers.
    if (!attachable(TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR")))
        restartServer();
}

bool TestServerLoss::attachable(const QString &connection)
{
    // Success is simply that attach did not throw; the attachment ends with the block.
    try {
        FbAttachment a;
        a.attach(connection, TestEnv::firebirdPassword());
        return true;
    } catch (const FbError &) {
        return false;
    }
}

void TestServerLoss::killInstance()
{
    // The guardian first: it would start the server again.
    const auto found = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
    for (qint64 pid : found.guardians)
        ::kill(pid_t(pid), SIGKILL);
    for (qint64 pid : found.servers)
        ::kill(pid_t(pid), SIGKILL);
    // SIGKILL does not wait for the process to go, so the list is asked again every 50 ms until
    // both kinds are gone, for at most 20 seconds. The caller's next statement then meets a server
    // that is really dead.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        const auto left = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
        if (left.guardians.isEmpty() && left.servers.isEmpty())
            return;
        QThread::msleep(50);
    }
}

void TestServerLoss::restartServer()
{
    const QString script = QDir(QStringLiteral(TRELVO_TEST_DATA)).filePath(QStringLiteral("../../scripts/firebird.sh"));
    const QString server = TestEnv::firebirdServer();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRELVO_FB_ROOT"), TestEnv::firebirdRoot());
    // The port is what follows the last slash of the server name: "localhost/3060" gives "3060".
    env.insert(QStringLiteral("TRELVO_FB_PORT"), server.mid(server.lastIndexOf(QLatin1Char('/')) + 1));
    env.insert(QStringLiteral("TRELVO_FB_PASSWORD"), TestEnv::firebirdPassword());
    // stop comes first, to clear away what a killed instance may have left, and start then begins
    // from a known state. Each command may take up to three minutes.
    for (const QString &command : {QStringLiteral("stop"), QStringLiteral("start")}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), {script, command});
        p.waitForFinished(180000);
    }
}

void TestServerLoss::serverKilledDuringARun()
{
    RunInstallation inst;
    inst.writeConfigScript(kConfig);
    inst.writeFirmaScript(kFirma);
    inst.writeProcedure(QStringLiteral("OSVEZI"),
                        QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE OSVEZI AS BEGIN END\n^\nSET TERM ; ^\n"));
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"),
                      QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE INSERT "
                                     "AS BEGIN END\n^\nSET TERM ; ^\n"));
    // The order matters below: 0 is the catalogue, 1 is FIRMA_A and 2 is FIRMA_B. The checks use
    // these positions for the files, the error counts and the versions.
    const QStringList dbs = {inst.createDatabase(QStringLiteral("config")), inst.createDatabase(QStringLiteral("a")),
                             inst.createDatabase(QStringLiteral("b"))};
    inst.addDatabase(QStringLiteral("VuvuraZOR"), dbs[0], QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_A"), dbs[1], QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_B"), dbs[2], QStringLiteral("01.01.2011"));
    MainState &s = inst.state();
    s.options().NastPosleGres = false;
    QVERIFY(inst.loadScripts());
    bool killed = false;
    // Called while the run keeps its display alive, so the kill lands inside RunUpdate without a
    // second thread. It waits for FIRMA_A to announce its CREATE TABLE, and the flag makes it
    // happen once.
    inst.onPump([&] {
        const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
        if (!killed && st.Alias == QLatin1String("FIRMA_A") && st.Action.startsWith(QLatin1String("CREATE TABLE"))) {
            killed = true;
            killInstance();
        }
    });

    s.RunUpdate();

    // Without this the checks below could be made on a run that was never interrupted.
    QVERIFY(killed);
    // The first statement after the kill failed and ended the database: the statements
    // after it were never sent, and its version is not offered for stamping.
    const ErrorCountRecord &a = s.results().errorCountTable().at(1);
    QCOMPARE(a.ALIAS, QStringLiteral("FIRMA_A"));
    // One error out of three DDL statements: the CREATE TABLE failed, while the generator and the
    // ALTER TABLE were not tried against a dead server.
    QCOMPARE(a.Counts.Ddl, 1);
    QCOMPARE(a.Counts.Trigger, 0);
    QCOMPARE(a.Counts.Procedure, 0);
    QCOMPARE(a.Counts.ExecProcedure, 0);
    const QStringList rows = inst.logRows();
    // Counts the numbered rows, of the form "FIRMA_A|(n) - ". One such row agrees with the single
    // DDL error above.
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^FIRMA_A\\|\\(\\d+\\) - "))).size(), 1);
    QVERIFY(inst.logMessages().contains(
        QStringLiteral("Update baze FIRMA_A nije završen: veza sa bazom je prekinuta; verzija neće biti upisana")));
    QVERIFY(inst.logMessages().contains(QStringLiteral("Update baze FIRMA_A završen")));
    // The next database cannot be opened: one row, no version row.
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^FIRMA_B\\|"))).size(), 1);
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Update baze FIRMA_B završen")));
    // The catalogue and FIRMA_A have a version row. FIRMA_B was never opened and has none.
    QCOMPARE(s.versions().count(), 2);
    // The catalogue was updated before the kill, so its status carries no remark.
    QCOMPARE(VersionList::StatusText(s.versions().at(0).Status), QString());
    QCOMPARE(s.versions().at(1).Alias, QStringLiteral("FIRMA_A"));
    QCOMPARE(VersionList::StatusText(s.versions().at(1).Status), QStringLiteral("Veza sa bazom prekinuta"));
    // The loss must not leave the run half open: the display is closed once, the running mark is
    // cleared and the working connection is shut.
    QCOMPARE(inst.display().closed, 1);
    QVERIFY(s.log().isGrouped());
    QVERIFY(!s.run().Running);
    QVERIFY(!s.workConnection().isOpen());

    restartServer();

    // Stamping passes over the database that lost its connection.
    s.versions().SetAllChecked(true);
    s.WriteVersions();
    QCOMPARE(VersionList::StatusText(s.versions().at(1).Status), QStringLiteral("Veza sa bazom prekinuta"));
    QVERIFY(!inst.catalogueVersion(QStringLiteral("FIRMA_A")).toString().contains(QStringLiteral("1.0.1.0")));

    // Nothing is damaged: what was committed before the loss is there, and every database
    // validates clean.
    QCOMPARE(RunInstallation::query(dbs[0], QStringLiteral("select IME from KORISNICI")),
             QVariantList{QStringLiteral("ANA")});
    // The table was being created when the server died and was never committed, so it must not
    // exist.
    QVERIFY(!RunInstallation::relationExists(dbs[1], QStringLiteral("ARTIKLI")));
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    for (const QString &db : dbs) {
        // Cuts the server name and the colon off "<server>:<path>", because the services
        // connection already names the server and needs only the file.
        const QString file = db.mid(TestEnv::firebirdServer().size() + 1);
        try {
            QCOMPARE(services.validate(file), QStringList());
        } catch (const FbError &e) {
            // A server killed in the middle of a page write may leave an orphan page, which
            // validation reports as a warning; only errors mean damage.
            const QStringList lines = e.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
            QVERIFY2(!lines.isEmpty(), qPrintable(e.text()));
            for (const QString &line : lines)
                QVERIFY2(line.contains(QRegularExpression(QStringLiteral("^\\s*Number of \\w[\\w ]* warnings\\s*:"))),
                         qPrintable(file + QStringLiteral(": ") + e.text()));
        }
    }
}

QTEST_GUILESS_MAIN(TestServerLoss)
#include "tst_serverloss.moc"
