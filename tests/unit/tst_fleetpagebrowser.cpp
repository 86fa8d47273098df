#include "HeadlessBrowser.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// The fleet page as a browser shows it: made by trelvo-cli report html from the fixture
// reports, opened in headless Chromium, its DOM, colours, sorting and print form read back.
// The screenshot and the printed page are kept (TRELVO_SCREENSHOT_DIR, or "screenshots"
// beside this test program) for a person to look at.

namespace {

QString fixture(const QString &name) { return TestEnv::testData(QStringLiteral("fleet/") + name); }

// The tone colours of the page's style, as a browser computes them.
const QString kOk = QStringLiteral("rgb(200, 230, 201)");
const QString kWarn = QStringLiteral("rgb(255, 224, 138)");
const QString kBad = QStringLiteral("rgb(245, 183, 177)");
const QString kSkip = QStringLiteral("rgb(224, 224, 224)");

// Every row of a table as "cell | cell | ...: background of the named column".
const char *const kRowsScript = R"js(
(function (id, colourColumn) {
  var t = document.getElementById(id);
  return Array.prototype.map.call(t.tBodies[0].rows, function (r) {
    var texts = Array.prototype.map.call(r.cells, function (c) { return c.textContent.trim(); });
    return texts.join(' | ') + ': ' + getComputedStyle(r.cells[colourColumn]).backgroundColor;
  });
})
)js";

QString rowsOf(const QString &table, int colourColumn)
{
    return QString::fromLatin1(kRowsScript).trimmed() + QStringLiteral("('%1', %2)").arg(table).arg(colourColumn);
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &s : v.toArray())
        out << s.toString();
    return out;
}

QString shotFolder()
{
    const QString chosen = qEnvironmentVariable("TRELVO_SCREENSHOT_DIR");
    const QString folder = chosen.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots")) : chosen;
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TestFleetPageBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cellsAndColours();
    void serversAndInvalidReports();
    void reportTextStaysText();
    void sorting_data();
    void sorting();
    void printed();
    void screenshot();
    void cleanupTestCase();

private:
    QJsonValue eval(const QString &expression);

    QTemporaryDir m_dir;
    QString m_page;
    std::unique_ptr<HeadlessBrowser> m_browser;
};

void TestFleetPageBrowser::initTestCase()
{
    QString why;
    if (HeadlessBrowser::find(&why).isEmpty())
        QSKIP(qPrintable(QStringLiteral("the fleet page is not checked in a browser: ") + why));
    m_page = m_dir.filePath(QStringLiteral("fleet.html"));
    const TestEnv::CliRun run = TestEnv::runCli(
        {QStringLiteral("report"), QStringLiteral("html"), QStringLiteral("--output"), m_page, fixture(QStringLiteral("ok.json")),
         fixture(QStringLiteral("failures.json")), fixture(QStringLiteral("scripterrors.json")), fixture(QStringLiteral("invalid.json")),
         QStringLiteral("--no-report"), QStringLiteral("srv-subotica=status 134, no report"), QStringLiteral("--not-run"),
         QStringLiteral("srv-zrenjanin=a stage before it failed")},
        m_dir.path());
    QCOMPARE(run.exitCode, 1);

    m_browser = std::make_unique<HeadlessBrowser>();
    QVERIFY2(m_browser->start(1400, 900, &why), qPrintable(why));
    QVERIFY2(m_browser->open(QUrl::fromLocalFile(m_page).toString(), &why), qPrintable(why));
    // The page's own script ran to its end.
    QCOMPARE(eval(QStringLiteral("document.documentElement.getAttribute('data-sortable')")).toString(), QStringLiteral("ready"));
}

QJsonValue TestFleetPageBrowser::eval(const QString &expression)
{
    QString error;
    const QJsonValue v = m_browser->evaluate(expression, &error);
    if (!error.isEmpty())
        qWarning("%s: %s", qPrintable(expression.left(80)), qPrintable(error));
    return v;
}

void TestFleetPageBrowser::cellsAndColours()
{
    // Server | Baza | Script | before | after | outcome | failures | executed | duration: colour of the outcome
    const QStringList rows = strings(eval(rowsOf(QStringLiteral("fleet-table"), 5)));
    QCOMPARE(rows.size(), 8);
    const auto row = [](const QString &cells, const QString &colour) { return cells + QStringLiteral(": ") + colour; };
    QCOMPARE(rows.at(0), row("srv-beograd | VuvuraZOR | Config | 3.0.0.1 | 3.0.1.0 | ažuriranaupdated | 0 | 2 | 27 ms", kOk));
    QCOMPARE(rows.at(1), row("srv-beograd | FIRMA_BEOGRAD | Firma | 3.0.1.0 | 3.0.3.0 | ažuriranaupdated | 0 | 10 | 62 ms", kOk));
    QCOMPARE(rows.at(2), row("srv-beograd | FIRMA_NIS | Firma | — | 3.0.3.0 | ažuriranaupdated | 0 | 19 | 97 ms", kOk));
    QCOMPARE(rows.at(5), row("srv-nis | FIRMA_BEOGRAD | Firma | 3.0.1.0 | 3.0.3.0 | ažurirana, greške ostajuupdated | 2 | 10 | 62 ms", kWarn));
    QCOMPARE(rows.at(6), row("srv-nis | FIRMA_NIS | Firma | — | — | nije otvorenanotOpenedYour user name and password are not defined <b>x</b> | 0 | 0 | 97 ms", kBad));
    QCOMPARE(rows.at(7), row("srv-nis | FIRMA_NOVI_SAD | Firma | 3.0.10.0 | 3.0.10.0 | nije započetanotStarted | 0 | 0 | —", kSkip));
    // A version that changed stands out.
    QCOMPARE(eval(QStringLiteral("getComputedStyle(document.querySelector('#fleet-table tbody tr td.after')).fontWeight")).toString(),
             QStringLiteral("700"));
    // The failure count leads to the database's failures: statement, place, server text.
    QCOMPARE(eval(QStringLiteral("document.querySelector('#fleet-table tr[data-host=\"srv-nis\"][data-alias=\"FIRMA_BEOGRAD\"] a').hash")).toString(),
             QStringLiteral("#f-6"));
    QCOMPARE(strings(eval(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#f-6 tbody tr'), "
                                         "function (r) { return r.cells[1].innerText.replace(/\\n/g, ' / ') + ' = ' + r.cells[2].textContent; })"))),
             (QStringList{QStringLiteral("DDL / 15.03.2013/3.0.3.0 / red loga 16 = Table </td><td class=\"tone-ok\">ARTIKLI</td> & 'quotes' \"here\""),
                          QStringLiteral("triger / 15.03.2013/3.0.3.0 / red loga 17 = unsuccessful metadata update CREATE OR ALTER "
                                         "TRIGGER PARTNERI_BU failed Dynamic SQL Error SQL error code = -206 Column unknown NEW.MATICNI_BR")}));
    // Totals over every database of the valid reports.
    QCOMPARE(strings(eval(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('[data-total]'), "
                                         "function (c) { return c.getAttribute('data-total') + '=' + c.textContent; })"))),
             (QStringList{"servers=6", "databases=8", "ok=5", "warn=1", "bad=1", "skip=1", "executed=46", "failed=2",
                          "remaining=2", "invalid=1", "withoutReport=1", "notRun=1"}));
    QVERIFY2(m_browser->problems().isEmpty(), qPrintable(m_browser->problems().join(QLatin1Char('\n'))));
}

void TestFleetPageBrowser::serversAndInvalidReports()
{
    // Server | state | started | duration | databases | failures | catalogue: colour of the state
    const QStringList rows = strings(eval(rowsOf(QStringLiteral("server-table"), 1)));
    QCOMPARE(rows.size(), 6);
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("srv-beogradok.json | 0: ažurirano, bez greške | ")) && rows.at(0).endsWith(kOk),
             qPrintable(rows.at(0)));
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("srv-nisfailures.json | 1: greške ostaju | ")) && rows.at(1).endsWith(kWarn),
             qPrintable(rows.at(1)));
    QVERIFY2(rows.at(2).startsWith(QStringLiteral("srv-novisadscripterrors.json | 2: ništa nije ažurirano | ")) && rows.at(2).endsWith(kBad),
             qPrintable(rows.at(2)));
    QVERIFY2(rows.at(3).startsWith(QStringLiteral("srv-kragujevac")) && rows.at(3).contains(QStringLiteral("izveštaj nije ispravan"))
                 && rows.at(3).endsWith(kBad),
             qPrintable(rows.at(3)));
    QCOMPARE(rows.at(4), QStringLiteral("srv-subotica | nema izveštajastatus 134, no report | — | — | — | — | —: ") + kBad);
    QCOMPARE(rows.at(5), QStringLiteral("srv-zrenjanin | nije započeta stage before it failed | — | — | — | — | —: ") + kSkip);

    // The report that does not pass is named with every reason, not left out.
    const QString target = eval(QStringLiteral("document.querySelector('#server-table tr[data-kind=\"invalid\"] a').hash")).toString();
    QCOMPARE(eval(QStringLiteral("document.querySelector('%1 h3').textContent").arg(target)).toString(), fixture(QStringLiteral("invalid.json")));
    QCOMPARE(strings(eval(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('%1 li'), function (l) { return l.textContent; })")
                              .arg(target))),
             (QStringList{QStringLiteral("(ceo dokument): nedostaje obavezno polje \"totals\""),
                          QStringLiteral("/databases/0/durationMs: vrednost -5 je manja od 0"),
                          QStringLiteral("/databases/1/outcome: vrednost \"finished\" nije dozvoljena (dozvoljeno: \"updated\", \"stopped\", "
                                         "\"connectionLost\", \"lockConflict\", \"putBack\", \"notOpened\", \"passedOver\", \"notStarted\")"),
                          QStringLiteral("/exitStatus: vrednost 7 nije dozvoljena (dozvoljeno: 0, 1, 2, null)")}));
    // Its databases are not shown as if they could be trusted.
    QCOMPARE(eval(QStringLiteral("document.querySelectorAll('#fleet-table tr[data-host=\"srv-kragujevac\"]').length")).toInt(-1), 0);
}

void TestFleetPageBrowser::reportTextStaysText()
{
    // Markup in a report is shown as text: no element came from it, nothing of it ran.
    QCOMPARE(eval(QStringLiteral("document.scripts.length")).toInt(), 1);
    QCOMPARE(eval(QStringLiteral("document.querySelectorAll('b, i').length")).toInt(-1), 0);
    QCOMPARE(eval(QStringLiteral("document.querySelector('#f-6 td.statement').textContent")).toString(),
             QStringLiteral("UPDATE ARTIKLI SET NAZIV = '<script>alert(\"x\")</script>' WHERE SIFRA = 'A&B';"));
    QCOMPARE(strings(eval(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.script-errors li'), function (l) { return l.textContent; })"))),
             (QStringList{QStringLiteral("12:1; Broj verzije nije u redu <i>3.0.x</i>"), QStringLiteral("40:1; NEMA  <--- Fajl ne postoji")}));
    // The page loaded nothing but itself.
    QCOMPARE(m_browser->requests(), QStringList{QUrl::fromLocalFile(m_page).toString()});
    QVERIFY2(m_browser->problems().isEmpty(), qPrintable(m_browser->problems().join(QLatin1Char('\n'))));
}

void TestFleetPageBrowser::sorting_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("order");
    // Versions part by part (3.0.10.0 after 3.0.3.0), none first.
    QTest::newRow("version after, ascending") << "Verzija posle" << 1 << "ascending"
        << QStringList{"FIRMA_NIS", "VuvuraZOR", "VuvuraZOR", "FIRMA_BEOGRAD", "FIRMA_NIS", "FIRMA_NOVI_SAD", "FIRMA_BEOGRAD", "FIRMA_NOVI_SAD"};
    // The second click turns the order; equal ones keep the order they had.
    QTest::newRow("version after, descending") << "Verzija posle" << 2 << "descending"
        << QStringList{"FIRMA_NOVI_SAD", "FIRMA_BEOGRAD", "FIRMA_NIS", "FIRMA_NOVI_SAD", "FIRMA_BEOGRAD", "VuvuraZOR", "VuvuraZOR", "FIRMA_NIS"};
    // Numbers as numbers (19 after 3), equal ones in their order.
    QTest::newRow("executed, ascending") << "Izvršeno" << 1 << "ascending"
        << QStringList{"FIRMA_NIS", "FIRMA_NOVI_SAD", "VuvuraZOR", "VuvuraZOR", "FIRMA_NOVI_SAD", "FIRMA_BEOGRAD", "FIRMA_BEOGRAD", "FIRMA_NIS"};
    // The worst first: failed, failures remain, not started, done.
    QTest::newRow("outcome") << "Ishod" << 1 << "ascending"
        << QStringList{"FIRMA_NIS", "FIRMA_BEOGRAD", "FIRMA_NOVI_SAD", "VuvuraZOR", "FIRMA_BEOGRAD", "FIRMA_NIS", "FIRMA_NOVI_SAD", "VuvuraZOR"};
}

void TestFleetPageBrowser::sorting()
{
    QFETCH(QString, column);
    QFETCH(int, clicks);
    QFETCH(QString, sort);
    QFETCH(QStringList, order);
    QString error;
    QVERIFY2(m_browser->open(QUrl::fromLocalFile(m_page).toString(), &error), qPrintable(error));
    const QString button = QStringLiteral("Array.prototype.find.call(document.querySelectorAll('#fleet-table th button'), "
                                          "function (b) { return b.textContent === '%1'; })").arg(column);
    for (int i = 0; i < clicks; ++i)
        eval(button + QStringLiteral(".click()"));
    QCOMPARE(eval(button + QStringLiteral(".parentElement.getAttribute('aria-sort')")).toString(), sort);
    QCOMPARE(strings(eval(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#fleet-table tbody tr'), "
                                         "function (r) { return r.getAttribute('data-alias'); })"))),
             order);
    QVERIFY2(m_browser->problems().isEmpty(), qPrintable(m_browser->problems().join(QLatin1Char('\n'))));
}

void TestFleetPageBrowser::printed()
{
    QString error;
    QVERIFY2(m_browser->open(QUrl::fromLocalFile(m_page).toString(), &error), qPrintable(error));
    m_browser->call(QStringLiteral("Emulation.setEmulatedMedia"), QJsonObject{{QStringLiteral("media"), QStringLiteral("print")}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The hint about clicking is gone; the colours stay; the failures are all there.
    QCOMPARE(eval(QStringLiteral("getComputedStyle(document.querySelector('.hint')).display")).toString(), QStringLiteral("none"));
    QCOMPARE(eval(QStringLiteral("getComputedStyle(document.querySelector('#fleet-table td.tone-warn')).backgroundColor")).toString(), kWarn);
    QCOMPARE(eval(QStringLiteral("getComputedStyle(document.querySelector('#f-6')).display")).toString(), QStringLiteral("block"));
    // A header that a sheet repeats keeps its label (a button there would be drawn blank).
    QCOMPARE(eval(QStringLiteral("getComputedStyle(document.querySelector('#fleet-table th'), '::before').content")).toString(),
             QStringLiteral("\"Server\""));
    const QByteArray pdf = m_browser->printToPdf(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(pdf.startsWith("%PDF"));
    QFile f(QDir(shotFolder()).filePath(QStringLiteral("fleet-page.pdf")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    qInfo("printed page: %s", qPrintable(f.fileName()));
    m_browser->call(QStringLiteral("Emulation.setEmulatedMedia"), QJsonObject{{QStringLiteral("media"), QString()}}, &error);
}

void TestFleetPageBrowser::screenshot()
{
    QString error;
    QVERIFY2(m_browser->open(QUrl::fromLocalFile(m_page).toString(), &error), qPrintable(error));
    const QByteArray png = m_browser->screenshot(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(png.startsWith("\x89PNG"));
    QFile f(QDir(shotFolder()).filePath(QStringLiteral("fleet-page.png")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png);
    qInfo("screenshot: %s", qPrintable(f.fileName()));
    QVERIFY2(m_browser->problems().isEmpty(), qPrintable(m_browser->problems().join(QLatin1Char('\n'))));
}

void TestFleetPageBrowser::cleanupTestCase()
{
    m_browser.reset();
}

QTEST_GUILESS_MAIN(TestFleetPageBrowser)
#include "tst_fleetpagebrowser.moc"
