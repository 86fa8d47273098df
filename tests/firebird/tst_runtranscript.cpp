// TRELVO_TEST_STOPS_SERVER: the safety copies stop the private server, so it runs alone.

#include "platform/Cp1250.h"

#include "NightJob.h"
#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

// What the program run as the companion starts it (trelvo -A -D <folder>) leaves for the
// people and programs that read it: the log file, the report beside it and the lines on
// standard error, compared whole with what the program wrote for the same installation
// before (tests/data/transcript). Times, the folder of the installation and the server
// are the only things that may differ.
//
// TRELVO_WRITE_TRANSCRIPT=1 writes the fixtures anew instead of comparing; only do that
// when a change of what the run says is meant, and read the difference first.

namespace {

const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY);
//end
/**end
)");

// Two versions: a DDL statement that fails, a procedure that fails before the one it
// calls exists (executed again without failure), a trigger on a missing table and a call
// of a missing procedure (both fail again), a program.
const QString kFirma = QStringLiteral(R"(Firma
/**01.03.2011 - Artikli*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), CENA NUMERIC(15,2));
ALTER TABLE NEMA ADD X INTEGER;
//end
/*Proc:CENA_SA_POREZOM, POREZ;
/*Trig:ARTIKLI_BI;
/**end

/**05.03.2011 - Cene*/
/*Verz:1.0.1.1
//begin
CREATE INDEX ARTIKLI_NAZIV ON ARTIKLI (NAZIV);
//end
/*Trig:LOS_BI;
/*ExProc:NEMA_PROCEDURE;
/*ExProg:%1;
/**end
)");

const QString kPorez = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER PROCEDURE POREZ (CENA NUMERIC(15,2)) RETURNS (POREZ NUMERIC(15,2))
AS
BEGIN
  POREZ = CENA * 0.2;
  SUSPEND;
END
^
SET TERM ; ^
)");

const QString kCenaSaPorezom = QStringLiteral(R"(SET TERM ^ ;
CREATE OR ALTER PROCEDURE CENA_SA_POREZOM (CENA NUMERIC(15,2)) RETURNS (UKUPNO NUMERIC(15,2))
AS
DECLARE VARIABLE P NUMERIC(15,2);
BEGIN
  SELECT POREZ FROM POREZ(:CENA) INTO :P;
  UKUPNO = CENA + P;
  SUSPEND;
END
^
SET TERM ; ^
)");

const QString kArtikliBi = QStringLiteral(
    "SET TERM ^ ;\nCREATE OR ALTER TRIGGER ARTIKLI_BI FOR ARTIKLI ACTIVE BEFORE INSERT AS BEGIN END\n^\nSET TERM ; ^\n");
const QString kLosBi = QStringLiteral(
    "SET TERM ^ ;\nCREATE OR ALTER TRIGGER LOS_BI FOR NEMA ACTIVE BEFORE INSERT AS BEGIN END\n^\nSET TERM ; ^\n");

bool writeFixtures()
{
    return qEnvironmentVariableIntValue("TRELVO_WRITE_TRANSCRIPT") == 1;
}

} // namespace

class TestRunTranscript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void logFile();
    void report();
    void standardErrorLines();

private:
    // Times, the installation's folder and the server's name as placeholders.
    QString masked(QString text) const;
    QJsonValue maskedJson(const QJsonValue &value, int depth) const;
    void compareWithFixture(const QByteArray &actual, const QString &name);

    std::unique_ptr<RunInstallation> m_inst;
    int m_status = -1;
    QStringList m_lines;
    QString m_logFile;
};

void TestRunTranscript::initTestCase()
{
#ifndef TRELVO_PROGRAM_PATH
    QSKIP("the program is not built (TRELVO_BUILD_UI is off)");
#else
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    m_inst = std::make_unique<RunInstallation>();
    RunInstallation &inst = *m_inst;
    // The catalogue behind the server's alias, as the program reaches it.
    const QString catalogue = TestEnv::firebirdServer() + QStringLiteral(":VuvuraZOR");
    RunInstallation::recreateCatalogue(catalogue, QDateTime(QDate(2011, 1, 1), QTime(10, 0)));
    const QString a = inst.createCompanyDatabase(QStringLiteral("firma_a"));
    const QString b = inst.createCompanyDatabase(QStringLiteral("firma_b"));
    // FIRMA_B has the first version already; FIRMA_C names no database.
    RunInstallation::addCatalogueAlias(catalogue, QStringLiteral("FIRMA_A"), a, QDateTime(QDate(2011, 1, 1), QTime(9, 0)));
    RunInstallation::addCatalogueAlias(catalogue, QStringLiteral("FIRMA_B"), b, QDateTime(QDate(2011, 3, 1), QTime(0, 0)));
    RunInstallation::execute(catalogue, {QStringLiteral("update ALIAS set VERSION = '1.0.1.0' where IME = 'FIRMA_B'")});
    RunInstallation::execute(b, {QStringLiteral("CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV "
                                                "VARCHAR(40), CENA NUMERIC(15,2))")});
    RunInstallation::addCatalogueAlias(catalogue, QStringLiteral("FIRMA_C"),
                                       RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb"))),
                                       QDateTime(QDate(2011, 1, 1), QTime(0, 0)));

    const QString program = inst.writeProgram(QStringLiteral("osvezi.sh"), QStringLiteral("exit 0"));
    inst.writeUnattendedScripts(kConfig, kFirma.arg(program));
    inst.writeProcedure(QStringLiteral("POREZ"), kPorez);
    inst.writeProcedure(QStringLiteral("CENA_SA_POREZOM"), kCenaSaPorezom);
    inst.writeTrigger(skFirma, QStringLiteral("ARTIKLI_BI"), kArtikliBi);
    inst.writeTrigger(skFirma, QStringLiteral("LOS_BI"), kLosBi);
    // The program finds the private server, stops it for its copies and starts it again.
    inst.useServerControl();
    QDir().mkpath(inst.path(QStringLiteral("tmp")));

    NightJob job(QStringLiteral(TRELVO_PROGRAM_PATH), inst.path(QStringLiteral("bin")),
                 {QStringLiteral("KopiranjeBaza=1"), QStringLiteral("[Automatski]"), QStringLiteral("SingleUsrMod=1")});
    QVERIFY(job.ready());
    QVERIFY(job.start(inst.headlessProgramEnvironment(), inst.extFolder()));
    m_status = job.finish();
    for (const QString &line : job.err().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        // What the program says of its windows is no line of the run.
        if (!line.startsWith(QLatin1String("trelvo.windows")))
            m_lines << line;
    QCOMPARE(m_status, 1);
    const QStringList logs = QDir(job.logFolder()).entryList({QStringLiteral("*_log.txt")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    m_logFile = QDir(job.logFolder()).filePath(logs.first());
#endif
}

void TestRunTranscript::cleanupTestCase()
{
    m_inst.reset();
}

QString TestRunTranscript::masked(QString text) const
{
    text.replace(QDir::cleanPath(m_inst->path(QString())), QStringLiteral("<dir>"));
    text.replace(QDir::cleanPath(TestEnv::firebirdDataDir()), QStringLiteral("<data>"));
    text.replace(TestEnv::firebirdServer(), QStringLiteral("<server>"));
    // The log file's name and every row's time.
    static const QRegularExpression fileTime(QStringLiteral("\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}\\.\\d{2}\\.\\d{2}_"));
    static const QRegularExpression rowTime(QStringLiteral("\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}"));
    text.replace(fileTime, QStringLiteral("<time>_"));
    text.replace(rowTime, QStringLiteral("<time>"));
    return text;
}

QJsonValue TestRunTranscript::maskedJson(const QJsonValue &value, int depth) const
{
    // The run's and each database's times; what names this machine, this run and this
    // build; the script holding the installation's folder in its text.
    static const QStringList times{QStringLiteral("started"), QStringLiteral("ended"), QStringLiteral("durationMs")};
    static const QStringList program{QStringLiteral("host"), QStringLiteral("runId"), QStringLiteral("version")};
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString &key = it.key();
            const bool varies = times.contains(key) || (depth == 0 && program.contains(key))
                || key == QLatin1String("sha256");
            it.value() = varies && !it.value().isNull() ? QJsonValue(QStringLiteral("<%1>").arg(key))
                                                        : maskedJson(it.value(), depth + 1);
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (int i = 0; i < a.size(); ++i)
            a[i] = maskedJson(a.at(i), depth + 1);
        return a;
    }
    if (value.isString())
        return masked(value.toString());
    return value;
}

void TestRunTranscript::compareWithFixture(const QByteArray &actual, const QString &name)
{
    const QString fixture = TestEnv::testData(QStringLiteral("transcript/") + name);
    if (writeFixtures()) {
        QDir().mkpath(QFileInfo(fixture).path());
        QFile out(fixture);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual);
        return;
    }
    QFile f(fixture);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(fixture));
    const QByteArray expected = f.readAll();
    if (actual != expected) {
        // The first line that differs says more than the whole files.
        const QList<QByteArray> a = actual.split('\n');
        const QList<QByteArray> e = expected.split('\n');
        for (int i = 0; i < qMax(a.size(), e.size()); ++i) {
            const QByteArray x = i < a.size() ? a.at(i) : QByteArray("<none>");
            const QByteArray y = i < e.size() ? e.at(i) : QByteArray("<none>");
            if (x != y)
                QFAIL(qPrintable(QStringLiteral("%1, line %2:\n  got      %3\n  expected %4")
                                     .arg(name)
                                     .arg(i + 1)
                                     .arg(QString::fromUtf8(x), QString::fromUtf8(y))));
        }
        QFAIL(qPrintable(name + QStringLiteral(" differs")));
    }
}

void TestRunTranscript::logFile()
{
    QFile f(m_logFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compared in the file's own encoding, byte for byte but for the masks.
    compareWithFixture(Cp1250::encode(masked(Cp1250::decode(f.readAll()))), QStringLiteral("log.txt"));
}

void TestRunTranscript::report()
{
    QFile f(QString(m_logFile).replace(QStringLiteral("_log.txt"), QStringLiteral("_report.json")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    QVERIFY(doc.isObject());
    compareWithFixture(QJsonDocument(maskedJson(doc.object(), 0).toObject()).toJson(QJsonDocument::Indented),
                       QStringLiteral("report.json"));
}

void TestRunTranscript::standardErrorLines()
{
    compareWithFixture(masked(m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                       QStringLiteral("stderr.txt"));
}

QTEST_GUILESS_MAIN(TestRunTranscript)
#include "tst_runtranscript.moc"
