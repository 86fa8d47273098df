// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "app/MainState.h"
#include "catalog/FirebirdServerControl.h"
#include "catalog/PosixFirebirdServerControl.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbClient.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/AccessModes.h"
#include "engine/DatabaseBackup.h"
#include "engine/DatabaseCopy.h"
#include "engine/DatabaseRestore.h"
#include "engine/DatabaseValidation.h"
#include "engine/ProgressCaptions.h"
#include "engine/SafetyActions.h"
#include "engine/ServerGuard.h"
#include "platform/TerminationSignals.h"
#include "results/LogRow.h"

#include "RunInstallation.h"
#include "UnwritableFolder.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kConfigScript = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY, IME VARCHAR(30));
//end
/**end
)");

// Update script for the company databases. Its two statements give the tests two moments to act
// on: the CREATE TABLE leaves the table that updated() looks for, and the ALTER TABLE needs
// ARTIKLI, so a database must have gone through fillCompany() before this script can succeed on
// it.
const QString kFirmaScript = QStringLiteral(R"(Firma
/**01.03.2011 - Zalihe*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ZALIHE (ID INTEGER NOT NULL PRIMARY KEY, KOLICINA NUMERIC(15,2));
ALTER TABLE ARTIKLI ADD CENA NUMERIC(15,2);
//end
/**end
)");

// The second statement fails: a database stopped there is returned from its copy.
const QString kFirmaScriptWithError = QStringLiteral(R"(Firma
/**01.03.2011 - Zalihe*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ZALIHE (ID INTEGER NOT NULL PRIMARY KEY, KOLICINA NUMERIC(15,2));
ALTER TABLE NEMA_TABELE ADD X INTEGER;
//end
/**end
)");

// Rows that fillCompany() puts into ARTIKLI, with IDs 0 to 299. Tests that add rows of their own
// use IDs from 1000 up, so raising this number past 1000 would make their primary keys collide.
const int kArticles = 300;
// An ordinary user, created in initTestCase() and dropped in cleanupTestCase(). Attaching as this
// user shows whether a database is open to people other than the one running the update.
const QString kGuest = QStringLiteral("TRELVO_GOST");
const QString kGuestPassword = QStringLiteral("gost1234");

// Cuts a connection string at its first colon, so "host:/data/a.fdb" gives "/data/a.fdb". Without
// a colon indexOf() returns -1, mid() starts at 0 and the text comes back unchanged.
QString fileOf(const QString &connection)
{
    return connection.mid(connection.indexOf(QLatin1Char(':')) + 1);
}

// Runs SQL on an attachment of its own and commits before returning, so what it wrote is visible
// to attachments opened later. Errors are not caught here: an FbError goes through to the test
// that called it.
void execute(const QString &connection, const QString &sql)
{
    // The order of these three matters at the end of the function: locals are destroyed in
    // reverse, so the statement goes first, then the transaction, and the attachment they were
    // built on goes last.
    FbAttachment a;
    a.attach(connection, TestEnv::firebirdPassword());
    FbTransaction tr(a);
    FbStatement st(a);
    st.executeScript(tr, sql);
    tr.commit();
}

// A company database as the installation keeps it: ARTIKLI with its rows.
void fillCompany(const QString &connection)
{
    // Two calls and so two transactions: Firebird cannot prepare a block that inserts into a table
    // whose creation has not been committed yet.
    execute(connection, QStringLiteral("CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60))"));
    execute(connection, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                       "INSERT INTO ARTIKLI VALUES (:I, 'artikal ' || :I); I = I + 1; END END")
                            .arg(kArticles));
}

// A query without a result row gives a null variant, which toInt() turns into 0. That differs from
// kArticles, so comparisons with the expected count still fail as they should.
int articles(const QString &connection)
{
    return RunInstallation::query(connection, QStringLiteral("select count(*) from ARTIKLI")).value(0).toInt();
}

// Looks only for the table made by the first statement of the company scripts. True therefore
// means that this first statement took effect, not that the whole script went through.
bool updated(const QString &connection)
{
    return RunInstallation::relationExists(connection, QStringLiteral("ZALIHE"));
}

// Empty when the user may attach, else the server's text.
QString attachAs(const QString &connection, const QString &user, const QString &password)
{
    // Only FbError is turned into a text; another kind of exception still leaves the function. The
    // attachment is given up at once, so a successful try does not count as a user in the checks
    // that follow.
    try {
        FbAttachment a;
        a.attach(connection, password, user);
        a.detach();
        return QString();
    } catch (const FbError &e) {
        // An empty result means success to the callers, so a refusal that carries no text is
        // returned as "?" to keep the two apart.
        return e.text().isEmpty() ? QStringLiteral("?") : e.text();
    }
}

// isFile() is false for a folder as well as for a missing path, so a directory of the same name
// does not pass for a copy or a backup.
bool fileExists(const QString &file)
{
    return QFileInfo(file).isFile();
}

// Returns the permission bits with set-id and sticky bits included; the mask drops the file type
// that st_mode also holds. A failed stat gives -1, which matches no real mode, but two missing
// files would compare equal.
int modeOf(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A server that cannot be stopped: it runs whatever is asked of it. A blind control
// looks at another instance and sees nothing running, while the server still runs.
class StubbornServer : public FirebirdServerControl
{
public:
    // With blind set, m_seen is false and both window queries deny the server; otherwise both
    // report it forever, whatever was asked. The service queries are false in either case, so
    // m_seen alone decides what the caller sees.
    explicit StubbornServer(bool blind = false) : m_seen(!blind) {}
    QString FirebirdRootDir() const override { return QString(); }
    QString GuardianExePath() const override { return QString(); }
    bool GuardianPresent() const override { return true; }
    bool GuardWindowExists() override { return m_seen; }
    bool ServerWindowExists() override { return m_seen; }
    bool GuardianServiceRunning() override { return false; }
    bool ServerServiceRunning() override { return false; }
    // Only counted: the private server is never touched. The tests read the counters to check how
    // often a stop or a start was requested.
    void StopFirebirdServer() override { ++stops; }
    void StartFirebirdServer() override { ++starts; }
    int stops = 0;
    int starts = 0;

private:
    bool m_seen;
};

// The control of the private server, which stops it until told to refuse: then a stop
// does nothing and the server runs on, as one held by a dependent that will not stop; or
// a start does nothing, as with a server that cannot start.
class RefusingServer : public FirebirdServerControl
{
public:
    // Takes over the real control and passes every query on to it, so what the program sees is the
    // true state of the private server even while a stop or a start is being refused.
    explicit RefusingServer(std::unique_ptr<FirebirdServerControl> real) : m_real(std::move(real)) {}
    QString FirebirdRootDir() const override { return m_real->FirebirdRootDir(); }
    QString GuardianExePath() const override { return m_real->GuardianExePath(); }
    bool GuardianPresent() const override { return m_real->GuardianPresent(); }
    bool GuardWindowExists() override { return m_real->GuardWindowExists(); }
    bool ServerWindowExists() override { return m_real->ServerWindowExists(); }
    bool GuardianServiceRunning() override { return m_real->GuardianServiceRunning(); }
    bool ServerServiceRunning() override { return m_real->ServerServiceRunning(); }
    void StopFirebirdServer() override
    {
        // Counted before the flag is looked at, so refused requests are included.
        ++stops;
        if (!refuse)
            m_real->StopFirebirdServer();
    }
    void StartFirebirdServer() override
    {
        if (!refuseStart)
            m_real->StartFirebirdServer();
    }
    // Both flags are plain public members because a test flips them in the middle of a run,
    // through a raw pointer kept after the object was handed to MainState.
    bool refuse = false;
    bool refuseStart = false;
    int stops = 0;

private:
    std::unique_ptr<FirebirdServerControl> m_real;
};

// The control of the private server, whose server takes delayMs after the stop before it
// begins to go (as a server busy with a sweep does): until then it runs and answers. A start
// is seen by onStart before it is made.
class SlowServer : public FirebirdServerControl
{
public:
    // Nothing here runs on a timer or in a thread. The delay is measured from the stop request,
    // and the real stop happens inside one of the queries below, so the server goes down only if
    // the caller keeps asking about it.
    SlowServer(std::unique_ptr<FirebirdServerControl> real, int delayMs) : m_real(std::move(real)), m_delayMs(delayMs) {}
    QString FirebirdRootDir() const override { return m_real->FirebirdRootDir(); }
    QString GuardianExePath() const override { return m_real->GuardianExePath(); }
    bool GuardianPresent() const override { return m_real->GuardianPresent(); }
    // The comma operator runs goes() first and drops its void result, then returns the query. The
    // answer is thus taken after a stop that has just fallen due, not before it.
    bool GuardWindowExists() override { return goes(), m_real->GuardWindowExists(); }
    bool ServerWindowExists() override { return goes(), m_real->ServerWindowExists(); }
    bool GuardianServiceRunning() override { return goes(), m_real->GuardianServiceRunning(); }
    bool ServerServiceRunning() override { return goes(), m_real->ServerServiceRunning(); }
    // Only starts the clock. A second request before the delay is over starts it anew and so
    // postpones the real stop.
    void StopFirebirdServer() override { m_asked.start(); }
    void StartFirebirdServer() override
    {
        // The hook runs before the real start, which lets a test look at the files as they lie
        // while the server is still down. An empty std::function must not be called, hence the
        // check.
        if (onStart)
            onStart();
        m_real->StartFirebirdServer();
    }
    std::function<void()> onStart;
    // Counts the stops really carried out by goes(), not the requests.
    int stops = 0;

private:
    // Carries out a pending stop once it is due. With a delay of 400 ms, queries after 100 and 300
    // ms still find the server running, and the first one at 400 ms or later stops it. With a
    // delay of 0 the first query after the request does so.
    void goes()
    {
        // A default-constructed QElapsedTimer is invalid, so nothing happens before a stop is
        // requested. Invalidating it here makes each request lead to one real stop, however many
        // queries follow.
        if (m_asked.isValid() && m_asked.elapsed() >= m_delayMs) {
            m_asked.invalidate();
            ++stops;
            m_real->StopFirebirdServer();
        }
    }
    std::unique_ptr<FirebirdServerControl> m_real;
    int m_delayMs;
    QElapsedTimer m_asked;
};

// Asks the server rather than reading the file header. MON$DATABASE has a single row, for the
// database attached to; no row would give 0.
int pageSizeOf(const QString &connection)
{
    return RunInstallation::query(connection, QStringLiteral("select MON$PAGE_SIZE from MON$DATABASE")).value(0).toInt();
}

} // namespace

// The safety actions around an update run against the private server: the copy, the
// validation, backup and restore, single-user mode and blocked access, with faults
// injected. It stops the server and so runs alone (RUN_SERIAL); every test leaves the
// server running.
class TestSafety : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test treats these three names specially: initTestCase() runs before the first test,
    // cleanup() after every test function and every data row of it, cleanupTestCase() after the
    // last.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void copyBeforeTheUpdate();
    void copyIntoAnUnwritableFolder_data();
    void copyIntoAnUnwritableFolder();
    void fileThatIsNoDatabaseGetsNoCopy();
    void serverThatWillNotStop_data();
    void serverThatWillNotStop();
    void serverSlowToStopIsWaitedFor();
    void lastNightsCopyStaysUntilTheServerIsBack();
    void validationDisconnectsUsers();
    void catalogueThroughItsAliasIsCopied();
    void restoreFromATruncatedBackupPutsTheCopyBack_data();
    void restoreFromATruncatedBackupPutsTheCopyBack();
    void terminationSignalWhileTheCopyIsPutBack();
    void restoreRefusedWhileAUserIsAttachedKeepsTheDatabase();
    void serverFailureDuringValidationFailsTheRest_data();
    void serverFailureDuringValidationFailsTheRest();
    void restoreKeepsThePageSizeAndTheBackupItsMode();
    void missingFileIsNotValidated();
    void databaseReturnedFromThisRunsCopy();
    void noReturnWhileTheServerRuns();
    void singleUserModeKeepsOthersOut_data();
    void singleUserModeKeepsOthersOut();
    void failedShutdownIsNotBroughtOnline();
    void blockingValues();
    void versionThatFillsTheColumnIsNotUpdatedUnblocked();
    void runsEndingEarlyLeaveEveryDatabaseOpen_data();
    void runsEndingEarlyLeaveEveryDatabaseOpen();
    void serverThatDiesDuringTheRun();

private:
    // Config row (unchecked unless asked) and n company databases with ARTIKLI, scripts
    // loaded; returns the company connections.
    QStringList installation(RunInstallation &inst, int companies, bool checkConfig = false,
                             const QString &firma = kFirmaScript);
    // Judged from the processes and from a real attachment, never through a FirebirdServerControl,
    // since several tests replace that control with one that reports something else.
    bool serverUp() const;

    // A database that belongs to no test's installation, so serverUp() can attach to it whatever a
    // test did to its own files.
    QString m_probe;
    // Holds the folder of the probe database for as long as the test object lives. It is created
    // only after the check for a server, hence the pointer.
    std::unique_ptr<QTemporaryDir> m_probeDir;
};

// Sets up what all tests share: the client library, the signal handlers, the probe database and
// the guest user. The user is created through the probe database, which must therefore exist
// first, but belongs to the server and can attach to the databases of every test.
void TestSafety::initTestCase()
{
    if (!TestEnv::firebirdAvailable() || TestEnv::firebirdRoot().isEmpty())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    // As the program does: the client's own handlers would end every attachment.
    FbClient::Initialize();
    // Two tests raise SIGTERM in this very process. Without a handler installed the default action
    // would end the whole test program there.
    TerminationSignals::install();
    m_probeDir = std::make_unique<QTemporaryDir>();
    // Set only once a server has been found. cleanupTestCase() takes an empty m_probe as the sign
    // that there is nothing to remove.
    m_probe = RunInstallation::connectionOf(m_probeDir->filePath(QStringLiteral("probe.fdb")));
    FbAttachment a;
    a.createDatabase(m_probe, TestEnv::firebirdPassword());
    a.detach();
    // A user other than SYSDBA, as the installation's users attach.
    execute(m_probe, QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(kGuest, kGuestPassword));
}

// Wants a guardian, a server process and a successful attachment. Processes alone are not enough,
// as a server that has just started may not answer yet; an attachment alone would not show that
// the guardian is missing.
bool TestSafety::serverUp() const
{
    const auto p = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
    return !p.guardians.isEmpty() && !p.servers.isEmpty() && attachAs(m_probe, QStringLiteral("SYSDBA"),
                                                                      TestEnv::firebirdPassword()).isEmpty();
}

// Puts the shared state back after each test and each data row, so that the next one starts with a
// running server and no signal pending.
void TestSafety::cleanup()
{
    // A SIGTERM raised by the last test would otherwise still count as requested, and a following
    // run that checks for it would end at once.
    TerminationSignals::reset();
    if (!serverUp())
        TestEnv::restartPrivateServer();
    // Checked again after the restart, so a server that does not come back is reported with the
    // test that brought it down rather than with the next one.
    QVERIFY(serverUp());
}

// Does nothing when there was no server to begin with or it is gone. The user is dropped through
// the probe database, so that step has to come before the database itself is dropped.
void TestSafety::cleanupTestCase()
{
    if (m_probe.isEmpty() || !serverUp())
        return;
    // An error while tidying up is swallowed, as it says nothing about the tests themselves. A
    // user left behind does no harm: initTestCase() uses CREATE OR ALTER.
    try {
        execute(m_probe, QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(kGuest));
        FbAttachment a;
        a.attach(m_probe, TestEnv::firebirdPassword());
        a.dropDatabase();
    } catch (const FbError &) {
    }
}

// Row 0 of databases() is the catalogue's own and company i sits in row i + 1, so dbs[0] belongs
// to databases().at(1). The tests depend on this shift of one. The aliases are taken from "ABC",
// so at most three companies can be asked for.
QStringList TestSafety::installation(RunInstallation &inst, int companies, bool checkConfig, const QString &firma)
{
    inst.writeConfigScript(kConfigScript);
    inst.writeFirmaScript(firma);
    // The date given to every row, 01.01.2011, lies before the dates of the blocks in the scripts,
    // 01.02.2011 and 01.03.2011.
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), checkConfig);
    QStringList dbs;
    const QString names = QStringLiteral("ABC");
    for (int i = 0; i < companies; ++i) {
        const QString db = inst.createDatabase(QStringLiteral("firma_") + names[i].toLower());
        // Done before the row is added and long before the run, because the company script alters
        // ARTIKLI and would fail on a database without it.
        fillCompany(db);
        inst.addDatabase(QStringLiteral("FIRMA_") + names[i], db, QStringLiteral("01.01.2011"), true,
                         QStringLiteral("1.0.0.%1").arg(i));
        dbs << db;
    }
    // Off for every test that uses this helper; databaseReturnedFromThisRunsCopy() switches it on
    // afterwards.
    inst.state().options().NastPosleGres = false;
    // QVERIFY cannot be used here: it leaves the function with a plain return, which does not
    // compile in one that returns a list. A warning is printed, and the test then fails on its own
    // checks.
    if (!inst.loadScripts())
        qWarning("scripts not loaded");
    return dbs;
}

void TestSafety::copyBeforeTheUpdate()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().KopiranjeBaza = true;
    QVERIFY(::chmod(QFile::encodeName(fileOf(dbs[0])).constData(), 0640) == 0);
    const qint64 sizeA = QFileInfo(fileOf(dbs[0])).size();
    const qint64 sizeB = QFileInfo(fileOf(dbs[1])).size();
    // What the progress showed while the files were copied.
    QList<ProgressState> copying;
    inst.display().onState = [&](const ProgressState &st) {
        if (st.Step == QLatin1String("Kopiranje baze"))
            copying << st;
    };

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("OK"));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("OK"));
    QCOMPARE(StepStateText(s.databases().at(0).Status), QString()); // unchecked
    const QStringList rows = inst.logRows();
    const QStringList expectedStart = {
        QStringLiteral("Info|Update start|||2"),
        QStringLiteral("Info|Zaustavljanje servera|||2"),
        QStringLiteral("FIRMA_A|Kopiranje baze: FIRMA_A|||2"),
        QStringLiteral("FIRMA_B|Kopiranje baze: FIRMA_B|||2"),
        QStringLiteral("Info|Startovanje servera|||2"),
        QStringLiteral("Info|Blokiran pristup bazi: FIRMA_A|||0"),
        QStringLiteral("Info|Blokiran pristup bazi: FIRMA_B|||0"),
        QStringLiteral("Info|Započet update FIRMA_A|||2"),
    };
    QCOMPARE(rows.mid(0, expectedStart.size()), expectedStart);
    QCOMPARE(rows.mid(rows.size() - 2), (QStringList{QStringLiteral("Info|Omogućen pristup bazi: FIRMA_A|||0"),
                                                     QStringLiteral("Info|Omogućen pristup bazi: FIRMA_B|||0")}));

    // The copies hold the databases as they were before the update, file mode included,
    // and the server opens them.
    for (const QString &db : dbs) {
        const QString copy = fileOf(db) + QStringLiteral("_updcopy");
        QVERIFY(fileExists(copy));
        QVERIFY(updated(db));
        const QString copyConnection = RunInstallation::connectionOf(copy);
        QVERIFY(!updated(copyConnection));
        QCOMPARE(articles(copyConnection), kArticles);
    }
    QCOMPARE(modeOf(fileOf(dbs[0]) + QStringLiteral("_updcopy")), 0640);
    QVERIFY(QDir(inst.path(QStringLiteral("db"))).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());

    // One window for the copy, one for the run; the copy's progress in bytes, 64-bit.
    QCOMPARE(inst.display().opened, 2);
    QCOMPARE(inst.display().closed, 2);
    QVERIFY(!copying.isEmpty());
    QCOMPARE(copying.first().Alias, QStringLiteral("FIRMA_A"));
    QCOMPARE(copying.last().Alias, QStringLiteral("FIRMA_B"));
    QCOMPARE(copying.last().KindBarMax, sizeB);
    QCOMPARE(copying.last().KindBar, sizeB);
    QCOMPARE(ProgressCaptions::totalPercent(copying.last()), QStringLiteral("100%"));
    // A file counts as done from the start of its copy.
    QStringList percents;
    for (const ProgressState &st : copying)
        if (const QString percent = ProgressCaptions::totalPercent(st);
            !percent.isEmpty() && (percents.isEmpty() || percents.last() != percent))
            percents << percent;
    QCOMPARE(percents, (QStringList{QString::number(sizeA * 100 / (sizeA + sizeB)) + QLatin1Char('%'),
                                    QStringLiteral("100%")}));
    QVERIFY(inst.display().steps().contains(QStringLiteral("Startovanje servera")));
    QVERIFY(serverUp());
}

void TestSafety::copyIntoAnUnwritableFolder_data()
{
    QTest::addColumn<bool>("validation");
    QTest::newRow("copy only: updated all the same") << false;
    QTest::newRow("with validation: passed over") << true;
}

// One of two companies lies in a folder where no file can be created. Its copy must fail without
// holding up the other one, and whether it is updated all the same depends on which option asked
// for the copy.
void TestSafety::copyIntoAnUnwritableFolder()
{
    QFETCH(bool, validation);
    RunInstallation inst;
    inst.writeConfigScript(kConfigScript);
    inst.writeFirmaScript(kFirmaScript);
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), false);
    // Placed in a folder of its own, because the permission is taken away from the folder as a
    // whole and FIRMA_B must not be affected.
    const QString locked = inst.createDatabase(QStringLiteral("firma_a"), QStringLiteral("locked"));
    const QString open = inst.createDatabase(QStringLiteral("firma_b"));
    fillCompany(locked);
    fillCompany(open);
    inst.addDatabase(QStringLiteral("FIRMA_A"), locked, QStringLiteral("01.01.2011"));
    inst.addDatabase(QStringLiteral("FIRMA_B"), open, QStringLiteral("01.01.2011"));
    QVERIFY(inst.loadScripts());
    inst.useServerControl();
    MainState &s = inst.state();
    // Exactly one of the two options is on. VldBackRest makes its own copy before it validates, so
    // the copy fails under both.
    s.options().KopiranjeBaza = !validation;
    s.options().VldBackRest = validation;
    // Set only after the databases have been created, which needs a writable folder. Folder
    // permissions govern creating files in it, not writing to one that exists, so the database
    // itself can still be updated. Being declared after inst, the guard is also destroyed before
    // it.
    UnwritableFolder guard(inst.path(QStringLiteral("locked")));
    // A process running as root is not bound by permission bits, and the copy would simply
    // succeed.
    if (!guard.reallyUnwritable())
        QSKIP("cannot make a folder unwritable here");

    s.RunUpdate();

    // The failed copy leaves its mark in both data rows, even in the one where the database is
    // then updated.
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("Greška"));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("OK"));
    const QStringList rows = inst.logRows();
    QVERIFY(rows.contains(QStringLiteral("FIRMA_A|Nije uspelo kopiranje baze: FIRMA_A|||1")));
    // The log says why.
    QVERIFY2(rows.contains(QStringLiteral("FIRMA_A|Kopija baze nije napravljena: ") + fileOf(locked)
                           + QStringLiteral("_updcopy: nema dozvole za pristup|||1")),
             qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY(!fileExists(fileOf(locked) + QStringLiteral("_updcopy")));
    QVERIFY(!fileExists(fileOf(locked) + QStringLiteral("_Backup")));
    // With the copy only, the update goes ahead, so ZALIHE is there; with validation the database
    // is passed over and keeps its old tables.
    QCOMPARE(updated(locked), !validation);
    QCOMPARE(articles(locked), kArticles);
    QVERIFY(updated(open));
    if (validation) {
        QCOMPARE(inst.boxTexts(), QStringList{QStringLiteral(
                                      "Update na bazi FIRMA_A neće biti izvršen. Validacija/backup/restore nije uspeo.")});
        QVERIFY(rows.contains(QStringLiteral("Info|Update baze preskočen!FIRMA_A|||1")));
        // A database whose copy failed is not validated.
        QVERIFY(!rows.contains(QStringLiteral("FIRMA_A|Validacija baze|||2")));
        QVERIFY(rows.contains(QStringLiteral("FIRMA_B|Validacija baze|||2")));
    } else {
        QVERIFY(inst.boxTexts().isEmpty());
    }
}

// A catalogue row may name any file: nothing is written beside one that is no database,
// and the log says why.
void TestSafety::fileThatIsNoDatabaseGetsNoCopy()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 1);
    inst.writeFile(QStringLiteral("db/napomene.txt"), QStringLiteral("Napomene o firmi T: ovo nije baza.\n"));
    const QString notes = inst.path(QStringLiteral("db/napomene.txt"));
    inst.addDatabase(QStringLiteral("FIRMA_T"), RunInstallation::connectionOf(notes), QStringLiteral("01.01.2011"));
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().KopiranjeBaza = true;

    s.RunUpdate();

    const QStringList rows = inst.logRows();
    QVERIFY(rows.contains(QStringLiteral("FIRMA_T|Nije uspelo kopiranje baze: FIRMA_T|||1")));
    QVERIFY2(rows.contains(QStringLiteral("FIRMA_T|Kopija baze nije napravljena: ") + notes
                           + QStringLiteral(": nije Firebird baza (nema zaglavlje baze)|||1")),
             qPrintable(rows.join(QLatin1Char('\n'))));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("Greška"));
    QVERIFY(!QFileInfo::exists(notes + QStringLiteral("_updcopy")));
    QFile text(notes);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(text.readAll(), QByteArray("Napomene o firmi T: ovo nije baza.\r\n"));
    // The database beside it is copied and updated as always.
    QVERIFY(fileExists(fileOf(dbs[0]) + QStringLiteral("_updcopy")));
    QVERIFY(updated(dbs[0]));
    QVERIFY(serverUp());
}

void TestSafety::serverThatWillNotStop_data()
{
    QTest::addColumn<bool>("validation");
    QTest::addColumn<bool>("blind");
    QTest::newRow("copy") << false << false;
    QTest::newRow("validation") << true << false;
    // The server answers: it has not stopped, whatever the control says.
    QTest::newRow("a control that does not see the server") << false << true;
}

// The server keeps running under a control that does nothing. The run has to notice this, copy
// nothing, and then either update or pass over the companies depending on the option.
void TestSafety::serverThatWillNotStop()
{
    QFETCH(bool, validation);
    QFETCH(bool, blind);
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    MainState &s = inst.state();
    auto stubborn = std::make_unique<StubbornServer>(blind);
    // Ownership moves to MainState two lines on, so a plain pointer is kept to read the counters
    // after the run.
    StubbornServer *server = stubborn.get();
    s.setServerControl(std::move(stubborn));
    s.options().KopiranjeBaza = !validation;
    s.options().VldBackRest = validation;
    // As an earlier run left it.
    s.databases()[1].Status = StepState::Ok;

    s.RunUpdate();

    // One box for the copy that could not be made. With validation on, one more per company
    // follows when the update passes it over.
    QStringList boxes = {QStringLiteral("Server nije zaustavljen. Nije moguće uraditi kopiranje baze. Update baze prekinut!")};
    if (validation)
        boxes << QStringLiteral("Update na bazi FIRMA_A neće biti izvršen. Validacija/backup/restore nije uspeo.")
              << QStringLiteral("Update na bazi FIRMA_B neće biti izvršen. Validacija/backup/restore nije uspeo.");
    QCOMPARE(inst.boxTexts(), boxes);
    QCOMPARE(inst.op().boxes.first().icon, Operator::Warning);
    // Every company gets a log row of its own about the missing copy, beside the general one. The
    // start of the server is logged although the stop failed.
    QStringList rows = {QStringLiteral("Info|Update start|||2"), QStringLiteral("Info|Zaustavljanje servera|||2"),
                        QStringLiteral("Info|Server nije zaustavljen. Kopiranje baze prekinuto!|||1"),
                        QStringLiteral("FIRMA_A|Kopija baze nije napravljena: server nije zaustavljen|||1"),
                        QStringLiteral("FIRMA_B|Kopija baze nije napravljena: server nije zaustavljen|||1"),
                        QStringLiteral("Info|Startovanje servera|||2")};
    // Stopping is announced only for a server the control sees.
    if (blind)
        rows.removeAt(1);
    QCOMPARE(inst.logRows().mid(0, rows.size()), rows);
    // One attempt to stop and one to start: the start is requested even after a failed stop, so a
    // server that did go down in part is not left that way.
    QCOMPARE(server->stops, 1);
    QCOMPARE(server->starts, 1);
    // Nothing copied, and every database says so.
    for (const QString &db : dbs)
        QVERIFY(!fileExists(fileOf(db) + QStringLiteral("_updcopy")));
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("Greška"));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("Greška"));
    QVERIFY(!inst.logMessages().contains(QStringLiteral("Kopiranje baze: FIRMA_A")));
    // Only copying on: the databases are updated all the same.
    QCOMPARE(updated(dbs[0]), !validation);
    QCOMPARE(updated(dbs[1]), !validation);
}

// Copying a file that the server still writes to could give a broken copy. The server here goes on
// running for 400 ms after the stop request, and the test checks that no copy begins before its
// processes are gone.
void TestSafety::serverSlowToStopIsWaitedFor()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    MainState &s = inst.state();
    auto slow = std::make_unique<SlowServer>(inst.serverControl(), 400);
    SlowServer *server = slow.get();
    s.setServerControl(std::move(slow));
    s.options().KopiranjeBaza = true;
    // Whether anything of the server was left when each file began to be copied.
    QList<bool> serverLeft;
    inst.display().onState = [&](const ProgressState &st) {
        // A bar at 0 marks the state shown as a file's copy begins, so the later states of the
        // same file are left out.
        if (st.Step == QLatin1String("Kopiranje baze") && st.KindBar == 0) {
            // Looked up among the processes directly, because the control under test is the one
            // that delays the stop.
            const auto p = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
            serverLeft << (!p.guardians.isEmpty() || !p.servers.isEmpty());
        }
    };

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(server->stops, 1);
    // Without this the next check would also pass if no copy had been seen at all.
    QVERIFY(!serverLeft.isEmpty());
    QVERIFY(!serverLeft.contains(true));
    for (int row : {1, 2})
        QCOMPARE(StepStateText(s.databases().at(row).Status), QStringLiteral("OK"));
    for (const QString &db : dbs) {
        const QString copy = RunInstallation::connectionOf(fileOf(db) + QStringLiteral("_updcopy"));
        QCOMPARE(articles(copy), kArticles);
        QVERIFY(!updated(copy));
        QVERIFY(updated(db));
    }
    QVERIFY(serverUp());
}

// An earlier copy must not be lost before the new one has proved itself. It is moved aside under
// ".old" and deleted only when the server is up again; the hook on the start catches the files at
// the moment between.
void TestSafety::lastNightsCopyStaysUntilTheServerIsBack()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 1);
    const QString file = fileOf(dbs[0]);
    const QString copy = file + QStringLiteral("_updcopy");
    const QString old = copy + QStringLiteral(".old");
    {
        // The content is plain text and no database, so it can be recognised wherever the file is
        // moved to.
        QFile lastNight(copy);
        QVERIFY(lastNight.open(QIODevice::WriteOnly));
        lastNight.write("last night's copy");
    }
    MainState &s = inst.state();
    // A delay of 0 stops the server at the first query after the request. This control is used
    // here for its onStart hook, not for its slowness.
    auto control = std::make_unique<SlowServer>(inst.serverControl(), 0);
    // What lay where when the server was started again.
    QByteArray asideAtStart;
    qint64 copyAtStart = -1;
    control->onStart = [&] {
        QFile f(old);
        // A missing file gives a marker of its own, so a failure shows whether the file was gone
        // or merely empty.
        asideAtStart = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        copyAtStart = QFileInfo(copy).size();
    };
    s.setServerControl(std::move(control));
    s.options().KopiranjeBaza = true;
    // Measured before the run: the copy is made before the update, so this is the size it must
    // have.
    const qint64 size = QFileInfo(file).size();

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("OK"));
    // The new copy was in place, the old one still aside, while the server was down ...
    QCOMPARE(asideAtStart, QByteArray("last night's copy"));
    QCOMPARE(copyAtStart, size);
    // ... and freed once it was back.
    QVERIFY(!fileExists(old));
    const QString copyConnection = RunInstallation::connectionOf(copy);
    QCOMPARE(articles(copyConnection), kArticles);
    QVERIFY(!updated(copyConnection));
    QVERIFY(updated(dbs[0]));
    QVERIFY(!inst.logRows().join(QLatin1Char('\n')).contains(QStringLiteral("Prethodna kopija")));
}

void TestSafety::validationDisconnectsUsers()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2, true);
    MainState &s = inst.state();
    // The catalogue's own row, as the catalogue names it: an alias, which names no file.
    const QString alias = TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR");
    RunInstallation::recreateCatalogue(alias, QDateTime(QDate(2011, 1, 1), QTime(0, 0)));
    const QString aliasFile = QDir(TestEnv::firebirdDataDir()).filePath(QStringLiteral("vuvurazor.fdb"));
    s.databases()[0].Path = alias;
    inst.useServerControl();
    s.options().VldBackRest = true;

    // A user attaches to FIRMA_A after the copy, as its validation begins.
    FbAttachment user;
    inst.display().onState = [&](const ProgressState &st) {
        if (!user.isAttached() && st.Alias == QLatin1String("FIRMA_A") && st.Step == QLatin1String("Validacija baze"))
            user.attach(dbs[0], kGuestPassword, kGuest);
    };

    s.RunUpdate();

    // The catalogue gets its copy from the file behind the alias; validation works on files
    // the row names, so it is passed over all the same.
    QCOMPARE(inst.boxTexts(),
             (QStringList{QStringLiteral("Fajl :VuvuraZOR ne postoji na lokalnom serveru!"),
                          QStringLiteral("Validacija baze 'VuvuraZOR' nije uspela!"),
                          QStringLiteral("Na bazi 'FIRMA_A' ima prijavljenih korisnika. Korisnici će biti diskonektovani."),
                          QStringLiteral("Update na bazi VuvuraZOR neće biti izvršen. Validacija/backup/restore nije "
                                         "uspeo.")}));
    QCOMPARE(inst.op().boxes.at(2).icon, Operator::Information);
    QVERIFY(user.isAttached());
    // The restart ended the user's attachment.
    QVERIFY_THROWS_EXCEPTION(FbError, {
        FbTransaction tr(user);
        FbStatement q(user);
        q.open(tr, QStringLiteral("select count(*) from RDB$DATABASE"));
        q.next();
    });

    const QStringList rows = inst.logRows();
    const QStringList expected = {
        QStringLiteral("Info|Update start|||2"),
        QStringLiteral("Info|Zaustavljanje servera|||2"),
        QStringLiteral("VuvuraZOR|Kopiranje baze: VuvuraZOR|||2"),
        QStringLiteral("VuvuraZOR|Baza VuvuraZOR je fajl %1 (po podatku servera); kopira se u %1_updcopy|||2")
            .arg(aliasFile),
        QStringLiteral("FIRMA_A|Kopiranje baze: FIRMA_A|||2"),
        QStringLiteral("FIRMA_B|Kopiranje baze: FIRMA_B|||2"),
        QStringLiteral("Info|Startovanje servera|||2"),
        QStringLiteral("VuvuraZOR|Validacija baze|||2"),
        QStringLiteral("Info|Validacija baze 'VuvuraZOR' nije uspela|||1"),
        QStringLiteral("FIRMA_A|Validacija baze|||2"),
        QStringLiteral("Info|Zaustavljanje servera|||2"),
        QStringLiteral("Info|Startovanje servera|||2"),
        QStringLiteral("FIRMA_A|Backup baze|||2"),
        QStringLiteral("FIRMA_A|Restore baze|||2"),
        // Nobody else on FIRMA_B: counted 1, the server is not restarted.
        QStringLiteral("FIRMA_B|Validacija baze|||2"),
        QStringLiteral("FIRMA_B|Backup baze|||2"),
        QStringLiteral("FIRMA_B|Restore baze|||2"),
        QStringLiteral("Info|Blokiran pristup bazi: FIRMA_A|||0"),
        QStringLiteral("Info|Blokiran pristup bazi: FIRMA_B|||0"),
        // The catalogue's own row: validation passed it over.
        QStringLiteral("Info|Update baze preskočen!VuvuraZOR|||1"),
        QStringLiteral("Info|Započet update FIRMA_A|||2"),
    };
    QCOMPARE(rows.mid(0, expected.size()), expected);
    QCOMPARE(StepStateText(s.databases().at(0).Status), QStringLiteral("Greška"));
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("OK"));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("OK"));
    for (const QString &db : dbs) {
        QVERIFY(fileExists(fileOf(db) + QStringLiteral("_Backup")));
        QVERIFY(fileExists(fileOf(db) + QStringLiteral("_updcopy")));
        QVERIFY(updated(db));
        QCOMPARE(articles(db), kArticles);
    }
    // One progress window per database validation looked at, besides the copy's and the run's.
    QCOMPARE(inst.display().opened, 5);
    QCOMPARE(inst.display().closed, 5);
    QFile::remove(aliasFile + QStringLiteral("_updcopy"));
}

void TestSafety::catalogueThroughItsAliasIsCopied()
{
    RunInstallation inst;
    installation(inst, 1, true);
    MainState &s = inst.state();
    // The catalogue's row names the alias of databases.conf: the server knows its file.
    const QString alias = TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR");
    RunInstallation::recreateCatalogue(alias, QDateTime(QDate(2011, 1, 1), QTime(0, 0)));
    const QString file = QDir(TestEnv::firebirdDataDir()).filePath(QStringLiteral("vuvurazor.fdb"));
    const QString copy = file + QStringLiteral("_updcopy");
    QFile::remove(copy);
    s.databases()[0].Path = alias;
    inst.useServerControl();
    s.options().KopiranjeBaza = true;

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    const QStringList rows = inst.logRows();
    const QStringList expected = {
        QStringLiteral("Info|Update start|||2"),
        QStringLiteral("Info|Zaustavljanje servera|||2"),
        QStringLiteral("VuvuraZOR|Kopiranje baze: VuvuraZOR|||2"),
        QStringLiteral("VuvuraZOR|Baza VuvuraZOR je fajl %1 (po podatku servera); kopira se u %2|||2").arg(file, copy),
        QStringLiteral("FIRMA_A|Kopiranje baze: FIRMA_A|||2"),
        QStringLiteral("Info|Startovanje servera|||2"),
    };
    QCOMPARE(rows.mid(0, expected.size()), expected);
    QCOMPARE(StepStateText(s.databases().at(0).Status), QStringLiteral("OK"));
    // The copy holds the catalogue from before the Config script; the server opens it.
    QVERIFY(fileExists(copy));
    QVERIFY(RunInstallation::relationExists(alias, QStringLiteral("KORISNICI")));
    QVERIFY(!RunInstallation::relationExists(RunInstallation::connectionOf(copy), QStringLiteral("KORISNICI")));
    QVERIFY(RunInstallation::relationExists(RunInstallation::connectionOf(copy), QStringLiteral("ALIAS")));
    QVERIFY(serverUp());
    QFile::remove(copy);
}

void TestSafety::restoreFromATruncatedBackupPutsTheCopyBack_data()
{
    QTest::addColumn<bool>("copyAfter");
    QTest::newRow("validation") << false;
    // The copy that follows the validation succeeds; the failure must still count.
    QTest::newRow("validation, then the copy") << true;
}

// A restore that read only part of its backup leaves a database with rows missing. The run must
// notice this, stop the server, put the copy back and go on with the other companies, which are
// not to suffer from it.
void TestSafety::restoreFromATruncatedBackupPutsTheCopyBack()
{
    QFETCH(bool, copyAfter);
    RunInstallation inst;
    const QStringList dbs = installation(inst, 3);
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().VldBackRest = true;
    s.options().KopiranjeBaza = copyAfter;
    // Between the backup and the restore of FIRMA_A, its backup file loses its second
    // half: the restore replaces the database with what it read, and reports no error.
    const QString backupA = fileOf(dbs[0]) + QStringLiteral("_Backup");
    bool truncated = false;
    // Whether the server was down while the copy was put back.
    QString serverWhilePuttingBack = QStringLiteral("not seen");
    inst.display().onState = [&](const ProgressState &st) {
        // The step is announced after the backup is finished and before the restore opens the
        // file, so cutting the file here falls exactly between the two. The flag keeps a repeated
        // state from halving it again.
        if (!truncated && st.Alias == QLatin1String("FIRMA_A") && st.Step == QLatin1String("Restore baze")) {
            truncated = true;
            QFile f(backupA);
            QVERIFY(f.resize(f.size() / 2));
        }
        if (st.Step == QLatin1String("Vracanje baze FIRMA_A")) {
            // Replacing the file under a running server would damage it, so both the guardian and
            // the server must be gone at this step.
            const auto p = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
            serverWhilePuttingBack = p.guardians.isEmpty() && p.servers.isEmpty() ? QStringLiteral("down")
                                                                                  : QStringLiteral("running");
        }
    };

    s.RunUpdate();

    QVERIFY(truncated);
    QCOMPARE(serverWhilePuttingBack, QStringLiteral("down"));
    // The order of the boxes: the failed restore, the copy put back, and last the update that
    // passes FIRMA_A over. FIRMA_B and FIRMA_C cause none.
    QCOMPARE(inst.boxTexts(),
             (QStringList{QStringLiteral("Restore baze 'FIRMA_A' nije uspeo!"),
                          QStringLiteral("Vraćanje kopije baze uspelo. Update baze prekinut."),
                          QStringLiteral("Update na bazi FIRMA_A neće biti izvršen. Validacija/backup/restore nije "
                                         "uspeo.")}));
    QCOMPARE(inst.op().boxes.at(0).icon, Operator::Error);
    QCOMPARE(inst.op().boxes.at(1).icon, Operator::Warning);
    const QStringList rows = inst.logRows();
    // These rows must follow one another without a gap. The last belongs to FIRMA_B and shows that
    // its validation begins only after the server has been started again.
    const QStringList putBack = {
        QStringLiteral("FIRMA_A|Restore baze|||2"),
        QStringLiteral("FIRMA_A|Restore nije završen: backup fajl ") + backupA
            + QStringLiteral(" nije pročitan do kraja|||1"),
        QStringLiteral("Info|Restore baze 'FIRMA_A' nije uspeo|||1"),
        QStringLiteral("Info|Zaustavljanje servera|||2"),
        QStringLiteral("Info|Vracanje baze FIRMA_A|||2"),
        QStringLiteral("FIRMA_A|Kopija baze vraćena: ") + fileOf(dbs[0]) + QStringLiteral("_updcopy|||2"),
        QStringLiteral("Info|Startovanje servera|||2"),
        QStringLiteral("FIRMA_B|Validacija baze|||2"),
    };
    // The block is found by its first row, since the number of rows before it is of no interest
    // here. A result of -1 is reported with the whole log.
    const int at = rows.indexOf(putBack.first());
    QVERIFY2(at >= 0, qPrintable(rows.join(QLatin1Char('\n'))));
    QCOMPARE(rows.mid(at, putBack.size()), putBack);
    QVERIFY(rows.contains(QStringLiteral("Info|Update baze preskočen!FIRMA_A|||1")));
    // The database opens with every row it had and was not updated.
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("Greška"));
    QCOMPARE(articles(dbs[0]), kArticles);
    QVERIFY(!updated(dbs[0]));
    // The returned file must have the mode of the copy it was made from.
    QCOMPARE(modeOf(fileOf(dbs[0])), modeOf(fileOf(dbs[0]) + QStringLiteral("_updcopy")));
    // One failed restore fails that database only: the others are validated, backed up,
    // restored and updated.
    for (int i = 1; i < 3; ++i) {
        const QString alias = QStringLiteral("FIRMA_") + QStringLiteral("ABC")[i];
        QCOMPARE(StepStateText(s.databases().at(i + 1).Status), QStringLiteral("OK"));
        for (const QString &step : {QStringLiteral("Validacija baze"), QStringLiteral("Backup baze"),
                                    QStringLiteral("Restore baze")})
            QVERIFY2(rows.contains(alias + QLatin1Char('|') + step + QStringLiteral("|||2")), qPrintable(alias + step));
        QVERIFY(fileExists(fileOf(dbs[i]) + QStringLiteral("_Backup")));
        QVERIFY(updated(dbs[i]));
        QCOMPARE(articles(dbs[i]), kArticles);
    }
    QVERIFY(serverUp());
}

// A termination request must not interrupt the return of a copy, or the database would be left
// half restored. The run finishes that step, starts the server, and only then gives up the rest of
// the work.
void TestSafety::terminationSignalWhileTheCopyIsPutBack()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().VldBackRest = true;
    // The run learns of the signal only through this check, which it calls at points of its own
    // choosing.
    s.setTerminationCheck([] { return TerminationSignals::requested(); });
    // FIRMA_A's backup is cut short before its restore; the signal comes as its copy is
    // being put back.
    const QString backupA = fileOf(dbs[0]) + QStringLiteral("_Backup");
    bool truncated = false;
    bool signalled = false;
    inst.display().onState = [&](const ProgressState &st) {
        if (!truncated && st.Alias == QLatin1String("FIRMA_A") && st.Step == QLatin1String("Restore baze")) {
            truncated = true;
            QFile f(backupA);
            QVERIFY(f.resize(f.size() / 2));
        }
        if (!signalled && st.Step == QLatin1String("Vracanje baze FIRMA_A")) {
            signalled = true;
            // raise() returns only after the handler has run in this thread, so the request is
            // already noted when the callback goes back to the step it interrupted.
            std::raise(SIGTERM);
        }
    };

    s.RunUpdate();

    QVERIFY(signalled);
    const QStringList rows = inst.logRows();
    // The copy went back all the same, and the server was started again.
    const int returned =
        rows.indexOf(QStringLiteral("FIRMA_A|Kopija baze vraćena: ") + fileOf(dbs[0]) + QStringLiteral("_updcopy|||2"));
    QVERIFY2(returned >= 0, qPrintable(rows.join(QLatin1Char('\n'))));
    QCOMPARE(rows.at(returned + 1), QStringLiteral("Info|Startovanje servera|||2"));
    QVERIFY(serverUp());
    QCOMPARE(articles(dbs[0]), kArticles);
    // FIRMA_B is not validated, and nothing is updated.
    QVERIFY(rows.contains(QStringLiteral("FIRMA_B|Validacija baze nije urađena: update prekinut|||1")));
    QVERIFY(!rows.contains(QStringLiteral("FIRMA_B|Validacija baze|||2")));
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("Greška"));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("Greška"));
    // Both databases are as before: no new table, all rows, and open to an ordinary user, so no
    // block or shutdown was left on them.
    for (const QString &db : dbs) {
        QVERIFY(!updated(db));
        QCOMPARE(articles(db), kArticles);
        QVERIFY(attachAs(db, kGuest, kGuestPassword).isEmpty());
    }
}

// When the restore is refused before it replaces anything, the database is still whole and newer
// than its copy. Putting the copy back would then lose what was committed since, so the run has to
// leave the file alone.
void TestSafety::restoreRefusedWhileAUserIsAttachedKeepsTheDatabase()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().VldBackRest = true;
    // After the copy a row is committed; as the restore begins a user attaches, commits
    // another and stays: the restore cannot replace a database in use.
    FbAttachment user;
    inst.display().onState = [&](const ProgressState &st) {
        if (st.Alias != QLatin1String("FIRMA_A"))
            return;
        // The count serves as the condition for inserting once: after the row is in, there are 301
        // articles and a repeated state does nothing. The row comes after the copy, so the copy
        // does not have it.
        if (st.Step == QLatin1String("Backup baze") && articles(dbs[0]) == kArticles)
            execute(dbs[0], QStringLiteral("INSERT INTO ARTIKLI VALUES (1000, 'posle kopije')"));
        if (st.Step == QLatin1String("Restore baze") && !user.isAttached()) {
            // The attachment stays open beyond this callback, until after the run. That is what
            // makes the restore fail; the committed row shows that the database was in real use
            // meanwhile.
            user.attach(dbs[0], TestEnv::firebirdPassword());
            FbTransaction tr(user);
            FbStatement st(user);
            st.executeScript(tr, QStringLiteral("INSERT INTO ARTIKLI VALUES (1001, 'za vreme restore-a')"));
            tr.commit();
        }
    };

    s.RunUpdate();

    QVERIFY(user.isAttached());
    // Given up before the checks, so the test's own user does not stand in their way.
    user.detach();
    QCOMPARE(inst.boxTexts(),
             (QStringList{QStringLiteral("Restore baze 'FIRMA_A' nije uspeo!"),
                          QStringLiteral("Baza je ostala nepromenjena, kopija baze nije vraćena. Update baze prekinut."),
                          QStringLiteral("Update na bazi FIRMA_A neće biti izvršen. Validacija/backup/restore nije "
                                         "uspeo.")}));
    const QStringList rows = inst.logRows();
    QVERIFY(rows.contains(QStringLiteral("Info|Restore baze 'FIRMA_A' nije uspeo|||1")));
    // The server's own reason, then what became of the database.
    const int failed = rows.indexOf(QStringLiteral("Info|Restore baze 'FIRMA_A' nije uspeo|||1"));
    QVERIFY2(rows.at(failed - 1).startsWith(QLatin1String("FIRMA_A|")) && rows.at(failed - 1).contains(QLatin1String("in use")),
             qPrintable(rows.at(failed - 1)));
    QCOMPARE(rows.at(failed + 1), QStringLiteral("FIRMA_A|Restore nije zamenio bazu: baza je ostala nepromenjena, "
                                                 "kopija baze nije vraćena|||2"));
    QVERIFY(rows.filter(QStringLiteral("Kopija baze vraćena")).isEmpty());
    QVERIFY(!rows.contains(QStringLiteral("Info|Vracanje baze FIRMA_A|||2")));
    // The server was stopped once only, for the copy.
    QCOMPARE(rows.count(QStringLiteral("Info|Zaustavljanje servera|||2")), 1);
    // Every committed row is there; the database was not updated.
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("Greška"));
    // The 300 original rows plus numbers 1000 and 1001. A returned copy would show 300.
    QCOMPARE(articles(dbs[0]), kArticles + 2);
    QVERIFY(!updated(dbs[0]));
    QVERIFY(rows.contains(QStringLiteral("Info|Update baze preskočen!FIRMA_A|||1")));
    QCOMPARE(StepStateText(s.databases().at(2).Status), QStringLiteral("OK"));
    QVERIFY(updated(dbs[1]));
    QVERIFY(serverUp());
}

// The two rows place the failure at different points: in the middle of FIRMA_A's validation, or
// before validation has begun at all. The column validated tells the test where the border between
// the two kinds of log rows lies.
void TestSafety::serverFailureDuringValidationFailsTheRest_data()
{
    QTest::addColumn<bool>("afterCopy"); // the server does not start after the copy
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("validated"); // how many databases validation began with

    const auto skipped = [](const QString &alias) {
        return QStringLiteral("Update na bazi ") + alias
            + QStringLiteral(" neće biti izvršen. Validacija/backup/restore nije uspeo.");
    };
    // A user is on FIRMA_A and the server will not stop to disconnect him.
    QTest::newRow("will not stop to disconnect users")
        << false
        << QStringList{QStringLiteral("Na bazi 'FIRMA_A' ima prijavljenih korisnika. Korisnici će biti diskonektovani."),
                       QStringLiteral("Server nije zaustavljen. Nije moguće uraditi validaciju baze. Update baze prekinut!"),
                       skipped(QStringLiteral("FIRMA_A")), skipped(QStringLiteral("FIRMA_B")),
                       skipped(QStringLiteral("FIRMA_C"))}
        << 1;
    // Nothing can be validated; blocking access then finds no server and ends the run.
    QTest::newRow("will not start after the copy") << true
                                                   << QStringList{QStringLiteral("Server nije startovan. Update baze prekinut!")}
                                                   << 0;
}

// Once the server cannot be stopped or started, validating further databases is pointless. All
// three must be marked as failed and none updated, and the log must name each database that was
// not reached.
void TestSafety::serverFailureDuringValidationFailsTheRest()
{
    QFETCH(bool, afterCopy);
    QFETCH(QStringList, boxes);
    QFETCH(int, validated);
    RunInstallation inst;
    const QStringList dbs = installation(inst, 3);
    MainState &s = inst.state();
    auto refusing = std::make_unique<RefusingServer>(inst.serverControl());
    RefusingServer *server = refusing.get();
    s.setServerControl(std::move(refusing));
    s.options().VldBackRest = true;
    // Set before the run in the second data row: the stop for the copy works, the start after it
    // does nothing, and the server stays down.
    server->refuseStart = afterCopy;
    FbAttachment user;
    inst.display().onState = [&](const ProgressState &st) {
        if (!afterCopy && !user.isAttached() && st.Alias == QLatin1String("FIRMA_A")
            && st.Step == QLatin1String("Validacija baze")) {
            // Refusing begins only here, after the stop for the copy has succeeded. Set earlier,
            // it would make the copy fail and the validation would never be reached.
            server->refuse = true;
            user.attach(dbs[0], TestEnv::firebirdPassword());
        }
    };

    s.RunUpdate();

    if (user.isAttached())
        user.detach();
    // Only the leading boxes are compared; others may follow them.
    QCOMPARE(inst.boxTexts().mid(0, boxes.size()), boxes);
    const QStringList rows = inst.logRows();
    if (!afterCopy)
        QVERIFY(rows.contains(QStringLiteral("Info|Server nije zaustavljen. Validacija baze prekinuta!|||1")));
    // The databases after the failure were not validated, and the log says so, one row each.
    for (int i = 0; i < 3; ++i) {
        const QString alias = QStringLiteral("FIRMA_") + QStringLiteral("ABC")[i];
        QCOMPARE(StepStateText(s.databases().at(i + 1).Status), QStringLiteral("Greška"));
        // With validated at 1, FIRMA_A has the row for a validation that began and no row for one
        // left out, while FIRMA_B and FIRMA_C have it the other way round. With 0 all three count
        // as left out.
        QCOMPARE(rows.count(alias + QStringLiteral("|Validacija baze nije urađena: server nije zaustavljen ili nije "
                                                   "startovan|||1")),
                 i < validated ? 0 : 1);
        QCOMPARE(rows.count(alias + QStringLiteral("|Validacija baze|||2")), i < validated ? 1 : 0);
    }
    if (afterCopy) {
        // The server is down because the control refused the start. It is restarted past that
        // control, since the checks below need to query the databases.
        QVERIFY(!serverUp());
        TestEnv::restartPrivateServer();
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!updated(dbs[i]));
        QCOMPARE(articles(dbs[i]), kArticles);
    }
    QVERIFY(serverUp());
}

void TestSafety::restoreKeepsThePageSizeAndTheBackupItsMode()
{
    RunInstallation inst;
    inst.writeConfigScript(kConfigScript);
    inst.writeFirmaScript(kFirmaScript);
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), false);
    // Pages of 16 KiB and an index on a key of 1,500 bytes, which pages of 4 KiB cannot hold.
    const QString db = RunInstallation::connectionOf(inst.path(QStringLiteral("db/firma_a.fdb")));
    {
        FbAttachment a;
        a.createDatabase(db, TestEnv::firebirdPassword(), 16384);
        a.detach();
    }
    fillCompany(db);
    execute(db, QStringLiteral("CREATE TABLE OPISI (ID INTEGER NOT NULL PRIMARY KEY, "
                               "OPIS VARCHAR(1500) CHARACTER SET WIN1250)"));
    execute(db, QStringLiteral("CREATE INDEX OPISI_OPIS ON OPISI (OPIS)"));
    execute(db, QStringLiteral("INSERT INTO OPISI VALUES (1, '%1')").arg(QString(1500, QLatin1Char('x'))));
    inst.addDatabase(QStringLiteral("FIRMA_A"), db, QStringLiteral("01.01.2011"));
    QVERIFY(inst.loadScripts());
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().VldBackRest = true;
    // Readable by its owner only; an earlier backup left readable by everyone.
    QVERIFY(::chmod(QFile::encodeName(fileOf(db)).constData(), 0600) == 0);
    const QString backup = fileOf(db) + QStringLiteral("_Backup");
    {
        QFile old(backup);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier backup");
    }
    QVERIFY(::chmod(QFile::encodeName(backup).constData(), 0644) == 0);

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(StepStateText(s.databases().at(1).Status), QStringLiteral("OK"));
    QVERIFY(inst.logRows().contains(QStringLiteral("FIRMA_A|Restore baze|||2")));
    QCOMPARE(pageSizeOf(db), 16384);
    QCOMPARE(RunInstallation::query(db, QStringLiteral("select coalesce(RDB$INDEX_INACTIVE, 0) from RDB$INDICES "
                                                       "where RDB$INDEX_NAME = 'OPISI_OPIS'")),
             QVariantList{0});
    QCOMPARE(RunInstallation::query(db, QStringLiteral("select count(*) from OPISI where OPIS starting with 'xxx'")),
             QVariantList{1});
    QVERIFY(updated(db));
    QCOMPARE(modeOf(fileOf(db)), 0600);
    QCOMPARE(modeOf(backup), 0600);
    QVERIFY(QFileInfo(backup).size() > 1000);

    // A page size that cannot be read: the log says so, and the restore keeps the
    // backup's.
    const std::unique_ptr<ServerGuard> guard = s.serverGuard();
    DatabaseRestore restore(*guard, s.events(), s.op(), TestEnv::firebirdServer(), s.databasePassword(),
                            s.runSignals().pump);
    DatabaseBackup backups(s.op(), TestEnv::firebirdServer(), s.databasePassword(), s.runSignals().pump);
    QCOMPARE(restore.DatabasePageSize(QStringLiteral("FIRMA_X"), inst.path(QStringLiteral("db/nema.fdb"))), 0);
    const QStringList rows = inst.logRows();
    QVERIFY2(rows.last().startsWith(QStringLiteral("FIRMA_X|Veličina stranice baze nije pročitana: "))
                 && rows.last().endsWith(QStringLiteral(". Restore zadržava veličinu stranice iz backup-a.|||1")),
             qPrintable(rows.last()));
    QVERIFY(backups.BackupDatabase(fileOf(db)));
    QVERIFY(restore.RestoreDatabase(QStringLiteral("FIRMA_X"), fileOf(db), 0));
    QCOMPARE(pageSizeOf(db), 16384);
}

void TestSafety::missingFileIsNotValidated()
{
    RunInstallation inst;
    installation(inst, 1);
    MainState &s = inst.state();
    DatabaseValidation validation(s.events(), s.op(), TestEnv::firebirdServer(), s.databasePassword(),
                                  s.runSignals().pump);
    const QString missing = inst.path(QStringLiteral("db/nema.fdb"));

    QCOMPARE(validation.ValidateDatabase(QStringLiteral("FIRMA_X"), missing), -1);
    // A connection string reduced to its path names the file; an alias names none.
    QCOMPARE(validation.ValidateDatabase(QStringLiteral("VuvuraZOR"), QStringLiteral("VuvuraZOR")), -1);
    QCOMPARE(inst.boxTexts(), (QStringList{QStringLiteral("Fajl :") + missing + QStringLiteral(" ne postoji na lokalnom serveru!"),
                                           QStringLiteral("Fajl :VuvuraZOR ne postoji na lokalnom serveru!")}));
    // A clean database validates without findings.
    QCOMPARE(validation.ValidateDatabase(QStringLiteral("FIRMA_A"), fileOf(s.databases().at(1).Path)), 0);
}

// Both companies hit an error at the second statement, after ZALIHE has been created. The operator
// has FIRMA_A returned from the copy and lets FIRMA_B go on, so the two must end in different
// states.
void TestSafety::databaseReturnedFromThisRunsCopy()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2, false, kFirmaScriptWithError);
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().KopiranjeBaza = true;
    s.options().NastPosleGres = true;
    s.options().VratiBazu = true;
    // FIRMA_A stops after its error and is returned; FIRMA_B goes on.
    inst.op().boxReplies << Operator::Yes << Operator::No;
    QString serverWhilePuttingBack = QStringLiteral("not seen");
    inst.display().onState = [&](const ProgressState &st) {
        if (st.Step == QLatin1String("Vracanje baze FIRMA_A")) {
            const auto p = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
            serverWhilePuttingBack = p.guardians.isEmpty() && p.servers.isEmpty() ? QStringLiteral("down")
                                                                                  : QStringLiteral("running");
        }
    };

    s.RunUpdate();

    const QStringList messages = inst.logMessages();
    QVERIFY(messages.contains(QStringLiteral("Vracanje baze FIRMA_A")));
    QVERIFY2(messages.contains(QStringLiteral("Kopija baze vraćena: ") + fileOf(dbs[0]) + QStringLiteral("_updcopy")),
             qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(serverWhilePuttingBack, QStringLiteral("down"));
    // What the update did before the error is gone with the returned file; FIRMA_B kept it.
    QVERIFY(!updated(dbs[0]));
    QCOMPARE(articles(dbs[0]), kArticles);
    QVERIFY(updated(dbs[1]));
    // Once after the copying and once after FIRMA_A was put back.
    QCOMPARE(messages.count(QStringLiteral("Startovanje servera")), 2);
    QVERIFY(serverUp());
    // Back at its state before the run, FIRMA_A reached no version: nothing to stamp.
    QCOMPARE(s.versions().count(), 1);
    QCOMPARE(s.versions().at(0).Alias, QStringLiteral("FIRMA_B"));
    QVERIFY(messages.contains(QStringLiteral("Baza FIRMA_A je vraćena iz kopije; verzija neće biti upisana")));
    s.versions().SetAllChecked(true);
    s.WriteVersions();
    QCOMPARE(inst.catalogueVersion(QStringLiteral("FIRMA_A")).toString(), QStringLiteral("1.0.0.0"));
}

// The control sees no server although one is running. Trusting it would mean writing over an open
// database, so the return has to find out by asking the server itself.
void TestSafety::noReturnWhileTheServerRuns()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 1);
    MainState &s = inst.state();
    s.setServerControl(std::make_unique<StubbornServer>(true));
    QFile copy(fileOf(dbs[0]) + QStringLiteral("_updcopy"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // If this text were put in place of the database, the count of articles at the end could not
    // be read.
    copy.write("not a database");
    copy.close();
    SafetyOptions options;
    options.ServerName = TestEnv::firebirdServer();
    const std::unique_ptr<ServerGuard> guard = s.serverGuard();
    const std::unique_ptr<SafetyActions> safety = s.safetyActions(*guard, options);

    QVERIFY(!safety->returnDatabase(QStringLiteral("FIRMA_A"), dbs[0]));

    // The server answers, whatever the control sees: the file is left as it is, and the
    // server is started all the same.
    QCOMPARE(inst.logRows(), (QStringList{QStringLiteral("FIRMA_A|Server nije zaustavljen. Kopija baze nije vraćena!|||1"),
                                          QStringLiteral("Info|Startovanje servera|||2")}));
    QVERIFY(inst.boxTexts().isEmpty());
    QCOMPARE(articles(dbs[0]), kArticles);
}

void TestSafety::singleUserModeKeepsOthersOut_data()
{
    QTest::addColumn<bool>("validation");
    QTest::newRow("single-user mode") << false;
    QTest::newRow("single-user mode and a restore") << true;
}

void TestSafety::singleUserModeKeepsOthersOut()
{
    QFETCH(bool, validation);
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    // Only the validation needs to stop and start the server; single-user mode alone is switched
    // through attachments.
    if (validation)
        inst.useServerControl();
    MainState &s = inst.state();
    s.options().SingleUsrMod = true;
    s.options().VldBackRest = validation;

    // While FIRMA_A is updated: nobody else gets in, not even another SYSDBA.
    QString guest = QStringLiteral("not tried");
    QString secondSysdba = QStringLiteral("not tried");
    // The hook is called from inside the run, on the same thread, so the tries happen while
    // FIRMA_A is really shut for others. The initial text "not tried" serves as the guard for
    // doing it once, and it also makes the checks below fail if the moment never came.
    inst.onPump([&] {
        const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
        if (guest == QLatin1String("not tried") && st.Alias == QLatin1String("FIRMA_A")
            && st.Action.startsWith(QLatin1String("ALTER TABLE"))) {
            guest = attachAs(dbs[0], kGuest, kGuestPassword);
            secondSysdba = attachAs(dbs[0], QStringLiteral("SYSDBA"), TestEnv::firebirdPassword());
        }
    });

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QVERIFY2(guest.contains(QLatin1String("shutdown")), qPrintable(guest));
    QVERIFY2(secondSysdba.contains(QLatin1String("shutdown")), qPrintable(secondSysdba));
    // The run's own attachment got in.
    QVERIFY(updated(dbs[0]));
    QVERIFY(updated(dbs[1]));
    const QStringList rows = inst.logRows();
    for (const QString &alias : {QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")}) {
        QVERIFY(rows.contains(alias + QStringLiteral("|Baza postavljena u single-user mode|||2")));
        QVERIFY(rows.contains(alias + QStringLiteral("|Baza postavljena u multi-user mode|||2")));
    }
    // The configuration database (not checked here) is never switched.
    QVERIFY(!inst.logRows().filter(QRegularExpression(QStringLiteral("^VuvuraZOR\\|"))).size());
    // Online again for everybody.
    for (const QString &db : dbs)
        QVERIFY2(attachAs(db, kGuest, kGuestPassword).isEmpty(), qPrintable(attachAs(db, kGuest, kGuestPassword)));
    QCOMPARE(StepStateText(s.databases().at(1).SingleUser), QString());
    QCOMPARE(StepStateText(s.databases().at(2).SingleUser), QString());
}

void TestSafety::failedShutdownIsNotBroughtOnline()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    MainState &s = inst.state();
    s.options().SingleUsrMod = true;
    // A second company row named like the configuration database in another case, and
    // one whose file is missing.
    s.databases()[1].Alias = QStringLiteral("VuvuraZor");
    s.databases()[2].Path = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
    // The catalogue holds what the list shows.
    RunInstallation::execute(inst.catalogue(),
                             {QStringLiteral("update ALIAS set IME = 'VuvuraZor' where IME = 'FIRMA_A'"),
                              QStringLiteral("update ALIAS set STAZA = '%1' where IME = 'FIRMA_B'")
                                  .arg(s.databases().at(2).Path)});

    s.RunUpdate();

    const QStringList rows = inst.logRows();
    // Passed over as a row that takes the catalogue's name: never shut down.
    QVERIFY(rows.filter(QRegularExpression(QStringLiteral("^VuvuraZor\\|Baza (nije )?postavljena"))).isEmpty());
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^VuvuraZor\\|Baza 'VuvuraZor' je preskočena"))).size(), 1);
    QCOMPARE(StepStateText(s.databases().at(1).SingleUser), QString());
    // Logged twice: the server's text, then the summary; never brought online.
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^FIRMA_B\\|"))).mid(0, 2).last(),
             QStringLiteral("FIRMA_B|Baza nije postavljena u single-user mode|||2"));
    QVERIFY(rows.filter(QRegularExpression(QStringLiteral("^FIRMA_B\\|")))
                .first()
                .endsWith(QStringLiteral("|||1")));
    QVERIFY(!rows.contains(QStringLiteral("FIRMA_B|Baza postavljena u multi-user mode|||2")));
    QVERIFY(!rows.contains(QStringLiteral("FIRMA_B|Baza nije postavljena u multi-user mode|||2")));
    QCOMPARE(StepStateText(s.databases().at(2).SingleUser), QStringLiteral("Greška"));
    QVERIFY(attachAs(dbs[0], kGuest, kGuestPassword).isEmpty());
}

void TestSafety::blockingValues()
{
    RunInstallation inst;
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.catalogue(), QStringLiteral("01.01.2011"));
    const QString db = inst.createDatabase(QStringLiteral("x"));
    const struct {
        QString alias;
        QString version; // null: NULL
    } rows[] = {
        {QStringLiteral("FIRMA_A"), QStringLiteral("1.0.6.56")},
        {QStringLiteral("FIRMA_B"), QString()},
        {QStringLiteral("FIRMA_C"), QStringLiteral("--1.0.6.56")},
        {QStringLiteral("O'BRIEN"), QStringLiteral("2.0.0.1")},
        {QStringLiteral("VuvuraZor"), QStringLiteral("3.0.0.1")},
        {QStringLiteral("vuvurazor"), QStringLiteral("3.0.0.2")},
    };
    for (const auto &r : rows)
        inst.addDatabase(r.alias, db, QStringLiteral("01.01.2011"), true, r.version);
    MainState &s = inst.state();
    const std::unique_ptr<ServerGuard> guard = s.serverGuard();
    AccessModes access(s.databases(), s.events(), *guard, inst.catalogue(), s.databasePassword());

    const auto versions = [&] {
        QStringList out;
        for (const auto &r : rows) {
            const QVariant v = inst.catalogueVersion(r.alias);
            out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        return out;
    };

    // The catalogue is the first row, checked as it is: never blocked. Rows after it are
    // company databases whatever their name (a run passes over one that names the
    // catalogue before anything is blocked).
    access.SetAccessBlocked(true);
    QCOMPARE(versions(), (QStringList{QStringLiteral("-1.0.6.56"), QStringLiteral("-"), QStringLiteral("--1.0.6.56"),
                                      QStringLiteral("-2.0.0.1"), QStringLiteral("-3.0.0.1"), QStringLiteral("-3.0.0.2")}));
    access.SetAccessBlocked(true);
    QCOMPARE(versions(), (QStringList{QStringLiteral("-1.0.6.56"), QStringLiteral("-"), QStringLiteral("--1.0.6.56"),
                                      QStringLiteral("-2.0.0.1"), QStringLiteral("-3.0.0.1"), QStringLiteral("-3.0.0.2")}));
    access.SetAccessBlocked(false);
    QCOMPARE(versions(), (QStringList{QStringLiteral("1.0.6.56"), QString(), QStringLiteral("-1.0.6.56"),
                                      QStringLiteral("2.0.0.1"), QStringLiteral("3.0.0.1"), QStringLiteral("3.0.0.2")}));
    const QStringList log = inst.logRows();
    QCOMPARE(log.count(QStringLiteral("Info|Blokiran pristup bazi: O'BRIEN|||0")), 2);
    QCOMPARE(log.count(QStringLiteral("Info|Omogućen pristup bazi: FIRMA_B|||0")), 1);
    QCOMPARE(log.count(QStringLiteral("Info|Blokiran pristup bazi: vuvurazor|||0")), 2);
    QVERIFY(log.filter(QStringLiteral("VuvuraZOR")).isEmpty());

    // A version that fills the column leaves no room for the "-": said, the value left as it
    // was, and the database marked as not blocked; the others are blocked as always.
    execute(inst.catalogue(), QStringLiteral("UPDATE ALIAS SET VERSION = '123456789012345' WHERE IME = 'FIRMA_A'"));
    access.SetAccessBlocked(true);
    QCOMPARE(inst.catalogueVersion(QStringLiteral("FIRMA_A")).toString(), QStringLiteral("123456789012345"));
    QVERIFY(access.couldNotBlock(QStringLiteral("FIRMA_A")));
    QVERIFY(!access.couldNotBlock(QStringLiteral("O'BRIEN")));
    QCOMPARE(inst.catalogueVersion(QStringLiteral("O'BRIEN")).toString(), QStringLiteral("-2.0.0.1"));
    QCOMPARE(inst.logRows().filter(QStringLiteral("FIRMA_A|Pristup bazi FIRMA_A ne može da se blokira: verzija "
                                                  "'123456789012345' zauzima svih 15 znakova kolone ALIAS.VERSION."))
                 .size(),
             1);
    access.SetAccessBlocked(false);
    // The room is the catalogue's own: in a wider column the same version is blocked.
    execute(inst.catalogue(), QStringLiteral("ALTER TABLE ALIAS ALTER VERSION TYPE VARCHAR(20)"));
    access.SetAccessBlocked(true);
    QCOMPARE(inst.catalogueVersion(QStringLiteral("FIRMA_A")).toString(), QStringLiteral("-123456789012345"));
    QVERIFY(!access.couldNotBlock(QStringLiteral("FIRMA_A")));
    access.SetAccessBlocked(false);
    QCOMPARE(inst.catalogueVersion(QStringLiteral("FIRMA_A")).toString(), QStringLiteral("123456789012345"));

    // A catalogue that cannot be reached is the caller's error.
    AccessModes nowhere(s.databases(), s.events(), *guard, RunInstallation::connectionOf(inst.path(QStringLiteral("nema.fdb"))),
                        s.databasePassword());
    QVERIFY_THROWS_EXCEPTION(FbError, nowhere.SetAccessBlocked(true));
}

// Blocked access is what keeps the users out while a database changes: one that cannot be
// blocked is passed over with an error, never updated unblocked.
void TestSafety::versionThatFillsTheColumnIsNotUpdatedUnblocked()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    execute(inst.catalogue(), QStringLiteral("UPDATE ALIAS SET VERSION = '1.0.100.1000000' WHERE IME = 'FIRMA_A'"));
    MainState &s = inst.state();
    // As the list reads it from the catalogue.
    s.databases()[1].VersionText = QStringLiteral("1.0.100.1000000");

    s.RunUpdate();

    QCOMPARE(inst.boxTexts(),
             QStringList{QStringLiteral("Update na bazi FIRMA_A neće biti izvršen. Pristup bazi nije blokiran.")});
    QVERIFY(!updated(dbs[0]));
    QCOMPARE(articles(dbs[0]), kArticles);
    QCOMPARE(inst.catalogueVersion(QStringLiteral("FIRMA_A")).toString(), QStringLiteral("1.0.100.1000000"));
    const QStringList rows = inst.logRows();
    QVERIFY(rows.contains(QStringLiteral("Info|Update baze preskočen!FIRMA_A|||1")));
    QVERIFY(!rows.contains(QStringLiteral("Info|Započet update FIRMA_A|||2")));
    // FIRMA_B is blocked, updated and unblocked as always.
    QVERIFY(rows.contains(QStringLiteral("Info|Blokiran pristup bazi: FIRMA_B|||0")));
    QVERIFY(updated(dbs[1]));
    QCOMPARE(inst.catalogueVersion(QStringLiteral("FIRMA_B")).toString(), QStringLiteral("1.0.0.1"));
    QCOMPARE(s.versions().count(), 1);
    QCOMPARE(s.versions().rows().first().Alias, QStringLiteral("FIRMA_B"));
}

void TestSafety::runsEndingEarlyLeaveEveryDatabaseOpen_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("stop of all databases during the second of three") << QStringLiteral("stop");
    QTest::newRow("termination signal during the second of three") << QStringLiteral("signal");
    QTest::newRow("an error that ends the run") << QStringLiteral("error");
}

// By the time FIRMA_B is updated, all three databases are shut and blocked, FIRMA_C included.
// However the run ends there, each must be brought online and get its version back, also the one
// that was never reached.
void TestSafety::runsEndingEarlyLeaveEveryDatabaseOpen()
{
    QFETCH(QString, ending);
    RunInstallation inst;
    // A script of its own, because the row for the error needs a trigger named in it whose source
    // file can be taken away during the run.
    const QString firma = QStringLiteral(R"(Firma
/**01.03.2011 - Zalihe*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ZALIHE (ID INTEGER NOT NULL PRIMARY KEY, KOLICINA NUMERIC(15,2));
ALTER TABLE ARTIKLI ADD CENA NUMERIC(15,2);
//end
/*Trig:ZALIHE_BI;
/**end
)");
    inst.writeTrigger(skFirma, QStringLiteral("ZALIHE_BI"), QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER TRIGGER ZALIHE_BI FOR ZALIHE ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.KOLICINA IS NULL) THEN NEW.KOLICINA = 0;
END
^
SET TERM ; ^
)"));
    const QStringList dbs = installation(inst, 3, false, firma);
    MainState &s = inst.state();
    s.options().SingleUsrMod = true;
    s.setTerminationCheck([] { return TerminationSignals::requested(); });

    // During the second database the run is stopped, signalled or ends by an error.
    const QString second = QStringLiteral("FIRMA_B");
    bool done = false;
    bool blockedMeanwhile = false;
    bool refusedMeanwhile = false;
    // Laid ready before the run: it answers the question of how much to stop, which comes up when
    // the hook below calls onStop().
    if (ending == QLatin1String("stop"))
        inst.display().answers << scAllDatabases;
    if (ending == QLatin1String("error")) {
        // The trigger's source vanishes after FIRMA_A has used it.
        inst.onPump([&] {
            const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
            if (!done && st.Alias == second) {
                done = true;
                blockedMeanwhile = inst.catalogueVersion(second).toString().startsWith(QLatin1Char('-'));
                refusedMeanwhile = !attachAs(dbs[2], kGuest, kGuestPassword).isEmpty();
                QFile::remove(inst.path(QStringLiteral("ext/Trigeri/Produkcija/Firma/ZALIHE_BI.txt")));
            }
        });
    } else {
        inst.onPump([&] {
            const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
            // Waits for the first statement of FIRMA_B, so that the run ends in the middle of a
            // database and not between two.
            if (!done && st.Alias == second && st.Action.startsWith(QLatin1String("CREATE TABLE"))) {
                done = true;
                blockedMeanwhile = inst.catalogueVersion(second).toString().startsWith(QLatin1Char('-'));
                refusedMeanwhile = !attachAs(dbs[2], kGuest, kGuestPassword).isEmpty();
                if (ending == QLatin1String("stop"))
                    inst.display().onStop();
                else
                    std::raise(SIGTERM);
            }
        });
    }

    s.RunUpdate();

    QVERIFY(done);
    QVERIFY(blockedMeanwhile);
    QVERIFY(refusedMeanwhile);
    // FIRMA_A was finished before the ending and FIRMA_C never begun. Nothing is said about
    // FIRMA_B, which was under way.
    QVERIFY(updated(dbs[0]));
    QVERIFY(!updated(dbs[2]));
    const QStringList rows = inst.logRows();
    for (int i = 0; i < 3; ++i) {
        const QString alias = QStringLiteral("FIRMA_") + QStringLiteral("ABC")[i];
        // Online and unblocked, each of the three, and the log says so.
        QVERIFY2(attachAs(dbs[i], kGuest, kGuestPassword).isEmpty(), qPrintable(alias));
        // The version is the one from installation(), without the dash, so the block is gone and
        // nothing else was written to it.
        QCOMPARE(inst.catalogueVersion(alias).toString(), QStringLiteral("1.0.0.%1").arg(i));
        QVERIFY(rows.contains(alias + QStringLiteral("|Baza postavljena u multi-user mode|||2")));
        QVERIFY(rows.contains(QStringLiteral("Info|Omogućen pristup bazi: ") + alias + QStringLiteral("|||0")));
        QCOMPARE(StepStateText(s.databases().at(i + 1).SingleUser), QString());
    }
    if (ending == QLatin1String("error"))
        QCOMPARE(rows.filter(QStringLiteral("Update prekinut zbog greške: ")).size(), 1);
    else
        QCOMPARE(rows.filter(QStringLiteral("Update svih baza prekinut")).size(), 1);
    // The log file of the run was written at its end (its report beside it).
    QCOMPARE(QDir(inst.path(QStringLiteral("Log"))).entryList({QStringLiteral("*_log.txt")}, QDir::Files).size(), 1);
}

// Killed processes get no chance to close anything, and the run loses its attachment in the middle
// of a statement. It has to find the server gone, start it again, and still open and unblock both
// databases.
void TestSafety::serverThatDiesDuringTheRun()
{
    RunInstallation inst;
    const QStringList dbs = installation(inst, 2);
    inst.useServerControl();
    MainState &s = inst.state();
    s.options().SingleUsrMod = true;
    // While FIRMA_A is updated the guardian and the server are killed outright.
    bool killed = false;
    inst.onPump([&] {
        const ProgressState &st = inst.display().states.isEmpty() ? ProgressState() : inst.display().states.last();
        if (!killed && st.Alias == QLatin1String("FIRMA_A") && st.Action.startsWith(QLatin1String("ALTER TABLE"))) {
            killed = true;
            const auto p = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
            // The guardians come first in the joined list, because a guardian still alive would
            // start a new server in place of the killed one.
            for (qint64 pid : p.guardians + p.servers)
                ::kill(pid_t(pid), SIGKILL);
            // Waits at most 100 times 100 ms, that is 10 seconds, until no server process is left.
            // Going on earlier could let the run still find the dying one.
            for (int i = 0; i < 100 && !PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot())
                                             .servers.isEmpty();
                 ++i)
                QThread::msleep(100);
        }
    });

    s.RunUpdate();

    QVERIFY(killed);
    const QStringList rows = inst.logRows();
    QVERIFY2(rows.contains(QStringLiteral("Info|Server ne radi|||1")), qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY(rows.contains(QStringLiteral("Info|Startovanje servera|||2")));
    QVERIFY(serverUp());
    // Whether the update reached the two databases is left open. What must hold is that anyone can
    // attach, the versions carry no dash and the committed rows survived.
    for (int i = 0; i < 2; ++i) {
        const QString alias = QStringLiteral("FIRMA_") + QStringLiteral("AB")[i];
        QVERIFY2(attachAs(dbs[i], kGuest, kGuestPassword).isEmpty(), qPrintable(attachAs(dbs[i], kGuest, kGuestPassword)));
        QCOMPARE(inst.catalogueVersion(alias).toString(), QStringLiteral("1.0.0.%1").arg(i));
        QCOMPARE(articles(dbs[i]), kArticles);
    }
}

// Provides main() with a QCoreApplication, so no display is needed. The include after it brings in
// the moc output, which a class with Q_OBJECT declared in a source file requires.
QTEST_GUILESS_MAIN(TestSafety)
#include "tst_safety.moc"
