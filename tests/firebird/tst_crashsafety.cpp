// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "app/UnattendedRun.h"
#include "catalog/PosixFirebirdServerControl.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "engine/CancellableCall.h"
#include "engine/RunJournal.h"
#include "engine/StatementLedger.h"
#include "engine/WorkConnection.h"
#include "platform/Cp1250.h"
#include "results/RemoteLog.h"

#include "LoopbackHttpServer.h"
#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>

namespace {

const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);
INSERT INTO KORISNICI (ID, N) VALUES (1, 0);
UPDATE KORISNICI SET N = N + 1 WHERE ID = 1;
//end
/**end
)");

// A run of one-statement updates: each must land exactly once.
QString updates(const QString &table, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("UPDATE %1 SET N = N + 1 WHERE ID = 1;\n").arg(table);
    return out;
}

// Three versions; FIRMA_B has the first one already (its last change lies after it).
QString firmaScript(const QString &changedStatement = QString())
{
    return QStringLiteral("Firma\n"
                          "/**01.02.2011 - Brojac*/\n/*Verz:1.0.1.0\n//begin\n"
                          "CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\n"
                          "INSERT INTO BROJAC (ID, N) VALUES (1, 0);\n"
                          "CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60));\n"
                          "//end\n/**end\n"
                          "/**01.03.2011 - Mnogo izmena*/\n/*Verz:1.0.2.0\n//begin\n")
        + (changedStatement.isEmpty() ? QStringLiteral("ALTER TABLE ARTIKLI ADD SIFRA VARCHAR(20);\n") : changedStatement)
        + QStringLiteral("CREATE INDEX ARTIKLI_SIFRA ON ARTIKLI (SIFRA);\n")
        + updates(QStringLiteral("BROJAC"), 150)
        + QStringLiteral("//end\n/*Proc:UVECAJ;\n/*Trig:ARTIKLI_BI;\n/*ExProc:UVECAJ;\n/**end\n"
                         "/**01.04.2011 - Cene*/\n/*Verz:1.0.3.0\n//begin\n"
                         "ALTER TABLE ARTIKLI ADD CENA NUMERIC(15,2);\n"
                         "INSERT INTO ARTIKLI (ID, NAZIV, SIFRA, CENA) VALUES (1, 'Prvi', 'A1', 10);\n")
        + updates(QStringLiteral("BROJAC"), 100) + QStringLiteral("//end\n/**end\n");
}

const QString kUvecaj = QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE UVECAJ AS\nBEGIN\n"
                                       "  UPDATE BROJAC SET N = N + 1000 WHERE ID = 1;\nEND\n^\nSET TERM ; ^\n");
const QString kArtikliBi = QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE "
                                          "INSERT AS\nBEGIN\n  NEW.NAZIV = UPPER(NEW.NAZIV);\nEND\n^\nSET TERM ; ^\n");
// Spins on the server until a row appears in KRAJ: a statement that ends when the test
// says so.
const QString kCeka = QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE CEKA AS\nDECLARE I BIGINT = 0;\nBEGIN\n"
                                     "  WHILE (NOT EXISTS (SELECT 1 FROM KRAJ)) DO I = I + 1;\nEND\n^\nSET TERM ; ^\n");
const QString kCekaVersion = QStringLiteral("/**01.05.2011 - Ceka*/\n/*Verz:1.0.4.0\n/*Proc:CEKA;\n/*ExProc:CEKA;\n/**end\n");
// Spins on the server for hours: a statement that never ends.
const QString kVrti = QStringLiteral("SET TERM ^ ;\nCREATE OR ALTER PROCEDURE VRTI AS\nDECLARE I BIGINT = 0;\nBEGIN\n"
                                     "  WHILE (I < 100000000000) DO I = I + 1;\nEND\n^\nSET TERM ; ^\n");

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    bool killed = false;      // SIGKILL sent: the program did not end by itself
    bool signalled = false;   // the signal was sent
    qint64 afterSignalMs = -1; // how long the program lived after it
    QString err;
};

} // namespace

// The real program, run unattended as the companion starts it, killed (SIGKILL) at the
// moments a night run may die, then started again: the end state must be that of one
// run that was never interrupted.
class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void killedAtAnyPoint_data();
    void killedAtAnyPoint();
    void terminationSignalCancelsAStatementThatNeverEnds();
    void frozenServerAndTerminationSignal_data();
    void frozenServerAndTerminationSignal();
    void frozenServerWhileStampingAndTerminationSignal();
    void terminationSignalEndsAnUnansweredNotice();
    void damagedJournal_data();
    void damagedJournal();
    void changedScriptsAfterACrashStopTheDatabase();

private:
    void install(const QString &firma = firmaScript());
    // Runs the program; once signalWhen is true, sends it the signal (and, for SIGKILL, waits
    // no more for it).
    ProgramRun runProgram(const std::function<bool()> &signalWhen = {}, int signal = SIGKILL, int deadlineMs = 180000);
    // What a database holds after the runs, for comparing: its objects, its counter, its
    // rows, its version and what the catalogue says of it.
    QStringList snapshot() const;
    // Every database online and unblocked, the server running, nothing left behind.
    void verifyNothingLeftBehind();
    QString journalPath() const { return m_inst->path(QStringLiteral("bin/Log/trelvo-run.journal")); }
    bool journalHas(const char *type, const QString &alias = QString()) const;
    // The run has begun the database and not ended it (the journal goes when the run
    // ends, before stamping).
    bool underWay(const QString &alias) const;
    int ledgerRows(const QString &db, const QString &startingWith) const;
    // A statement of the run whose text holds this is running on the database.
    bool statementRuns(const QString &db, const QString &containing) const;
    // The end state of one run nobody interrupts, on a fresh installation with this Firma
    // script; prepare runs before it. Leaves a fresh installation for the test.
    QStringList uninterruptedRun(const QString &firma, const std::function<void()> &prepare);
    // SIGSTOP and SIGCONT of the private server's process: it accepts connections and
    // answers none, as a server that hangs does. False when nothing was frozen.
    bool freezeServer();
    void thawServer();
    // After a thaw the server has yet to notice that the connections of a program gone
    // meanwhile are closed; until it does, their transactions hold what they locked.
    bool othersAttached(const QString &db) const;

    std::unique_ptr<RunInstallation> m_inst;
    std::unique_ptr<LoopbackHttpServer> m_http;
    QString m_catalogue;
    QStringList m_companies;
    QString m_program;
    QStringList m_reference;
    QList<qint64> m_frozen;
};

void TestCrashSafety::initTestCase()
{
#ifndef TRELVO_PROGRAM_PATH
    QSKIP("the program is not built (TRELVO_BUILD_UI is off)");
#endif
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    m_catalogue = TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR");

    // One run that nobody interrupts: the state every interrupted one must end in.
    init();
    install();
    const ProgramRun run = runProgram();
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    m_reference = snapshot();
    QVERIFY(m_reference.contains(QStringLiteral("FIRMA_A BROJAC.N 1250")));
    QVERIFY(m_reference.contains(QStringLiteral("FIRMA_B BROJAC.N 2250")));
    cleanup();
}

void TestCrashSafety::init()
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
    m_http = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_http->start());
}

void TestCrashSafety::cleanup()
{
    // Before anything asks the server: a frozen one would hold the question for ever.
    thawServer();
    // A case that failed half-way must not leave the server down for the next one.
    if (!FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()))
        TestEnv::restartPrivateServer();
    m_http.reset();
    m_inst.reset();
}

void TestCrashSafety::install(const QString &firma)
{
    RunInstallation::recreateCatalogue(m_catalogue, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    // The web notice after the first stamp goes here: a test can hold stamping there.
    RunInstallation::execute(m_catalogue,
                             {QStringLiteral("insert into PARAMETRI (NAZIV, VREDNOST) values ('autoupd_file_url', '%1/')")
                                  .arg(QString::fromLatin1(m_http->origin())),
                              QStringLiteral("insert into PARAMETRI (NAZIV, VREDNOST) values ('custid', '7')")});
    m_companies = {m_inst->createCompanyDatabase(QStringLiteral("firma_a")),
                   m_inst->createCompanyDatabase(QStringLiteral("firma_b"))};
    // FIRMA_B is a version ahead, with a counter of its own.
    RunInstallation::execute(m_companies[1],
                             {QStringLiteral("CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"),
                              QStringLiteral("CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60))"),
                              QStringLiteral("INSERT INTO BROJAC (ID, N) VALUES (1, 1000)")});
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_A"), m_companies[0],
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_B"), m_companies[1],
                                       QDateTime(QDate(2011, 2, 10), QTime(9, 0)));
    m_inst->writeUnattendedScripts(kConfig, firma);
    m_inst->writeProcedure(QStringLiteral("UVECAJ"), kUvecaj);
    m_inst->writeProcedure(QStringLiteral("VRTI"), kVrti);
    m_inst->writeProcedure(QStringLiteral("CEKA"), kCeka);
    m_inst->writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), kArtikliBi);
}

ProgramRun TestCrashSafety::runProgram(const std::function<bool()> &signalWhen, int signal, int deadlineMs)
{
    QProcess process;
    process.setProcessEnvironment(m_inst->headlessProgramEnvironment());
    process.setWorkingDirectory(m_inst->path(QString()));
    process.setProcessChannelMode(QProcess::SeparateChannels);

    ProgramRun run;
    process.start(m_program, {QStringLiteral("-A"), QStringLiteral("-D"), m_inst->extFolder()});
    if (!process.waitForStarted(10000))
        return run;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceSignal;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < deadlineMs) {
        if (!run.signalled && signalWhen && signalWhen()) {
            ::kill(pid_t(process.processId()), signal);
            run.signalled = true;
            sinceSignal.start();
            if (signal == SIGKILL) {
                run.killed = true;
                process.waitForFinished(10000);
                break;
            }
        }
        // Events: the process's pipes and the web notice's server.
        QTest::qWait(signalWhen && !run.signalled ? 2 : 20);
    }
    if (run.signalled)
        run.afterSignalMs = sinceSignal.elapsed();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.finished = !run.killed && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool TestCrashSafety::journalHas(const char *type, const QString &alias) const
{
    const RunJournal::Contents contents = RunJournal::read(journalPath());
    for (const RunJournal::Record &r : contents.records)
        if (r.type == QLatin1String(type)
            && (alias.isEmpty() || r.fields.value(QStringLiteral("alias")).toString() == alias))
            return true;
    return false;
}

bool TestCrashSafety::underWay(const QString &alias) const
{
    const RunJournal::Contents contents = RunJournal::read(journalPath());
    bool begun = false;
    for (const RunJournal::Record &r : contents.records) {
        if (r.fields.value(QStringLiteral("alias")).toString() != alias)
            continue;
        if (r.type == QLatin1String(RunJournal::DatabaseStart))
            begun = true;
        else if (r.type == QLatin1String(RunJournal::DatabaseEnd))
            return false;
    }
    return begun;
}

int TestCrashSafety::ledgerRows(const QString &db, const QString &startingWith) const
{
    try {
        const QVariantList n = RunInstallation::query(
            db, QStringLiteral("select count(*) from %1 where NAREDBA starting with '%2'")
                    .arg(StatementLedger::TableName(), startingWith));
        return n.value(0).toInt();
    } catch (const FbError &) {
        return 0; // not made yet, or the server is away for the copy
    }
}

bool TestCrashSafety::statementRuns(const QString &db, const QString &containing) const
{
    try {
        const QVariantList n = RunInstallation::query(
            db, QStringLiteral("select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                               "CURRENT_CONNECTION and MON$SQL_TEXT containing '%1'")
                    .arg(containing));
        return n.value(0).toInt() > 0;
    } catch (const FbError &) {
        return false;
    }
}

bool TestCrashSafety::othersAttached(const QString &db) const
{
    const QVariantList n = RunInstallation::query(
        db, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                           "and MON$SYSTEM_FLAG = 0"));
    return n.value(0).toInt() > 0;
}

bool TestCrashSafety::freezeServer()
{
    const auto found = PosixFirebirdServerControl::FindInstanceProcesses(TestEnv::firebirdRoot());
    for (qint64 pid : found.servers)
        if (::kill(pid_t(pid), SIGSTOP) == 0)
            m_frozen << pid;
    return !m_frozen.isEmpty();
}

void TestCrashSafety::thawServer()
{
    for (qint64 pid : std::as_const(m_frozen))
        ::kill(pid_t(pid), SIGCONT);
    m_frozen.clear();
}

QStringList TestCrashSafety::uninterruptedRun(const QString &firma, const std::function<void()> &prepare)
{
    cleanup();
    init();
    install(firma);
    if (prepare)
        prepare();
    const ProgramRun run = runProgram();
    const QStringList state = snapshot();
    cleanup();
    init();
    if (!run.finished || run.exitCode != 0) {
        qWarning("%s", qPrintable(run.err));
        return {};
    }
    return state;
}

QStringList TestCrashSafety::snapshot() const
{
    QStringList out;
    const auto add = [&out](const QString &db, const QString &what, const QVariantList &values) {
        for (const QVariant &v : values)
            out << db + QLatin1Char(' ') + what + QLatin1Char(' ') + v.toString().trimmed();
    };
    const QStringList names{QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")};
    for (int i = 0; i < m_companies.size(); ++i) {
        const QString &db = m_companies.at(i);
        const QString &name = names.at(i);
        add(name, QStringLiteral("BROJAC.N"), RunInstallation::query(db, QStringLiteral("select N from BROJAC")));
        add(name, QStringLiteral("ARTIKLI"),
            RunInstallation::query(db, QStringLiteral("select ID || ' ' || NAZIV || ' ' || coalesce(SIFRA, '-') || ' ' "
                                                      "|| coalesce(CENA, '-') from ARTIKLI order by ID")));
        add(name, QStringLiteral("field"),
            RunInstallation::query(db, QStringLiteral("select trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) "
                                                      "from RDB$RELATION_FIELDS where RDB$SYSTEM_FLAG = 0 "
                                                      "order by RDB$RELATION_NAME, RDB$FIELD_NAME")));
        add(name, QStringLiteral("index"),
            RunInstallation::query(db, QStringLiteral("select trim(RDB$INDEX_NAME) || ' ' || coalesce(RDB$INDEX_INACTIVE, 0) "
                                                      "from RDB$INDICES where RDB$SYSTEM_FLAG = 0 and "
                                                      "RDB$INDEX_NAME not starting with 'RDB$' order by 1")));
        add(name, QStringLiteral("trigger"),
            RunInstallation::query(db, QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS "
                                                      "where RDB$SYSTEM_FLAG = 0 order by 1")));
        add(name, QStringLiteral("procedure"),
            RunInstallation::query(db, QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES order by 1")));
        add(name, QStringLiteral("db_version"),
            RunInstallation::query(db, QStringLiteral("select VREDNOST from PARAMETRI where NAZIV = 'db_version'")));
        add(name, QStringLiteral("record"),
            RunInstallation::query(db, QStringLiteral("select count(*) from ") + StatementLedger::TableName()));
    }
    add(QStringLiteral("VuvuraZOR"), QStringLiteral("KORISNICI.N"),
        RunInstallation::query(m_catalogue, QStringLiteral("select N from KORISNICI")));
    add(QStringLiteral("VuvuraZOR"), QStringLiteral("MODUL"),
        RunInstallation::query(m_catalogue, QStringLiteral("select VERZIJA || ' ' || LAST_UPD from MODUL where ID = 99")));
    add(QStringLiteral("VuvuraZOR"), QStringLiteral("ALIAS"),
        RunInstallation::query(m_catalogue, QStringLiteral("select trim(IME) || ' ' || coalesce(VERSION, '<null>') || ' ' "
                                                           "|| coalesce(LAST_UPD, '<null>') from ALIAS order by IME")));
    return out;
}

void TestCrashSafety::verifyNothingLeftBehind()
{
    QVERIFY(FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()));
    for (const QString &db : m_companies) {
        // Two attachments at once: no database is left shut down, not even for one user.
        FbAttachment first;
        FbAttachment second;
        first.attach(db, TestEnv::firebirdPassword());
        second.attach(db, TestEnv::firebirdPassword());
    }
    for (const QVariant &v : RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS")))
        QVERIFY2(!v.toString().startsWith(QLatin1Char('-')), qPrintable(v.toString()));
    QVERIFY2(!QFile::exists(journalPath()), "the journal of a finished run is gone");
    const QStringList left = QDir(m_inst->path(QStringLiteral("db"))).entryList({QStringLiteral("*.tmp-*")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestCrashSafety::killedAtAnyPoint_data()
{
    QTest::addColumn<QString>("point");
    QTest::newRow("during the copy, the server stopped") << "copy";
    QTest::newRow("after blocking") << "blocked";
    QTest::newRow("in the middle of the DDL of a company database") << "ddl";
    QTest::newRow("in the middle of a long run of one-statement updates") << "updates";
    QTest::newRow("between two databases") << "between";
    QTest::newRow("during stamping") << "stamping";
}

void TestCrashSafety::killedAtAnyPoint()
{
    QFETCH(QString, point);
    install();
    std::function<bool()> when;
    if (point == QLatin1String("copy")) {
        when = [this] { return journalHas(RunJournal::CopyStart, QStringLiteral("FIRMA_B")); };
    } else if (point == QLatin1String("blocked")) {
        when = [this] { return journalHas(RunJournal::DatabaseStart); };
    } else if (point == QLatin1String("ddl")) {
        when = [this] { return ledgerRows(m_companies[0], QStringLiteral("CREATE TABLE")) >= 1; };
    } else if (point == QLatin1String("updates")) {
        when = [this] { return ledgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")) >= 60; };
    } else if (point == QLatin1String("between")) {
        when = [this] { return journalHas(RunJournal::DatabaseEnd, QStringLiteral("FIRMA_A")); };
    } else {
        // The notice after the first stamp is never answered: stamping waits there.
        m_http->fallback = LoopbackHttpServer::silent();
        when = [this] { return !m_http->targets.isEmpty(); };
    }

    const ProgramRun killed = runProgram(when);
    QVERIFY2(killed.killed, qPrintable(QStringLiteral("the moment never came:\n") + killed.err));
    if (point == QLatin1String("copy"))
        QVERIFY2(!FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()),
                 "killed while the server is stopped");
    if (point == QLatin1String("blocked"))
        QVERIFY(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS where IME = 'FIRMA_A'"))
                    .value(0).toString().startsWith(QLatin1Char('-')));

    m_http->fallback = LoopbackHttpServer::body("1");
    const ProgramRun again = runProgram();
    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    if (point == QLatin1String("copy") || point == QLatin1String("blocked"))
        QVERIFY2(again.err.contains(QStringLiteral("nije završen; vraćeno je ono što je ostalo od njega")),
                 qPrintable(again.err));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind();
}

void TestCrashSafety::terminationSignalCancelsAStatementThatNeverEnds()
{
    install(firmaScript() + QStringLiteral("/**01.05.2011 - Vrti*/\n/*Verz:1.0.4.0\n/*Proc:VRTI;\n/*ExProc:VRTI;\n/**end\n"));
    // The procedure exists once its creation is recorded; its call comes next and spins.
    QElapsedTimer sinceCreated;
    const ProgramRun run = runProgram(
        [&] {
            if (!sinceCreated.isValid() && ledgerRows(m_companies[0], QStringLiteral("CREATE OR ALTER PROCEDURE VRTI")) > 0)
                sinceCreated.start();
            return sinceCreated.isValid() && sinceCreated.elapsed() > 1500;
        },
        SIGTERM, 120000);

    QVERIFY2(run.signalled, qPrintable(run.err));
    QVERIFY2(run.finished, qPrintable(run.err));
    QVERIFY2(run.afterSignalMs < 8000, qPrintable(QString::number(run.afterSignalMs) + QStringLiteral(" ms\n") + run.err));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("update prekinut signalom za završetak programa")), qPrintable(run.err));
    // The closing steps: unblocked, nothing in force, the server as it was.
    verifyNothingLeftBehind();
    // Nothing stamped: FIRMA_A stays where it was, its statements recorded for the next run.
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select LAST_UPD from ALIAS where IME = 'FIRMA_A'"))
                 .value(0).toDateTime(),
             QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    QCOMPARE(ledgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")), 250);
    const QStringList logs = QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList({QStringLiteral("*_log.txt")});
    QVERIFY(!logs.isEmpty());
    QFile log(m_inst->path(QStringLiteral("bin/Log/")) + logs.last());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(Cp1250::decode(log.readAll()).contains(QStringLiteral("Naredba prekinuta posle")));
}

void TestCrashSafety::frozenServerAndTerminationSignal_data()
{
    QTest::addColumn<QString>("point");
    // The call of CEKA spins until the test lets it end: the freeze finds it on the server.
    QTest::newRow("a statement runs on the server") << "statement";
    // Wherever the run happens to be: a statement, its commit, or between two of them.
    QTest::newRow("in the middle of a long run of one-statement updates") << "updates";
    // Its attach, or the first queries on the attachment.
    QTest::newRow("as the next database is opened") << "opening";
}

void TestCrashSafety::frozenServerAndTerminationSignal()
{
    QFETCH(QString, point);
    const bool inStatement = point == QLatin1String("statement");
    const bool updating = point == QLatin1String("updates");
    // A run of updates long enough that the look which sees it begun still finds it going.
    const QString longRun = QStringLiteral("/**01.05.2011 - Brojanje*/\n/*Verz:1.0.4.0\n//begin\n")
        + updates(QStringLiteral("BROJAC"), 2000) + QStringLiteral("//end\n/**end\n");
    const QString firma = inStatement ? firmaScript() + kCekaVersion : updating ? firmaScript() + longRun : firmaScript();
    // KRAJ lets CEKA end: at once where it holds a row.
    const auto makeKraj = [this](bool withRow) {
        for (const QString &db : std::as_const(m_companies)) {
            RunInstallation::execute(db, {QStringLiteral("CREATE TABLE KRAJ (ID INTEGER)")});
            if (withRow)
                RunInstallation::execute(db, {QStringLiteral("INSERT INTO KRAJ (ID) VALUES (1)")});
        }
    };
    const QStringList reference = inStatement ? uninterruptedRun(firma, [&] { makeKraj(true); })
        : updating                            ? uninterruptedRun(firma, {})
                                              : m_reference;
    QVERIFY(!reference.isEmpty());
    install(firma);
    if (inStatement)
        makeKraj(false);

    const ProgramRun frozen = runProgram(
        [&] {
            bool now = false;
            if (inStatement)
                now = statementRuns(m_companies[0], QStringLiteral("EXECUTE PROCEDURE CEKA"));
            else if (updating)
                // The rows stay until stamping: FIRMA_A must still be under way.
                now = ledgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")) >= 300
                    && underWay(QStringLiteral("FIRMA_A"));
            else
                now = underWay(QStringLiteral("FIRMA_B"));
            return now && freezeServer();
        },
        SIGTERM, 120000);
    QVERIFY2(!m_frozen.isEmpty(), "the server was frozen");

    // Ended while the server was still frozen, within the bounds of the cancel, with the
    // reason on standard error.
    QVERIFY2(frozen.signalled, qPrintable(frozen.err));
    QVERIFY2(frozen.finished, qPrintable(frozen.err));
    const qint64 limit = WorkConnection::SignalGraceMs + CancellableCall::CancelPatienceMs
        + CancellableCall::CutPatienceMs + 3000;
    QVERIFY2(frozen.afterSignalMs < limit,
             qPrintable(QString::number(frozen.afterSignalMs) + QStringLiteral(" ms\n") + frozen.err));
    QCOMPARE(frozen.exitCode, 1);
    QVERIFY2(frozen.err.contains(QStringLiteral("trelvo: server ne odgovara")), qPrintable(frozen.err));
    QVERIFY2(frozen.err.contains(QStringLiteral("ostavljeni su za sledeće pokretanje programa")), qPrintable(frozen.err));
    QVERIFY2(frozen.err.contains(QStringLiteral("kraj, izlazni status 1")), qPrintable(frozen.err));
    QVERIFY2(QFile::exists(journalPath()), "the journal stays for the next start");
    // The freeze found the run where it was meant to.
    QVERIFY(point == QLatin1String("opening") ? journalHas(RunJournal::DatabaseStart, QStringLiteral("FIRMA_B"))
                                             : !journalHas(RunJournal::DatabaseStart, QStringLiteral("FIRMA_B")));

    thawServer();
    // CEKA may spin on for the closed connection until the server reads that it is closed.
    if (inStatement)
        for (const QString &db : std::as_const(m_companies))
            RunInstallation::execute(db, {QStringLiteral("INSERT INTO KRAJ (ID) VALUES (1)")});
    // The run's attachments end once the server reads their closed connections.
    for (const QString &db : std::as_const(m_companies))
        QTRY_VERIFY_WITH_TIMEOUT(!othersAttached(db), 30000);
    // What needed the server was left as it was: FIRMA_A is still blocked.
    QVERIFY(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS where IME = 'FIRMA_A'"))
                .value(0).toString().startsWith(QLatin1Char('-')));

    const ProgramRun again = runProgram();
    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("nije završen; vraćeno je ono što je ostalo od njega")),
             qPrintable(again.err));
    QCOMPARE(snapshot(), reference);
    verifyNothingLeftBehind();
}

void TestCrashSafety::frozenServerWhileStampingAndTerminationSignal()
{
    install();
    // The endpoint holds the notice after the first stamp: the server is frozen meanwhile,
    // and the stamps after it wait on it.
    m_http->fallback = LoopbackHttpServer::silent();
    const ProgramRun frozen =
        runProgram([this] { return !m_http->targets.isEmpty() && freezeServer(); }, SIGTERM, 120000);
    QVERIFY2(!m_frozen.isEmpty(), "the server was frozen");

    QVERIFY2(frozen.signalled, qPrintable(frozen.err));
    QVERIFY2(frozen.finished, qPrintable(frozen.err));
    QVERIFY2(frozen.afterSignalMs < UnattendedRun::AfterSignalMs + 3000,
             qPrintable(QString::number(frozen.afterSignalMs) + QStringLiteral(" ms\n") + frozen.err));
    QCOMPARE(frozen.exitCode, 1);
    QVERIFY2(frozen.err.contains(QStringLiteral("trelvo: program nije završen ni %1 s posle signala")
                                     .arg(UnattendedRun::AfterSignalMs / 1000)),
             qPrintable(frozen.err));

    thawServer();
    const QStringList all = QStringList(m_companies) << m_catalogue;
    for (const QString &db : all)
        QTRY_VERIFY_WITH_TIMEOUT(!othersAttached(db), 30000);
    m_http->fallback = LoopbackHttpServer::body("1");
    const ProgramRun again = runProgram();
    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind();
}

void TestCrashSafety::terminationSignalEndsAnUnansweredNotice()
{
    install();
    // The endpoint holds the notice after the first stamp unanswered.
    m_http->fallback = LoopbackHttpServer::silent();
    const ProgramRun run = runProgram([this] { return !m_http->targets.isEmpty(); }, SIGTERM, 120000);

    QVERIFY2(run.signalled, qPrintable(run.err));
    QVERIFY2(run.finished, qPrintable(run.err));
    // A notice waited out would have taken the request's whole bound.
    QVERIFY2(run.afterSignalMs < RemoteLog::Limits().requestMs / 2,
             qPrintable(QString::number(run.afterSignalMs) + QStringLiteral(" ms\n") + run.err));
    QVERIFY2(run.err.contains(QStringLiteral("kraj, izlazni status")), qPrintable(run.err));
    verifyNothingLeftBehind();
}

void TestCrashSafety::damagedJournal_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("anythingRead");
    const QByteArray run = RunJournal::encode(1, RunJournal::Run, QJsonObject{{QStringLiteral("run"), QStringLiteral("x")}});
    const QByteArray block = RunJournal::encode(2, RunJournal::Block,
                                                QJsonObject{{QStringLiteral("alias"), QStringLiteral("FIRMA_A")},
                                                            {QStringLiteral("after"), QStringLiteral("-1.0.0.0")}});
    QTest::newRow("cut in the middle of a record") << run + block.left(block.size() / 2) << true;
    QTest::newRow("a record whose checksum does not match")
        << run + QByteArray(block).replace("FIRMA_A", "FIRMA_Z") << true;
    QTest::newRow("bytes that are no journal at all") << QByteArray("\x7f" "ELF\x01\x02garbage\n\n\xff\xfe", 17) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCrashSafety::damagedJournal()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, anythingRead);
    install();
    QDir().mkpath(m_inst->path(QStringLiteral("bin/Log")));
    QFile f(journalPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(journal);
    f.close();
    const ProgramRun run = runProgram();

    QVERIFY2(run.finished, qPrintable(run.err));
    // Nothing is undone on the strength of a record that cannot be read.
    QVERIFY2(!run.err.contains(QStringLiteral("Omogućen pristup bazi")), qPrintable(run.err));
    // It says so, and goes on with the update.
    if (anythingRead)
        QVERIFY2(run.err.contains(QStringLiteral("redova na kraju nije pročitano")), qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(QStringLiteral("se ne može pročitati")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("baza 3/3 FIRMA_B: Firma script, update završen")), qPrintable(run.err));
    QVERIFY(!QFile::exists(journalPath()));
    // The damaged journal is kept for a person to read.
    QVERIFY(!QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList({QStringLiteral("*.journal")}).isEmpty());
}

void TestCrashSafety::changedScriptsAfterACrashStopTheDatabase()
{
    install();
    // The rows stay until stamping: a late look must not kill a run that is past FIRMA_A.
    const ProgramRun killed = runProgram([this] {
        return ledgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")) >= 20 && underWay(QStringLiteral("FIRMA_A"));
    });
    QVERIFY(killed.killed);
    QVERIFY(underWay(QStringLiteral("FIRMA_A")));
    // The statement the killed run committed first in that version is no longer there.
    m_inst->writeUnattendedScripts(kConfig, firmaScript(QStringLiteral("ALTER TABLE ARTIKLI ADD SIFRA VARCHAR(30);\n")));

    const ProgramRun again = runProgram();

    QVERIFY2(again.finished, qPrintable(again.err));
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("Prekinuti update je na bazi FIRMA_A izvršio naredbe kojih nema u "
                                               "učitanom scriptu (1)")),
             qPrintable(again.err));
    // FIRMA_A is left as the killed run left it, and not stamped; FIRMA_B is updated.
    const QVariantList versions = RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS order by IME"));
    QCOMPARE(versions.value(0).toString(), QString());
    QCOMPARE(versions.value(1).toString(), QStringLiteral("1.0.3.0"));
    QVERIFY(ledgerRows(m_companies[0], QStringLiteral("ALTER TABLE ARTIKLI ADD SIFRA VARCHAR(20)")) == 1);
    verifyNothingLeftBehind();
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
