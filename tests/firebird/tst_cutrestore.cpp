// TRELVO_TEST_STOPS_SERVER: kills the private server in the middle of a restore, and puts
// copies back, which stops it.

#include "app/MainState.h"
#include "app/SettingsStore.h"
#include "catalog/PosixFirebirdServerControl.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "engine/RunJournal.h"
#include "engine/RunRecovery.h"
#include "platform/HeldFile.h"
#include "platform/PosixProcesses.h"
#include "platform/PosixRegistry.h"

#include "RecordingNotifier.h"
#include "RecordingOperator.h"
#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>

namespace {

// Rows enough that the server's restore of the database takes a moment.
constexpr int kRows = 400000;

const QString kConfig = QStringLiteral("Config\n");
const QString kFirma = QStringLiteral("Firma\n/**01.02.2011 - Brojac*/\n/*Verz:1.0.1.0\n//begin\n"
                                      "UPDATE BROJAC SET N = N + 1 WHERE ID = 1;\n//end\n/**end\n");

// Set in the environment of this test program started again as the window run.
const char *const kWindowRun = "TRELVO_CUTRESTORE_WINDOW_RUN";

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    bool killed = false;
    QString err;
};

bool attachable(const QString &connection)
{
    try {
        FbAttachment a;
        a.attach(connection, TestEnv::firebirdPassword());
        return true;
    } catch (const FbError &) {
        return false;
    }
}

// What a person does in the window of the installation in folder: "Konektuj", "Učitaj
// script", "Start" with the settings of bin/trelvo.INI (validation on), as the window's
// state does it. Killed in the middle by the test.
int windowRun(const QString &folder)
{
    PosixRegistry registry;
    registry.setStoreFolder(Registry::LocalMachine, folder + QStringLiteral("/registry/machine"));
    registry.setStoreFolder(Registry::CurrentUser, folder + QStringLiteral("/registry/user"));
    SettingsStore store(folder + QStringLiteral("/bin/trelvo.INI"), folder + QStringLiteral("/bin/Log"));
    RecordingNotifier notifier;
    RecordingOperator op;
    MainState state(registry, store, notifier, &op);
    state.Create(QString());
    state.setServerControl(std::make_unique<PosixFirebirdServerControl>(registry, state.op()));
    state.ConnectCatalogue();
    state.CheckAllDatabases();
    state.LoadScripts();
    if (!state.ScriptsLoaded || !state.options().VldBackRest)
        return 3;
    state.RunUpdate();
    state.WriteVersions();
    return 0;
}

} // namespace

// A run killed while the server restores a database (validation on), and the run that
// starts at once after it: nothing may stop the server under the restore, and a database
// the restore did not leave whole is never updated as if it were.
class TestCutRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void killedDuringTheRestore_data();
    void killedDuringTheRestore();
    void restoreThatLeftObjectsOutGetsTheCopyBack();

private:
    void install();
    // The program unattended, as the night job starts it; or, windowRun, this test program
    // doing what a person does in the window.
    ProgramRun runProgram(const std::function<bool()> &killWhen = {}, bool windowRun = false);
    QString journalPath() const { return m_inst->path(QStringLiteral("bin/Log/trelvo-run.journal")); }
    bool journalHas(RunJournal::Type type, const QString &file) const;
    int counter(const QString &db) const;
    QVariantList aliasRow(const QString &alias) const;

    std::unique_ptr<RunInstallation> m_inst;
    QString m_catalogue;
    QString m_program;
    QString m_template; // a backup of the large database, restored for each case
    QString m_large;    // FIRMA_A: the large database
    QString m_small;    // FIRMA_B
};

void TestCutRestore::initTestCase()
{
#ifndef TRELVO_PROGRAM_PATH
    QSKIP("the program is not built (TRELVO_BUILD_UI is off)");
#endif
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    m_catalogue = TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR");

    // Made once: restoring it is quicker than filling it again.
    m_template = TestEnv::firebirdDataDir() + QStringLiteral("/cutrestore_template.fbk");
    const QString file = TestEnv::firebirdDataDir() + QStringLiteral("/cutrestore_template.fdb");
    QFile::remove(file);
    const QString connection = TestEnv::firebirdServer() + QLatin1Char(':') + file;
    {
        FbAttachment a;
        a.createDatabase(connection, TestEnv::firebirdPassword());
    }
    RunInstallation::execute(
        connection,
        {QStringLiteral("CREATE TABLE REDOVI (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(100))"),
         QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                        "INSERT INTO REDOVI VALUES (:I, UUID_TO_CHAR(GEN_UUID()) || UUID_TO_CHAR(GEN_UUID())); "
                        "I = I + 1; END END")
             .arg(kRows),
         QStringLiteral("CREATE INDEX REDOVI_S ON REDOVI (S)"),
         QStringLiteral("CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"),
         QStringLiteral("INSERT INTO BROJAC (ID, N) VALUES (1, 0)"),
         QStringLiteral("CREATE TABLE PARAMETRI (NAZIV VARCHAR(40) NOT NULL PRIMARY KEY, VREDNOST VARCHAR(255))"),
         QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('db_version', NULL)")});
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    QFile::remove(m_template);
    services.backup(file, m_template);
    FbAttachment dropping;
    dropping.attach(connection, TestEnv::firebirdPassword());
    dropping.dropDatabase();
}

void TestCutRestore::cleanupTestCase()
{
    QFile::remove(m_template);
}

void TestCutRestore::init()
{
    m_inst = std::make_unique<RunInstallation>();
    QDir().mkpath(m_inst->path(QStringLiteral("bin")));
    QDir().mkpath(m_inst->path(QStringLiteral("tmp")));
    m_program = m_inst->path(QStringLiteral("bin/trelvo"));
#ifdef TRELVO_PROGRAM_PATH
    QVERIFY(QFile::copy(QStringLiteral(TRELVO_PROGRAM_PATH), m_program));
#endif
    QFile(m_program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_inst->useServerControl();
}

void TestCutRestore::cleanup()
{
    // The server must be there for the next case, and no file of this one held open.
    if (!FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()))
        TestEnv::restartPrivateServer();
    if (!m_large.isEmpty()) {
        try {
            FbServices services;
            services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
            services.bringOnline(m_inst->path(QStringLiteral("db/firma_a.fdb")));
        } catch (const FbError &) {
        }
    }
    m_inst.reset();
}

void TestCutRestore::install()
{
    RunInstallation::recreateCatalogue(m_catalogue, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    const QString largeFile = m_inst->path(QStringLiteral("db/firma_a.fdb"));
    m_large = RunInstallation::connectionOf(largeFile);
    {
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.restore(m_template, largeFile);
    }
    m_small = m_inst->createCompanyDatabase(QStringLiteral("firma_b"));
    RunInstallation::execute(m_small, {QStringLiteral("CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"),
                                       QStringLiteral("INSERT INTO BROJAC (ID, N) VALUES (1, 0)")});
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_A"), m_large,
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_B"), m_small,
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    m_inst->writeUnattendedScripts(kConfig, kFirma);
    // The window's settings; the night job reads none of them but the start date.
    m_inst->writeFile(QStringLiteral("bin/trelvo.INI"),
                      QStringLiteral("[Paths]\r\nExtProcTrigPath=%1\r\nConfigScriptPath=%2\r\nFirmaScriptPath=%3\r\n"
                                     "[Settings]\r\nVldBackRest=1\r\nKopiranjeBaza=0\r\nSingleUsrMod=0\r\n")
                          .arg(m_inst->extFolder(),
                               m_inst->path(QStringLiteral("ext/Izmene na bazi/UputstvoConfig_DEZ.txt")),
                               m_inst->path(QStringLiteral("ext/Izmene na bazi/UputstvoBaza_DEZ.txt"))));
}

ProgramRun TestCutRestore::runProgram(const std::function<bool()> &killWhen, bool windowRun)
{
    QProcess process;
    QProcessEnvironment env = m_inst->headlessProgramEnvironment();
    if (windowRun)
        env.insert(QLatin1String(kWindowRun), m_inst->path(QString()));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_inst->path(QString()));
    ProgramRun run;
    if (windowRun)
        process.start(QCoreApplication::applicationFilePath(), {});
    else
        process.start(m_program, {QStringLiteral("-A"), QStringLiteral("-D"), m_inst->extFolder()});
    if (!process.waitForStarted(10000))
        return run;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 180000) {
        if (killWhen && killWhen()) {
            ::kill(pid_t(process.processId()), SIGKILL);
            run.killed = true;
            process.waitForFinished(10000);
            break;
        }
        QTest::qWait(killWhen ? 2 : 20);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.finished = !run.killed && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool TestCutRestore::journalHas(RunJournal::Type type, const QString &file) const
{
    for (const RunJournal::Record &r : RunJournal::read(journalPath()).records)
        if (r.type == type && r.fields.value(QStringLiteral("file")).toString() == file)
            return true;
    return false;
}

int TestCutRestore::counter(const QString &db) const
{
    return RunInstallation::query(db, QStringLiteral("select N from BROJAC where ID = 1")).value(0).toInt();
}

QVariantList TestCutRestore::aliasRow(const QString &alias) const
{
    return RunInstallation::query(
        m_catalogue, QStringLiteral("select coalesce(VERSION, '<null>') || ' ' || coalesce(LAST_UPD, '<null>') "
                                    "from ALIAS where IME = '%1'")
                         .arg(alias));
}

void TestCutRestore::killedDuringTheRestore_data()
{
    QTest::addColumn<bool>("serverKilled"); // the restore dies with the server
    QTest::addColumn<bool>("copyKept");     // the copy taken before the run is still there
    QTest::newRow("the server finishes the restore by itself") << false << true;
    QTest::newRow("the restore dies with the server, the copy goes back") << true << true;
    QTest::newRow("the restore dies with the server, no copy") << true << false;
}

void TestCutRestore::killedDuringTheRestore()
{
    QFETCH(bool, serverKilled);
    QFETCH(bool, copyKept);
    install();
    const QVariantList before = aliasRow(QStringLiteral("FIRMA_A"));

    // Once the restore has replaced the file (a new one under its name), which the server
    // keeps shut down while it works. Held, the old file's identity cannot pass to the new.
    const QString largeFile = m_inst->path(QStringLiteral("db/firma_a.fdb"));
    HeldFile original(largeFile);
    QVERIFY(original.isHeld());
    const ProgramRun killed = runProgram(
        [&] {
            return journalHas(RunJournal::RestoreStart, largeFile) && !original.isAt(largeFile)
                && QFileInfo::exists(largeFile);
        },
        true);
    original.release();
    QVERIFY2(killed.killed, qPrintable(QStringLiteral("the restore was never seen:\n") + killed.err));
    QVERIFY(!journalHas(RunJournal::RestoreDone, largeFile));
    if (serverKilled) {
        // The server of this instance only, found by its root.
        const QList<qint64> servers =
            PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot()).servers;
        QCOMPARE(servers.size(), 1);
        QVERIFY(PosixProcesses::kill(servers.first()));
        QElapsedTimer clock;
        clock.start();
        while (PosixProcesses::alive(servers.first()) && clock.elapsed() < 60000)
            QTest::qWait(10);
        QVERIFY(!PosixProcesses::alive(servers.first()));
        // The restore is gone with it. The instance is started as the machine starts it,
        // not left to whatever guardian the runs before restarted.
        TestEnv::restartPrivateServer();
        QVERIFY(FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()));
    }
    if (!copyKept)
        QVERIFY(QFile::remove(m_inst->path(QStringLiteral("db/firma_a.fdb_updcopy"))));

    const ProgramRun again = runProgram();

    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(!again.err.contains(QStringLiteral("baze  ")), qPrintable(again.err));
    QVERIFY(!QFile::exists(journalPath()));
    QCOMPARE(counter(m_small), 1);
    QVERIFY2(aliasRow(QStringLiteral("FIRMA_B")).value(0).toString().startsWith(QStringLiteral("1.0.1.0 ")),
             qPrintable(again.err));
    if (copyKept) {
        if (serverKilled)
            QVERIFY2(again.err.contains(QStringLiteral("Baza FIRMA_A nije bila cela posle prekinutog restore-a ("))
                         && again.err.contains(QStringLiteral("vraćena je kopija pre update-a")),
                     qPrintable(again.err));
        else
            QVERIFY2(again.err.contains(QStringLiteral("Restore baze FIRMA_A koji je započeo prekinuti update je server "
                                                       "završio"))
                         && again.err.contains(QStringLiteral("; baza je cela.")),
                     qPrintable(again.err));
        // Whole, and updated once.
        QCOMPARE(RunInstallation::query(m_large, QStringLiteral("select count(*) from REDOVI")).value(0).toInt(), kRows);
        QCOMPARE(counter(m_large), 1);
        QVERIFY2(aliasRow(QStringLiteral("FIRMA_A")).value(0).toString().startsWith(QStringLiteral("1.0.1.0 ")),
                 qPrintable(again.err));
        // Online for everyone.
        FbAttachment first;
        FbAttachment second;
        first.attach(m_large, TestEnv::firebirdPassword());
        second.attach(m_large, TestEnv::firebirdPassword());
        return;
    }
    // Not whole and nothing to put back: left shut down, passed over, named, not stamped.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("Baza FIRMA_A nije cela posle prekinutog restore-a: ")), qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("trelvo: Update baze FIRMA_A nije izvršen: ")), qPrintable(again.err));
    QVERIFY2(!again.err.contains(QStringLiteral("FIRMA_A: Firma script, update završen")), qPrintable(again.err));
    // Shut down, or too broken to open: no later run can update it either.
    QVERIFY2(!attachable(m_large), qPrintable(again.err));
    QCOMPARE(aliasRow(QStringLiteral("FIRMA_A")), before);
}

// A restore the server ended without an error but from a backup it read only in part: the
// database is online and lacks what the journal counted before. Recovery puts the copy
// back, the server verified down, and records it in the journal.
void TestCutRestore::restoreThatLeftObjectsOutGetsTheCopyBack()
{
    const QString file = m_inst->path(QStringLiteral("db/firma_x.fdb"));
    const QString db = m_inst->createCompanyDatabase(QStringLiteral("firma_x"));
    const QString copy = file + QStringLiteral("_updcopy");
    RunInstallation::execute(db, {QStringLiteral("CREATE TABLE STARA (ID INTEGER)")});
    // The copy is the database before the run: with its table.
    {
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.backup(file, m_inst->path(QStringLiteral("x.fbk")));
        services.restore(m_inst->path(QStringLiteral("x.fbk")), copy);
    }
    RunInstallation::execute(db, {QStringLiteral("DROP TABLE STARA")});

    const QString log = m_inst->path(QStringLiteral("Log"));
    QDir().mkpath(log);
    {
        QFile f(RunJournal::PathIn(log));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QJsonObject step{{QStringLiteral("alias"), QStringLiteral("FIRMA_X")}, {QStringLiteral("file"), file}};
        QJsonObject copied = step;
        copied.insert(QStringLiteral("copy"), copy);
        copied.insert(QStringLiteral("ok"), true);
        QJsonObject restore = step;
        restore.insert(QStringLiteral("shape"), QJsonObject{{QStringLiteral("tables"), 2},
                                                            {QStringLiteral("procedures"), 0},
                                                            {QStringLiteral("triggers"), 0}});
        f.write(RunJournal::encode(1, RunJournal::Run, {{QStringLiteral("run"), QStringLiteral("r-9")}}));
        f.write(RunJournal::encode(2, RunJournal::CopyStart, copied));
        f.write(RunJournal::encode(3, RunJournal::CopyDone, copied));
        f.write(RunJournal::encode(4, RunJournal::RestoreStart, restore));
    }

    MainState &s = m_inst->state();
    s.options().KopiranjeBaza = false;
    const RunRecovery::Report report = s.RecoverInterruptedRun();

    const QString lines = report.lines().join(QLatin1Char('\n'));
    QVERIFY2(report.notWhole.isEmpty(), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("Baza FIRMA_X nije bila cela posle prekinutog restore-a (u bazi je tabela 1 od 2")),
             qPrintable(lines));
    QVERIFY(RunInstallation::relationExists(db, QStringLiteral("STARA")));
    QVERIFY(FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()));
    // Set aside with recovery's own steps in it, which a recovery cut short would undo.
    const QStringList kept = QDir(log).entryList({QStringLiteral("*_prekinut-update.journal")});
    QCOMPARE(kept.size(), 1);
    QList<RunJournal::Type> types;
    QStringList names;
    for (const RunJournal::Record &r : RunJournal::read(QDir(log).filePath(kept.first())).records) {
        types << r.type;
        names << RunJournal::TypeName(r.type);
    }
    // The recovery is marked, then its stop, the copy put back and the start follow in order.
    const int recovery = types.indexOf(RunJournal::Recovery);
    const int stop = types.indexOf(RunJournal::ServerStop, recovery);
    const int back = types.indexOf(RunJournal::PutBackDone, stop);
    QVERIFY2(recovery > 0 && stop > recovery && back > stop && types.indexOf(RunJournal::ServerStart, back) > back,
             qPrintable(names.join(' ')));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kWindowRun))
        return windowRun(qEnvironmentVariable(kWindowRun));
    TestCutRestore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cutrestore.moc"
