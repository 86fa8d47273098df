#include "HostileFiles.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// trelvo-cli report html as a script or the playbook uses it: what it writes where, its
// exit codes, and a page that neither loads anything nor lets a report's text become markup.
// How the page looks and behaves in a browser: tst_fleetpagebrowser.

namespace {

using Run = TestEnv::CliRun;

QString fixture(const QString &name) { return TestEnv::testData(QStringLiteral("fleet/") + name); }

Run report(const QStringList &args, int deadlineMs = 20000)
{
    TestEnv::CliInput how;
    how.inputFile = QStringLiteral("/dev/null");
    how.deadlineMs = deadlineMs;
    return TestEnv::runCli(QStringList{QStringLiteral("report"), QStringLiteral("html")} + args, QDir::tempPath(), how);
}

// The page without the line that names when it was made.
QByteArray withoutTime(const QByteArray &page)
{
    return QString::fromUtf8(page).remove(QRegularExpression(QStringLiteral("Napravljeno [0-9.: ]+;"))).toUtf8();
}

} // namespace

class TestReportCommand : public QObject
{
    Q_OBJECT
private slots:
    void pageOfValidReports();
    void nothingExternalNothingInjected();
    void invalidReportsAreNamed_data();
    void invalidReportsAreNamed();
    void hostileFilesAreNamed_data() { HostileFiles::addRows(); }
    void hostileFilesAreNamed();
    void serversWithoutReport();
    void outputFile();
    void outputThatCannotBeWritten();
    void wrongArguments_data();
    void wrongArguments();
};

void TestReportCommand::pageOfValidReports()
{
    const Run run = report({fixture("ok.json"), fixture("failures.json"), fixture("scripterrors.json")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QVERIFY(run.out.startsWith("<!DOCTYPE html>\n<html lang=\"sr-Latn\">\n<head>\n<meta charset=\"utf-8\">"));
    QVERIFY(run.out.endsWith("</html>\n"));
    // One row per database of the reports, one per server.
    QCOMPARE(run.out.count("<tr data-host=\"srv-beograd\" data-alias="), 4);
    QCOMPARE(run.out.count("<tr data-host=\"srv-nis\" data-alias="), 4);
    QCOMPARE(run.out.count("<tr data-host=\"srv-novisad\" data-alias="), 0);
    QCOMPARE(run.out.count("<tr data-host=\"srv-novisad\" data-kind=\"report\">"), 1);
    QVERIFY(!run.out.contains("id=\"invalid\""));
}

void TestReportCommand::nothingExternalNothingInjected()
{
    const Run run = report({fixture("failures.json"), fixture("scripterrors.json")});
    QCOMPARE(run.exitCode, 0);
    const QString page = QString::fromUtf8(run.out);
    // Nothing to fetch: no source or link but the page's own anchors, no imports or addresses.
    QCOMPARE(page.count(QRegularExpression(QStringLiteral("\\b(src|href|action|srcset)\\s*=\\s*\"(?!#)"))), 0);
    QVERIFY(!page.contains(QStringLiteral("url(")));
    QVERIFY(!page.contains(QStringLiteral("@import")));
    QVERIFY(!page.contains(QRegularExpression(QStringLiteral("(https?|ftp|file)://"))));
    QVERIFY(page.contains(QStringLiteral("default-src 'none'")));
    // The page's own script and style are its only ones; a report's markup is text.
    QCOMPARE(page.count(QStringLiteral("<script")), 1);
    QCOMPARE(page.count(QStringLiteral("<style")), 1);
    QVERIFY(!page.contains(QStringLiteral("<script>alert")));
    QVERIFY(page.contains(QStringLiteral("&#39;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39; WHERE SIFRA = &#39;A&amp;B&#39;;")));
    QVERIFY(page.contains(QStringLiteral("Table &lt;/td&gt;&lt;td class=&quot;tone-ok&quot;&gt;ARTIKLI&lt;/td&gt; &amp;")));
    QVERIFY(page.contains(QStringLiteral("not defined &lt;b&gt;x&lt;/b&gt;")));
    QVERIFY(page.contains(QStringLiteral("Broj verzije nije u redu &lt;i&gt;3.0.x&lt;/i&gt;")));
}

void TestReportCommand::invalidReportsAreNamed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("does not match the schema") << fixture("invalid.json")
        << QStringList{"<li><code>(ceo dokument)</code>: nedostaje obavezno polje &quot;totals&quot;</li>",
                       "<li><code>/databases/0/durationMs</code>: vrednost -5 je manja od 0</li>",
                       "<li><code>/exitStatus</code>: vrednost 7 nije dozvoljena (dozvoljeno: 0, 1, 2, null)</li>"};
    QTest::newRow("cut short") << fixture("notjson.json") << QStringList{"<li>nije JSON: unterminated string (bajt 301)</li>"};
    QTest::newRow("missing") << fixture("none.json")
        << QStringList{"<li>Fajl &quot;" + fixture("none.json").toHtmlEscaped().replace("\"", "&quot;") + "&quot; ne postoji.</li>"};
}

void TestReportCommand::invalidReportsAreNamed()
{
    QFETCH(QString, file);
    QFETCH(QStringList, reasons);
    // Beside a valid one: the page is made all the same, and names the bad one with why.
    const Run run = report({fixture("ok.json"), file});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("1 of 2 reports are not valid; the page names them"), run.err.constData());
    const QString page = QString::fromUtf8(run.out);
    QVERIFY(page.contains(QStringLiteral("<div class=\"invalid\" id=\"invalid-1\">\n<h3>") + file + QStringLiteral("</h3>")));
    for (const QString &reason : reasons)
        QVERIFY2(page.contains(reason), qPrintable(reason + "\n" + page.section("<section id=\"invalid\">", 1).left(1500)));
    QVERIFY(page.contains(QStringLiteral("<a href=\"#invalid-1\">izveštaj nije ispravan</a>")));
    QCOMPARE(run.out.count("<tr data-host=\"srv-beograd\" data-alias="), 4);
}

void TestReportCommand::hostileFilesAreNamed()
{
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.json"));
    QVERIFY(HostileFiles::make(HostileFiles::Kind(kind), path));
    const Run run = report({path}, 10000);
    QVERIFY(!run.timedOut);
    QCOMPARE(run.exitCode, 1);
    const QString detail = HostileFiles::detailFor(HostileFiles::Kind(kind), 64 << 20);
    QVERIFY2(QString::fromUtf8(run.out).contains(detail.toHtmlEscaped()), qPrintable(detail));
}

void TestReportCommand::serversWithoutReport()
{
    const Run run = report({"--no-report", "srv-<a>=ended with status 134 & no report", "--not-run", "srv-z=a stage before it failed",
                            "--not-run", "srv-y"});
    QCOMPARE(run.exitCode, 0);
    const QString page = QString::fromUtf8(run.out);
    QVERIFY(page.contains(QStringLiteral("<tr data-host=\"srv-&lt;a&gt;\" data-kind=\"withoutReport\">")));
    QVERIFY(page.contains(QStringLiteral("nema izveštaja<span class=\"code\">ended with status 134 &amp; no report</span>")));
    QVERIFY(page.contains(QStringLiteral("<tr data-host=\"srv-z\" data-kind=\"notRun\">")));
    QVERIFY(page.contains(QStringLiteral("nije započet<span class=\"code\">a stage before it failed</span>")));
    QVERIFY(page.contains(QStringLiteral("<tr data-host=\"srv-y\" data-kind=\"notRun\">")));
    QVERIFY(page.contains(QStringLiteral("data-total=\"withoutReport\">1<")));
    QVERIFY(page.contains(QStringLiteral("data-total=\"notRun\">2<")));
}

void TestReportCommand::outputFile()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("fleet.html"));
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older page, longer than nothing");
    old.close();
    const Run toFile = report({"--output", out, "--title", "Noćni update <svi>", fixture("ok.json")});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, QByteArray());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray page = f.readAll();
    QVERIFY(page.contains("<title>Noćni update &lt;svi&gt;</title>"));
    // The same page as on standard output.
    const Run toStdout = report({"--title", "Noćni update <svi>", fixture("ok.json")});
    QCOMPARE(withoutTime(page), withoutTime(toStdout.out));
}

void TestReportCommand::outputThatCannotBeWritten()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("no such folder/fleet.html"));
    const Run run = report({"--output", out, fixture("ok.json")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("trelvo-cli: the page could not be written to " + out.toUtf8()), run.err.constData());
    QVERIFY(!QFileInfo::exists(out));
}

void TestReportCommand::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("nothing named") << QStringList() << QByteArray("no report named");
    QTest::newRow("unknown option") << QStringList{"--pdf", fixture("ok.json")} << QByteArray("unknown argument: --pdf");
    QTest::newRow("output twice") << QStringList{"--output", "a", "--output", "b", fixture("ok.json")}
                                  << QByteArray("option given twice: --output");
    QTest::newRow("output without a value") << QStringList{fixture("ok.json"), "--output"} << QByteArray("missing value for --output");
    QTest::newRow("server without a name") << QStringList{"--no-report", "=why"} << QByteArray("--no-report needs HOST=WHY, not '=why'");
}

void TestReportCommand::wrongArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, problem);
    const Run run = report(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(problem + "\nusage: trelvo-cli report html"), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    // A form of report this program does not make.
    const Run pdf = TestEnv::runCli({QStringLiteral("report"), QStringLiteral("pdf")}, QDir::tempPath());
    QCOMPARE(pdf.exitCode, 2);
    QVERIFY(pdf.err.startsWith("unknown report form: pdf\n"));
}

QTEST_APPLESS_MAIN(TestReportCommand)
#include "tst_reportcommand.moc"
