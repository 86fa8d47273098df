// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "app/UnattendedRun.h"
#include "catalog/PosixFirebirdServerControl.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/CancellableCall.h"
#include "engine/RunJournal.h"
#include "engine/StatementLedger.h"
#include "engine/WorkConnection.h"
#include "platform/Cp1250.h"
#include "results/RemoteLog.h"

#include "FullFolder.h"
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

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace {

// One version whose counter starts at 0, so KORISNICI.N must read 1 in the end. A second pass over
// the UPDATE would leave 2, and snapshot() compares that value.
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
    // The lines are identical in text, so a lost or repeated one shows only in the sum: 150 lines
    // must add exactly 150 to N.
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("UPDATE %1 SET N = N + 1 WHERE ID = 1;\n").arg(table);
    return out;
}

// Three versions; FIRMA_B has the first one already (its last change lies after it).
// programs: "/*ExProg:" lines of the second version.
QString firmaScript(const QString &changedStatement = QString(), const QString &programs = QString())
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
        + QStringLiteral("//end\n/*Proc:UVECAJ;\n/*Trig:ARTIKLI_BI;\n/*ExProc:UVECAJ;\n") + programs
        + QStringLiteral("/**end\n"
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
    bool atMoment = false;    // stopped there, it had not gone past the moment
    // Stays -1 when no signal was sent.
    qint64 afterSignalMs = -1; // how long the program lived after it
    // Standard error alone, read as UTF-8 once the process has ended.
    QString err;
};

// A moment of the run, seen from outside: the journal, the databases, the server. Once
// reached, the program is stopped (SIGSTOP) at once, so that it cannot go on while the test
// looks; stillThere then tells, with the program standing, that it has not gone past the
// moment (and may change the world there); then the signal goes (none: the program goes on).
struct Moment {
    std::function<bool()> reached;
    std::function<bool()> stillThere;
    int signal = SIGKILL;
    // Once the signal has gone (a process held by the kernel is let go).
    std::function<void()> afterSignal;
};

// Holds a process inside its open() of a file until it is answered: the kernel asks this
// object first (fanotify, which needs CAP_SYS_ADMIN). Every other open is let through at once.
class OpenHold
{
public:
    explicit OpenHold(const QString &file)
    {
        m_fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (m_fd >= 0 && ::fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, QFile::encodeName(file).constData()) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenHold()
    {
        release();
        // Opens still pending are let through with the descriptor.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool works() const { return m_fd >= 0; }
    // Answers the opens asked for meanwhile; the first one by pid for which hold() is true
    // is not answered: true from then on, with pid standing inside that open().
    bool holds(pid_t pid, const std::function<bool()> &hold)
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            ssize_t left = n;
            for (auto *e = reinterpret_cast<fanotify_event_metadata *>(buffer); FAN_EVENT_OK(e, left);
                 e = FAN_EVENT_NEXT(e, left)) {
                if (e->fd < 0)
                    continue;
                if (m_held < 0 && e->pid == pid && hold())
                    m_held = e->fd;
                else
                    allow(e->fd);
            }
        }
        return m_held >= 0;
    }
    void release()
    {
        if (m_held >= 0)
            allow(m_held);
        m_held = -1;
    }

private:
    void allow(int fd)
    {
        const fanotify_response answer{fd, FAN_ALLOW};
        (void)::write(m_fd, &answer, sizeof answer);
        ::close(fd);
    }
    int m_fd = -1;
    int m_held = -1;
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
    // Qt Test calls init() and cleanup() around each case and each data row, but not around
    // initTestCase(), which therefore calls them itself.
    void init();
    void cleanup();

    void killedAtAnyPoint_data();
    void killedAtAnyPoint();
    void recoveryKilledInTheMiddleIsFinished();
    void terminationSignalCancelsAStatementThatNeverEnds();
    void frozenServerAndTerminationSignal_data();
    void frozenServerAndTerminationSignal();
    void frozenServerWhileStampingAndTerminationSignal();
    void terminationSignalEndsAnUnansweredNotice();
    void damagedJournal_data();
    void damagedJournal();
    void changedScriptsAfterACrashStopTheDatabase();
    void logFolderThatFillsDuringTheRun();
    void logFolderFullBeforeTheRun();

private:
    // nameTail lengthens the database files' names (and every journal record that names them).
    void install(const QString &firma = firmaScript(), const QString &nameTail = QString());
    // Runs the program; at the moment, the signal (for SIGKILL, the test waits no more for it).
    ProgramRun runProgram(const Moment &moment = {}, int deadlineMs = 180000);
    ProgramRun runProgram(const std::function<bool()> &signalWhen, int signal = SIGKILL, int deadlineMs = 180000)
    {
        Moment moment;
        moment.reached = signalWhen;
        moment.signal = signal;
        return runProgram(moment, deadlineMs);
    }
    // What a database holds after the runs, for comparing: its objects, its counter, its
    // rows, its version and what the catalogue says of it.
    QStringList snapshot() const;
    // Every database online and unblocked, the server running, nothing left behind.
    void verifyNothingLeftBehind();
    QString journalPath() const { return m_inst->path(QStringLiteral("bin/Log/trelvo-run.journal")); }
    bool journalHas(RunJournal::Type type, const QString &alias = QString()) const;
    // The lines of standard error that say a file was written, and the files of the log folder.
    static QStringList writtenFiles(const QString &err);
    QStringList logFolderFiles() const;
    // What the first run did to the databases, each either untouched or updated whole:
    // "untouched" or "updated" per company database, in list order.
    QStringList companyStates() const;
    int ledgerRows(const QString &db, const QString &startingWith) const;
    // A statement of the program that runs on the database now.
    bool statementRuns(const QString &db, const QString &startingWith) const;
    // A program of the script that holds its database until the test lets it go.
    QString holdingProgram();
    void letHeldProgramsGo();

    // The rows of a database's statement record, over an attachment that lives across the
    // looks: a new attachment per look can take a second after the server's start, while
    // the run goes on. It is made while the program stands, once the server is back from
    // the copies.
    int watchedLedgerRows(const QString &db, const QString &startingWith);
    // The run has begun the database and not ended it (the journal goes when the run
    // ends, before stamping).
    bool underWay(const QString &alias) const;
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
    pid_t m_running = 0; // the program under way
    std::unique_ptr<FbAttachment> m_watch;
    QString m_catalogue;
    QStringList m_companies;
    QString m_program;
    QStringList m_reference;
    QList<qint64> m_frozen;
};

// A skip here takes all the cases with it: without the program or the server there is nothing to
// run, and without the reference there is nothing to compare with.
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
    // Taken before cleanup() drops the installation that the company databases were made in.
    m_reference = snapshot();
    // 0 + 150 + 1000 + 100. The two sums are fixed by hand so that the reference itself cannot be
    // wrong and still agree with every later run.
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
    // The copy runs from the installation's own bin, and the journal and logs are looked for in
    // the Log folder beside it.
    QVERIFY(QFile::copy(QStringLiteral(TRELVO_PROGRAM_PATH), m_program));
#endif
    // The copy must be executable by its owner whatever bits the built file carried, or QProcess
    // could not start it.
    QFile(m_program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_inst->useServerControl();
    m_http = std::make_unique<LoopbackHttpServer>();
    // The server must be up before install(), which writes its origin into the catalogue.
    QVERIFY(m_http->start());
}

void TestCrashSafety::cleanup()
{
    // Before anything asks the server: a frozen one would hold the question for ever.
    thawServer();
    m_watch.reset();
    // A case that failed half-way must not leave the server down for the next one.
    if (!FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()))
        TestEnv::restartPrivateServer();
    m_http.reset();
    m_inst.reset();
}

void TestCrashSafety::install(const QString &firma, const QString &nameTail)
{
    RunInstallation::recreateCatalogue(m_catalogue, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    // The web notice after the first stamp goes here: a test can hold stamping there.
    RunInstallation::execute(m_catalogue,
                             {QStringLiteral("insert into PARAMETRI (NAZIV, VREDNOST) values ('autoupd_file_url', '%1/')")
                                  .arg(QString::fromLatin1(m_http->origin())),
                              QStringLiteral("insert into PARAMETRI (NAZIV, VREDNOST) values ('custid', '7')")});
    m_companies = {m_inst->createCompanyDatabase(QStringLiteral("firma_a") + nameTail),
                   m_inst->createCompanyDatabase(QStringLiteral("firma_b") + nameTail)};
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

ProgramRun TestCrashSafety::runProgram(const Moment &moment, int deadlineMs)
{
    const std::function<bool()> &signalWhen = moment.reached;
    const int signal = moment.signal;
    QProcess process;
    process.setProcessEnvironment(m_inst->headlessProgramEnvironment());
    process.setWorkingDirectory(m_inst->path(QString()));
    process.setProcessChannelMode(QProcess::SeparateChannels);

    ProgramRun run;
    process.start(m_program, {QStringLiteral("-A"), QStringLiteral("-D"), m_inst->extFolder()});
    if (!process.waitForStarted(10000))
        return run;
    m_running = pid_t(process.processId());
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceSignal;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < deadlineMs) {
        if (!run.signalled && signalWhen && signalWhen()) {
            const pid_t pid = pid_t(process.processId());
            ::kill(pid, SIGSTOP);
            run.atMoment = !moment.stillThere || moment.stillThere();
            run.signalled = true;
            sinceSignal.start();
            if (signal == SIGKILL) {
                ::kill(pid, SIGKILL);
                if (moment.afterSignal)
                    moment.afterSignal();
                run.killed = true;
                process.waitForFinished(10000);
                break;
            }
            if (signal != 0)
                ::kill(pid, signal);
            ::kill(pid, SIGCONT);
            if (moment.afterSignal)
                moment.afterSignal();
        }
        // Events: the process's pipes and the web notice's server.
        QTest::qWait(signalWhen && !run.signalled ? 2 : 20);
    }
    m_running = 0;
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

bool TestCrashSafety::journalHas(RunJournal::Type type, const QString &alias) const
{
    const RunJournal::Contents contents = RunJournal::read(journalPath());
    for (const RunJournal::Record &r : contents.records)
        if (r.type == type
            && (alias.isEmpty() || r.fields.value(QStringLiteral("alias")).toString() == alias))
            return true;
    return false;
}

int TestCrashSafety::ledgerRows(const QString &db, const QString &startingWith) const
{
    try {
        // The table is read over a connection outside the program, so a row counts only once the
        // program has committed it. The prefix goes into the SQL literal as it is and must contain
        // no apostrophe.
        const QVariantList n = RunInstallation::query(
            db, QStringLiteral("select count(*) from %1 where NAREDBA starting with '%2'")
                    .arg(StatementLedger::TableName(), startingWith));
        return n.value(0).toInt();
    } catch (const FbError &) {
        return 0; // not made yet, or the server is away for the copy
    }
}

int TestCrashSafety::watchedLedgerRows(const QString &db, const QString &startingWith)
{
    if (!m_watch) {
        if (!journalHas(RunJournal::ServerStart) || m_running == 0)
            return 0;
        ::kill(m_running, SIGSTOP);
        auto a = std::make_unique<FbAttachment>();
        try {
            a->attach(db, TestEnv::firebirdPassword());
            m_watch = std::move(a);
        } catch (const FbError &) {
        }
        ::kill(m_running, SIGCONT);
        if (!m_watch)
            return 0;
    }
    try {
        FbTransaction tr(*m_watch);
        FbStatement q(*m_watch);
        q.open(tr, QStringLiteral("select count(*) from %1 where NAREDBA starting with '%2'")
                       .arg(StatementLedger::TableName(), startingWith));
        const int n = q.next() ? q.value(0).toInt() : 0;
        q.close();
        tr.commit();
        return n;
    } catch (const FbError &) {
        return 0; // the record is not made yet
    }
}

bool TestCrashSafety::statementRuns(const QString &db, const QString &startingWith) const
{
    try {
        return RunInstallation::query(db, QStringLiteral("select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
                                                         "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and "
                                                         "MON$SQL_TEXT starting with '%1'")
                                              .arg(startingWith))
                   .value(0)
                   .toInt()
            > 0;
    } catch (const FbError &) {
        return false;
    }
}

QString TestCrashSafety::holdingProgram()
{
    // Says it holds, then waits for the word to go, or for the program that runs it to die.
    const QString held = m_inst->path(QStringLiteral("held"));
    const QString release = m_inst->path(QStringLiteral("release"));
    return m_inst->writeProgram(QStringLiteral("drzi.sh"),
                                QStringLiteral(": > '%1'\nwhile [ ! -e '%2' ] && kill -0 $PPID 2>/dev/null; do sleep 0.01; done")
                                    .arg(held, release));
}

void TestCrashSafety::letHeldProgramsGo()
{
    QFile release(m_inst->path(QStringLiteral("release")));
    QVERIFY(release.open(QIODevice::WriteOnly));
}

bool TestCrashSafety::underWay(const QString &alias) const
{
    const RunJournal::Contents contents = RunJournal::read(journalPath());
    bool begun = false;
    for (const RunJournal::Record &r : contents.records) {
        if (r.fields.value(QStringLiteral("alias")).toString() != alias)
            continue;
        if (r.type == RunJournal::DatabaseStart)
            begun = true;
        else if (r.type == RunJournal::DatabaseEnd)
            return false;
    }
    return begun;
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

// Gives one line of text per value, such as "FIRMA_A BROJAC.N 1250". The lists are compared line
// by line, so queries that may return several rows are ordered. The LAST_UPD values are included,
// so what a run stamps there may not depend on the hour it ran.
QStringList TestCrashSafety::snapshot() const
{
    QStringList out;
    // Each query returns a single column. An empty result adds no line, so a missing row shows as
    // a shorter list.
    const auto add = [&out](const QString &db, const QString &what, const QVariantList &values) {
        for (const QVariant &v : values)
            out << db + QLatin1Char(' ') + what + QLatin1Char(' ') + v.toString().trimmed();
    };
    const QStringList names{QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")};
    for (int i = 0; i < m_companies.size(); ++i) {
        const QString &db = m_companies.at(i);
        const QString &name = names.at(i);
        add(name, QStringLiteral("BROJAC.N"), RunInstallation::query(db, QStringLiteral("select N from BROJAC")));
        // In SQL a NULL makes the whole concatenation NULL; the '-' keeps the rest of the row
        // readable when SIFRA or CENA is not set.
        add(name, QStringLiteral("ARTIKLI"),
            RunInstallation::query(db, QStringLiteral("select ID || ' ' || NAZIV || ' ' || coalesce(SIFRA, '-') || ' ' "
                                                      "|| coalesce(CENA, '-') from ARTIKLI order by ID")));
        add(name, QStringLiteral("field"),
            RunInstallation::query(db, QStringLiteral("select trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) "
                                                      "from RDB$RELATION_FIELDS where RDB$SYSTEM_FLAG = 0 "
                                                      "order by RDB$RELATION_NAME, RDB$FIELD_NAME")));
        // Indexes with RDB$ names are left out: Firebird generates and numbers those for the
        // primary keys, and the numbers may differ after an interrupted run. A NULL inactive flag
        // means active, hence the 0.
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
        // Not guarded as in ledgerRows(): after a completed run the table must exist, and the
        // number of rows left in it must match too.
        add(name, QStringLiteral("record"),
            RunInstallation::query(db, QStringLiteral("select count(*) from ") + StatementLedger::TableName()));
    }
    // 1 after a single pass of kConfig.
    add(QStringLiteral("VuvuraZOR"), QStringLiteral("KORISNICI.N"),
        RunInstallation::query(m_catalogue, QStringLiteral("select N from KORISNICI")));
    add(QStringLiteral("VuvuraZOR"), QStringLiteral("MODUL"),
        RunInstallation::query(m_catalogue, QStringLiteral("select VERZIJA || ' ' || LAST_UPD from MODUL where ID = 99")));
    // An alias without a version must still give a line, and one that differs from an empty
    // version.
    add(QStringLiteral("VuvuraZOR"), QStringLiteral("ALIAS"),
        RunInstallation::query(m_catalogue, QStringLiteral("select trim(IME) || ' ' || coalesce(VERSION, '<null>') || ' ' "
                                                           "|| coalesce(LAST_UPD, '<null>') from ALIAS order by IME")));
    return out;
}

// Used after completed, stopped and cancelled updates alike. The server is checked first because
// everything below needs it.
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
    // A version that begins with '-' marks a blocked database, the same sign the "blocked" point
    // looks for after the kill. An alias with no version reads as empty text and passes.
    for (const QVariant &v : RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS")))
        QVERIFY2(!v.toString().startsWith(QLatin1Char('-')), qPrintable(v.toString()));
    QVERIFY2(!QFile::exists(journalPath()), "the journal of a finished run is gone");
    const QStringList left = QDir(m_inst->path(QStringLiteral("db"))).entryList({QStringLiteral("*.tmp-*")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestCrashSafety::killedAtAnyPoint_data()
{
    // The value chooses the branch in killedAtAnyPoint(). A new row needs a branch of its own
    // there, since an unknown point falls through to stamping.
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
    // Each moment is an event of the run; with the program standing, the test makes sure it
    // has not gone past it before the kill.
    Moment at;
    std::unique_ptr<OpenHold> hold;
    const auto firmaA = QStringLiteral("FIRMA_A");
    const auto firmaB = QStringLiteral("FIRMA_B");
    if (point == QLatin1String("copy")) {
        // Held by the kernel in the open of FIRMA_B's file for its copy, the server down.
        hold = std::make_unique<OpenHold>(QString(m_companies[1]).remove(0, m_companies[1].indexOf(QLatin1Char(':')) + 1));
        if (!hold->works())
            QSKIP("holding the copy needs fanotify (root, CAP_SYS_ADMIN)");
        at.reached = [&] { return hold->holds(m_running, [&] { return journalHas(RunJournal::CopyStart, firmaB); }); };
        at.stillThere = [&] { return !journalHas(RunJournal::CopyDone, firmaB) && !journalHas(RunJournal::ServerStart); };
        at.afterSignal = [&] { hold->release(); };
    } else if (point == QLatin1String("blocked")) {
        at.reached = [&] { return journalHas(RunJournal::DatabaseStart); };
        at.stillThere = [&] { return !journalHas(RunJournal::Unblock); };
    } else if (point == QLatin1String("ddl")) {
        at.reached = [&] { return watchedLedgerRows(m_companies[0], QStringLiteral("CREATE TABLE")) >= 1; };
        at.stillThere = [&] { return watchedLedgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")) < 250; };
    } else if (point == QLatin1String("updates")) {
        at.reached = [&] { return watchedLedgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")) >= 60; };
        at.stillThere = [&] { return watchedLedgerRows(m_companies[0], QStringLiteral("UPDATE BROJAC")) < 250; };
    } else if (point == QLatin1String("between")) {
        at.reached = [&] { return journalHas(RunJournal::DatabaseEnd, firmaA); };
        at.stillThere = [&] { return !journalHas(RunJournal::DatabaseEnd, firmaB); };
    } else {
        // The notice after the first stamp is never answered: stamping waits there.
        m_http->fallback = LoopbackHttpServer::silent();
        at.reached = [&] { return !m_http->targets.isEmpty(); };
    }

    const ProgramRun killed = runProgram(at);
    m_watch.reset();
    hold.reset();
    QVERIFY2(killed.killed, qPrintable(QStringLiteral("the moment never came:\n") + killed.err));
    QVERIFY2(killed.atMoment, qPrintable(QStringLiteral("the program had gone past the moment:\n") + killed.err));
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

void TestCrashSafety::recoveryKilledInTheMiddleIsFinished()
{
    install();
    // A run killed with both databases blocked leaves a journal to undo.
    Moment blocked;
    blocked.reached = [&] { return journalHas(RunJournal::DatabaseStart); };
    blocked.stillThere = [&] { return !journalHas(RunJournal::Unblock); };
    const ProgramRun run = runProgram(blocked);
    QVERIFY2(run.killed && run.atMoment, qPrintable(run.err));

    // The next start is held by the kernel in the open of the list of kept copies, which
    // recovery reads once it has unblocked both databases, and killed there.
    const QString kept = m_inst->path(QStringLiteral("bin/Log/trelvo-kept-copies.json"));
    if (!QFile::exists(kept)) {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"copies\":[]}");
    }
    auto hold = std::make_unique<OpenHold>(kept);
    if (!hold->works())
        QSKIP("holding the recovery needs fanotify (root, CAP_SYS_ADMIN)");
    const auto unblocked = [&] {
        return journalHas(RunJournal::Recovery) && journalHas(RunJournal::Unblock, QStringLiteral("FIRMA_A"))
            && journalHas(RunJournal::Unblock, QStringLiteral("FIRMA_B"));
    };
    Moment inRecovery;
    inRecovery.reached = [&] { return hold->holds(m_running, unblocked); };
    inRecovery.stillThere = [&] { return QFile::exists(journalPath()); };
    inRecovery.afterSignal = [&] { hold->release(); };
    const ProgramRun recovering = runProgram(inRecovery);
    hold.reset();
    QVERIFY2(recovering.killed, qPrintable(QStringLiteral("the moment never came:\n") + recovering.err));
    QVERIFY2(recovering.atMoment, qPrintable(recovering.err));
    // What it did is in the journal, which stays for the next start.
    QVERIFY(QFile::exists(journalPath()));
    for (const QVariant &v : RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS")))
        QVERIFY2(!v.toString().startsWith(QLatin1Char('-')), qPrintable(v.toString()));

    // The next start finishes it, taking no step of it twice: the databases the killed
    // recovery unblocked are not unblocked again (nor taken for changed by somebody else).
    const ProgramRun again = runProgram();
    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("nije završen; vraćeno je ono što je ostalo od njega")),
             qPrintable(again.err));
    QVERIFY2(!again.err.contains(QStringLiteral("Omogućen pristup bazi: FIRMA_A")), qPrintable(again.err));
    QVERIFY2(!again.err.contains(QStringLiteral("u katalogu više nije vrednost")), qPrintable(again.err));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind();
    const QStringList setAside =
        QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList({QStringLiteral("*_prekinut-update.journal")});
    QCOMPARE(setAside.size(), 1);
}

void TestCrashSafety::terminationSignalCancelsAStatementThatNeverEnds()
{
    install(firmaScript() + QStringLiteral("/**01.05.2011 - Vrti*/\n/*Verz:1.0.4.0\n/*Proc:VRTI;\n/*ExProc:VRTI;\n/**end\n"));
    // The signal comes while the server works on the call that spins (it never ends).
    const ProgramRun run = runProgram(
        [&] { return statementRuns(m_companies[0], QStringLiteral("EXECUTE PROCEDURE VRTI")); }, SIGTERM, 120000);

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
    // Both records come from the program's own encoder, so they are valid until a row below
    // damages them. anythingRead is true where this first record stays whole.
    const QByteArray run = RunJournal::encode(1, RunJournal::Run, QJsonObject{{QStringLiteral("run"), QStringLiteral("x")}});
    // If this record were believed, the run would have a block on FIRMA_A to undo, though none was
    // ever set; damagedJournal() checks that it does not.
    const QByteArray block = RunJournal::encode(2, RunJournal::Block,
                                                QJsonObject{{QStringLiteral("alias"), QStringLiteral("FIRMA_A")},
                                                            {QStringLiteral("after"), QStringLiteral("-1.0.0.0")}});
    QTest::newRow("cut in the middle of a record") << run + block.left(block.size() / 2) << true;
    // The changed name has the same length, so the record still looks complete and only the
    // checksum gives it away. replace() works in place, hence the copy.
    QTest::newRow("a record whose checksum does not match")
        << run + QByteArray(block).replace("FIRMA_A", "FIRMA_Z") << true;
    // The literal is split after \x7f because the E would otherwise be read as another hex digit.
    // The length is given as 17 so that every byte counts.
    QTest::newRow("bytes that are no journal at all") << QByteArray("\x7f" "ELF\x01\x02garbage\n\n\xff\xfe", 17) << false;
    // An empty file is treated as a journal that cannot be read, not as a missing one.
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCrashSafety::damagedJournal()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, anythingRead);
    install();
    // No run has made the Log folder yet, and opening a file does not create its folder.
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
    // FIRMA_B is the last of the three databases, so the run got through to the end.
    QVERIFY2(run.err.contains(QStringLiteral("baza 3/3 FIRMA_B: Firma script, update završen")), qPrintable(run.err));
    // The name is free again, so the journal found below is kept under another one.
    QVERIFY(!QFile::exists(journalPath()));
    // The damaged journal is kept for a person to read.
    QVERIFY(!QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList({QStringLiteral("*.journal")}).isEmpty());
}

void TestCrashSafety::changedScriptsAfterACrashStopTheDatabase()
{
    // Killed inside FIRMA_A, held by a program of its script: every statement of FIRMA_A's
    // versions is committed, its end is not (a kill that waited for rows of the database
    // could come after FIRMA_A, or FIRMA_B, had ended).
    const QString programs = QStringLiteral("/*ExProg:%1;\n").arg(holdingProgram());
    install(firmaScript(QString(), programs));
    Moment held;
    held.reached = [this] { return QFile::exists(m_inst->path(QStringLiteral("held"))); };
    held.stillThere = [this] { return !journalHas(RunJournal::DatabaseEnd, QStringLiteral("FIRMA_A")); };
    const ProgramRun killed = runProgram(held);
    QVERIFY2(killed.killed, qPrintable(killed.err));
    QVERIFY2(killed.atMoment, qPrintable(killed.err));
    QVERIFY(journalHas(RunJournal::DatabaseStart, QStringLiteral("FIRMA_A")));
    QVERIFY(!journalHas(RunJournal::DatabaseStart, QStringLiteral("FIRMA_B")));
    letHeldProgramsGo();
    // The statement the killed run committed first in that version is no longer there.
    m_inst->writeUnattendedScripts(kConfig,
                                   firmaScript(QStringLiteral("ALTER TABLE ARTIKLI ADD SIFRA VARCHAR(30);\n"), programs));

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

QStringList TestCrashSafety::writtenFiles(const QString &err)
{
    QStringList out;
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        for (const QString &prefix : {QStringLiteral("trelvo: log: "), QStringLiteral("trelvo: izveštaj: ")})
            if (line.startsWith(prefix))
                out << line.mid(prefix.size());
    }
    return out;
}

QStringList TestCrashSafety::logFolderFiles() const
{
    return QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList(QDir::Files);
}

QStringList TestCrashSafety::companyStates() const
{
    // FIRMA_A gets its counter with the first version; FIRMA_B has it at 1000 before.
    const int whole[] = {1250, 2250};
    const int before[] = {-1, 1000};
    QStringList out;
    for (int i = 0; i < m_companies.size(); ++i) {
        const QString &db = m_companies.at(i);
        const int n = RunInstallation::relationExists(db, QStringLiteral("BROJAC"))
            ? RunInstallation::query(db, QStringLiteral("select N from BROJAC")).value(0).toInt()
            : -1;
        out << (n == whole[i] ? QStringLiteral("updated") : n == before[i] ? QStringLiteral("untouched")
                                                                          : QStringLiteral("half: %1").arg(n));
    }
    return out;
}

// The log folder on a small disk of its own that fills once the run has stopped the server
// for its copies: the journal takes records until the page it has is full, then none. The run
// stops before the step the record was to cover and before the next database, takes the
// closing steps, and says why; a second run with room again ends the work, nothing twice.
void TestCrashSafety::logFolderThatFillsDuringTheRun()
{
    // Long names, long records: the journal outgrows its first page before the run ends.
    install(firmaScript(), QStringLiteral("_") + QString(180, QLatin1Char('x')));
    const QString folder = m_inst->path(QStringLiteral("bin/Log"));
    QVERIFY(QDir().mkpath(folder));
    FullFolder disk(folder);
    if (!disk.mounted())
        QSKIP("a log folder on a small file system of its own needs root (mount tmpfs)");
    Moment fills;
    fills.reached = [this] { return journalHas(RunJournal::ServerStop); };
    fills.stillThere = [&disk] { return disk.fill(); };
    fills.signal = 0;

    const ProgramRun first = runProgram(fills);

    QVERIFY2(first.signalled && first.atMoment, qPrintable(first.err));
    QVERIFY2(first.finished, qPrintable(first.err));
    QVERIFY2(first.err.contains(QStringLiteral("Dnevnik update-a nije upisan: ") + QDir::toNativeSeparators(journalPath())),
             qPrintable(first.err));
    // Each database whole or untouched, and none updated after one that was not.
    const QStringList states = companyStates();
    QVERIFY2(states == (QStringList{"untouched", "untouched"}) || states == (QStringList{"updated", "untouched"})
                 || states == (QStringList{"updated", "updated"}),
             qPrintable(states.join(QLatin1Char(' ')) + QLatin1Char('\n') + first.err));
    const bool anyUpdated = first.err.contains(QStringLiteral("update završen"));
    QCOMPARE(first.exitCode, anyUpdated ? 1 : 2);
    QVERIFY2(first.err.contains(QStringLiteral("verzije nisu upisane")), qPrintable(first.err));
    for (const QVariant &v : RunInstallation::query(m_catalogue, QStringLiteral("select LAST_UPD from ALIAS")))
        QCOMPARE(v.toDateTime().date().year(), 2011);
    // The closing steps: every database online and unblocked, the server running.
    QVERIFY(FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()));
    for (const QString &db : m_companies) {
        FbAttachment one;
        FbAttachment two;
        one.attach(db, TestEnv::firebirdPassword());
        two.attach(db, TestEnv::firebirdPassword());
    }
    for (const QVariant &v : RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS")))
        QVERIFY2(!v.toString().startsWith(QLatin1Char('-')), qPrintable(v.toString()));
    // No file is said to be written that is not there whole.
    QVERIFY2(writtenFiles(first.err).isEmpty(), qPrintable(first.err));
    for (const QString &name : logFolderFiles())
        QVERIFY2(QFileInfo(QDir(folder).filePath(name)).size() > 0, qPrintable(name));

    disk.makeRoom();
    const ProgramRun again = runProgram();

    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind();
}

// Full before the run: it refuses, changes nothing, leaves no journal and names no file it
// did not write; the next start, with room, finds nothing to mend.
void TestCrashSafety::logFolderFullBeforeTheRun()
{
    install();
    const QString folder = m_inst->path(QStringLiteral("bin/Log"));
    QVERIFY(QDir().mkpath(folder));
    FullFolder disk(folder);
    if (!disk.mounted())
        QSKIP("a log folder on a small file system of its own needs root (mount tmpfs)");
    QVERIFY(disk.fill());

    const ProgramRun refused = runProgram();

    QVERIFY2(refused.finished, qPrintable(refused.err));
    QVERIFY2(refused.exitCode == 2, qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("Dnevnik update-a ne može da se otvori: ")), qPrintable(refused.err));
    QVERIFY2(writtenFiles(refused.err).isEmpty(), qPrintable(refused.err));
    QCOMPARE(logFolderFiles(), QStringList());
    QCOMPARE(companyStates(), (QStringList{"untouched", "untouched"}));
    QVERIFY(!QFile::exists(m_companies[0].mid(m_companies[0].indexOf(QLatin1Char(':')) + 1) + QStringLiteral("_updcopy")));

    disk.makeRoom();
    const ProgramRun again = runProgram();

    QVERIFY2(again.finished, qPrintable(again.err));
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(!again.err.contains(QStringLiteral("Prethodni update")) && !again.err.contains(QStringLiteral("se ne može pročitati")),
             qPrintable(again.err));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind();
}

// Starts without a GUI but with an event loop, which QProcess and the web server need.
QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
