// TRELVO_TEST_STOPS_SERVER: stops or kills the private server, so it runs alone.

#include "catalog/PasswordScramble.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "platform/Cp1250.h"
#include "platform/PosixRegistry.h"

#include "ReportSchema.h"
#include "RunInstallation.h"
#include "UnwritableFolder.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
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
    return QStringLiteral("Firma\n/**01.03.2011 - Artikli*/\n/*Verz:1.0.1.0\n//begin\n"
                          "CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY);\n//end\n")
        + body + QStringLiteral("/**end\n");
}

// Valid text for a trigger on NEMA, a table that no script here creates, so the server refuses it
// at each attempt. It does harm only in a case whose script names LOS_BI.
const QString kLosBi = QStringLiteral(
    "SET TERM ^ ;\nCREATE OR ALTER TRIGGER LOS_BI FOR NEMA ACTIVE BEFORE INSERT AS BEGIN END\n^\nSET TERM ; ^\n");

// The companion program: listens on its local socket and keeps every line it is sent.
class Companion : public QObject
{
public:
    explicit Companion(const QString &socketPath)
    {
        // A socket file left by an earlier listener would make listen fail.
        QLocalServer::removeServer(socketPath);
        // Ends the whole program, because a companion that hears nothing would let the checks for
        // "no lines sent" pass for the wrong reason.
        if (!m_server.listen(socketPath))
            qFatal("companion cannot listen on %s", qPrintable(socketPath));
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QLocalSocket *s = m_server.nextPendingConnection()) {
                m_sockets << s;
                // readAll takes the bytes out of the socket, so what is collected here is not
                // collected a second time in lines().
                connect(s, &QLocalSocket::readyRead, this, [this, s] { m_data += s->readAll(); });
            }
        });
    }
    // Lets connections that are still open deliver what they sent.
    QStringList lines()
    {
        // Runs the event loop for a moment, so that connections still waiting are accepted and
        // their data arrives.
        QTest::qWait(200);
        for (QLocalSocket *s : std::as_const(m_sockets))
            m_data += s->readAll();
        // Empty pieces are dropped, so "2024 4", a line end, "2024 4" and a line end give two
        // entries and not three.
        return QString::fromLatin1(m_data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QLocalServer m_server;
    QList<QLocalSocket *> m_sockets;
    QByteArray m_data;
};

struct ProgramRun {
    // The values of a run that did not start or had to be killed. -1 is none of the exit codes the
    // cases expect.
    int exitCode = -1;
    // True only for a normal exit. A program that died from a signal counts as not finished, even
    // though it has ended.
    bool finished = false;
    QString err;
    QString out;
    // What the program reports of its windows when it ends (category trelvo.windows).
    QString windows;
};

// Without a display the program starts no window system at all, whatever the run does.
const QString kNoWindow = QStringLiteral("no window system");

QJsonObject databaseOf(const QJsonObject &report, const QString &alias)
{
    for (const QJsonValue &v : report.value(QStringLiteral("databases")).toArray())
        if (v.toObject().value(QStringLiteral("alias")).toString() == alias)
            return v.toObject();
    // An unknown alias gives an empty object. Its fields then read as empty, zero or false, so the
    // caller's comparison with a real value fails.
    return QJsonObject();
}

QStringList valuesOf(const QJsonObject &report, const QString &key)
{
    QStringList values;
    // Values keep the order of the report. Going through QVariant turns a boolean into "true" or
    // "false", which lets the cases compare "stamped" as text; a null or absent field gives an
    // empty string.
    for (const QJsonValue &v : report.value(QStringLiteral("databases")).toArray())
        values << v.toObject().value(key).toVariant().toString();
    return values;
}

} // namespace

// The program as the companion starts it (trelvo -A -D <folder>), and trelvo-cli update, on
// a machine without a display, against the private server's catalogue alias VuvuraZOR.
class TestUnattendedProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cleanRunStampsEveryVersion();
    void failedSafetyCopyIsAFailure();
    void safetyOptionsOfTheNight_data();
    void safetyOptionsOfTheNight();
    void twoSyntaxErrors();
    void catalogueNotReachable();
    void failedObjectsRemain();
    void terminationSignalDuringTheRun_data();
    void terminationSignalDuringTheRun();
    void withoutSwitchesAndWithoutDisplay();
    void unattendedWithoutFolder();
    void programOptions_data();
    void programOptions();
    void reportThatCannotBeWritten_data();
    void reportThatCannotBeWritten();
    void cliUpdateEndsAsTheProgram_data();
    void cliUpdateEndsAsTheProgram();
    void cliUpdateArguments_data();
    void cliUpdateArguments();
    void cliLinksNoWindowSystem();

private:
    // A new installation folder with copies of both programs and its companion listening.
    void freshInstallation();
    // What a run left that a person would compare: the exit status, standard error, the
    // companion's notices, the log file, the report and the databases, with the times, ids
    // and the installation's folder put aside.
    QString endState(const ProgramRun &run);
    // The catalogue behind the alias, with FIRMA_A (last change 01.01.2011) and FIRMA_B.
    void installCatalogue(const QString &firmaScript);
    // program: the copy of trelvo by default, or of trelvo-cli.
    ProgramRun runProgram(const QStringList &args, const std::function<void(QProcess &)> &during = {},
                          const QString &program = QString());
    QString cliProgram() const { return m_inst->path(QStringLiteral("bin/trelvo-cli")); }
    QStringList logFiles() const;
    QString logText() const;
    // -A -D <ext> --report <file> (in the installation's folder)
    QStringList reportingArgs() const;
    QString reportFile() const { return m_inst->path(QStringLiteral("report.json")); }

    std::unique_ptr<RunInstallation> m_inst;
    std::unique_ptr<Companion> m_companion;
    QString m_catalogue;
    // 0 is the database of FIRMA_A and 1 that of FIRMA_B.
    QStringList m_companies;
    QString m_program;
};

void TestUnattendedProgram::initTestCase()
{
#ifndef TRELVO_PROGRAM_PATH
    // A skip in initTestCase skips the cases too, so none of them runs without a program to start.
    QSKIP("the program is not built (TRELVO_BUILD_UI is off)");
#endif
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    m_catalogue = TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR");
}

void TestUnattendedProgram::init()
{
    freshInstallation();
}

void TestUnattendedProgram::freshInstallation()
{
    m_companion.reset();
    m_inst = std::make_unique<RunInstallation>();
    // A copy of the program: its settings file and its folder Log lie beside it, here.
    QDir().mkpath(m_inst->path(QStringLiteral("bin")));
    QDir().mkpath(m_inst->path(QStringLiteral("tmp")));
    m_program = m_inst->path(QStringLiteral("bin/trelvo"));
#ifdef TRELVO_PROGRAM_PATH
    QVERIFY(QFile::copy(QStringLiteral(TRELVO_PROGRAM_PATH), m_program));
#endif
    // Beside it, as the package installs both: the tool takes the program's locations.
    QVERIFY(QFile::copy(QStringLiteral(TRELVO_CLI_PATH), cliProgram()));
    for (const QString &p : {m_program, cliProgram()})
        QFile(p).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The child looks for its companion's socket in its temporary folder.
    m_companion = std::make_unique<Companion>(m_inst->path(QStringLiteral("tmp/TfrmAutoTrelvo")));
    // The program finds the private server, stops it for its safety copies and starts it
    // again, as it does beside a real installation.
    m_inst->useServerControl();
}

void TestUnattendedProgram::cleanup()
{
    // The companion goes before the installation, since its socket lies in one of the
    // installation's folders.
    m_companion.reset();
    m_inst.reset();
}

void TestUnattendedProgram::installCatalogue(const QString &firmaScript)
{
    // Recreated at every case: the alias names one file on the server.
    RunInstallation::recreateCatalogue(m_catalogue, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    m_companies = {m_inst->createCompanyDatabase(QStringLiteral("firma_a")),
                   m_inst->createCompanyDatabase(QStringLiteral("firma_b"))};
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_A"), m_companies[0],
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    RunInstallation::addCatalogueAlias(m_catalogue, QStringLiteral("FIRMA_B"), m_companies[1],
                                       QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    m_inst->writeUnattendedScripts(kConfig, firmaScript);
    m_inst->writeTrigger(skFirma, QStringLiteral("LOS_BI"), kLosBi);
}

ProgramRun TestUnattendedProgram::runProgram(const QStringList &args, const std::function<void(QProcess &)> &during,
                                             const QString &program)
{
    QProcess process;
    // A machine without a display, as a service runs the program.
    QProcessEnvironment env = m_inst->headlessProgramEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("trelvo.windows.debug=true"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_inst->path(QString()));
    process.setProcessChannelMode(QProcess::SeparateChannels);

    ProgramRun run;
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(program.isEmpty() ? m_program : program, args);
    if (!process.waitForStarted(10000))
        return run;
    if (during)
        during(process);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    // The window report is kept apart, so that the run's own lines read as without it.
    const QString windowsPrefix = QStringLiteral("trelvo.windows: ");
    for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'))) {
        if (line.startsWith(windowsPrefix))
            run.windows = line.mid(windowsPrefix.size());
        else
            run.err += line + QLatin1Char('\n');
    }
    run.err.chop(1);
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

QStringList TestUnattendedProgram::reportingArgs() const
{
    // The paths are those of the current case's installation, so init must have run before this is
    // asked.
    return {QStringLiteral("-A"), QStringLiteral("-D"), m_inst->extFolder(), QStringLiteral("--report"), reportFile()};
}

QStringList TestUnattendedProgram::logFiles() const
{
    // The log files; the run's report lies beside each.
    return QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList({QStringLiteral("*_log.txt")}, QDir::Files);
}

QString TestUnattendedProgram::logText() const
{
    const QStringList files = logFiles();
    if (files.isEmpty())
        return QString();
    QFile f(m_inst->path(QStringLiteral("bin/Log/")) + files.first());
    // The log is stored in code page 1250 and is decoded before it is searched, since the expected
    // texts contain letters such as "š". The cases check that there is one log, so the first is
    // the one meant.
    return f.open(QIODevice::ReadOnly) ? Cp1250::decode(f.readAll()) : QString();
}

void TestUnattendedProgram::cleanRunStampsEveryVersion()
{
    // No extra body: the update is a single CREATE TABLE, and nothing in it can fail on its own.
    installCatalogue(firma(QString()));

    const ProgramRun run = runProgram(reportingArgs());

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.windows, kNoWindow);
    // One row for each company alias, in the order of IME. Both must carry the version of the
    // company script.
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS order by IME")),
             (QVariantList{QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
    // The catalogue's own version is kept in MODUL and not in ALIAS, and comes from the
    // catalogue's script.
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select VERZIJA from MODUL where ID = 99")).value(0).toString(),
             QStringLiteral("1.0.0.1"));
    // The version is also kept inside each company database, and it must agree with the one in the
    // catalogue.
    for (const QString &db : m_companies)
        QCOMPARE(RunInstallation::query(db, QStringLiteral("select VREDNOST from PARAMETRI where NAZIV = 'db_version'"))
                     .value(0)
                     .toString(),
                 QStringLiteral("1.0.1.0"));
    QCOMPARE(logFiles().size(), 1);
    QVERIFY(logText().contains(QStringLiteral("Update baze FIRMA_B završen")));
    // The companion is told of trouble only; the failing cases below expect lines here.
    QVERIFY(m_companion->lines().isEmpty());
    // One line per database started and finished, then where the log is and the outcome.
    QVERIFY2(run.err.contains(QStringLiteral("trelvo: baza 2/3 FIRMA_A: Firma script, započet update; grešaka do sada: 0\n"
                                             "trelvo: baza 2/3 FIRMA_A: Firma script, update završen; grešaka do sada: 0\n")),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("trelvo: log: ") + m_inst->path(QStringLiteral("bin/Log/")) + logFiles().first()));
    QVERIFY(run.err.endsWith(QStringLiteral("trelvo: kraj, izlazni status 0\n")));
    // Nothing is written to the settings file by an unattended run.
    QVERIFY(!QFile::exists(m_inst->path(QStringLiteral("bin/trelvo.INI"))));

    // The report, where asked for and beside the log file, the same.
    QVERIFY(run.err.contains(QStringLiteral("trelvo: izveštaj: ") + reportFile() + QLatin1Char('\n')));
    // The same name with another ending: "x_log.txt" has its report in "x_report.json".
    const QString beside = m_inst->path(QStringLiteral("bin/Log/")) + logFiles().first().replace(QStringLiteral("_log.txt"), QStringLiteral("_report.json"));
    QVERIFY(QFile::exists(beside));
    // The schema check returns a list of problems as text, so an empty string means that the file
    // conforms.
    for (const QString &file : {reportFile(), beside}) {
        const QString problems = ReportSchema::violations(file);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    const QJsonObject r = ReportSchema::read(reportFile());
    // The default of -1 matters here: with the usual default of 0 a missing field would pass for
    // success.
    QCOMPARE(r.value(QStringLiteral("exitStatus")).toInt(-1), 0);
    QCOMPARE(r.value(QStringLiteral("mode")).toString(), QStringLiteral("unattended"));
    QCOMPARE(valuesOf(r, QStringLiteral("alias")),
             (QStringList{QStringLiteral("VuvuraZOR"), QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")}));
    QCOMPARE(valuesOf(r, QStringLiteral("outcome")), QStringList(3, QStringLiteral("updated")));
    QCOMPARE(valuesOf(r, QStringLiteral("stamped")), QStringList(3, QStringLiteral("true")));
    QCOMPARE(valuesOf(r, QStringLiteral("versionAfter")),
             (QStringList{QStringLiteral("1.0.0.1"), QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
    // The catalogue is left out, since only the two companies are expected to have a safety copy.
    // Nothing failed, so the copy was made but not put back.
    for (const QString &alias : {QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")}) {
        const QJsonObject safety = databaseOf(r, alias).value(QStringLiteral("safety")).toObject();
        QVERIFY2(safety.value(QStringLiteral("copied")).toBool() && safety.value(QStringLiteral("blocked")).toBool()
                     && !safety.value(QStringLiteral("putBack")).toBool(),
                 qPrintable(alias));
        // One statement, the CREATE TABLE from firma() with an empty body.
        QCOMPARE(databaseOf(r, alias).value(QStringLiteral("statements")).toObject().value(QStringLiteral("executed"))
                     .toObject().value(QStringLiteral("ddl")).toInt(), 1);
    }
}

// The copies the run takes before it changes anything could not be written: the update
// goes on (copying alone does not hold a database back), but the outcome says so.
void TestUnattendedProgram::failedSafetyCopyIsAFailure()
{
    installCatalogue(firma(QString()));
    // Holds the folder closed for as long as guard lives, so it has to stay in scope until the
    // program has ended.
    UnwritableFolder guard(m_inst->path(QStringLiteral("db")));
    // A user such as root writes whatever the permissions say. The copies would then succeed and
    // the case would prove nothing, so it is skipped.
    if (!guard.reallyUnwritable())
        QSKIP("cannot make a folder unwritable here");

    const ProgramRun run = runProgram({QStringLiteral("-A"), QStringLiteral("-D"), m_inst->extFolder()});

    QVERIFY2(run.finished, qPrintable(run.err));
    // Puts the program's log into the test output before the comparison below fails and ends the
    // case.
    if (run.exitCode != 1)
        qWarning().noquote() << logText();
    // 1 and not 2: the update was carried out, as the versions at the end show, but something in
    // it failed.
    QCOMPARE(run.exitCode, 1);
    for (const QString &alias : {QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")})
        QVERIFY2(run.err.contains(QStringLiteral("trelvo: baza ") + alias
                                  + QStringLiteral(": sigurnosna kopija ili validacija baze nije uspela; vidi log\n")),
                 qPrintable(run.err));
    // The catalogue, reached through its alias, names no file that could be copied: no line.
    QVERIFY(!run.err.contains(QStringLiteral("trelvo: baza VuvuraZOR: sigurnosna kopija")));
    QVERIFY(logText().contains(QStringLiteral("Nije uspelo kopiranje baze: FIRMA_A")));
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS order by IME")),
             (QVariantList{QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
}

void TestUnattendedProgram::safetyOptionsOfTheNight_data()
{
    QTest::addColumn<QByteArray>("night");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QStringList>("notLogged");
    QTest::addColumn<QString>("safety");   // of FIRMA_A and FIRMA_B: single-user, copied, validated
    QTest::newRow("single-user mode, no copy")
        << QByteArray("SingleUsrMod=1\r\nKopiranjeBaza=0\r\n") << 0
        << "trelvo: opcije iz [Automatski]: SingleUsrMod=1 KopiranjeBaza=0\n"
        << QStringList{"Baza postavljena u single-user mode", "Baza postavljena u multi-user mode"}
        << QStringList{"Kopiranje baze", "Validacija baze"} << "100";
    // The catalogue behind its alias has no file to validate: it is passed over, as from the
    // window with the same option.
    QTest::newRow("validation, backup and restore")
        << QByteArray("VldBackRest=1\r\n") << 1 << "trelvo: opcije iz [Automatski]: VldBackRest=1\n"
        << QStringList{"Validacija baze", "Backup baze", "Restore baze",
                       "Update na bazi VuvuraZOR neće biti izvršen. Validacija/backup/restore nije uspeo."}
        << QStringList{"single-user mode"} << "011";
}

void TestUnattendedProgram::safetyOptionsOfTheNight()
{
    QFETCH(QByteArray, night);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QFETCH(QStringList, logged);
    QFETCH(QStringList, notLogged);
    QFETCH(QString, safety);
    installCatalogue(firma(QString()));
    // What the window would do is the opposite; the night takes only its own section.
    const QByteArray ini = "[Settings]\r\nVldBackRest=0\r\nKopiranjeBaza=1\r\nSingleUsrMod=0\r\n[Automatski]\r\n" + night;
    QFile f(m_inst->path(QStringLiteral("bin/trelvo.INI")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();

    const ProgramRun run = runProgram(reportingArgs());

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(line), qPrintable(run.err));
    const QString log = logText();
    for (const QString &text : logged)
        QVERIFY2(log.contains(text), qPrintable(text + QStringLiteral("\n") + log));
    for (const QString &text : notLogged)
        QVERIFY2(!log.contains(text), qPrintable(text + QStringLiteral("\n") + log));
    const QJsonObject r = ReportSchema::read(reportFile());
    for (const QJsonValue &d : r.value(QStringLiteral("databases")).toArray()) {
        const QJsonObject db = d.toObject();
        if (db.value(QStringLiteral("alias")).toString() == QLatin1String("VuvuraZOR"))
            continue;
        const QJsonObject s = db.value(QStringLiteral("safety")).toObject();
        const auto bit = [&s](const char *key) { return s.value(QLatin1String(key)).toBool() ? QLatin1Char('1') : QLatin1Char('0'); };
        QCOMPARE(QString(bit("singleUser")) + bit("copied") + bit("validated"), safety);
    }
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS order by IME")),
             (QVariantList{QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
    // Read, never written.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ini);
}

void TestUnattendedProgram::twoSyntaxErrors()
{
    // Two triggers whose files are not written by installCatalogue, so both references are found
    // wrong while the scripts are read.
    installCatalogue(firma(QStringLiteral("/*Trig:NEMA1;\n/*Trig:NEMA2;\n")));

    const ProgramRun run = runProgram(reportingArgs());

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    // The close is posted after the show step; the program ends all the same.
    QCOMPARE(run.windows, kNoWindow);
    // One line for each of the two errors, while the log below has a single "Script Error" heading
    // over both.
    QCOMPARE(m_companion->lines(), (QStringList{QStringLiteral("2024 4"), QStringLiteral("2024 4")}));
    QCOMPARE(logFiles().size(), 1);
    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("Script Error")), 1);
    QVERIFY(log.contains(QStringLiteral("NEMA1  <--- Fajl ne postoji")));
    QVERIFY(log.contains(QStringLiteral("NEMA2  <--- Fajl ne postoji")));
    // The change also holds a valid CREATE TABLE. Its absence shows that one bad reference holds
    // back the whole run and not just the trigger.
    QVERIFY(!RunInstallation::relationExists(m_companies[0], QStringLiteral("ARTIKLI")));
    QVERIFY(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS where VERSION is not null and VERSION <> ''")).isEmpty());

    // No run: every database it was meant for is listed as not started.
    const QString problems = ReportSchema::violations(reportFile());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const QJsonObject r = ReportSchema::read(reportFile());
    QCOMPARE(r.value(QStringLiteral("exitStatus")).toInt(-1), 2);
    // There is no run identifier, because the errors were found before a run began. The databases
    // are listed nevertheless, as the catalogue could be read.
    QVERIFY(r.value(QStringLiteral("runId")).isNull());
    QCOMPARE(r.value(QStringLiteral("scriptErrors")).toArray().size(), 2);
    QCOMPARE(valuesOf(r, QStringLiteral("outcome")), QStringList(3, QStringLiteral("notStarted")));
}

void TestUnattendedProgram::catalogueNotReachable()
{
    installCatalogue(firma(QString()));
    // A server name where no server listens.
    PosixRegistry registry;
    // The same stores that the program will read, opened here a second time. The server name must
    // be replaced after installCatalogue, which needs the real server, and before the program
    // starts.
    registry.setStoreFolder(Registry::LocalMachine, m_inst->path(QStringLiteral("registry/machine")));
    registry.setStoreFolder(Registry::CurrentUser, m_inst->path(QStringLiteral("registry/user")));
    QVERIFY(registry.writeString(Registry::LocalMachine, ServerLocation::MakerKey, QStringLiteral("server_name"),
                                 QStringLiteral("localhost/1")));

    const ProgramRun run = runProgram(reportingArgs());

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    // One line, with another number than for script errors, so the companion can tell the two
    // causes apart.
    QCOMPARE(m_companion->lines(), QStringList{QStringLiteral("2024 3")});
    QCOMPARE(logFiles().size(), 1);
    QVERIFY(logText().contains(QStringLiteral("Nije uspelo otvaranje Config baze")));
    QVERIFY(!RunInstallation::relationExists(m_companies[0], QStringLiteral("ARTIKLI")));

    const QString problems = ReportSchema::violations(reportFile());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const QJsonObject r = ReportSchema::read(reportFile());
    QCOMPARE(r.value(QStringLiteral("exitStatus")).toInt(-1), 2);
    QCOMPARE(r.value(QStringLiteral("catalogue")).toString(), QStringLiteral("localhost/1:VuvuraZOR"));
    // The company databases are named in the catalogue. As it could not be opened, the report has
    // none to list, unlike in twoSyntaxErrors.
    QVERIFY(r.value(QStringLiteral("databases")).toArray().isEmpty());
}

void TestUnattendedProgram::failedObjectsRemain()
{
    // The trigger's file exists, so the scripts load without error; it is the server that refuses
    // the statement during the update.
    installCatalogue(firma(QStringLiteral("/*Trig:LOS_BI;\n")));

    const ProgramRun run = runProgram(reportingArgs());

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.windows, kNoWindow);
    // One line for the whole run, although the trigger failed in both company databases.
    QCOMPARE(m_companion->lines(), QStringList{QStringLiteral("2024 6")});
    // The versions reached are written all the same.
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS order by IME")),
             (QVariantList{QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
    QVERIFY(logText().contains(QStringLiteral("Ponovo izvršavanje: LOS_BI - (1); ")));

    const QString problems = ReportSchema::violations(reportFile());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const QJsonObject r = ReportSchema::read(reportFile());
    QCOMPARE(r.value(QStringLiteral("exitStatus")).toInt(-1), 1);
    for (const QString &alias : {QStringLiteral("FIRMA_A"), QStringLiteral("FIRMA_B")}) {
        const QJsonObject d = databaseOf(r, alias);
        const QJsonArray failures = d.value(QStringLiteral("failures")).toArray();
        // The trigger was tried twice in each database but is listed once: the report names failed
        // objects and not attempts.
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("trigger"));
        QCOMPARE(failures.at(0).toObject().value(QStringLiteral("statement")).toString(), QStringLiteral("LOS_BI"));
        // Executed again after the update, and failed again.
        const QJsonObject statements = d.value(QStringLiteral("statements")).toObject();
        QCOMPARE(statements.value(QStringLiteral("failed")).toObject().value(QStringLiteral("trigger")).toInt(), 1);
        // "remaining" counts what still failed after the second attempt. Had that succeeded, the
        // trigger would count as failed but not as remaining.
        QCOMPARE(statements.value(QStringLiteral("remaining")).toObject().value(QStringLiteral("trigger")).toInt(), 1);
        QCOMPARE(d.value(QStringLiteral("stamped")).toBool(), true);
    }
}

void TestUnattendedProgram::terminationSignalDuringTheRun_data()
{
    QTest::addColumn<bool>("cli");
    QTest::newRow("trelvo -A") << false;
    QTest::newRow("trelvo-cli update") << true;
}

void TestUnattendedProgram::terminationSignalDuringTheRun()
{
    QFETCH(bool, cli);
    const QString marker = m_inst->path(QStringLiteral("started.txt"));
    const QString program = m_inst->writeProgram(QStringLiteral("dugo.sh"),
                                                 QStringLiteral("echo x >> '%1'\nsleep 30").arg(marker));
    installCatalogue(firma(QStringLiteral("/*ExProg:%1;\n").arg(program)));

    QElapsedTimer sinceSignal;
    const QStringList args = cli ? QStringList{QStringLiteral("update"), QStringLiteral("-D"), m_inst->extFolder()}
                                 : QStringList{QStringLiteral("-A"), QStringLiteral("-D"), m_inst->extFolder()};
    const ProgramRun run = runProgram(args,
                                      [&](QProcess &process) {
                                          // The program of FIRMA_A runs: the update is under way.
                                          QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 60000);
                                          sinceSignal.start();
                                          process.terminate();
                                      },
                                      cli ? cliProgram() : QString());

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
    if (!cli)
        QCOMPARE(run.windows, kNoWindow);
    QVERIFY(sinceSignal.elapsed() < 20000);
    // The closing steps ran and the log was saved; FIRMA_B was not started, nothing stamped.
    QCOMPARE(logFiles().size(), 1);
    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("Update svih baza prekinut signalom za završetak programa")));
    QVERIFY(!log.contains(QStringLiteral("Započet update FIRMA_B")));
    QVERIFY(!RunInstallation::relationExists(m_companies[1], QStringLiteral("ARTIKLI")));
    QVERIFY(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS where VERSION is not null and VERSION <> ''")).isEmpty());
    QVERIFY(run.err.endsWith(QStringLiteral("trelvo: kraj, izlazni status 1\n")));
}

void TestUnattendedProgram::withoutSwitchesAndWithoutDisplay()
{
    // A window nobody can see would wait for ever.
    const ProgramRun run = runProgram({});

    QVERIFY(run.finished);
    // No catalogue is installed for this case, because the program must give up before it needs
    // one. The exit code keeps it from waiting on input that cannot come.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("nema ekrana")));
}

void TestUnattendedProgram::unattendedWithoutFolder()
{
    installCatalogue(firma(QString()));

    const ProgramRun run = runProgram({QStringLiteral("-A")});

    QVERIFY2(run.finished, qPrintable(run.err));
    // The end is a refusal and not a hang: a message that would be a box on a screen goes to
    // standard error, where it is looked for next.
    QCOMPARE(run.exitCode, 2);
    // The script paths keep the folder's placeholder, so the load stops at its box.
    QVERIFY(run.err.contains(QStringLiteral(" ne postoji!")));
    QVERIFY(!RunInstallation::relationExists(m_companies[0], QStringLiteral("ARTIKLI")));
    QVERIFY(m_companion->lines().isEmpty());
}

void TestUnattendedProgram::programOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");   // on standard output, else on standard error

    // Only a name. The rows that use it are refused because of another argument, and their exit
    // code is 2 whatever this folder holds.
    const QString ext = QStringLiteral("ext");
    QTest::newRow("version, without a display") << QStringList{QStringLiteral("--version")} << 0
                                                << QStringLiteral("trelvo " TRELVO_VERSION "\n");
    QTest::newRow("report into a missing folder")
        << QStringList{QStringLiteral("-A"), QStringLiteral("-D"), ext, QStringLiteral("--report"),
                       QStringLiteral("/nema/ovog/foldera/r.json")}
        << 2 << QStringLiteral("direktorijum ne postoji");
    // Written with an equals sign, while the rows around it pass the value as a separate argument,
    // so both forms are read.
    QTest::newRow("report without -A") << QStringList{QStringLiteral("--report=r.json")} << 2
                                       << QStringLiteral("--report važi samo uz -A");
    // --report is the last argument, so nothing follows that could be taken for its value.
    QTest::newRow("report without a file") << QStringList{QStringLiteral("-A"), QStringLiteral("--report")} << 2
                                           << QStringLiteral("--report traži vrednost");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("-A"), QStringLiteral("--brzo")} << 2
                                    << QStringLiteral("nepoznata opcija --brzo");
    QTest::newRow("unknown location") << QStringList{QStringLiteral("-A"), QStringLiteral("--location"), QStringLiteral("negde")}
                                      << 2 << QStringLiteral("--location mora biti program, user ili system");
}

// The program's own options are answered before anything is touched.
void TestUnattendedProgram::programOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    const ProgramRun run = runProgram(args);

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    // A successful answer must match standard output exactly. A refusal only has to contain its
    // reason, as other lines may stand around it on standard error.
    if (exitCode == 0)
        QCOMPARE(run.out, said);
    else
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
    // No log file shows that the program answered without beginning a run.
    QVERIFY(logFiles().isEmpty());
}

void TestUnattendedProgram::reportThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("cli");
    QTest::newRow("trelvo -A") << false;
    QTest::newRow("trelvo-cli update") << true;
}

// A report asked for and not written: a clean run is no success then.
void TestUnattendedProgram::reportThatCannotBeWritten()
{
    QFETCH(bool, cli);
    installCatalogue(firma(QString()));
    const QString folder = m_inst->path(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(folder));
    UnwritableFolder guard(folder);
    if (!guard.reallyUnwritable())
        QSKIP("cannot make a folder unwritable here");
    const QString report = folder + QStringLiteral("/r.json");

    const QStringList args{QStringLiteral("-D"), m_inst->extFolder(), QStringLiteral("--report"), report};
    const ProgramRun run = cli ? runProgram(QStringList{QStringLiteral("update")} + args, {}, cliProgram())
                               : runProgram(QStringList{QStringLiteral("-A")} + args);

    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("trelvo: izveštaj nije snimljen: ") + report), qPrintable(run.err));
    QVERIFY(run.err.endsWith(QStringLiteral("trelvo: kraj, izlazni status 1\n")));
    // The update itself went through, and the report beside the log file was written.
    QCOMPARE(RunInstallation::query(m_catalogue, QStringLiteral("select VERSION from ALIAS order by IME")),
             (QVariantList{QStringLiteral("1.0.1.0"), QStringLiteral("1.0.1.0")}));
    QCOMPARE(QDir(m_inst->path(QStringLiteral("bin/Log"))).entryList({QStringLiteral("*_report.json")}, QDir::Files).size(), 1);
}

QString TestUnattendedProgram::endState(const ProgramRun &run)
{
    const QString root = QDir::cleanPath(m_inst->path(QString()));
    // Times of this run (the scripts' own dates are years before it), then the folder.
    static const QRegularExpression when(QStringLiteral(
        R"(\d{2}\.\d{2}\.20[2-9]\d(?:[ T]\d{2}[:.]\d{2}[:.]\d{2}(?:\.\d+)?)?|20[2-9]\d-\d{2}-\d{2}(?:[ T][0-9:.]+(?:Z|[+-]\d{2}:\d{2})?)?|\b\d{2}:\d{2}:\d{2}\b)"));
    const auto plain = [&](QString text) {
        return text.replace(when, QStringLiteral("<t>")).replace(root, QStringLiteral("<inst>"));
    };
    QString out;
    out += QStringLiteral("status %1\n").arg(run.exitCode);
    out += QStringLiteral("-- standard error\n") + plain(run.err) + QLatin1Char('\n');
    out += QStringLiteral("-- companion\n") + m_companion->lines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    out += QStringLiteral("-- log files: %1\n").arg(logFiles().size()) + plain(logText());
    // The report as the run wrote it, its times and its id put aside (not their presence).
    std::function<QJsonValue(const QJsonValue &)> normal = [&](const QJsonValue &v) -> QJsonValue {
        if (v.isObject()) {
            QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                static const QStringList varying{QStringLiteral("started"), QStringLiteral("ended"),
                                                 QStringLiteral("durationMs"), QStringLiteral("runId")};
                it.value() = varying.contains(it.key()) && !it.value().isNull() ? QJsonValue(QStringLiteral("<set>"))
                                                                                 : normal(it.value());
            }
            return o;
        }
        if (v.isArray()) {
            QJsonArray a;
            for (const QJsonValue &e : v.toArray())
                a.append(normal(e));
            return a;
        }
        return v.isString() ? QJsonValue(plain(v.toString())) : v;
    };
    QFile report(reportFile());
    out += QStringLiteral("-- report\n");
    if (report.open(QIODevice::ReadOnly))
        out += QString::fromUtf8(QJsonDocument(normal(QJsonDocument::fromJson(report.readAll()).object()).toObject())
                                     .toJson(QJsonDocument::Indented));
    out += QStringLiteral("-- databases\n");
    const auto rows = [&](const QString &connection, const QString &sql) {
        QStringList values;
        for (const QVariant &v : RunInstallation::query(connection, sql))
            values << (v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                                                  : v.toString());
        return plain(values.join(QLatin1String(" | ")));
    };
    out += rows(m_catalogue, QStringLiteral("select IME || ' ' || coalesce(VERSION, '-') || ' ' || coalesce(LAST_UPD, '-') "
                                            "from ALIAS order by IME")) + QLatin1Char('\n');
    out += rows(m_catalogue, QStringLiteral("select coalesce(VERZIJA, '-') || ' ' || coalesce(LAST_UPD, '-') from MODUL "
                                            "where ID = 99")) + QLatin1Char('\n');
    for (const QString &db : std::as_const(m_companies))
        out += rows(db, QStringLiteral("select NAZIV || '=' || coalesce(VREDNOST, '-') from PARAMETRI order by NAZIV"))
            + QStringLiteral("; ARTIKLI ") + (RunInstallation::relationExists(db, QStringLiteral("ARTIKLI")) ? "1" : "0")
            + QStringLiteral("; LOS_BI ") + (RunInstallation::triggerExists(db, QStringLiteral("LOS_BI")) ? "1" : "0")
            + QLatin1Char('\n');
    return out;
}

void TestUnattendedProgram::cliUpdateEndsAsTheProgram_data()
{
    QTest::addColumn<QString>("firmaBody");
    QTest::addColumn<bool>("catalogueDown");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("clean run") << QString() << false << 0;
    QTest::newRow("failed objects remain") << QStringLiteral("/*Trig:LOS_BI;\n") << false << 1;
    QTest::newRow("syntax errors") << QStringLiteral("/*Trig:NEMA1;\n/*Trig:NEMA2;\n") << false << 2;
    QTest::newRow("catalogue not reachable") << QString() << true << 2;
}

// trelvo-cli update and trelvo -A on two installations alike: the same end state.
void TestUnattendedProgram::cliUpdateEndsAsTheProgram()
{
    QFETCH(QString, firmaBody);
    QFETCH(bool, catalogueDown);
    QFETCH(int, exitCode);

    QStringList states;
    for (const bool cli : {false, true}) {
        if (cli)
            freshInstallation();
        installCatalogue(firma(firmaBody));
        if (catalogueDown) {
            PosixRegistry registry;
            registry.setStoreFolder(Registry::LocalMachine, m_inst->path(QStringLiteral("registry/machine")));
            QVERIFY(registry.writeString(Registry::LocalMachine, ServerLocation::MakerKey, QStringLiteral("server_name"),
                                         QStringLiteral("localhost/1")));
        }
        const ProgramRun run = cli ? runProgram({QStringLiteral("update"), QStringLiteral("--folder"), m_inst->extFolder(),
                                                 QStringLiteral("--report"), reportFile()},
                                                {}, cliProgram())
                                   : runProgram(reportingArgs());
        QVERIFY2(run.finished, qPrintable(run.err));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.endsWith(QStringLiteral("trelvo: kraj, izlazni status %1\n").arg(exitCode)), qPrintable(run.err));
        const QString problems = ReportSchema::violations(reportFile());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        states << endState(run);
    }
    if (states.at(0) != states.at(1)) {
        qWarning().noquote() << "trelvo -A:\n" << states.at(0);
        qWarning().noquote() << "trelvo-cli update:\n" << states.at(1);
    }
    QCOMPARE(states.at(1), states.at(0));
}

void TestUnattendedProgram::cliUpdateArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("no folder") << QStringList{} << QStringLiteral("-D FOLDER (the external folder) is missing");
    QTest::newRow("folder without a value") << QStringList{QStringLiteral("-D")} << QStringLiteral("-D needs a value");
    QTest::newRow("folder twice") << QStringList{QStringLiteral("-D"), QStringLiteral("a"), QStringLiteral("--folder=b")}
                                  << QStringLiteral("given twice: --folder");
    QTest::newRow("unknown argument") << QStringList{QStringLiteral("-D"), QStringLiteral("a"), QStringLiteral("--brzo")}
                                      << QStringLiteral("unknown argument: --brzo");
    QTest::newRow("report into a missing folder")
        << QStringList{QStringLiteral("-D"), QStringLiteral("a"), QStringLiteral("--report"), QStringLiteral("/nema/ovog/foldera/r.json")}
        << QStringLiteral("trelvo-cli update: izveštaj ne može da se upiše u /nema/ovog/foldera/r.json: direktorijum ne postoji");
    QTest::newRow("unknown location")
        << QStringList{QStringLiteral("-D"), QStringLiteral("a"), QStringLiteral("--location=negde")}
        << QStringLiteral("--location mora biti program, user ili system");
}

// Wrong arguments start nothing: no log, no companion notice, status 2.
void TestUnattendedProgram::cliUpdateArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);

    const ProgramRun run = runProgram(QStringList{QStringLiteral("update")} + args, {}, cliProgram());

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QVERIFY(logFiles().isEmpty());
    QVERIFY(!QDir(m_inst->path(QStringLiteral("bin/Log"))).exists());
    QVERIFY(m_companion->lines().isEmpty());
}

// A server without a desktop has no window system to give it.
void TestUnattendedProgram::cliLinksNoWindowSystem()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TRELVO_CLI_PATH)});
    QVERIFY(ldd.waitForFinished(30000));
    QCOMPARE(ldd.exitCode(), 0);
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core.so")), qPrintable(libraries));
    for (const char *library : {"libQt6Gui", "libQt6Widgets", "libQt6PrintSupport", "libqscintilla", "libX11", "libxcb",
                                "libGL", "libEGL", "libwayland", "libxkbcommon"})
        QVERIFY2(!libraries.contains(QLatin1String(library)), library);
}

// Runs the cases with a QCoreApplication. That is enough for the sockets, timers and processes
// used here, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestUnattendedProgram)
#include "tst_unattendedprogram.moc"
