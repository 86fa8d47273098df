// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "catalog/PosixFirebirdServerControl.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "engine/Progress.h"
#include "platform/PosixProcesses.h"
#include "platform/PosixRegistry.h"

#include "RecordingOperator.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

// Stops and starts the private server (scripts/firebird.sh) through the server control.
// It runs alone (RUN_SERIAL): while the server is down no other test could attach. Every
// test leaves the server running, also when it fails.
class TestServerControl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests, cleanup after each test function and each
    // data row, and cleanupTestCase once at the end. That makes cleanup the place that brings the
    // server back when a failed check returns early from a test.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void findsThePrivateInstance();
    void stopsAndStartsTheSameInstance();
    void stopWhenStoppedDoesNothing();
    void serverLeftAloneIsStoppedAndGuardianRelaunched();
    void startWithoutRecordLaunchesTheGuardianPath();
    void otherRootsAreNeverTouched();
    void serverThatIgnoresSigtermIsKilled();
    void launchFailureGivesWarning_data();
    void launchFailureGivesWarning();

private:
    std::unique_ptr<PosixFirebirdServerControl> controlFor(const QString &root);
    bool canAttach() const;
    bool serverUp() const;
    void startWithScript();
    // The default argument is the number of seconds that sleep runs. Such a decoy ends by itself
    // after them, so checks that it is still alive have to come within that minute; the hung
    // server runs for 600 instead.
    QProcess *decoy(const QString &program, const QStringList &environment,
                    const QStringList &arguments = {QStringLiteral("60")});

    QString m_root;
    QString m_password;
    QString m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<PosixRegistry> m_registry;
    RecordingOperator m_op;
    // Owned here: cleanup kills, reaps and deletes them, so a test may return at any check without
    // leaving a process behind.
    QList<QProcess *> m_decoys;
};

void TestServerControl::initTestCase()
{
    // Both are needed: the server name to attach, and the root folder because
    // FindInstanceProcesses picks out the instance's processes by it.
    if (!TestEnv::firebirdAvailable() || TestEnv::firebirdRoot().isEmpty())
        TRELVO_NO_FIREBIRD("TRELVO_FB_SERVER / TRELVO_FB_ROOT are not set: start the private server with "
              "scripts/firebird.sh start and eval \"$(bash scripts/firebird.sh env)\"");
    // cleanPath drops a trailing slash. findsThePrivateInstance compares the control's root with
    // this text, and paths such as <root>/bin/fbguard are built from it.
    m_root = QDir::cleanPath(TestEnv::firebirdRoot());
    m_password = TestEnv::firebirdPassword();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The server process, not this program, creates the database file, so the folder is made
    // inside the server's data folder when one is given.
    QString base = TestEnv::firebirdDataDir();
    if (base.isEmpty())
        base = QDir::tempPath();
    m_dataDir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("tst_servercontrol-XXXXXX")));
    QVERIFY(m_dataDir->isValid());
    // The form is <server>:<path>. The part after the colon is opened by the server, so it has to
    // be a path that is valid on the server's side.
    m_db = TestEnv::firebirdServer() + QLatin1Char(':') + m_dataDir->filePath(QStringLiteral("control.fdb"));
    FbAttachment a;
    a.createDatabase(m_db, m_password);
    // Detached at once, so that this attachment is not open when a test stops the server.
    // canAttach makes a short one of its own whenever it is asked.
    a.detach();
    QVERIFY(serverUp());
}

void TestServerControl::cleanup()
{
    // kill sends SIGKILL, which also ends the decoy that ignores SIGTERM, and waitForFinished
    // reaps it before the object is deleted. A child left over would upset the waitpid check in
    // stopsAndStartsTheSameInstance, which expects this program to have no children.
    for (QProcess *p : m_decoys) {
        p->kill();
        p->waitForFinished(5000);
        delete p;
    }
    m_decoys.clear();
    // startWithoutRecordLaunchesTheGuardianPath sets these three. They are removed here and not at
    // its end, so that they also go when one of its checks fails, and before the server may be
    // restarted below.
    qunsetenv("FIREBIRD_LOCK");
    qunsetenv("FIREBIRD_TMP");
    qunsetenv("FIREBIRD_BOOT_BUILD");
    // Boxes recorded by one test would count in the next, where the checks expect none or exactly
    // one.
    m_op.boxes.clear();
    // Whatever a test did, the next one (and every other test program) finds it running.
    if (!serverUp())
        startWithScript();
    // Asked again after the restart, so that a server that could not be brought back is reported
    // here and not as a puzzling failure of the next test.
    QVERIFY(serverUp());
}

void TestServerControl::cleanupTestCase()
{
    // An empty m_db means that initTestCase left before it chose a database, so there is nothing
    // to drop. With the server down the drop could not be made either.
    if (m_db.isEmpty() || !serverUp())
        return;
    try {
        FbAttachment a;
        a.attach(m_db, m_password);
        // The server made the file, so the server removes it. A drop that fails is passed over, as
        // it says nothing about the control under test.
        a.dropDatabase();
    } catch (const FbError &) {
    }
}

std::unique_ptr<PosixFirebirdServerControl> TestServerControl::controlFor(const QString &root)
{
    // Replaces the registry of the previous call, and the control is handed a reference to it. A
    // control from an earlier call must therefore be finished with before the next call is made.
    m_registry = std::make_unique<PosixRegistry>();
    // Both stores are pointed into the test's own folder before anything is written, so the root
    // written next goes there. That value is how the control learns its instance: another root
    // gives a control for another instance.
    m_registry->setStoreFolder(Registry::LocalMachine, m_dir->filePath(QStringLiteral("machine")));
    m_registry->setStoreFolder(Registry::CurrentUser, m_dir->filePath(QStringLiteral("user")));
    m_registry->writeString(Registry::LocalMachine, PosixFirebirdServerControl::InstancesKey,
                            PosixFirebirdServerControl::InstancesValue, root);
    return std::make_unique<PosixFirebirdServerControl>(*m_registry, m_op);
}

bool TestServerControl::canAttach() const
{
    // An FbError of whatever cause reads as "cannot attach". The attachment is a local object, so
    // it does not outlive the question.
    try {
        FbAttachment a;
        a.attach(m_db, m_password);
        return a.isAttached();
    } catch (const FbError &) {
        return false;
    }
}

bool TestServerControl::serverUp() const
{
    // Three conditions, because each can fail alone: a server whose guardian was killed may still
    // accept attachments, and a running process does not yet prove that the database can be
    // opened.
    const auto p = PosixFirebirdServerControl::FindInstanceProcesses(m_root);
    return !p.guardians.isEmpty() && !p.servers.isEmpty() && canAttach();
}

void TestServerControl::startWithScript()
{
    TestEnv::restartPrivateServer();
}

// A harmless process (sleep) under a Firebird name and with the given environment.
QProcess *TestServerControl::decoy(const QString &program, const QStringList &environment,
                                   const QStringList &arguments)
{
    auto *p = new QProcess;
    // Listed before it is started, so cleanup also deletes a decoy whose start failed.
    m_decoys.append(p);
    // Starts empty, so the decoy sees just the variables it is given and nothing of this program's
    // environment. A stray FIREBIRD from there could make it look like an instance that the test
    // did not mean.
    QProcessEnvironment env;
    for (const QString &e : environment)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    p->setProcessEnvironment(env);
    p->start(program, arguments);
    p->waitForStarted(20000);
    return p;
}

void TestServerControl::findsThePrivateInstance()
{
    // The root is registered with a trailing slash on purpose; the next checks show that the
    // control drops it and does not build "<root>//bin/fbguard".
    auto control = controlFor(m_root + QLatin1Char('/'));
    QCOMPARE(control->FirebirdRootDir(), m_root);
    QCOMPARE(control->GuardianExePath(), m_root + QStringLiteral("/bin/fbguard"));
    QVERIFY(control->GuardianPresent());
    const auto p = PosixFirebirdServerControl::FindInstanceProcesses(m_root);
    QCOMPARE(p.guardians.size(), 1);
    QCOMPARE(p.servers.size(), 1);
    // The server must be the guardian's child, which shows that the two processes found belong
    // together.
    QCOMPARE(PosixProcesses::parentPid(p.servers.first()), p.guardians.first());
}

void TestServerControl::stopsAndStartsTheSameInstance()
{
    auto control = controlFor(m_root);
    Progress progress;
    // progress is given a bare pointer. It is declared after control and so is destroyed before
    // it.
    progress.setServerControl(control.get());

    QVERIFY(control->GuardWindowExists());
    QVERIFY(control->ServerWindowExists());
    // The instance runs as plain processes, so the service questions stay false while it is up as
    // well as after the stop.
    QVERIFY(!control->GuardianServiceRunning());
    QVERIFY(!control->ServerServiceRunning());
    QVERIFY(progress.RefreshServerState());
    QVERIFY(progress.state().ServerRunning);
    QVERIFY(progress.state().GuardianRunning);
    QVERIFY(control->ServerAcceptsConnections());

    // Taken before the stop, since the details of a process can no longer be read once it has
    // ended. They are compared below with those of the relaunched guardian.
    const qint64 guardian = PosixFirebirdServerControl::FindInstanceProcesses(m_root).guardians.first();
    const QByteArrayList arguments = PosixProcesses::arguments(guardian);
    const QByteArrayList environment = PosixProcesses::environment(guardian);
    const QByteArray folder = PosixProcesses::workingFolder(guardian);

    control->StopFirebirdServer();
    QVERIFY(!control->GuardWindowExists());
    QVERIFY(!control->ServerWindowExists());
    QVERIFY(!control->GuardianServiceRunning());
    QVERIFY(!control->ServerServiceRunning());
    QVERIFY(!progress.RefreshServerState());
    QVERIFY(!progress.state().ServerRunning);
    QVERIFY(!progress.state().GuardianRunning);
    QVERIFY(!control->ServerAcceptsConnections());
    QVERIFY(!canAttach());
    // Zero means that each busy state begun during the stop was also ended.
    QCOMPARE(m_op.busyDepth, 0);

    control->StartFirebirdServer();
    QVERIFY(control->GuardWindowExists());
    QVERIFY(control->ServerWindowExists());
    QVERIFY(progress.RefreshServerState());
    QVERIFY(progress.state().ServerRunning);
    QVERIFY(control->ServerAcceptsConnections());
    QVERIFY(canAttach());
    QVERIFY(m_op.boxes.isEmpty());
    QCOMPARE(m_op.busyDepth, 0);

    // The guardian as it was started before, and no child of this program.
    const auto now = PosixFirebirdServerControl::FindInstanceProcesses(m_root);
    QCOMPARE(now.guardians.size(), 1);
    const qint64 relaunched = now.guardians.first();
    // A different process number proves that the guardian was really stopped and launched anew,
    // and not just left running.
    QVERIFY(relaunched != guardian);
    QCOMPARE(PosixProcesses::arguments(relaunched), arguments);
    QCOMPARE(PosixProcesses::environment(relaunched), environment);
    QCOMPARE(PosixProcesses::workingFolder(relaunched), folder);
    QVERIFY(PosixProcesses::parentPid(relaunched) != ::getpid());
    // waitpid returns -1 when the caller has no children at all. It would return 0 for a child
    // still running and a process number for an unreaped one, so -1 rules out both.
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
}

void TestServerControl::stopWhenStoppedDoesNothing()
{
    auto control = controlFor(m_root);
    // This first stop may take its time and is not measured; only the second one, with nothing
    // left to stop, is held against the limit.
    control->StopFirebirdServer();
    QVERIFY(!control->ServerRunning());
    QElapsedTimer clock;
    clock.start();
    control->StopFirebirdServer();
    // Nothing to wait for: no wait of 10 or 21 seconds is taken.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!control->ServerRunning());
    QVERIFY(!control->GuardianRunning());
    control->StartFirebirdServer();
    QVERIFY(canAttach());
}

void TestServerControl::serverLeftAloneIsStoppedAndGuardianRelaunched()
{
    auto control = controlFor(m_root);
    // The state check of a running instance, as the progress window makes it, is enough
    // for the control to know how the guardian was started.
    QVERIFY(control->GuardianRunning());

    const auto before = PosixFirebirdServerControl::FindInstanceProcesses(m_root);
    QCOMPARE(before.guardians.size(), 1);
    const QByteArrayList arguments = PosixProcesses::arguments(before.guardians.first());
    // SIGKILL gives the guardian no chance to shut its server down, which leaves the server
    // running alone. The checks below confirm that state before the control is asked to stop it.
    QCOMPARE(::kill(pid_t(before.guardians.first()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!PosixProcesses::alive(before.guardians.first()), 10000);
    QVERIFY(!control->GuardWindowExists());
    QVERIFY(control->ServerWindowExists());

    control->StopFirebirdServer();
    QVERIFY(!control->ServerWindowExists());
    QVERIFY(PosixFirebirdServerControl::FindInstanceProcesses(m_root).servers.isEmpty());
    QVERIFY(!canAttach());

    control->StartFirebirdServer();
    QVERIFY(m_op.boxes.isEmpty());
    QVERIFY(control->GuardWindowExists());
    QVERIFY(canAttach());
    // value(0) gives 0 for an empty list where first() would not be allowed. The arguments must
    // equal those from before the kill, although the guardian was already gone when the stop was
    // asked for.
    const qint64 guardian = PosixFirebirdServerControl::FindInstanceProcesses(m_root).guardians.value(0);
    QCOMPARE(PosixProcesses::arguments(guardian), arguments);
}

void TestServerControl::startWithoutRecordLaunchesTheGuardianPath()
{
    // The temporary control is destroyed at the end of this line, and with it whatever it learned
    // of the guardian. The control made further down starts without that knowledge.
    controlFor(m_root)->StopFirebirdServer();
    QVERIFY(!canAttach());

    // A control that never saw the guardian launches <root>/bin/fbguard with this
    // program's environment; the lock folder and the rest come from there.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(m_root + QStringLiteral("/lock")));
    qputenv("FIREBIRD_TMP", QFile::encodeName(m_root + QStringLiteral("/tmp")));
    qputenv("FIREBIRD_BOOT_BUILD", "1");
    // A wrong root is in the environment just while the control is built. The checks at the end
    // show that the guardian gets the control's own root and not this one.
    qputenv("FIREBIRD", "/somewhere/else");
    auto control = controlFor(m_root);
    qunsetenv("FIREBIRD");
    control->StartFirebirdServer();
    QVERIFY(m_op.boxes.isEmpty());
    QVERIFY(canAttach());

    const auto now = PosixFirebirdServerControl::FindInstanceProcesses(m_root);
    QCOMPARE(now.guardians.size(), 1);
    const qint64 guardian = now.guardians.first();
    const QByteArray exe = QFile::encodeName(m_root + QStringLiteral("/bin/fbguard"));
    QCOMPARE(PosixProcesses::arguments(guardian), QByteArrayList({exe, "-daemon", "-forever"}));
    const QByteArrayList env = PosixProcesses::environment(guardian);
    QCOMPARE(PosixProcesses::environmentValue(env, "FIREBIRD"), QFile::encodeName(m_root));
    // The value is read back, turned into the full "FIREBIRD=<root>" entry and counted: one means
    // that the root was set in place of an older entry and not added beside it.
    QCOMPARE(env.count(PosixProcesses::environmentValue(env, "FIREBIRD").prepend("FIREBIRD=")), 1);
    QVERIFY(!env.contains("FIREBIRD=/somewhere/else"));
    QCOMPARE(PosixProcesses::workingFolder(guardian), QFile::encodeName(m_root));
    QVERIFY(PosixProcesses::parentPid(guardian) != ::getpid());
}

void TestServerControl::otherRootsAreNeverTouched()
{
    // Another root with a "guardian" and a "server" of its own, and processes that look
    // like this instance's without being it. They are copies of sleep.
    const QString other = m_dir->filePath(QStringLiteral("otherroot"));
    QVERIFY(QDir().mkpath(other + QStringLiteral("/bin")));
    const QString guard = other + QStringLiteral("/bin/fbguard");
    const QString server = other + QStringLiteral("/bin/firebird");
    const QString sleep = QStringLiteral("/bin/sleep");
    QVERIFY(QFile::copy(sleep, guard));
    QVERIFY(QFile::copy(sleep, server));
    QProcess *otherGuardian = decoy(guard, {"FIREBIRD=" + other});
    QProcess *otherServer = decoy(server, {"FIREBIRD=" + other});
    // Each differs in one respect: a root that merely begins with the same text, a folder below
    // the root, the root in other variables than FIREBIRD, and the right FIREBIRD on a program
    // named sleep. Matching by prefix or by environment alone would catch one of them.
    const QList<QProcess *> lookalikes{
        decoy(guard, {"FIREBIRD=" + m_root + "-old"}),
        decoy(server, {"FIREBIRD=" + m_root + "/data"}),
        decoy(guard, {"FIREBIRD_LOCK=" + m_root, "FIREBIRD_TMP=" + m_root}),
        decoy(sleep, {"FIREBIRD=" + m_root}),
    };
    for (QProcess *p : m_decoys) {
        QCOMPARE(p->state(), QProcess::Running);
        // Past exec, so that /proc shows its own executable and environment.
        QTRY_VERIFY_WITH_TIMEOUT(!PosixProcesses::executable(p->processId()).endsWith("/tst_servercontrol"), 20000);
    }

    const auto mine = PosixFirebirdServerControl::FindInstanceProcesses(m_root);
    for (QProcess *p : m_decoys) {
        QVERIFY(!mine.guardians.contains(p->processId()));
        QVERIFY(!mine.servers.contains(p->processId()));
    }

    // This instance stops and starts; nothing else is signalled.
    auto control = controlFor(m_root);
    control->StopFirebirdServer();
    QVERIFY(!control->ServerRunning());
    for (QProcess *p : m_decoys)
        QVERIFY(PosixProcesses::alive(p->processId()));
    control->StartFirebirdServer();
    QVERIFY(canAttach());
    for (QProcess *p : m_decoys)
        QVERIFY(PosixProcesses::alive(p->processId()));

    // The other root's control sees and stops only its own processes.
    auto otherControl = controlFor(other);
    QVERIFY(otherControl->GuardianPresent());
    QVERIFY(otherControl->GuardWindowExists());
    QVERIFY(otherControl->ServerWindowExists());
    QCOMPARE(PosixFirebirdServerControl::FindInstanceProcesses(other).guardians,
             QList<qint64>{otherGuardian->processId()});
    otherControl->StopFirebirdServer();
    // Ended by SIGTERM, waited for as zombies (this test reaps them only now).
    QVERIFY(otherGuardian->waitForFinished(20000));
    QVERIFY(otherServer->waitForFinished(20000));
    // CrashExit is how QProcess reports an end by signal. A sleep that had simply run out would
    // give NormalExit.
    QCOMPARE(otherGuardian->exitStatus(), QProcess::CrashExit);
    for (QProcess *p : lookalikes)
        QVERIFY(PosixProcesses::alive(p->processId()));
    QVERIFY(canAttach());
}

void TestServerControl::serverThatIgnoresSigtermIsKilled()
{
    // A "server" of another root, alone and deaf to SIGTERM, as a Firebird server whose
    // guardian has gone sometimes is: a copy of sleep named firebird, started by a shell
    // that ignores SIGTERM and execs it (an ignored signal stays ignored across exec, and
    // nothing forks, so no second process ever looks like it).
    const QString root = m_dir->filePath(QStringLiteral("hungroot"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/bin")));
    const QString server = root + QStringLiteral("/bin/firebird");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), server));
    // The environment holds nothing else, so PATH is given for the shell. The quotes around %1
    // keep a path with spaces in one piece.
    QProcess *hung = decoy(QStringLiteral("/bin/sh"), {"FIREBIRD=" + root, "PATH=/usr/bin:/bin"},
                           {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec '%1' 600").arg(server)});
    // Until the shell has replaced itself there is no process named firebird. exec keeps the
    // process number, so the one found must be the number QProcess started.
    QTRY_VERIFY_WITH_TIMEOUT(PosixFirebirdServerControl::FindInstanceProcesses(root).servers
                                 == QList<qint64>{hung->processId()}, 20000);

    auto control = controlFor(root);
    QVERIFY(!control->GuardianRunning());
    QVERIFY(control->ServerWindowExists());
    control->StopFirebirdServer();
    QVERIFY(!control->ServerWindowExists());
    QVERIFY(hung->waitForFinished(20000));
    // SIGTERM is ignored and sleep would have run for 600 seconds, so an end by signal within this
    // time means that the control went on to a stronger one.
    QCOMPARE(hung->exitStatus(), QProcess::CrashExit);
    QVERIFY(canAttach());
}

void TestServerControl::launchFailureGivesWarning_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("error");

    // A file without the execute bit still counts as present, so GuardianPresent is true and the
    // failure comes from the launch itself, with EACCES. With no file at all the launch gives
    // ENOENT.
    QTest::newRow("guardian not executable") << true << true << EACCES;
    QTest::newRow("no guardian") << false << false << ENOENT;
}

void TestServerControl::launchFailureGivesWarning()
{
    QFETCH(bool, withFile);
    QFETCH(bool, present);
    QFETCH(int, error);
    // The row's name is part of the folder, so the file written for one row cannot be found by the
    // other.
    const QString root = m_dir->filePath(QStringLiteral("broken-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/bin")));
    if (withFile) {
        QFile f(root + QStringLiteral("/bin/fbguard"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    auto control = controlFor(root);
    QCOMPARE(control->GuardianPresent(), present);
    QElapsedTimer clock;
    clock.start();
    control->StartFirebirdServer();
    // Exactly one box, carrying the system's own text for the error code: the failure is reported
    // once and not repeated by a later step.
    QCOMPARE(m_op.boxes.size(), 1);
    QCOMPARE(m_op.boxes.first().icon, Operator::Warning);
    QCOMPARE(m_op.boxes.first().text, qt_error_string(error));
    QCOMPARE(m_op.boxes.first().caption, QStringLiteral("Error"));
    // No wait of 10 seconds for a server that was never launched.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_op.busyDepth, 0);
    // The failed launch belonged to another root, so the private server must still answer.
    QVERIFY(canAttach());
}

QTEST_GUILESS_MAIN(TestServerControl)
#include "tst_servercontrol.moc"
