#include "catalog/PasswordScramble.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/LocalServer.h"
#include "engine/RunJournal.h"
#include "platform/PosixRegistry.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Reads a JSON array of strings from a report. A missing key or a value that is not an array gives
// an empty list, so a check on its contents fails instead of crashing.
QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

} // namespace

// What an update that did not end left in force, as its journal names it, undone by the
// next start (trelvo-cli recover, preflight, the program): databases shut down and
// blocked by the run, copies half written. What the journal does not name, or somebody
// changed since, is left alone.
class TestRunRecovery : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, and init and cleanup around every case and every data row,
    // so no case sees the database or journal of the one before.
    void initTestCase();
    void init();
    void cleanup();

    void recoverUndoesWhatTheJournalHolds();
    void rowChangedSinceIsLeftAlone();
    void wrongPasswordSaysNothingWasPutBack();
    void runStillAliveIsNotTouched();
    void programSaysWhatItUndid();
    void preflightReportsDatabasesLeftShutDownOrBlocked();
    void journalOfARunThatDiedInSingleUserMode();
    void copyCutOffKeepsLastNightsCopy_data();
    void copyCutOffKeepsLastNightsCopy();
    void restoreStillRunningIsWaitedFor();
    void restoreRunningPastTheLimitIsLeftAlone();

private:
    // The journal of a run that died while the server restored FIRMA_X, and the database as
    // the server keeps it then: shut down, its one attachment (held) taken.
    void restoreInTheServer(FbAttachment &held);
    // A journal of a run that shut the company database down, blocked it and began its copy.
    void writeJournal(const QString &blockedValue);
    TestEnv::CliRun cli(const QStringList &args);
    bool onlineForEveryone() const;
    QString journalPath() const { return m_inst->path(QStringLiteral("Log/trelvo-run.journal")); }

    std::unique_ptr<RunInstallation> m_inst;
    // The same database under two names: m_db is the connection string used to attach, m_file the
    // path on disk that the services calls and the journal use.
    QString m_db;
    QString m_file;
};

void TestRunRecovery::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

// Builds an installation in which FIRMA_X is registered with version 1.0.0.0. That is the value
// recovery has to bring back after a block.
void TestRunRecovery::init()
{
    m_inst = std::make_unique<RunInstallation>();
    // Both scripts hold just their heading line, so there is no update step in them; the case that
    // needs a real run writes its own script.
    m_inst->writeConfigScript(QStringLiteral("Config\n"));
    m_inst->writeFirmaScript(QStringLiteral("Firma\n"));
    // The CLI process shares no memory with this one, so it learns the folders and script paths
    // from this file, passed with --settings.
    m_inst->writeFile(QStringLiteral("trelvo.INI"),
                      QStringLiteral("[Paths]\r\nExtProcTrigPath=%1\r\nConfigScriptPath=%2\r\nFirmaScriptPath=%3\r\n"
                                     "[Settings]\r\nDefaultDate=01.01.2011\r\nKopiranjeBaza=0\r\n")
                          .arg(m_inst->extFolder(), m_inst->path(QStringLiteral("config.txt")),
                               m_inst->path(QStringLiteral("firma.txt"))));
    m_inst->addDatabase(QStringLiteral("VuvuraZOR"), m_inst->catalogue(), QStringLiteral("?"));
    m_db = m_inst->createDatabase(QStringLiteral("firma_x"));
    m_inst->addDatabase(QStringLiteral("FIRMA_X"), m_db, QStringLiteral("01.01.2011"), true, QStringLiteral("1.0.0.0"));
    m_file = m_inst->path(QStringLiteral("db/firma_x.fdb"));
    // m_file is put together by hand, so this makes sure it is the file createDatabase made before
    // any case shuts it down by that path.
    QVERIFY(QFileInfo::exists(m_file));
    m_inst->useServerControl();
}

// Runs after failed cases too. An FbError is swallowed because a case may have left nothing to
// bring back, and the installation must be released either way.
void TestRunRecovery::cleanup()
{
    // Whatever a case left shut down is brought back, so that the folder can go.
    try {
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.bringOnline(m_file);
    } catch (const FbError &) {
    }
    m_inst.reset();
}

void TestRunRecovery::writeJournal(const QString &blockedValue)
{
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    // The database may already be shut down, as in the preflight case that calls this after a
    // shutdown by hand. Bringing it online first lets the shutdown below start from the same state
    // each time.
    if (!onlineForEveryone())
        services.bringOnline(m_file);
    services.shutdown(m_file, FbServices::ShutdownMode::Single);
    services.detach();
    RunInstallation::execute(m_inst->catalogue(),
                             {QStringLiteral("update ALIAS set VERSION = '%1' where IME = 'FIRMA_X'").arg(blockedValue)});
    // The journal names the final copy, firma_x.fdb_updcopy, and not this temporary file, so
    // recovery has to find the half-written one from that name.
    m_inst->writeFile(QStringLiteral("db/firma_x.fdb_updcopy.tmp-AbC123"), QStringLiteral("half a copy"));

    QDir().mkpath(m_inst->path(QStringLiteral("Log")));
    // The file is closed when f goes out of scope at the end of the method, so the records are on
    // disk before a caller starts recovery.
    QFile f(journalPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Alias and file are common to the three steps. QJsonObject copies are independent, so what is
    // added to block and copy does not show up in the Shutdown record.
    const QJsonObject db{{QStringLiteral("alias"), QStringLiteral("FIRMA_X")}, {QStringLiteral("file"), m_file}};
    QJsonObject block = db;
    block.insert(QStringLiteral("catalogue"), m_inst->catalogue());
    // "before" is what recovery writes back and "after" is what it must still find in the row to
    // do so.
    block.insert(QStringLiteral("before"), QStringLiteral("1.0.0.0"));
    block.insert(QStringLiteral("after"), QStringLiteral("-1.0.0.0"));
    QJsonObject copy = db;
    copy.insert(QStringLiteral("copy"), m_file + QStringLiteral("_updcopy"));
    // Records are numbered from 1 in the order the run took its steps. Nothing follows CopyStart,
    // so the shutdown, the block and the copy all count as still in force.
    f.write(RunJournal::encode(1, RunJournal::Run, {{QStringLiteral("run"), QStringLiteral("r-1")}}));
    f.write(RunJournal::encode(2, RunJournal::Shutdown, db));
    f.write(RunJournal::encode(3, RunJournal::Block, block));
    f.write(RunJournal::encode(4, RunJournal::CopyStart, copy));
}

TestEnv::CliRun TestRunRecovery::cli(const QStringList &args)
{
    // The settings option is added behind the caller's arguments, so the command stays first. The
    // two registry variables point into the installation, which gives each case registry folders
    // of its own.
    return TestEnv::runCli(args + QStringList{QStringLiteral("--settings"), m_inst->path(QStringLiteral("trelvo.INI"))},
                           m_inst->path(QString()),
                           {QStringLiteral("TRELVO_REGISTRY_MACHINE_DIR=") + m_inst->path(QStringLiteral("registry/machine")),
                            QStringLiteral("TRELVO_REGISTRY_USER_DIR=") + m_inst->path(QStringLiteral("registry/user"))});
}

// Single-user mode still admits one connection, so one successful attach would prove nothing. The
// first attachment stays open while the second is made, and just a database open to everybody
// accepts both. Any FbError counts as not online.
bool TestRunRecovery::onlineForEveryone() const
{
    try {
        FbAttachment first;
        FbAttachment second;
        first.attach(m_db, TestEnv::firebirdPassword());
        second.attach(m_db, TestEnv::firebirdPassword());
        return true;
    } catch (const FbError &) {
        return false;
    }
}

void TestRunRecovery::recoverUndoesWhatTheJournalHolds()
{
    writeJournal(QStringLiteral("-1.0.0.0"));
    // Proves the shutdown took effect; without it the same check after recovery would pass even if
    // recovery had done nothing.
    QVERIFY(!onlineForEveryone());

    const TestEnv::CliRun r = cli({QStringLiteral("recover"), QStringLiteral("--json")});

    QVERIFY2(r.exitCode == 0, r.out + r.err);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("recovered"));
    QCOMPARE(o.value(QStringLiteral("run")).toString(), QStringLiteral("r-1"));
    // The report lists each undone step as a full message for the operator, so the texts are
    // compared whole, path and alias included.
    const QStringList done = strings(o.value(QStringLiteral("done")));
    QVERIFY2(done.contains(QStringLiteral("Baza FIRMA_X je vraćena u multi-user mode.")), qPrintable(done.join('\n')));
    QVERIFY(done.contains(QStringLiteral("Omogućen pristup bazi: FIRMA_X")));
    QVERIFY(onlineForEveryone());
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("1.0.0.0"));
    QVERIFY(!QFile::exists(m_file + QStringLiteral("_updcopy.tmp-AbC123")));
    // The journal is kept for the record under another name; a second call finds nothing.
    QVERIFY(!QFile::exists(journalPath()));
    QCOMPARE(QDir(m_inst->path(QStringLiteral("Log"))).entryList({QStringLiteral("*_prekinut-update.journal")}).size(), 1);
    // Finding nothing to recover is a success too, with exit code 0. Without --json the answer is
    // plain text.
    const TestEnv::CliRun again = cli({QStringLiteral("recover")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(QString::fromUtf8(again.out), QStringLiteral("Nema prekinutog update-a; ništa nije trebalo vratiti.\n"));
}

void TestRunRecovery::rowChangedSinceIsLeftAlone()
{
    writeJournal(QStringLiteral("-1.0.0.0"));
    // Stamped by hand since the crash: the value is no longer the one the run wrote.
    RunInstallation::execute(m_inst->catalogue(), {QStringLiteral("update ALIAS set VERSION = '2.0.0.0' where IME = 'FIRMA_X'")});

    const TestEnv::CliRun r = cli({QStringLiteral("recover")});

    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("Pristup bazi FIRMA_X nije menjan"), r.out);
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("2.0.0.0"));
    QVERIFY(onlineForEveryone());
}

void TestRunRecovery::wrongPasswordSaysNothingWasPutBack()
{
    writeJournal(QStringLiteral("-1.0.0.0"));
    const auto storePassword = [this](const QString &password) {
        PosixRegistry registry;
        registry.setStoreFolder(Registry::LocalMachine, m_inst->path(QStringLiteral("registry/machine")));
        registry.setStoreFolder(Registry::CurrentUser, m_inst->path(QStringLiteral("registry/user")));
        registry.writeString(Registry::LocalMachine, ServerLocation::PasswordKey, QStringLiteral("sys_pass"),
                             PasswordScramble::ScramblePassword(password));
    };
    storePassword(QStringLiteral("pogresna"));

    const TestEnv::CliRun r = cli({QStringLiteral("recover")});

    // Every undoing fails: the headline says so, not that the rest was put back.
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty() && lines.first().startsWith(QStringLiteral("Prethodni update (započet "))
                 && lines.first().endsWith(QStringLiteral(" nije završen i nije sve vraćeno; sledeće pokretanje "
                                                          "programa pokušaće ponovo.")),
             r.out);
    QVERIFY2(!r.out.contains("vraćeno je ono što je ostalo"), r.out);
    QVERIFY2(r.out.contains("Baza FIRMA_X nije vraćena u multi-user mode: "), r.out);
    QVERIFY2(r.out.contains("Pristup bazi FIRMA_X nije omogućen: "), r.out);
    QVERIFY(!onlineForEveryone());
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("-1.0.0.0"));
    QVERIFY(QFile::exists(journalPath()));

    // With the right password the next start puts it all back.
    storePassword(TestEnv::firebirdPassword());
    const TestEnv::CliRun again = cli({QStringLiteral("recover")});
    QVERIFY2(again.exitCode == 0, again.out + again.err);
    QVERIFY2(again.out.startsWith("Prethodni update (započet ") && again.out.contains("vraćeno je ono što je ostalo od njega"),
             again.out);
    QVERIFY(onlineForEveryone());
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("1.0.0.0"));
}

void TestRunRecovery::runStillAliveIsNotTouched()
{
    // This process is the run: it holds the journal.
    RunJournal alive;
    QString error;
    // alive stays open for the whole case, so the CLI process meets a journal that is in use and
    // not one left by a dead run.
    QVERIFY2(alive.begin(m_inst->path(QStringLiteral("Log")), {{QStringLiteral("run"), QStringLiteral("r-2")}}, &error),
             qPrintable(error));
    QVERIFY(alive.record(RunJournal::Block, {{QStringLiteral("alias"), QStringLiteral("FIRMA_X")},
                                             {QStringLiteral("catalogue"), m_inst->catalogue()},
                                             {QStringLiteral("after"), QStringLiteral("-1.0.0.0")}}));
    RunInstallation::execute(m_inst->catalogue(), {QStringLiteral("update ALIAS set VERSION = '-1.0.0.0' where IME = 'FIRMA_X'")});

    const TestEnv::CliRun r = cli({QStringLiteral("recover"), QStringLiteral("--json")});

    // Refusing because a run is in progress gives exit code 1, unlike the 0 for recovered or
    // nothing to do.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("outcome")).toString(), QStringLiteral("running"));
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("-1.0.0.0"));
    QVERIFY(QFile::exists(journalPath()));
    // Nor does a run start beside it.
    MainState &s = m_inst->state();
    s.options().KopiranjeBaza = false;
    // The same answer is expected inside the process that holds the journal, so the check does not
    // depend on the holder being another process.
    const RunRecovery::Report report = s.RecoverInterruptedRun();
    QCOMPARE(report.outcome, RunRecovery::Report::RunInProgress);
    alive.finish();
}

// Takes the recovery path of the program itself, in this process, where the outcome reaches the
// operator through the message box and the log instead of JSON.
void TestRunRecovery::programSaysWhatItUndid()
{
    writeJournal(QStringLiteral("-1.0.0.0"));
    MainState &s = m_inst->state();

    const RunRecovery::Report report = s.RecoverInterruptedRun();

    QCOMPARE(report.outcome, RunRecovery::Report::Recovered);
    // A box for the operator, rows in the log and a log file of its own.
    QCOMPARE(m_inst->op().boxes.size(), 1);
    QCOMPARE(m_inst->op().boxes.first().icon, Operator::Information);
    QVERIFY2(m_inst->op().boxes.first().text.startsWith(QStringLiteral("Prethodni update (započet ")),
             qPrintable(m_inst->op().boxes.first().text));
    QVERIFY(m_inst->logMessages().contains(QStringLiteral("Baza FIRMA_X je vraćena u multi-user mode.")));
    QVERIFY(!QDir(m_inst->path(QStringLiteral("Log"))).entryList({QStringLiteral("*_log.*")}).isEmpty());
    QVERIFY(onlineForEveryone());
}

// Two halves on the same database: first a state without a journal, which is reported and kept,
// then the same state with a journal, which is undone.
void TestRunRecovery::preflightReportsDatabasesLeftShutDownOrBlocked()
{
    // Shut down and blocked by hand: no journal of ours names them.
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    services.shutdown(m_file, FbServices::ShutdownMode::Single);
    services.detach();
    RunInstallation::execute(m_inst->catalogue(), {QStringLiteral("update ALIAS set VERSION = '-1.0.0.0' where IME = 'FIRMA_X'")});

    const TestEnv::CliRun r = cli({QStringLiteral("preflight"), QStringLiteral("--json"), QStringLiteral("--catalogue"),
                                   m_inst->catalogue()});

    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QJsonObject x;
    // If FIRMA_X is not in the list, x stays empty and so do the warnings; the check below then
    // fails and prints the CLI's raw output.
    for (const QJsonValue &v : o.value(QStringLiteral("databases")).toArray())
        if (v.toObject().value(QStringLiteral("alias")).toString() == QLatin1String("FIRMA_X"))
            x = v.toObject();
    // These warnings belong to the database's own entry. The one about an undone run, checked
    // further down, stands at the top level of the report.
    const QString warnings = strings(x.value(QStringLiteral("warnings"))).join(QLatin1Char('\n'));
    QVERIFY2(warnings.contains(QStringLiteral("baza je u single-user modu")), qPrintable(warnings + r.out + r.err));
    QVERIFY2(warnings.contains(QStringLiteral("pristup bazi je blokiran (ALIAS.VERSION '-1.0.0.0')")), qPrintable(warnings));
    // Left as they are: preflight looks, it does not mend what no run of ours did.
    QVERIFY(!onlineForEveryone());
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("-1.0.0.0"));

    // With the journal of a run that did it, preflight undoes it first and says so.
    writeJournal(QStringLiteral("-1.0.0.0"));
    // The call is the same as the first one; the journal alone makes the difference between
    // reporting and undoing.
    const TestEnv::CliRun after = cli({QStringLiteral("preflight"), QStringLiteral("--json"), QStringLiteral("--catalogue"),
                                       m_inst->catalogue()});
    const QJsonObject o2 = QJsonDocument::fromJson(after.out).object();
    QVERIFY2(strings(o2.value(QStringLiteral("warnings"))).join('\n').contains(QStringLiteral("nije završen; vraćeno je")),
             after.out);
    QVERIFY(onlineForEveryone());
}

// The journal a real run writes, taken while the database is shut down and blocked, as a
// run killed at that moment leaves it: the next start brings the database back.
void TestRunRecovery::journalOfARunThatDiedInSingleUserMode()
{
    // Two statements, so that there is a moment in the middle of the work: when ALTER TABLE is
    // announced, the database is already shut down and blocked and CREATE TABLE is behind it.
    m_inst->writeFirmaScript(QStringLiteral("Firma\n/**01.02.2011 - T*/\n/*Verz:1.0.1.0\n//begin\n"
                                            "CREATE TABLE T (ID INTEGER);\nALTER TABLE T ADD N INTEGER;\n//end\n/**end\n"));
    MainState &s = m_inst->state();
    s.options().SingleUsrMod = true;
    QVERIFY(m_inst->loadScripts());
    // Index 0 is the VuvuraZOR entry that init added first. With it unchecked, the run works on
    // FIRMA_X alone.
    s.databases()[0].Checked = false;
    QByteArray journal;
    QString blockedValue;
    // Called back while RunUpdate is working. The empty-journal test keeps the first snapshot, and
    // the display may have no state yet, which is why a default ProgressState stands in.
    m_inst->onPump([&] {
        const ProgressState st = m_inst->display().states.isEmpty() ? ProgressState() : m_inst->display().states.last();
        if (journal.isEmpty() && st.Alias == QLatin1String("FIRMA_X") && st.Action.startsWith(QLatin1String("ALTER TABLE"))) {
            QFile f(journalPath());
            if (f.open(QIODevice::ReadOnly))
                journal = f.readAll();
            // Read at the same moment as the journal, so the row rebuilt later matches the "after"
            // value the journal holds.
            blockedValue = m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString();
        }
    });
    s.RunUpdate();
    // The callback refers to local variables of this case, so it is taken off before they go.
    m_inst->onPump({});
    // Shows that the snapshot was really taken; the rest of the case would otherwise replay an
    // empty journal.
    QVERIFY(!journal.isEmpty());
    QCOMPARE(blockedValue, QStringLiteral("-1.0.0.0"));
    // A run that ends normally leaves no journal under this name, so what recovery finds below is
    // the snapshot.
    QVERIFY(!QFile::exists(journalPath()));

    // The state the killed run would have left, and its journal.
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    // The finished run has reopened the database, so the shutdown and the blocked row are put back
    // by hand to match the snapshot.
    services.shutdown(m_file, FbServices::ShutdownMode::Single);
    services.detach();
    RunInstallation::execute(m_inst->catalogue(),
                             {QStringLiteral("update ALIAS set VERSION = '%1' where IME = 'FIRMA_X'").arg(blockedValue)});
    QFile f(journalPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(journal);
    // f lives until the end of the case, so it is closed here to get the records to disk before
    // recovery reads them.
    f.close();
    QVERIFY(!onlineForEveryone());

    const RunRecovery::Report report = s.RecoverInterruptedRun();

    QCOMPARE(report.outcome, RunRecovery::Report::Recovered);
    QVERIFY(onlineForEveryone());
    QCOMPARE(m_inst->catalogueVersion(QStringLiteral("FIRMA_X")).toString(), QStringLiteral("1.0.0.0"));
}


void TestRunRecovery::copyCutOffKeepsLastNightsCopy_data()
{
    QTest::addColumn<bool>("placed");    // the new copy had taken the name
    QTest::addColumn<bool>("done");      // ... and the copy was recorded as done
    QTest::addColumn<QString>("copy");   // what the copy holds after
    QTest::addColumn<QString>("line");   // what the report says of it
    // Three moments in the order a copy passes them. In the first, the name is free and the old
    // copy returns to it; in the other two the new copy holds the name, so the old one goes,
    // whether or not CopyDone was written.
    QTest::newRow("between setting the old copy aside and placing the new one")
        << false << false << "last night" << "Prethodna kopija baze FIRMA_X je vraćena: <copy>";
    QTest::newRow("after placing the new one") << true << false << "tonight"
                                               << "Prethodna kopija baze FIRMA_X (<aside>) je obrisana; nova kopija je cela.";
    QTest::newRow("before the old one was removed") << true << true << "tonight"
                                                    << "Prethodna kopija baze FIRMA_X (<aside>) je obrisana; nova kopija je cela.";
}

// A copy sets last night's copy aside just before the new one takes its name, and removes it
// once the server is back: a run killed anywhere in between loses neither.
void TestRunRecovery::copyCutOffKeepsLastNightsCopy()
{
    QFETCH(bool, placed);
    QFETCH(bool, done);
    QFETCH(QString, copy);
    QFETCH(QString, line);
    const QString copyFile = m_file + QStringLiteral("_updcopy");
    const QString aside = copyFile + QStringLiteral(".old");
    // All rows start with last night's copy already set aside, the point from which two copies
    // exist.
    m_inst->writeFile(QStringLiteral("db/firma_x.fdb_updcopy.old"), QStringLiteral("last night"));
    // Tonight's copy is either under its final name or still under a temporary one. The differing
    // contents tell the two apart at the end.
    if (placed)
        m_inst->writeFile(QStringLiteral("db/firma_x.fdb_updcopy"), QStringLiteral("tonight"));
    else
        m_inst->writeFile(QStringLiteral("db/firma_x.fdb_updcopy.tmp-XyZ789"), QStringLiteral("tonight"));
    QDir().mkpath(m_inst->path(QStringLiteral("Log")));
    {
        // The inner block closes the file before the CLI process reads it.
        QFile f(journalPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QJsonObject step{{QStringLiteral("alias"), QStringLiteral("FIRMA_X")}, {QStringLiteral("file"), m_file},
                               {QStringLiteral("copy"), copyFile}};
        f.write(RunJournal::encode(1, RunJournal::Run, {{QStringLiteral("run"), QStringLiteral("r-3")}}));
        f.write(RunJournal::encode(2, RunJournal::CopyStart, step));
        // CopyDone repeats the step and adds ok; without it the journal ends at CopyStart, as if
        // the run died before recording the result.
        if (done) {
            QJsonObject ok = step;
            ok.insert(QStringLiteral("ok"), true);
            f.write(RunJournal::encode(3, RunJournal::CopyDone, ok));
        }
    }

    const TestEnv::CliRun r = cli({QStringLiteral("recover"), QStringLiteral("--json")});

    QVERIFY2(r.exitCode == 0, r.out + r.err);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("recovered"));
    const QStringList doneLines = strings(o.value(QStringLiteral("done")));
    // The installation's folder is known just at run time, so the rows carry placeholders that are
    // filled in here.
    line.replace(QStringLiteral("<copy>"), copyFile).replace(QStringLiteral("<aside>"), aside);
    QVERIFY2(doneLines.contains(line), qPrintable(doneLines.join('\n')));
    QFile f(copyFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), copy);
    // One file is left in every row: neither the .old copy nor the temporary one may remain beside
    // the good copy.
    QCOMPARE(QDir(m_inst->path(QStringLiteral("db"))).entryList({QStringLiteral("firma_x.fdb_updcopy*")}, QDir::Files),
             QStringList{QStringLiteral("firma_x.fdb_updcopy")});
}

void TestRunRecovery::restoreInTheServer(FbAttachment &held)
{
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    services.shutdown(m_file, FbServices::ShutdownMode::Single);
    services.detach();
    held.attach(m_db, TestEnv::firebirdPassword());
    QDir().mkpath(m_inst->path(QStringLiteral("Log")));
    QFile f(journalPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(RunJournal::encode(1, RunJournal::Run, {{QStringLiteral("run"), QStringLiteral("r-4")}}));
    f.write(RunJournal::encode(2, RunJournal::RestoreStart,
                               {{QStringLiteral("alias"), QStringLiteral("FIRMA_X")}, {QStringLiteral("file"), m_file}}));
}

// Nothing is judged, stopped or brought online while the server still works on the file;
// once it lets go, recovery goes on at once.
void TestRunRecovery::restoreStillRunningIsWaitedFor()
{
    FbAttachment held;
    restoreInTheServer(held);
    bool waiting = false;
    // The restore ends while recovery says it waits for it: the server brings the database
    // online and lets go of it.
    m_inst->display().onState = [&](const ProgressState &st) {
        waiting = waiting
            || (st.Alias == QLatin1String("FIRMA_X") && st.Step == QStringLiteral("Čeka se kraj restore-a baze"));
    };
    m_inst->onPump([&] {
        if (!waiting || !held.isAttached())
            return;
        held.detach();
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.bringOnline(m_file);
    });

    const RunRecovery::Report report = m_inst->state().RecoverInterruptedRun();
    m_inst->onPump({});

    QVERIFY(waiting);
    QCOMPARE(report.outcome, RunRecovery::Report::Recovered);
    const QString lines = report.lines().join(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("Restore baze FIRMA_X koji je započeo prekinuti update je server završio (čekano ")),
             qPrintable(lines));
    QVERIFY(report.notWhole.isEmpty());
    QVERIFY(onlineForEveryone());
    QVERIFY(!QFile::exists(journalPath()));
}

void TestRunRecovery::restoreRunningPastTheLimitIsLeftAlone()
{
    FbAttachment held;
    restoreInTheServer(held);
    RunRecovery recovery([this](RunJournal *journal) { return m_inst->state().serverGuard(journal); },
                         TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    recovery.setServiceWait(300);

    const RunRecovery::Report report = recovery.recover(m_inst->path(QStringLiteral("Log")));

    QCOMPARE(report.outcome, RunRecovery::Report::Incomplete);
    QVERIFY2(report.problems.contains(QStringLiteral("Server posle 0.3 s čekanja još radi restore baze FIRMA_X koji je "
                                                     "započeo prekinuti update; baza nije dirana, sledeće pokretanje je "
                                                     "proverava ponovo.")),
             qPrintable(report.lines().join(QLatin1Char('\n'))));
    // The journal stays for the next start, which looks again; no run starts meanwhile.
    QVERIFY(report.retry());
    QVERIFY(QFile::exists(journalPath()));
    // Nothing touched the database or the server: the attachment of the "restore" lives on.
    FbTransaction tr(held);
    FbStatement q(held);
    q.open(tr, QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
}

// Runs the cases without a GUI application. The moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestRunRecovery)
#include "tst_runrecovery.moc"
