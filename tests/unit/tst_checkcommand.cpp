#include "TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = TestEnv::CliRun;

// Runs trelvo-cli check in the fixture folder (program paths are relative to it).
Run check(const QStringList &args)
{
    return TestEnv::runCli(QStringList{QStringLiteral("check")} + args, TestEnv::testData(QStringLiteral("parser/cli")));
}

QString cli(const QString &file) { return TestEnv::testData(QStringLiteral("parser/cli/") + file); }

QStringList pairArgs(const QString &firma = QStringLiteral("firma.sql"))
{
    return {QStringLiteral("--config"), cli(QStringLiteral("config.sql")), QStringLiteral("--firma"), cli(firma),
            QStringLiteral("--ext"), cli(QStringLiteral("ext"))};
}

} // namespace

class TestCheckCommand : public QObject
{
    Q_OBJECT
private slots:
    void textOutput_data();
    void textOutput();
    void jsonOutput();
    void jsonWithErrors();
    void missingScript_data();
    void missingScript();
    void wrongArguments_data();
    void wrongArguments();
};

void TestCheckCommand::textOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::newRow("clean pair") << pairArgs() << 0
                                << "MessageList: 1\nDdlList: 2\nTriggerList: 1\nProcedureList: 1\n"
                                   "ExecProcedureList: 1\nExecProgramList: 1\n";
    QTest::newRow("syntax errors: exit 1, errors first")
        << pairArgs(QStringLiteral("firma_errors.sql")) << 1
        << "2:1; Broj verzije nije u redu\n3:1; NEMA  <--- Fajl ne postoji\n4:1; Verzija nije određena\n"
           "MessageList: 1\nDdlList: 1\nTriggerList: 1\nProcedureList: 0\nExecProcedureList: 0\nExecProgramList: 0\n";
    QTest::newRow("start date after every version")
        << (pairArgs() + QStringList{"--start-date", "03.01.2010"}) << 0
        << "MessageList: 0\nDdlList: 0\nTriggerList: 0\nProcedureList: 0\nExecProcedureList: 0\nExecProgramList: 0\n";
    QTest::newRow("start date on the Firma version")
        << (pairArgs() + QStringList{"--start-date", "02.01.2010"}) << 0
        << "MessageList: 0\nDdlList: 1\nTriggerList: 0\nProcedureList: 1\nExecProcedureList: 1\nExecProgramList: 1\n";
}

void TestCheckCommand::textOutput()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const Run r = check(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(r.out), out);
    QCOMPARE(r.err, QByteArray());
}

void TestCheckCommand::jsonOutput()
{
    const Run r = check(pairArgs() + QStringList{QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    const QString k = QStringLiteral("\"Title\": \"Konfiguracija\", \"VersionDate\": \"01.01.2010\", ");
    const QString f = QStringLiteral("\"Title\": \"Firma Šabac\", \"VersionDate\": \"02.01.2010\", ");
    const QString expected = "{\"errors\": [], "
        "\"MessageList\": [{" + k + "\"Text\": \"Config poruka, \\\"navodnici\\\"\", \"Version\": \"1.0.0.1\", \"ScriptKind\": 0}], "
        "\"DdlList\": [{" + k + "\"Text\": \"create table K (A integer);\\r\\nupdate K set A = 1;\", \"Version\": \"1.0.0.1\", \"ScriptKind\": 0}, "
        "{" + f + "\"Text\": \"create table F (B integer);\", \"Version\": \"2.0.0.1\", \"ScriptKind\": 1}], "
        "\"TriggerList\": [{" + k + "\"Text\": \"K_BI\", \"Version\": \"1.0.0.1\", \"ScriptKind\": 0}], "
        "\"ProcedureList\": [{" + f + "\"Text\": \"OBRACUN\", \"Version\": \"2.0.0.1\", \"ScriptKind\": 1}], "
        "\"ExecProcedureList\": [{" + f + "\"Text\": \"OBRACUN(1)\", \"Version\": \"2.0.0.1\", \"ScriptKind\": 1}], "
        "\"ExecProgramList\": [{" + f + "\"Text\": \"tools/run.sh\", \"Version\": \"2.0.0.1\", \"ScriptKind\": 1}]}\n";
    QCOMPARE(QString::fromUtf8(r.out), expected);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value(QStringLiteral("DdlList")).toArray().at(0).toObject().value(QStringLiteral("Text")).toString(),
             QStringLiteral("create table K (A integer);\r\nupdate K set A = 1;"));
}

void TestCheckCommand::jsonWithErrors()
{
    const Run r = check(pairArgs(QStringLiteral("firma_errors.sql")) + QStringList{QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value(QStringLiteral("errors")).toArray().toVariantList(),
             (QVariantList{QStringLiteral("2:1; Broj verzije nije u redu"), QStringLiteral("3:1; NEMA  <--- Fajl ne postoji"),
                           QStringLiteral("4:1; Verzija nije određena")}));
    // A version without a valid number still stores its blocks with the number as written.
    QCOMPARE(o.value(QStringLiteral("TriggerList")).toArray().size(), 1);
}

void TestCheckCommand::missingScript_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("firma");
    QTest::addColumn<QString>("missing");
    QTest::newRow("Config") << cli("nema.sql") << cli("firma.sql") << cli("nema.sql");
    QTest::newRow("Firma") << cli("config.sql") << cli("nema.sql") << cli("nema.sql");
    QTest::newRow("a folder") << cli("ext") << cli("firma.sql") << cli("ext");
}

void TestCheckCommand::missingScript()
{
    QFETCH(QString, config);
    QFETCH(QString, firma);
    QFETCH(QString, missing);
    const Run r = check({"--config", config, "--firma", firma, "--ext", cli("ext"), "--json"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(QString::fromUtf8(r.err), "Fajl " + missing + " ne postoji!\n");
    QCOMPARE(r.out, QByteArray());
}

void TestCheckCommand::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no --ext") << pairArgs().mid(0, 4);
    QTest::newRow("value missing") << (pairArgs() + QStringList{"--start-date"});
    QTest::newRow("unknown option") << (pairArgs() + QStringList{"--verbose"});
    QTest::newRow("extra argument") << (pairArgs() + QStringList{"x.sql"});
    QTest::newRow("not a date") << (pairArgs() + QStringList{"--start-date", "2010-01-01"});
}

void TestCheckCommand::wrongArguments()
{
    QFETCH(QStringList, args);
    const Run r = check(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("usage: trelvo-cli check --config FILE --firma FILE --ext FOLDER"), r.err.constData());
    QCOMPARE(r.out, QByteArray());
}

QTEST_APPLESS_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"
