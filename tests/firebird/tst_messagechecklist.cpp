/*
 * Follows the company name from a FIRMA table to the printed checklist. The tests build an
 * installation whose catalogue lists databases in its ALIAS table, and fill those databases with a
 * name, with an empty table or with none. ReadCompanyName is first called directly on such
 * catalogues, and then through the callback that the message window is given. In the window test
 * the report is saved as a PDF and turned back into text, so the check covers what is really
 * printed.
 */
#include "results/CompanyName.h"
#include "results/MessagePreview.h"
#include "results/ui/TfrmPregledPoruka.h"
#include "results/ui/TfrmQRPoruke.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QProcess>
#include <QPushButton>
#include <QtTest>

// The company name the checklist is printed for, read from the installation.
class TestMessageChecklist : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void companyName_data();
    void companyName();
    void printedFromTheWindow();
};

void TestMessageChecklist::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

void TestMessageChecklist::companyName_data()
{
    // A third special name, "?", stands for a database file that is never created.
    QTest::addColumn<QStringList>("aliases");  // IME=name of the FIRMA row ("-": no table, "": no row)
    QTest::addColumn<QString>("expected");
    QTest::newRow("the first row's company") << QStringList{QStringLiteral("FIRMA_A=Firma Beograd d.o.o.")}
                                             << QStringLiteral("Firma Beograd d.o.o.");
    // FIRMA_Z is inserted first, yet Beograd from FIRMA_B is expected, so insertion order does not
    // decide.
    QTest::newRow("first by name, whatever was inserted first")
        << QStringList{QStringLiteral("FIRMA_Z=Zrenjanin"), QStringLiteral("FIRMA_B=Beograd")} << QStringLiteral("Beograd");
    QTest::newRow("no catalogue row") << QStringList{} << QString();
    QTest::newRow("no FIRMA table") << QStringList{QStringLiteral("FIRMA_A=-")} << QString();
    QTest::newRow("no FIRMA row") << QStringList{QStringLiteral("FIRMA_A=")} << QString();
    // The phrase has 36 characters with its final space. Twice makes 72, which fits NAZIV, and the
    // cut keeps 36 + 14, ending in "Društvo sa ogr".
    QTest::newRow("cut to 50 characters")
        << QStringList{QStringLiteral("FIRMA_A=") + QStringLiteral("Društvo sa ograničenom odgovornošću ").repeated(2)}
        << (QStringLiteral("Društvo sa ograničenom odgovornošću ").repeated(2)).left(50);
    QTest::newRow("a database that cannot be reached") << QStringList{QStringLiteral("FIRMA_A=?")} << QString();
}

void TestMessageChecklist::companyName()
{
    QFETCH(QStringList, aliases);
    QFETCH(QString, expected);
    RunInstallation inst;
    const QString cat = inst.catalogue();
    int n = 0;
    for (const QString &a : aliases) {
        const QString alias = a.section(QLatin1Char('='), 0, 0);
        // Everything after the first "=", so "FIRMA_A=" gives an empty name and not a missing one.
        const QString name = a.section(QLatin1Char('='), 1);
        QString db;
        if (name == QLatin1String("?")) {
            db = RunInstallation::connectionOf(inst.path(QStringLiteral("db/nema.fdb")));
        } else {
            db = inst.createDatabase(QStringLiteral("f%1").arg(n));
            if (name != QLatin1String("-"))
                RunInstallation::execute(db, {QStringLiteral("create table FIRMA (NAZIV varchar(80))")});
            // The name is pasted between quotes, so a name in the data table must not contain an
            // apostrophe.
            if (name != QLatin1String("-") && !name.isEmpty())
                RunInstallation::execute(db, {QStringLiteral("insert into FIRMA values ('%1')").arg(name)});
        }
        RunInstallation::execute(cat, {QStringLiteral("insert into ALIAS (IME, STAZA) values ('%1', '%2')").arg(alias, db)});
        ++n;
    }
    QCOMPARE(ReadCompanyName(cat, TestEnv::firebirdPassword()), expected);
    // Without a catalogue the answer is an empty name too, whatever the data row.
    QCOMPARE(ReadCompanyName(QString(), TestEnv::firebirdPassword()), QString());
}

// "Štampaj" in the message window reads the name when it is pressed and prints it.
void TestMessageChecklist::printedFromTheWindow()
{
    RunInstallation inst;
    const QString cat = inst.catalogue();
    const QString db = inst.createDatabase(QStringLiteral("firma"));
    RunInstallation::execute(db, {QStringLiteral("create table FIRMA (NAZIV varchar(80))"),
                                  QStringLiteral("insert into FIRMA values ('Firma Niš a.d.')")});
    RunInstallation::execute(cat, {QStringLiteral("insert into ALIAS (IME, STAZA) values ('FIRMA_NIS', '%1')").arg(db)});

    MessagePreview::Request request;
    CommandStruct m;
    m.ScriptKind = skFirma;
    m.VersionDate = QDate(2013, 3, 15);
    m.Version = QStringLiteral("3.0.3.0");
    m.Text = QStringLiteral("Odjavite sve korisnike");
    request.messages = {m};
    const QString password = TestEnv::firebirdPassword();
    // Captures copies, and queries the catalogue only when the window calls it.
    request.companyName = [cat, password] { return ReadCompanyName(cat, password); };
    TfrmPregledPoruka window(request);
    const QString pdf = inst.path(QStringLiteral("lista.pdf"));
    // Must be set before the click. A failing QVERIFY in here leaves only the lambda; the test
    // itself runs on to pdftotext.
    window.setChecklistOpener([&](TfrmQRPoruke &report, QWidget *) { QVERIFY(report.saveAsPdf(pdf)); });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnStampaj")), Qt::LeftButton);

    QProcess p;
    // The last "-" sends the text to standard output, and -layout keeps words of one printed line
    // together. The program must be on the PATH, or waitForFinished returns false.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Firma Niš a.d.")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Firma script: Odjavite sve korisnike")));
}

QTEST_MAIN(TestMessageChecklist)
#include "tst_messagechecklist.moc"
