#include "TestEnv.h"

#include "app/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// trelvo-cli unattended-options: how the playbook and the night job set the safety options
// of the unattended run, and how an administrator reads them back.

namespace {

using Run = TestEnv::CliRun;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUnattendedOptionsCommand : public QObject
{
    Q_OBJECT
private slots:
    void showsDefaultsWithoutWriting();
    void setsAndShows();
    void wrongValuesChangeNothing_data();
    void wrongValuesChangeNothing();
    void locationOfTheProgram();
};

void TestUnattendedOptionsCommand::showsDefaultsWithoutWriting()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("trelvo.INI"));
    const Run run = TestEnv::runCli({QStringLiteral("unattended-options"), QStringLiteral("--settings"), ini}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("Podešavanja: %1\nSingleUsrMod=0 (podrazumevano)\nVldBackRest=0 (podrazumevano)\n"
                                                        "KopiranjeBaza=1 (podrazumevano)\n").arg(ini));
    QVERIFY(!QFileInfo::exists(ini));
}

void TestUnattendedOptionsCommand::setsAndShows()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("trelvo.INI"));
    QVERIFY(QFile::copy(TestEnv::testData(QStringLiteral("settings/full.INI")), ini));
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    const Run set = TestEnv::runCli({QStringLiteral("unattended-options"), QStringLiteral("--settings"), ini,
                                     QStringLiteral("singleusrmod=1"), QStringLiteral("VldBackRest=1"), QStringLiteral("--json")},
                                    dir.path());
    QCOMPARE(set.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(set.out).object();
    QCOMPARE(o.value("settingsFile").toString(), ini);
    QCOMPARE(QJsonDocument(o.value("options").toObject()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"KopiranjeBaza":{"fromSection":false,"value":true},"SingleUsrMod":{"fromSection":true,"value":true},)"
                        R"("VldBackRest":{"fromSection":true,"value":true}})"));
    // The window's own settings in the file stay as they were.
    const AppSettings window = SettingsStore(ini).LoadSettings();
    QCOMPARE(window, SettingsStore(TestEnv::testData(QStringLiteral("settings/full.INI"))).LoadSettings());

    const Run back = TestEnv::runCli({QStringLiteral("unattended-options"), QStringLiteral("--settings"), ini,
                                      QStringLiteral("SingleUsrMod=0")},
                                     dir.path());
    QCOMPARE(back.exitCode, 0);
    QVERIFY2(back.out.endsWith("SingleUsrMod=0 ([Automatski])\nVldBackRest=1 ([Automatski])\nKopiranjeBaza=1 (podrazumevano)\n"),
             back.out.constData());
}

void TestUnattendedOptionsCommand::wrongValuesChangeNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("a word") << QStringList{"VldBackRest=da"} << QByteArray("VldBackRest must be 0 or 1, not 'da'\n");
    QTest::newRow("empty") << QStringList{"VldBackRest="} << QByteArray("VldBackRest must be 0 or 1, not ''\n");
    QTest::newRow("not an option of the night") << QStringList{"NastPosleGres=1"} << QByteArray("unknown option: NastPosleGres\n");
    QTest::newRow("twice") << QStringList{"VldBackRest=1", "vldbackrest=0"} << QByteArray("option given twice: vldbackrest\n");
    // Nothing is written when any one is wrong.
    QTest::newRow("one good, one bad") << QStringList{"SingleUsrMod=1", "KopiranjeBaza=2"}
                                       << QByteArray("KopiranjeBaza must be 0 or 1, not '2'\n");
}

void TestUnattendedOptionsCommand::wrongValuesChangeNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, problem);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("trelvo.INI"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Automatski]\r\nKopiranjeBaza=1\r\n");
    f.close();
    const Run run = TestEnv::runCli(QStringList{QStringLiteral("unattended-options"), QStringLiteral("--settings"), ini} + args, dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(problem + "usage: trelvo-cli unattended-options"), run.err.constData());
    QCOMPARE(readFile(ini), QByteArray("[Automatski]\r\nKopiranjeBaza=1\r\n"));
}

void TestUnattendedOptionsCommand::locationOfTheProgram()
{
    // Without --settings: the file of the location the program itself uses, its folder made
    // when it is not there yet (the system location's is made by the night job's first run).
    QTemporaryDir dir;
    const Run run = TestEnv::runCli({QStringLiteral("--location"), QStringLiteral("user"), QStringLiteral("unattended-options"),
                                     QStringLiteral("VldBackRest=1")},
                                    dir.path(), QStringList{QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config"))});
    QCOMPARE(run.exitCode, 0);
    const QString ini = dir.filePath(QStringLiteral("config/trelvo/trelvo.INI"));
    QCOMPARE(readFile(ini), QByteArray("[Automatski]\r\nVldBackRest=1\r\n"));
    QVERIFY(run.out.startsWith(QStringLiteral("Podešavanja: %1\n").arg(ini).toUtf8()));
}

QTEST_APPLESS_MAIN(TestUnattendedOptionsCommand)
#include "tst_unattendedoptionscommand.moc"
