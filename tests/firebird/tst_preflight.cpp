/*
 * Builds a small installation on the private Firebird server, runs trelvo-cli preflight on it and
 * checks the exit code, the JSON report and, in places, the text output. Setup holds the
 * installation, and its json() goes through run(); database() and strings() then pick values out
 * of the parsed report. Settings, scripts, registry and catalogue lie outside the test process, so
 * a change made between two runs of one Setup shows in the next run. The tests expect exit code 0
 * when nothing stops an update, 1 when something does, and 2 for wrong arguments.
 */
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "catalog/PosixFirebirdServerControl.h"
#include "platform/PosixRegistry.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Holds a single version, which is the 1 that nothingStandsInTheWay expects as pendingVersions of
// the catalogue row.
const QString kConfigScript = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY, IME VARCHAR(30));
//end
/**end
)");

// Holds two versions, dated 01.03.2011 and 06.03.2011. The pending counts in nothingStandsInTheWay
// depend on both: 2 for a row whose last change is "?", and 0 once its last change is 06.03.2011.
const QString kFirmaScript = QStringLiteral(R"(Firma
/**01.03.2011 - Zalihe*/
/*Verz:1.0.1.0
//begin
CREATE TABLE ZALIHE (ID INTEGER NOT NULL PRIMARY KEY);
//end
/**end

/**06.03.2011 - Cene*/
/*Verz:1.0.2.0
//begin
ALTER TABLE ZALIHE ADD CENA NUMERIC(15,2);
//end
/**end
)");

// What "trelvo-cli preflight" needs of an installation: its registry, its settings file,
// its scripts and its catalogue.
class Setup
{
public:
    // Leaves an installation that preflight accepts, so that a test breaks just the one thing it
    // is about.
    Setup()
    {
        inst.writeConfigScript(kConfigScript);
        inst.writeFirmaScript(kFirmaScript);
        // The catalogue itself is the first row; its last change comes from MODUL.
        inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.catalogue(), QStringLiteral("?"));
        inst.useServerControl();
        // Copying is on and validation off. In this state a database needs free space of one file
        // size, and a file on another machine gives a warning; tests that need validation call
        // settings() again.
        settings(QStringLiteral("KopiranjeBaza=1\r\nVldBackRest=0\r\nSingleUsrMod=0\r\n"));
    }

    // Writes the whole file anew, so the caller passes all the switches it depends on, not just
    // the changed one. The options are appended after DefaultDate and so fall into the [Settings]
    // section; each needs its own line end.
    void settings(const QString &options)
    {
        // The arg() overload with several strings fills its markers in one pass, so a percent sign
        // with a digit inside a path is not expanded again. The options are added after it and are
        // not expanded at all.
        inst.writeFile(QStringLiteral("trelvo.INI"),
                       QStringLiteral("[Paths]\r\nExtProcTrigPath=%1\r\nConfigScriptPath=%2\r\nFirmaScriptPath=%3\r\n"
                                      "[Settings]\r\nDefaultDate=01.01.2011\r\n")
                               .arg(inst.extFolder(), inst.path(QStringLiteral("config.txt")),
                                    inst.path(QStringLiteral("firma.txt")))
                           + options);
    }

    // The file is named after the alias in lower case: FIRMA_A in folder small0 becomes
    // small0/firma_a.fdb, a path that tooLittleSpaceForTheCopyAndTheBackup relies on. Returns the
    // connection string, from which tests cut the part before the first colon to get the file.
    QString company(const QString &alias, const QString &folder = QString())
    {
        const QString db = inst.createDatabase(alias.toLower(), folder);
        inst.addDatabase(alias, db, QStringLiteral("?"));
        return db;
    }

    // The two environment variables point the program at the registry folders of this
    // installation. Tests that change the registry must write to the same registry/machine folder,
    // or the program will not see the change.
    TestEnv::CliRun run(const QStringList &extra = {})
    {
        QStringList args = {QStringLiteral("preflight"), QStringLiteral("--settings"), inst.path(QStringLiteral("trelvo.INI"))};
        // An option may be given once: a test's own catalogue replaces the installation's.
        if (!extra.contains(QStringLiteral("--catalogue")))
            args << QStringLiteral("--catalogue") << inst.catalogue();
        args << extra;
        return TestEnv::runCli(args, inst.path(QString()),
                               {QStringLiteral("TRELVO_REGISTRY_MACHINE_DIR=") + inst.path(QStringLiteral("registry/machine")),
                                QStringLiteral("TRELVO_REGISTRY_USER_DIR=") + inst.path(QStringLiteral("registry/user"))});
    }

    // Output that does not parse gives an empty object and a warning with both output streams, so
    // the caller's checks fail with the cause in the log. The exit code is handed over before
    // parsing and is therefore set in that case too.
    QJsonObject json(const QStringList &extra = {}, int *exitCode = nullptr)
    {
        const TestEnv::CliRun r = run(QStringList{QStringLiteral("--json")} + extra);
        if (exitCode)
            *exitCode = r.exitCode;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out);
        if (!doc.isObject())
            qWarning("not JSON: %s / %s", r.out.constData(), r.err.constData());
        return doc.object();
    }

    RunInstallation inst;
};

// The alias is compared with case, which rowsTheRunWouldPassOver needs to tell "VuvuraZOR" from
// "vuvurazor". An unknown alias gives an empty object; its values are then undefined, for which
// isNull() is false, so the isNull() checks below also prove that the row and the key are there.
QJsonObject database(const QJsonObject &report, const QString &alias)
{
    for (const QJsonValue &v : report.value(QStringLiteral("databases")).toArray())
        if (v.toObject().value(QStringLiteral("alias")).toString() == alias)
            return v.toObject();
    return {};
}

// A value that is missing or not an array gives an empty list.
QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

// The whole report on one line, for failure messages.
QString all(const QJsonObject &report)
{
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
}

} // namespace

// trelvo-cli preflight against the private server: one case per reason a run would stop.
class TestPreflight : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void nothingStandsInTheWay();
    void noServerName();
    void catalogueThatCannotBeOpened();
    void databaseThatCannotBeAttached();
    void rowsTheRunWouldPassOver();
    void scriptsThatWouldBeRefused_data();
    void scriptsThatWouldBeRefused();
    void validationOfAFileNotOnThisMachine();
    void tooLittleSpaceForTheCopyAndTheBackup();
    void serverTheProgramCannotStop();
    void wrongArguments_data();
    void wrongArguments();
};

// Qt Test calls this once before the test functions, and a skip or failure here keeps them from
// running.
void TestPreflight::initTestCase()
{
    if (!TestEnv::firebirdAvailable() || TestEnv::firebirdRoot().isEmpty())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

// Three runs on one installation: with versions pending, after FIRMA_A has caught up, and in text
// form. The user stays attached through all of them, so the last line of the text form also shows
// that a foreign attachment does not count as an obstacle.
void TestPreflight::nothingStandsInTheWay()
{
    Setup s;
    const QString a = s.company(QStringLiteral("FIRMA_A"));
    // A user attached to FIRMA_A: worth knowing, stops nothing.
    FbAttachment user;
    user.attach(a, TestEnv::firebirdPassword());

    int rc = -1;
    const QJsonObject report = s.json({}, &rc);

    QCOMPARE(rc, 0);
    QVERIFY2(report.value(QStringLiteral("ok")).toBool(), qPrintable(all(report)));
    QCOMPARE(report.value(QStringLiteral("catalogue")).toString(), s.inst.catalogue());
    QVERIFY(report.value(QStringLiteral("options")).toObject().value(QStringLiteral("KopiranjeBaza")).toBool());
    QVERIFY(strings(report.value(QStringLiteral("problems"))).isEmpty());
    const QJsonObject config = database(report, QStringLiteral("VuvuraZOR"));
    QVERIFY(config.value(QStringLiteral("attachable")).toBool());
    QCOMPARE(config.value(QStringLiteral("pendingVersions")).toInt(), 1);
    const QJsonObject firma = database(report, QStringLiteral("FIRMA_A"));
    QCOMPARE(firma.value(QStringLiteral("lastChange")).toString(), QStringLiteral("?"));
    QCOMPARE(firma.value(QStringLiteral("pendingVersions")).toInt(), 2);
    // Counts the user attached above; the attachment that preflight itself makes to look at the
    // database is not included.
    QCOMPARE(firma.value(QStringLiteral("otherAttachments")).toInt(), 1);
    QCOMPARE(strings(firma.value(QStringLiteral("warnings"))),
             QStringList{QStringLiteral("1 drugih konekcija ostaje tokom update-a")});
    const QString file = a.mid(a.indexOf(QLatin1Char(':')) + 1);
    QCOMPARE(firma.value(QStringLiteral("file")).toString(), file);
    const qint64 size = QFileInfo(file).size();
    QCOMPARE(qint64(firma.value(QStringLiteral("size")).toDouble()), size);
    // With copying alone the need is one file size; validationOfAFileNotOnThisMachine shows it
    // doubling when validation is on.
    QCOMPARE(qint64(firma.value(QStringLiteral("need")).toDouble()), size);
    QVERIFY(firma.value(QStringLiteral("free")).toDouble() > size);

    // A database that has caught up has nothing pending.
    FbAttachment cat;
    cat.attach(s.inst.catalogue(), TestEnv::firebirdPassword());
    {
        // The block ends the lifetime of the statement and the transaction before the attachment
        // is detached. The commit has to come before the next run, which reads the row through an
        // attachment of its own.
        FbTransaction tr(cat);
        FbStatement st(cat);
        // The time falls on the day of the second version, so this also checks that a version
        // dated the same day as the last change is no longer pending.
        st.executeScript(tr, QStringLiteral("UPDATE ALIAS SET LAST_UPD = '2011-03-06 10:00:00' WHERE IME = 'FIRMA_A'"));
        tr.commit();
    }
    cat.detach();
    const QJsonObject later = s.json();
    QCOMPARE(database(later, QStringLiteral("FIRMA_A")).value(QStringLiteral("lastChange")).toString(),
             QStringLiteral("06.03.2011"));
    QCOMPARE(database(later, QStringLiteral("FIRMA_A")).value(QStringLiteral("pendingVersions")).toInt(), 0);

    // The text form says the same.
    const TestEnv::CliRun text = s.run();
    QCOMPARE(text.exitCode, 0);
    // This is a comparison of bytes, so the accented letter matches only while this source and the
    // program's output are both UTF-8.
    QVERIFY(text.out.contains("FIRMA_A: konekcija u redu; poslednja izmena 06.03.2011; verzija na čekanju 0"));
    QVERIFY(text.out.endsWith("Nema prepreka za update.\n"));
}

void TestPreflight::noServerName()
{
    Setup s;
    PosixRegistry registry;
    // The same folder that run() passes on as the machine registry. The empty name written below
    // must count as no name at all.
    registry.setStoreFolder(Registry::LocalMachine, s.inst.path(QStringLiteral("registry/machine")));
    QVERIFY(registry.writeString(Registry::LocalMachine, QStringLiteral("Software\\DRAVIX Computers"),
                                 QStringLiteral("server_name"), QString()));
    int rc = -1;
    const QJsonObject report = s.json({}, &rc);
    QCOMPARE(rc, 1);
    QVERIFY(!report.value(QStringLiteral("ok")).toBool());
    // A missing server name concerns the run as a whole, so it is listed at the top of the report
    // and not under a database.
    QCOMPARE(strings(report.value(QStringLiteral("problems"))),
             QStringList{QStringLiteral("ime servera nije upisano (trelvo-cli server --name IME)")});
}

void TestPreflight::catalogueThatCannotBeOpened()
{
    Setup s;
    int rc = -1;
    // The path has no file behind it. Since the rows are read from the catalogue, the list of
    // databases must come out empty, with the failure reported once at the top.
    const QJsonObject report =
        s.json({QStringLiteral("--catalogue"), RunInstallation::connectionOf(s.inst.path(QStringLiteral("nema.fdb")))}, &rc);
    QCOMPARE(rc, 1);
    const QStringList problems = strings(report.value(QStringLiteral("problems")));
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().startsWith(QStringLiteral("katalog se ne može otvoriti: ")), qPrintable(problems.first()));
    QVERIFY(report.value(QStringLiteral("databases")).toArray().isEmpty());
}

void TestPreflight::databaseThatCannotBeAttached()
{
    Setup s;
    s.company(QStringLiteral("FIRMA_A"));
    s.inst.addDatabase(QStringLiteral("FIRMA_NEMA"), RunInstallation::connectionOf(s.inst.path(QStringLiteral("db/nema.fdb"))),
                       QStringLiteral("?"));
    int rc = -1;
    const QJsonObject report = s.json({}, &rc);
    // The exit code is 1 although the problems at the top of the report are empty: an obstacle
    // found on one database is enough, and it is listed with that database.
    QCOMPARE(rc, 1);
    QVERIFY(strings(report.value(QStringLiteral("problems"))).isEmpty());
    QVERIFY(strings(database(report, QStringLiteral("FIRMA_A")).value(QStringLiteral("problems"))).isEmpty());
    const QJsonObject missing = database(report, QStringLiteral("FIRMA_NEMA"));
    QVERIFY(!missing.value(QStringLiteral("attachable")).toBool());
    QVERIFY(!missing.value(QStringLiteral("error")).toString().isEmpty());
    // The key must be present and hold a JSON null, meaning that the number could not be found
    // out; a 0 would claim that nobody else is attached.
    QVERIFY(missing.value(QStringLiteral("otherAttachments")).isNull());
    QVERIFY(strings(missing.value(QStringLiteral("problems"))).first().startsWith(QStringLiteral("baza se ne može otvoriti: ")));
}

void TestPreflight::rowsTheRunWouldPassOver()
{
    Setup s;
    const auto fileOf = [](const QString &connection) { return connection.mid(connection.indexOf(QLatin1Char(':')) + 1); };
    const QString a = fileOf(s.company(QStringLiteral("FIRMA_A")));
    const QString catalogue = fileOf(s.inst.catalogue());
    // FIRMA_A's file written otherwise, the catalogue's file, and the catalogue's name.
    s.inst.addDatabase(QStringLiteral("FIRMA_A2"),
                       RunInstallation::connectionOf(QFileInfo(a).path() + QStringLiteral("//") + QFileInfo(a).fileName()),
                       QStringLiteral("?"));
    s.inst.addDatabase(QStringLiteral("KATALOG"),
                       RunInstallation::connectionOf(QFileInfo(catalogue).path() + QStringLiteral("/./")
                                                     + QFileInfo(catalogue).fileName()),
                       QStringLiteral("?"));
    // Has a file of its own and clashes with the catalogue by name alone, since the names differ
    // only in case.
    const QString b = fileOf(s.company(QStringLiteral("vuvurazor")));
    s.company(QStringLiteral("FIRMA_B"));

    int rc = -1;
    const QJsonObject report = s.json({}, &rc);
    QCOMPARE(rc, 1);
    QVERIFY(!report.value(QStringLiteral("ok")).toBool());
    const auto conflict = [&](const QString &alias) {
        return database(report, alias).value(QStringLiteral("conflict"));
    };
    const auto problems = [&](const QString &alias) {
        return strings(database(report, alias).value(QStringLiteral("problems")));
    };
    const QString skipped = QStringLiteral(": update baze bi bio preskočen");

    // Whole objects are compared, so an additional key in the conflict would fail here as well.
    // Rows sharing a file each name the other one: FIRMA_A points to FIRMA_A2, and the check
    // further down wants the reverse.
    QCOMPARE(conflict(QStringLiteral("FIRMA_A")).toObject(),
             (QJsonObject{{"kind", "sameFile"}, {"with", "FIRMA_A2"}, {"file", a}}));
    QCOMPARE(problems(QStringLiteral("FIRMA_A")),
             QStringList{QStringLiteral("vodi do istog fajla kao baza 'FIRMA_A2' (%1)").arg(a) + skipped});
    QCOMPARE(conflict(QStringLiteral("FIRMA_A2")).toObject().value(QStringLiteral("with")).toString(),
             QStringLiteral("FIRMA_A"));
    // The file is expected as the plain path, although the row was written with /./ in it.
    QCOMPARE(conflict(QStringLiteral("KATALOG")).toObject(),
             (QJsonObject{{"kind", "catalogueFile"}, {"with", "VuvuraZOR"}, {"file", catalogue}}));
    QCOMPARE(problems(QStringLiteral("KATALOG")),
             QStringList{QStringLiteral("vodi do fajla Config baze 'VuvuraZOR' (%1)").arg(catalogue) + skipped});
    QCOMPARE(conflict(QStringLiteral("vuvurazor")).toObject(),
             (QJsonObject{{"kind", "configAlias"}, {"with", "VuvuraZOR"}, {"file", b}}));
    // The catalogue itself and a row of its own file are not passed over.
    for (const QString &alias : {QStringLiteral("VuvuraZOR"), QStringLiteral("FIRMA_B")}) {
        // Needs an explicit JSON null in the report, not just the absence of a conflict.
        QVERIFY2(conflict(alias).isNull(), qPrintable(alias));
        QVERIFY2(problems(alias).isEmpty(), qPrintable(all(report)));
    }

    // The text form reports them as it reports every other obstacle.
    const TestEnv::CliRun text = s.run();
    QCOMPARE(text.exitCode, 1);
    const QString out = QString::fromUtf8(text.out);
    // The database can be attached and still has an obstacle, so the text must show both.
    QVERIFY2(out.contains(QStringLiteral("KATALOG: konekcija u redu"))
                 && out.contains(QStringLiteral("    PREPREKA: vodi do fajla Config baze 'VuvuraZOR' (%1)").arg(catalogue)
                                 + skipped + QLatin1Char('\n')),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("    PREPREKA: nosi ime Config baze 'VuvuraZOR' (velika i mala slova se ne "
                                         "razlikuju), a vodi do fajla %1").arg(b) + skipped),
             qPrintable(out));
    // One for each of FIRMA_A, FIRMA_A2, KATALOG and vuvurazor. Adding another conflicting row to
    // this test changes the number.
    QVERIFY2(out.endsWith(QStringLiteral("Prepreka za update: 4\n")), qPrintable(out));
}

void TestPreflight::scriptsThatWouldBeRefused_data()
{
    QTest::addColumn<QString>("firma");   // empty: the file is missing
    QTest::addColumn<QString>("problem"); // how the first problem begins

    // An empty script text tells the test to delete the file that Setup has written.
    QTest::newRow("missing script") << QString() << QStringLiteral("Fajl ");
    // A version number of three parts and a trigger without its source file.
    QTest::newRow("syntax error") << QStringLiteral("Firma\n/**02.03.2011 - Firma*/\n/*Verz:2.0.0\n/*Trig: NEMA;\n/**end\n")
                                  << QStringLiteral("sintaksna greška: ");
}

void TestPreflight::scriptsThatWouldBeRefused()
{
    QFETCH(QString, firma);
    QFETCH(QString, problem);
    Setup s;
    s.company(QStringLiteral("FIRMA_A"));
    if (firma.isEmpty())
        QVERIFY(QFile::remove(s.inst.path(QStringLiteral("firma.txt"))));
    else
        s.inst.writeFirmaScript(firma);
    int rc = -1;
    const QJsonObject report = s.json({}, &rc);
    QCOMPARE(rc, 1);
    const QStringList problems = strings(report.value(QStringLiteral("problems")));
    // Only the first problem is checked, and only its beginning; more may follow it.
    QVERIFY2(!problems.isEmpty() && problems.first().startsWith(problem), qPrintable(all(report)));
    // The databases are still looked at; what is pending is not known.
    QVERIFY(database(report, QStringLiteral("FIRMA_A")).value(QStringLiteral("attachable")).toBool());
    // Null stands for not known. A 0 here would read as a database that has caught up, as in
    // nothingStandsInTheWay.
    QVERIFY(database(report, QStringLiteral("FIRMA_A")).value(QStringLiteral("pendingVersions")).isNull());
}

void TestPreflight::validationOfAFileNotOnThisMachine()
{
    Setup s;
    s.company(QStringLiteral("FIRMA_A"));
    s.inst.addDatabase(QStringLiteral("FIRMA_DRUGDE"), QStringLiteral("127.0.0.2/1:/podaci/firma.fdb"), QStringLiteral("?"));
    // With copying alone such a database is updated without its copy: a warning.
    int rc = -1;
    QJsonObject report = s.json({}, &rc);
    const QString text = QStringLiteral("fajl baze nije na ovom računaru: kopija ne bi bila napravljena");
    // The text is searched for among the warnings, so others on the same row do not matter, and
    // the exit code of this first run is left unchecked.
    QVERIFY(strings(database(report, QStringLiteral("FIRMA_DRUGDE")).value(QStringLiteral("warnings"))).contains(text));
    // With validation it would be passed over.
    s.settings(QStringLiteral("KopiranjeBaza=0\r\nVldBackRest=1\r\nSingleUsrMod=0\r\n"));
    report = s.json({}, &rc);
    QCOMPARE(rc, 1);
    QVERIFY2(strings(database(report, QStringLiteral("FIRMA_DRUGDE")).value(QStringLiteral("problems")))
                 .contains(text + QStringLiteral(", update baze bi bio preskočen")),
             qPrintable(all(report)));
    // The catalogue and FIRMA_A are files here and would be copied and backed up.
    const QJsonObject a = database(report, QStringLiteral("FIRMA_A"));
    // Twice the size although KopiranjeBaza is 0 here, because validation needs a copy and a
    // backup: a file of 2 MB needs 4 MB.
    QCOMPARE(qint64(a.value(QStringLiteral("need")).toDouble()), 2 * qint64(a.value(QStringLiteral("size")).toDouble()));
    QVERIFY(strings(a.value(QStringLiteral("problems"))).isEmpty());
}

void TestPreflight::tooLittleSpaceForTheCopyAndTheBackup()
{
    Setup s;
    const QString small = s.inst.path(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    s.company(QStringLiteral("FIRMA_A"), QStringLiteral("small0"));
    // The small file system gets two and a half times this size, rounded up to whole blocks of
    // 4096 bytes: 1000000 gives 2500000 and then 2502656. With the database in it about one and a
    // half sizes stay free, enough for a copy (one) but not for a copy and a backup (two).
    const qint64 size = QFileInfo(s.inst.path(QStringLiteral("small0/firma_a.fdb"))).size();
    // A file system with room for the database and its copy, not for the backup as well.
    const QByteArray options = "size=" + QByteArray::number((size * 5 / 2 + 4095) / 4096 * 4096);
    // The user is checked first, so mount() is tried only as root; it can still fail there, which
    // skips the test too. Nothing is mounted at that point, so there is nothing to undo.
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, options.constData()) != 0)
        QSKIP("a small file system needs root here");
    // Unmounts on every way out, including the early return of a failed check. It is declared
    // after the Setup and so destroyed before it, which takes the file system away before the
    // installation is torn down.
    struct Unmount {
        QString path;
        // MNT_DETACH takes the mount out of the tree at once even if a process, such as the
        // server, still has a file open in it.
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{small};
    // Must come after the mount; copied earlier, the file would lie on the ordinary file system
    // and be hidden by the mount.
    QVERIFY(QFile::copy(s.inst.path(QStringLiteral("small0/firma_a.fdb")), small + QStringLiteral("/firma_b.fdb")));
    s.inst.addDatabase(QStringLiteral("FIRMA_B"), RunInstallation::connectionOf(small + QStringLiteral("/firma_b.fdb")),
                       QStringLiteral("?"));

    int rc = -1;
    QJsonObject report = s.json({}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY2(strings(database(report, QStringLiteral("FIRMA_B")).value(QStringLiteral("warnings"))).isEmpty(),
             qPrintable(all(report)));

    // Validation on top of copying raises the need from one file size to two, past the one and a
    // half that are free.
    s.settings(QStringLiteral("KopiranjeBaza=1\r\nVldBackRest=1\r\nSingleUsrMod=0\r\n"));
    report = s.json({}, &rc);
    QCOMPARE(rc, 1);
    const QJsonObject b = database(report, QStringLiteral("FIRMA_B"));
    const QStringList problems = strings(b.value(QStringLiteral("problems")));
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().startsWith(QStringLiteral("nema dovoljno prostora za kopiju i backup: potrebno ")),
             qPrintable(problems.first()));
    QVERIFY(b.value(QStringLiteral("free")).toDouble() < b.value(QStringLiteral("need")).toDouble());
    // A database of the same size on the ordinary file system has no problem, so free space is
    // judged where each file lies.
    QVERIFY(strings(database(report, QStringLiteral("FIRMA_A")).value(QStringLiteral("problems"))).isEmpty());
}

void TestPreflight::serverTheProgramCannotStop()
{
    Setup s;
    s.company(QStringLiteral("FIRMA_A"));
    // The program looks for the server in another Firebird root.
    PosixRegistry registry;
    registry.setStoreFolder(Registry::LocalMachine, s.inst.path(QStringLiteral("registry/machine")));
    QVERIFY(QDir().mkpath(s.inst.path(QStringLiteral("other-root"))));
    // Replaces the value in the registry that the program reads with a folder just created, which
    // holds no server.
    QVERIFY(registry.writeString(Registry::LocalMachine, PosixFirebirdServerControl::InstancesKey,
                                 PosixFirebirdServerControl::InstancesValue, s.inst.path(QStringLiteral("other-root"))));
    int rc = -1;
    QJsonObject report = s.json({}, &rc);
    // With copying alone a server out of reach is a warning and the exit code stays 0. With
    // validation, below, the same state becomes a problem, because the updates would be skipped.
    QCOMPARE(rc, 0);
    QCOMPARE(strings(report.value(QStringLiteral("warnings"))).size(), 1);
    QVERIFY(strings(report.value(QStringLiteral("warnings"))).first().startsWith(
        QStringLiteral("program ne vidi server koji bi zaustavio radi kopiranja")));

    s.settings(QStringLiteral("KopiranjeBaza=1\r\nVldBackRest=1\r\nSingleUsrMod=0\r\n"));
    report = s.json({}, &rc);
    QCOMPARE(rc, 1);
    QVERIFY(strings(report.value(QStringLiteral("problems"))).first().endsWith(
        QStringLiteral("kopije ne bi bile napravljene, update baza bi bio preskočen")));
}

void TestPreflight::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--nema")};
    // The option comes last on the command line, so no value follows it.
    QTest::newRow("missing value") << QStringList{QStringLiteral("--settings")};
    QTest::newRow("settings file that is not there") << QStringList{QStringLiteral("--settings"), QStringLiteral("/nema/trelvo.INI")};
}

void TestPreflight::wrongArguments()
{
    QFETCH(QStringList, args);
    // No Setup is needed, as the arguments are refused before any report is made: the usage goes
    // to the error stream and standard output stays empty, so a caller reading JSON gets no
    // partial report.
    const TestEnv::CliRun r = TestEnv::runCli(QStringList{QStringLiteral("preflight")} + args, QDir::tempPath());
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("usage: trelvo-cli preflight"));
    QVERIFY(r.out.isEmpty());
}

// The test class is declared in this source file, so the moc output has to be included after it;
// without that the code behind Q_OBJECT would be missing at link time.
QTEST_GUILESS_MAIN(TestPreflight)
#include "tst_preflight.moc"
