// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "app/MainState.h"
#include "catalog/CatalogueLock.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "engine/InstallationLock.h"
#include "engine/RunJournal.h"
#include "engine/StatementLedger.h"
#include "platform/MachineLock.h"

#include "NightJob.h"
#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QtTest>

#include <csignal>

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

// Two versions of one-statement updates: each must land exactly once, whoever runs them.
// The second ends with an external program, which a test may have hold the run there.
QString firmaScript(const QString &program)
{
    QString out = QStringLiteral("Firma\n/**01.02.2011 - Brojac*/\n/*Verz:1.0.1.0\n//begin\n"
                                 "CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\n"
                                 "INSERT INTO BROJAC (ID, N) VALUES (1, 0);\n//end\n/**end\n"
                                 "/**01.03.2011 - Mnogo izmena*/\n/*Verz:1.0.2.0\n//begin\n");
    for (int i = 0; i < 150; ++i)
        out += QStringLiteral("UPDATE BROJAC SET N = N + 1 WHERE ID = 1;\n");
    return out + QStringLiteral("//end\n/*ExProg:%1;\n/**end\n").arg(program);
}

const QString kCatalogue = QStringLiteral(":VuvuraZOR");

} // namespace

// One run per installation, whoever starts it: the night job and a person's program, each
// with its own log folder, against one catalogue. The second waits or refuses, naming the
// first, and changes nothing; a program killed with the lock is undone by the next one,
// whichever folder it keeps its journal in; a window that read the catalogue before
// another program stamped it does not apply anything a second time.
class TestInstallationLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondProgramRefuses_data();
    void secondProgramRefuses();
    void secondProgramWaitsItsTurn();
    void programOfAnotherFolderUndoesAKilledRun();
    void holderOnAnotherMachineIsNotGuessedAway();
    void windowLoadedBeforeTheNightJob();
    void windowStampsAfterTheNightJob();

private:
    void install();
    // The script's program holds every run in FIRMA_A's last version (true), or lets it go.
    void holdRunsInTheProgram(bool hold);
    QStringList settings(int waitSeconds) const;
    std::unique_ptr<NightJob> job(const QString &folder, int waitSeconds);
    // What the databases hold, for comparing with one uninterrupted run.
    QStringList snapshot() const;
    // Every database online and unblocked, the server running, no lock left held, no
    // journal left in any folder.
    void verifyNothingLeftBehind(const QStringList &logFolders);
    // The window of this test: the installation's main state reading the same catalogue.
    void loadWindow();

    std::unique_ptr<RunInstallation> m_inst;
    QString m_catalogue;
    QStringList m_companies;
    QString m_programPath;
    QStringList m_reference;
};

void TestInstallationLock::initTestCase()
{
#ifndef TRELVO_PROGRAM_PATH
    QSKIP("the program is not built (TRELVO_BUILD_UI is off)");
#else
    m_programPath = QStringLiteral(TRELVO_PROGRAM_PATH);
#endif
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    m_catalogue = TestEnv::firebirdServer() + kCatalogue;
    init();
    install();
    auto alone = job(m_inst->path(QStringLiteral("night")), 0);
    QVERIFY(alone->start(m_inst->headlessProgramEnvironment(), m_inst->extFolder()));
    QCOMPARE(alone->finish(), 0);
    m_reference = snapshot();
    QVERIFY(m_reference.contains(QStringLiteral("FIRMA_A BROJAC.N 150")));
    QVERIFY(m_reference.contains(QStringLiteral("FIRMA_B BROJAC.N 1150")));
    cleanup();
}

void TestInstallationLock::init()
{
    m_inst = std::make_unique<RunInstallation>();
    QDir().mkpath(m_inst->path(QStringLiteral("tmp")));
    m_inst->useServerControl();
}

void TestInstallationLock::cleanup()
{
    if (!FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()))
        TestEnv::restartPrivateServer();
    m_inst.reset();
}

void TestInstallationLock::install()
{
    RunInstallation::recreateCatalogue(m_catalogue, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    m_companies = {m_inst->createCompanyDatabase(QStringLiteral("firma_a")),
                   m_inst->createCompanyDatabase(QStringLiteral("firma_b"))};
    // FIRMA_A is large enough that its copy takes a moment with the server stopped;
    // FIRMA_B is a version ahead, with a counter of its own.
    RunInstallation::execute(m_companies[0],
                             {QStringLiteral("CREATE TABLE PUNJENJE (X VARCHAR(1000))"),
                              QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 30000) DO BEGIN "
                                             "INSERT INTO PUNJENJE VALUES (LPAD('', 1000, 'x')); I = I + 1; END END")});
    RunInstallation::execute(m_companies[1],
                             {QStringLiteral("CREATE TABLE BROJAC (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"),
                              QStringLiteral("INSERT INTO BROJAC (ID, N) VALUES (1, 1000)")});
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_A"), m_companies[0],
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_B"), m_companies[1],
                                       QDateTime(QDate(2011, 2, 10), QTime(9, 0)));
    // Says it holds, then waits while the word to go is missing and its program lives.
    const QString program = m_inst->writeProgram(
        QStringLiteral("drzi.sh"), QStringLiteral(": > '%1'\nwhile [ ! -e '%2' ] && kill -0 $PPID 2>/dev/null; do sleep 0.01; done")
                                       .arg(m_inst->path(QStringLiteral("held")), m_inst->path(QStringLiteral("release"))));
    holdRunsInTheProgram(false);
    m_inst->writeUnattendedScripts(kConfig, firmaScript(program));
}

void TestInstallationLock::holdRunsInTheProgram(bool hold)
{
    QFile::remove(m_inst->path(QStringLiteral("held")));
    QFile release(m_inst->path(QStringLiteral("release")));
    if (hold)
        release.remove();
    else
        QVERIFY(release.open(QIODevice::WriteOnly));
}

QStringList TestInstallationLock::settings(int waitSeconds) const
{
    return {QStringLiteral("CekanjeNaDrugiProgram=%1").arg(waitSeconds)};
}

std::unique_ptr<NightJob> TestInstallationLock::job(const QString &folder, int waitSeconds)
{
    auto j = std::make_unique<NightJob>(m_programPath, folder, settings(waitSeconds));
    if (!j->ready())
        qFatal("the program cannot be copied to %s", qPrintable(folder));
    return j;
}

QStringList TestInstallationLock::snapshot() const
{
    QStringList out;
    const auto add = [&out](const QString &what, const QVariantList &values) {
        for (const QVariant &v : values)
            out << what + QLatin1Char(' ') + v.toString().trimmed();
    };
    const QStringList names{QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")};
    for (int i = 0; i < m_companies.size(); ++i) {
        add(names[i] + QStringLiteral(" BROJAC.N"), RunInstallation::query(m_companies[i], QStringLiteral("select N from BROJAC")));
        add(names[i] + QStringLiteral(" db_version"),
            RunInstallation::query(m_companies[i], QStringLiteral("select VREDNOST from PARAMETRI where NAZIV = 'db_version'")));
        add(names[i] + QStringLiteral(" record"),
            RunInstallation::query(m_companies[i], QStringLiteral("select count(*) from ") + StatementLedger::TableName()));
    }
    add(QStringLiteral("VuvuraZOR KORISNICI.N"), RunInstallation::query(m_catalogue, QStringLiteral("select N from KORISNICI")));
    add(QStringLiteral("VuvuraZOR MODUL"),
        RunInstallation::query(m_catalogue, QStringLiteral("select VERZIJA || ' ' || LAST_UPD from MODUL where ID = 99")));
    add(QStringLiteral("VuvuraZOR ALIAS"),
        RunInstallation::query(m_catalogue, QStringLiteral("select trim(IME) || ' ' || coalesce(VERSION, '<null>') || ' ' "
                                                           "|| coalesce(LAST_UPD, '<null>') from ALIAS order by IME")));
    return out;
}

void TestInstallationLock::verifyNothingLeftBehind(const QStringList &logFolders)
{
    QVERIFY(FbServices::ServerAnswers(TestEnv::firebirdServer(), TestEnv::firebirdPassword()));
    for (const QString &db : m_companies) {
        FbAttachment first;
        FbAttachment second;
        first.attach(db, TestEnv::firebirdPassword());
        second.attach(db, TestEnv::firebirdPassword());
    }
    for (const QVariant &v : RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS")))
        QVERIFY2(!v.toString().startsWith(QLatin1Char('-')), qPrintable(v.toString()));
    // The lock was let go of: nobody is named as holding it.
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select STANJE from ") + CatalogueLock::TableName()
                                                     + QStringLiteral(" where ID = 2"))
                 .value(0)
                 .toInt(),
             0);
    for (const QString &folder : logFolders)
        QVERIFY2(!QFile::exists(RunJournal::PathIn(folder)), qPrintable(folder));
}

void TestInstallationLock::loadWindow()
{
    MainState &s = m_inst->state();
    s.setVuvuraZORPath(m_catalogue);
    s.setExtFolder(m_inst->extFolder());
    s.setConfigScriptPath(m_inst->path(QStringLiteral("ext/Izmene na bazi/UputstvoConfig_DEZ.txt")));
    s.setFirmaScriptPath(m_inst->path(QStringLiteral("ext/Izmene na bazi/UputstvoBaza_DEZ.txt")));
    s.options().NastPosleGres = false;
    s.ConnectCatalogue();
    QCOMPARE(s.databases().count(), 3);
    s.CheckAllDatabases();
    QVERIFY(m_inst->loadScripts());
}

void TestInstallationLock::secondProgramRefuses_data()
{
    QTest::addColumn<QString>("point");
    QTest::newRow("both started at the same moment") << "same moment";
    QTest::newRow("while the first updates a company database") << "updating";
    QTest::newRow("while the first has the server stopped for its copies") << "server stopped";
    QTest::newRow("while a window's run holds the installation") << "window";
}

void TestInstallationLock::secondProgramRefuses()
{
    QFETCH(QString, point);
    install();
    const QProcessEnvironment env = m_inst->headlessProgramEnvironment();
    // Another folder, so another log folder and journal: only the catalogue is shared.
    auto second = job(m_inst->path(QStringLiteral("person")), 1);
    QStringList folders{second->logFolder()};

    if (point == QLatin1String("window")) {
        loadWindow();
        MainState &s = m_inst->state();
        folders << s.logFolder();
        int secondExit = -2;
        // The database the run has under way, as its events tell.
        struct Current : RunObserver {
            QString alias;
            void databaseStarted(const DatabaseStart &start) override { alias = start.alias; }
        } current;
        const ReaderScope watching(s.events(), &current);
        m_inst->onPump([&] {
            if (secondExit != -2 || current.alias != QLatin1String("FIRMA_A"))
                return;
            secondExit = -1;
            QVERIFY(second->start(env, m_inst->extFolder()));
            secondExit = second->finish();
        });
        s.RunUpdate();
        m_inst->onPump({});
        QCOMPARE(secondExit, 2);
        QVERIFY2(second->err().contains(QStringLiteral("Instalaciju trenutno koristi drugi program: update")),
                 qPrintable(second->err()));
        QVERIFY2(second->err().contains(QStringLiteral("proces %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(second->err()));
        s.versions().SetAllChecked(true);
        s.WriteVersions();
    } else {
        auto first = job(m_inst->path(QStringLiteral("night")), 0);
        folders << first->logFolder();
        if (point == QLatin1String("same moment")) {
            // Both held at their first line, let go together: they meet at the lock.
            QVERIFY(first->start(env, m_inst->extFolder()));
            QVERIFY(second->start(env, m_inst->extFolder()));
            const auto begun = [](NightJob &j) { return j.err().contains(QStringLiteral("automatski update")); };
            QVERIFY(first->waitUntil([&] { return begun(*first); }));
            first->signal(SIGSTOP);
            QVERIFY(second->waitUntil([&] { return begun(*second); }));
            second->signal(SIGSTOP);
            first->signal(SIGCONT);
            second->signal(SIGCONT);
            // The one that gets the lock is held still until the other has given up.
            const auto working = [](NightJob &j) { return j.err().contains(QStringLiteral("baza u katalogu")); };
            NightJob *winner = nullptr;
            QVERIFY(first->waitUntil([&] {
                if (working(*first))
                    winner = first.get();
                else if (working(*second))
                    winner = second.get();
                return winner != nullptr;
            }));
            winner->signal(SIGSTOP);
            NightJob &loser = winner == first.get() ? *second : *first;
            const int refused = loser.finish();
            winner->signal(SIGCONT);
            QCOMPARE(refused, 2);
            QVERIFY2(loser.err().contains(QStringLiteral("proces %1").arg(winner->pid())), qPrintable(loser.err()));
            QVERIFY(!QFile::exists(loser.journalPath()));
            QCOMPARE(winner->finish(), 0);
        } else {
            // The first is held still at its point, the lock in its hands: in FIRMA_A by the
            // script's program, or stopped as its journal tells of the server's stop.
            holdRunsInTheProgram(point == QLatin1String("updating"));
            QVERIFY(first->start(env, m_inst->extFolder()));
            const bool reached = point == QLatin1String("updating")
                ? first->waitUntil([&] { return QFile::exists(m_inst->path(QStringLiteral("held"))); })
                : first->waitUntil([&] { return first->journalHas(RunJournal::ServerStop); });
            first->signal(SIGSTOP);
            QVERIFY2(reached, qPrintable(first->err()));
            if (point == QLatin1String("server stopped")) {
                const RunJournal::Contents c = RunJournal::read(first->journalPath());
                QVERIFY2(c.records.last().type != RunJournal::ServerStart,
                         "the first was held after its server stop");
            }
            QVERIFY(second->start(env, m_inst->extFolder()));
            const int refused = second->finish();
            holdRunsInTheProgram(false);
            first->signal(SIGCONT);
            QCOMPARE(refused, 2);
            QVERIFY2(second->err().contains(QStringLiteral("Instalaciju trenutno koristi drugi program: update")),
                     qPrintable(second->err()));
            QVERIFY2(second->err().contains(QStringLiteral("proces %1").arg(first->pid())), qPrintable(second->err()));
            QVERIFY2(second->err().contains(QStringLiteral("računar ") + QSysInfo::machineHostName()),
                     qPrintable(second->err()));
            // Not the catalogue's fault, as it used to be said while the server was stopped.
            QVERIFY2(!second->err().contains(QStringLiteral("Nije uspelo otvaranje Config baze")), qPrintable(second->err()));
            QVERIFY(!QFile::exists(second->journalPath()));
            QCOMPARE(first->finish(), 0);
        }
    }
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind(folders);
}

void TestInstallationLock::secondProgramWaitsItsTurn()
{
    install();
    const QProcessEnvironment env = m_inst->headlessProgramEnvironment();
    auto first = job(m_inst->path(QStringLiteral("night")), 0);
    auto second = job(m_inst->path(QStringLiteral("person")), 600);
    // Held in FIRMA_A by the script's program until the second says it waits.
    holdRunsInTheProgram(true);
    QVERIFY(first->start(env, m_inst->extFolder()));
    QVERIFY(first->waitUntil([&] { return QFile::exists(m_inst->path(QStringLiteral("held"))); }));
    QVERIFY(second->start(env, m_inst->extFolder()));
    const bool waits = second->waitUntil([&] { return second->err().contains(QStringLiteral("čeka se najviše 600 s")); });
    holdRunsInTheProgram(false);
    QVERIFY2(waits, qPrintable(second->err()));
    QCOMPARE(first->finish(), 0);
    // Its turn came once the first let go: it found nothing left to do.
    QCOMPARE(second->finish(), 0);
    QVERIFY2(second->err().contains(QStringLiteral("baza u katalogu: 3")), qPrintable(second->err()));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind({first->logFolder(), second->logFolder()});
}

void TestInstallationLock::programOfAnotherFolderUndoesAKilledRun()
{
    install();
    const QProcessEnvironment env = m_inst->headlessProgramEnvironment();
    auto night = job(m_inst->path(QStringLiteral("night")), 0);
    holdRunsInTheProgram(true);
    QVERIFY(night->start(env, m_inst->extFolder()));
    // Killed in FIRMA_A, which it has blocked, held by the script's program: every statement
    // of FIRMA_A is committed, its end is not.
    QVERIFY(night->waitUntil([&] { return QFile::exists(m_inst->path(QStringLiteral("held"))); }));
    night->signal(SIGSTOP);
    QVERIFY(night->journalHas(RunJournal::DatabaseStart, QStringLiteral("FIRMA_A")));
    QVERIFY(!night->journalHas(RunJournal::DatabaseEnd, QStringLiteral("FIRMA_A")));
    night->kill();
    QVERIFY(QFile::exists(night->journalPath()));
    holdRunsInTheProgram(false);

    auto person = job(m_inst->path(QStringLiteral("person")), 0);
    QVERIFY(person->start(env, m_inst->extFolder()));
    QCOMPARE(person->finish(), 0);
    QVERIFY2(person->err().contains(QStringLiteral("Prethodni update (program ") + night->program()),
             qPrintable(person->err()));
    QVERIFY2(person->err().contains(QStringLiteral("Omogućen pristup bazi: FIRMA_A")), qPrintable(person->err()));
    QCOMPARE(snapshot(), m_reference);
    // The killed run's journal is set aside in its own folder.
    verifyNothingLeftBehind({night->logFolder(), person->logFolder()});
    QVERIFY(!QDir(night->logFolder()).entryList({QStringLiteral("*prekinut-update.journal")}).isEmpty());
}

void TestInstallationLock::holderOnAnotherMachineIsNotGuessedAway()
{
    install();
    // A program on another machine held the lock and died there: its journal is out of reach.
    CatalogueLock lock(m_catalogue, TestEnv::firebirdPassword());
    QVERIFY(lock.tryAcquire());
    CatalogueLock::Holder gone;
    gone.held = true;
    gone.operation = QStringLiteral("update");
    gone.program = QStringLiteral("C:\\Trelvo\\trelvo.exe");
    gone.machine = QStringLiteral("drugi-racunar");
    gone.process = 4242;
    gone.since = QDateTime(QDate(2026, 12, 31), QTime(23, 0));
    gone.journal = QStringLiteral("C:\\Trelvo\\Log\\trelvo-run.journal");
    lock.writeHolder(gone);
    lock.drop();

    const QProcessEnvironment env = m_inst->headlessProgramEnvironment();
    auto night = job(m_inst->path(QStringLiteral("night")), 0);
    QVERIFY(night->start(env, m_inst->extFolder()));
    QCOMPARE(night->finish(), 2);
    QVERIFY2(night->err().contains(QStringLiteral("je na računaru drugi-racunar")), qPrintable(night->err()));
    QVERIFY2(night->err().contains(QStringLiteral("trelvo-cli unlock")), qPrintable(night->err()));
    QCOMPARE(RunInstallation::query(m_companies[0], QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                                   "RDB$RELATION_NAME = 'BROJAC'"))
                 .value(0)
                 .toInt(),
             0);

    // A person has looked: unlock says so, and the night job runs.
    const TestEnv::CliRun unlock = TestEnv::runCli(
        {QStringLiteral("unlock"), QStringLiteral("--settings"), night->program() + QStringLiteral(".INI")},
        m_inst->path(QString()),
        QStringList{QStringLiteral("TRELVO_REGISTRY_MACHINE_DIR=") + env.value(QStringLiteral("TRELVO_REGISTRY_MACHINE_DIR")),
                    QStringLiteral("TRELVO_REGISTRY_USER_DIR=") + env.value(QStringLiteral("TRELVO_REGISTRY_USER_DIR"))});
    QVERIFY2(unlock.exitCode == 0, unlock.err.constData());
    QVERIFY2(QString::fromUtf8(unlock.out).contains(QStringLiteral("drugi-racunar")), unlock.out.constData());
    QVERIFY(night->start(env, m_inst->extFolder()));
    QCOMPARE(night->finish(), 0);
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind({night->logFolder()});
}

void TestInstallationLock::windowLoadedBeforeTheNightJob()
{
    install();
    // A person connects and loads the scripts, then leaves the window open.
    loadWindow();
    MainState &s = m_inst->state();
    QVERIFY(s.startEnabled());
    // The night job updates and stamps every database meanwhile.
    auto night = job(m_inst->path(QStringLiteral("night")), 0);
    QVERIFY(night->start(m_inst->headlessProgramEnvironment(), m_inst->extFolder()));
    QCOMPARE(night->finish(), 0);

    // "Start" reads the catalogue again under the lock and refuses: nothing twice.
    m_inst->op().boxes.clear();
    s.RunUpdate();
    QCOMPARE(m_inst->boxTexts().size(), 1);
    QVERIFY2(m_inst->boxTexts().first().startsWith(QStringLiteral("Katalog je izmenjen posle učitavanja spiska baza")),
             qPrintable(m_inst->boxTexts().first()));
    QVERIFY2(m_inst->boxTexts().first().contains(QStringLiteral("FIRMA_A: poslednja izmena 01.01.2011 -> 01.03.2011")),
             qPrintable(m_inst->boxTexts().first()));
    QCOMPARE(snapshot(), m_reference);
    // The list is read anew, and shows what the night job stamped.
    QCOMPARE(s.databases().at(1).LastChange.value_or(QDate()), QDate(2011, 3, 1));
    verifyNothingLeftBehind({night->logFolder(), s.logFolder()});
}

void TestInstallationLock::windowStampsAfterTheNightJob()
{
    install();
    loadWindow();
    MainState &s = m_inst->state();
    s.RunUpdate();
    QCOMPARE(s.versions().count(), 3);
    // The person has not written the versions yet when the night job runs: it applies
    // nothing the window's run applied, and stamps them itself.
    auto night = job(m_inst->path(QStringLiteral("night")), 0);
    QVERIFY(night->start(m_inst->headlessProgramEnvironment(), m_inst->extFolder()));
    QCOMPARE(night->finish(), 0);
    QCOMPARE(snapshot(), m_reference);

    s.versions().SetAllChecked(true);
    s.WriteVersions();
    for (const VersionRow &row : s.versions().rows())
        QCOMPARE(VersionList::StatusText(row.Status), QStringLiteral("Katalog izmenjen"));
    QVERIFY(m_inst->logMessages().contains(
        QStringLiteral("Verzija 1.0.2.0 nije upisana: katalog je izmenjen posle update-a (poslednja izmena 01.01.2011 -> "
                       "01.03.2011, verzija - -> 1.0.2.0)")));
    QCOMPARE(snapshot(), m_reference);
    verifyNothingLeftBehind({night->logFolder(), s.logFolder()});
}

QTEST_GUILESS_MAIN(TestInstallationLock)
#include "tst_installationlock.moc"
