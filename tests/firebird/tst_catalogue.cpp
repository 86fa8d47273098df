#include "app/MainState.h"

#include "catalog/PasswordScramble.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "platform/CompanionNotifier.h"
#include "platform/PosixRegistry.h"
#include "results/LogRow.h"

#include "RecordingOperator.h"
#include "ScratchDatabases.h"
#include "StateHarness.h"
#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Harness = StateHarness;

// A row of the list as one text: alias, last change, path, status, version, single user, check.
QString dump(const DatabaseEntry &e)
{
    return QStringList{e.Alias, LastChangeText(e.LastChange), e.Path, StepStateText(e.Status), e.VersionText, StepStateText(e.SingleUser),
                       e.Checked ? QStringLiteral("x") : QStringLiteral("-")}
        .join(QLatin1Char('|'));
}

QStringList dump(const DatabaseList &list)
{
    // Keeps the list's own order, so comparing two dumps also compares the order of the rows.
    QStringList out;
    for (const DatabaseEntry &e : list.entries())
        out << dump(e);
    return out;
}

QStringList catalogueSchema()
{
    // The order of the columns matters: the tests insert with "insert into MODUL values (...)" and
    // no column names, so a column added or moved here shifts the values in those statements.
    return {
        QStringLiteral("create table MODUL (ID integer not null primary key, NAZIV varchar(40), "
                       "VERZIJA varchar(15), LAST_UPD timestamp)"),
        QStringLiteral("create table ALIAS (IME varchar(40) not null primary key, STAZA varchar(255), "
                       "LAST_UPD timestamp, VERSION varchar(15))"),
        QStringLiteral("create table PARAMETRI (NAZIV varchar(40) not null primary key, VREDNOST varchar(255))"),
    };
}

// Catalogues written before ALIAS.VERSION and MODUL.LAST_UPD existed.
QStringList oldCatalogueSchema()
{
    // MODUL lacks LAST_UPD and ALIAS lacks VERSION, so both parts of the upgrade have work to do.
    // The inserts name their columns. Each table gets one row, which lets a test show that the
    // data survives the upgrade and becomes readable after it.
    return {
        QStringLiteral("create table MODUL (ID integer not null primary key, NAZIV varchar(40), VERZIJA varchar(15))"),
        QStringLiteral("create table ALIAS (IME varchar(40) not null primary key, STAZA varchar(255), LAST_UPD timestamp)"),
        QStringLiteral("insert into MODUL (ID, NAZIV, VERZIJA) values (99, 'Config', '1.0.0.1')"),
        QStringLiteral("insert into ALIAS (IME, STAZA, LAST_UPD) values ('FIRMA1', '/data/firma1.fdb', null)"),
    };
}

// These three texts are compared whole with the text of the recorded boxes, so the line break and
// the letters with diacritics must match the program's wording exactly.
const QString kUpgradeQuestion =
    QStringLiteral("Došlo je do greške prilikom izvršavanja programa. U tabelama Config baze\n"
                   "ne postoje odgovarajuće kolone. Želite li da ih program doda?");
const QString kUpgradeDone = QStringLiteral("Ažuriranje Config baze je uspešno završeno. Ponovo pokrenite program.");
const QString kUpgradeFailed =
    QStringLiteral("Neuspešno ažuriranje Config baze! Izmene je potrebno odraditi pomoću IBOConsole.");

} // namespace

// Reading the catalogue into the database list, against the private server.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. It runs initTestCase before the others and
    // cleanupTestCase after them, and a slot ending in _data supplies the rows for the slot of the
    // same name without that ending, so such a pair has to be renamed together.
    void initTestCase();
    void cleanupTestCase();

    void readsTheCatalogue();
    void catalogueWithoutConfigurationRow();
    void readRecomputesTheEnabledActions();
    void startDateIsRaisedToTheNewestChange_data();
    void startDateIsRaisedToTheNewestChange();
    void marksTheRowsOnTheServer_data();
    void marksTheRowsOnTheServer();
    void secondReadClearsWhatWasSetInBetween();
    void oldSchemaIsUpgradedOnlyWhenTheOperatorAgrees_data();
    void oldSchemaIsUpgradedOnlyWhenTheOperatorAgrees();
    void failedUpgradeChangesNothing();
    void failedRead_data();
    void failedRead();

private:
    // Returns the connection text, server part included, which the tests hand to setVuvuraZORPath
    // and expect back in the Path of the first entry. Creating through m_dbs is also what puts the
    // database within reach of dropAll.
    QString createCatalogue(const QString &name, const QStringList &statements) { return m_dbs.create(name, statements); }
    static void exec(const QString &connection, const QString &sql) { ScratchDatabases::exec(connection, sql); }
    // Attachments to the database other than the asking one (system ones aside).
    qlonglong otherAttachments(const QString &connection);
    bool columnExists(const QString &connection, const QString &table, const QString &column);
    // Without an argument the harness is configured for the private server. The tests of row
    // marking pass another name, which changes the rows that get checked but not the server the
    // catalogue is read from.
    std::unique_ptr<Harness> harness(const QString &serverName = QString());

    QString m_server;
    QString m_password;
    ScratchDatabases m_dbs;
    // Filled once in initTestCase. A test that wrote to it would change the expected rows of the
    // others.
    QString m_shared; // the catalogue of the read-only tests
};

void TestCatalogue::initTestCase()
{
    // Without a server no test here can run, so this comes before anything that connects.
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("TRELVO_FB_SERVER is not set: start the private server with scripts/firebird.sh start "
              "and eval \"$(bash scripts/firebird.sh env)\"");
    m_server = TestEnv::firebirdServer();
    m_password = TestEnv::firebirdPassword();
    bool ok = false;
    // The scrambled result is dropped; only ok is of interest. The harness needs a password that
    // the registry can hold, so one that cannot be scrambled skips the tests instead of failing
    // them with login errors.
    PasswordScramble::ScramblePassword(m_password, &ok);
    if (!ok)
        QSKIP("TRELVO_FB_PASSWORD cannot be stored in the registry (at most eight printable characters)");
    QVERIFY2(m_dbs.open(QStringLiteral("tst_catalogue")), qPrintable(m_dbs.errorString()));

    // The rows are chosen to tell cases apart. ZETA is inserted first but must be listed last,
    // MIKA has no date, and ALFA has no version and spells the server in capitals, so the server
    // comparison has to ignore letter case. If the 2030 date of MODUL row 1 were counted, the
    // start date would become 2030-01-01 instead of ZETA's 2021-06-15.
    m_shared = createCatalogue(QStringLiteral("vuvurazor"), catalogueSchema() + QStringList{
        // Only row 99 describes the configuration database; another row's date must not count.
        QStringLiteral("insert into MODUL values (1, 'Moduli', '9.9.9.9', timestamp '2030-01-01 00:00:00')"),
        QStringLiteral("insert into MODUL values (99, 'Config', '3.0.1.7', timestamp '2021-02-03 10:20:30')"),
        QStringLiteral("insert into ALIAS values ('ZETA', 'srv1:/data/šabac.fdb', timestamp '2021-06-15 10:00:00', '-2.0.0.3')"),
        QStringLiteral("insert into ALIAS values ('MIKA', '%1:/data/mika.fdb', null, '1.0.0.9')").arg(m_server),
        QStringLiteral("insert into ALIAS values ('ALFA', '%1:/data/alfa.fdb', timestamp '2019-05-05 08:00:00', null)")
            .arg(m_server.toUpper()),
    });
}

void TestCatalogue::cleanupTestCase()
{
    m_dbs.dropAll();
}

// Zero after a read shows that the read closed its own attachment. The query excludes
// current_connection because this helper has to attach in order to ask, and would otherwise count
// itself. A result of -1 means the query gave no row, so it cannot be mistaken for zero.
qlonglong TestCatalogue::otherAttachments(const QString &connection)
{
    FbAttachment att;
    att.attach(connection, m_password);
    FbTransaction tr(att);
    FbStatement q(att);
    q.open(tr, QStringLiteral("select count(*) from MON$ATTACHMENTS "
                              "where MON$ATTACHMENT_ID <> current_connection and MON$SYSTEM_FLAG = 0"));
    const qlonglong n = q.next() ? q.value(0).toLongLong() : -1;
    // The query is closed before its transaction ends, and the transaction before the attachment
    // goes, so that this helper leaves nothing open for a later count to find.
    q.close();
    tr.commit();
    att.detach();
    return n;
}

// Asks the system tables over a new attachment, so it sees only committed changes and not what an
// open transaction elsewhere has done.
bool TestCatalogue::columnExists(const QString &connection, const QString &table, const QString &column)
{
    FbAttachment att;
    att.attach(connection, m_password);
    FbTransaction tr(att);
    FbStatement q(att);
    // Firebird pads names in the system tables with blanks, hence the trim. Names created without
    // quotes are stored in capitals, so table and column have to be passed in capitals as well.
    q.open(tr, QStringLiteral("select count(*) from RDB$RELATION_FIELDS "
                              "where trim(RDB$RELATION_NAME) = :T and trim(RDB$FIELD_NAME) = :F"),
           {{QStringLiteral("T"), table}, {QStringLiteral("F"), column}});
    const bool exists = q.next() && q.value(0).toLongLong() == 1;
    q.close();
    tr.commit();
    att.detach();
    return exists;
}

std::unique_ptr<Harness> TestCatalogue::harness(const QString &serverName)
{
    // Tests isNull, not isEmpty: only the default argument is replaced by the private server,
    // while an empty but non-null text would be passed on as it is.
    auto h = std::make_unique<Harness>(serverName.isNull() ? m_server : serverName, m_password);
    // An empty argument starts the program in interactive mode. The unattended cases in failedRead
    // pass "-A" and therefore build their harness themselves.
    h->s().Create(QString());
    return h;
}

void TestCatalogue::readsTheCatalogue()
{
    auto h = harness();
    MainState &s = h->s();
    // Fixes the starting point. Without it, the later check of the raised date would not show that
    // the read had changed anything.
    QCOMPARE(s.StartDate, QDate(2009, 1, 1));
    s.setVuvuraZORPath(m_shared);
    // Attached after the path is set and before the read, so the count of one below covers the
    // read alone: one signal for the whole list and not one for each row.
    QSignalSpy changed(&s, &MainState::databasesChanged);

    s.ConnectCatalogue();

    // The configuration database first, then ALIAS by IME; rows whose path names the
    // configured server are checked.
    const QStringList expected = {
        "VuvuraZOR|03.02.2021|" + m_shared + "||3.0.1.7||x",
        "ALFA|05.05.2019|" + m_server.toUpper() + ":/data/alfa.fdb||||x",
        "MIKA|?|" + m_server + ":/data/mika.fdb||1.0.0.9||x",
        "ZETA|15.06.2021|srv1:/data/šabac.fdb||-2.0.0.3||-",
    };
    QCOMPARE(dump(s.databases()), expected);
    // The text in LastChange shows only the day; the time of day, 08:00 here, survives in
    // LastChangeTime.
    QCOMPARE(s.databases().at(1).LastChangeTime, QDateTime(QDate(2019, 5, 5), QTime(8, 0)));
    QVERIFY(s.databases().at(2).hasUnknownLastChange());
    QCOMPARE(changed.count(), 1);
    QVERIFY(h->op.boxes.isEmpty());
    // Zero means that each busy state entered during the read was also left.
    QCOMPARE(h->op.busyDepth, 0);
    QVERIFY(s.openAccountsEnabled());
    // Raised to the newest last change; the default start date stays.
    QCOMPARE(s.StartDate, QDate(2021, 6, 15));
    QCOMPARE(s.DefaultStartDate, QDate(2009, 1, 1));
    QCOMPARE(otherAttachments(m_shared), 0);

    // The raised date is what the settings file keeps at close.
    QVERIFY(s.SaveSettings());
    QCOMPARE(h->settings->LoadSettings().DefaultDate, QDate(2021, 6, 15));
}

void TestCatalogue::catalogueWithoutConfigurationRow()
{
    // MODUL has a row, but not row 99. The configuration database must still head the list, with
    // an unknown date and no version, and the 2030 date of row 1 must not reach the start date.
    const QString cat = createCatalogue(QStringLiteral("bez99"), catalogueSchema() + QStringList{
        QStringLiteral("insert into MODUL values (1, 'Moduli', '9.9.9.9', timestamp '2030-01-01 00:00:00')"),
        QStringLiteral("insert into ALIAS values ('FIRMA1', '/data/firma1.fdb', null, null)"),
    });
    // "SRV1" occurs in neither path, so no row is checked, not even that of the catalogue which
    // was just read.
    auto h = harness(QStringLiteral("SRV1"));
    MainState &s = h->s();
    s.setVuvuraZORPath(cat);

    s.ConnectCatalogue();

    QCOMPARE(dump(s.databases()), (QStringList{"VuvuraZOR|?|" + cat + "||||-", "FIRMA1|?|/data/firma1.fdb||||-"}));
    QVERIFY(s.databases().at(0).LastChangeTime.isNull());
    QCOMPARE(s.StartDate, QDate(2009, 1, 1));
    QVERIFY(h->op.boxes.isEmpty());
    QCOMPARE(otherAttachments(cat), 0);
}

void TestCatalogue::readRecomputesTheEnabledActions()
{
    auto h = harness();
    MainState &s = h->s();
    s.setExtFolder(TestEnv::testData(QStringLiteral("mainstate/ext")) + QDir::separator());
    s.setConfigScriptPath(TestEnv::testData(QStringLiteral("mainstate/config.txt")));
    s.setFirmaScriptPath(TestEnv::testData(QStringLiteral("mainstate/firma.txt")));
    s.LoadScripts();
    QVERIFY(s.ScriptsLoaded);
    QVERIFY(s.scriptErrors().isEmpty());
    // With the scripts loaded but no row checked, Start has to be off; this makes the later change
    // attributable to the read.
    QVERIFY(!s.startEnabled());

    // The read checks the rows on the server, which is all "Start" still waited for.
    s.setVuvuraZORPath(m_shared);
    s.ConnectCatalogue();
    QVERIFY(s.databases().anyChecked());
    QVERIFY(s.startEnabled());

    // A read that fails leaves nothing checked, and "Start" follows.
    s.setVuvuraZORPath(m_server + QLatin1Char(':') + m_dbs.filePath(QStringLiteral("nema/nema.fdb")));
    s.ConnectCatalogue();
    QVERIFY(s.databases().isEmpty());
    QVERIFY(!s.startEnabled());
}

void TestCatalogue::startDateIsRaisedToTheNewestChange_data()
{
    QTest::addColumn<QString>("modulLastUpd");
    QTest::addColumn<QDate>("startDate");
    QTest::addColumn<QDate>("expected");

    // Trace of this row: the configuration date is 2021-02-03 and the aliases have 2019-05-05,
    // 2021-06-15 and none, so the newest is 2021-06-15, which lies after 2009-01-01 and replaces
    // it.
    QTest::newRow("a company database is newest") << "timestamp '2021-02-03 10:20:30'" << QDate(2009, 1, 1) << QDate(2021, 6, 15);
    QTest::newRow("the configuration database is newest") << "timestamp '2022-01-10 00:00:00'" << QDate(2009, 1, 1) << QDate(2022, 1, 10);
    QTest::newRow("configuration row without a date") << "null" << QDate(2009, 1, 1) << QDate(2021, 6, 15);
    QTest::newRow("same day as the start date") << "timestamp '2021-02-03 10:20:30'" << QDate(2021, 6, 15) << QDate(2021, 6, 15);
    // The start date is one day after the newest change, 2022-01-10, so it stays. This is the
    // boundary on the other side of the equal dates in the row above.
    QTest::newRow("never lowered") << "timestamp '2022-01-10 00:00:00'" << QDate(2022, 1, 11) << QDate(2022, 1, 11);
}

void TestCatalogue::startDateIsRaisedToTheNewestChange()
{
    QFETCH(QString, modulLastUpd);
    QFETCH(QDate, startDate);
    QFETCH(QDate, expected);

    // Static, so the catalogue is created by the first data row and reused by the later ones,
    // which differ only in the date of MODUL row 99.
    static QString cat;
    if (cat.isEmpty()) {
        cat = createCatalogue(QStringLiteral("datumi"), catalogueSchema() + QStringList{
            QStringLiteral("insert into MODUL values (99, 'Config', '3.0.1.7', null)"),
            QStringLiteral("insert into ALIAS values ('A', '/data/a.fdb', timestamp '2019-05-05 08:00:00', null)"),
            QStringLiteral("insert into ALIAS values ('B', '/data/b.fdb', timestamp '2021-06-15 10:00:00', null)"),
            QStringLiteral("insert into ALIAS values ('C', '/data/c.fdb', null, null)"),
        });
    }
    // Runs before the read and for each data row, so no row depends on the date left by the one
    // before it.
    exec(cat, QStringLiteral("update MODUL set LAST_UPD = %1 where ID = 99").arg(modulLastUpd));
    auto h = harness();
    MainState &s = h->s();
    s.setVuvuraZORPath(cat);
    // Set after the harness has run Create and before the read, which compares this value with the
    // dates it finds. DefaultStartDate is left alone and must still be 2009-01-01 afterwards.
    s.StartDate = startDate;

    s.ConnectCatalogue();

    QCOMPARE(s.databases().count(), 4);
    QCOMPARE(s.StartDate, expected);
    QCOMPARE(s.DefaultStartDate, QDate(2009, 1, 1));
}

void TestCatalogue::marksTheRowsOnTheServer_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("checked"); // the aliases checked after the read, in list order

    // The rows: the configuration database on the private server ("localhost/<port>:..."),
    // A a plain path, B on srv10, C a plain path holding "srv1", D on localhost.
    QTest::newRow("named server, any letter case") << "SRV1" << "B C";
    // Spelt exactly "local", the name selects paths without a server part (A and C) and those on
    // localhost (the configuration database and D). B names another server and is left out.
    QTest::newRow("local: the files on this machine") << "local" << "VuvuraZOR A C D";
    // With a capital L the ordinary search applies: "localhost" contains the name, so the
    // configuration database and D match, while the plain paths of A and C do not.
    QTest::newRow("Local is a name like any other") << "Local" << "VuvuraZOR D";
    QTest::newRow("no row on the server") << "srv2" << "";
}

void TestCatalogue::marksTheRowsOnTheServer()
{
    QFETCH(QString, serverName);
    QFETCH(QString, checked);
    static QString cat;
    if (cat.isEmpty()) {
        cat = createCatalogue(QStringLiteral("oznake"), catalogueSchema() + QStringList{
            QStringLiteral("insert into MODUL values (99, 'Config', '3.0.1.7', null)"),
            QStringLiteral("insert into ALIAS values ('A', '/data/a.fdb', null, null)"),
            QStringLiteral("insert into ALIAS values ('B', 'srv10:/data/b.fdb', null, null)"),
            QStringLiteral("insert into ALIAS values ('C', '/Srv1/c.fdb', null, null)"),
            QStringLiteral("insert into ALIAS values ('D', 'localhost:/data/d.fdb', null, null)"),
        });
    }
    // The expected lists for "local" and "Local" include the configuration database, whose path
    // begins with the private server's name. They hold only while that name is localhost.
    QVERIFY(m_server.startsWith(QLatin1String("localhost"), Qt::CaseInsensitive));
    auto h = harness(serverName);
    MainState &s = h->s();
    s.setVuvuraZORPath(cat);

    s.ConnectCatalogue();

    QStringList got;
    for (const DatabaseEntry &e : s.databases().entries()) {
        if (e.Checked)
            got << e.Alias;
    }
    // All five rows stay in the list whatever the server name; marking must not filter them.
    QCOMPARE(s.databases().count(), 5);
    QCOMPARE(got.join(QLatin1Char(' ')), checked);
}

void TestCatalogue::secondReadClearsWhatWasSetInBetween()
{
    auto h = harness();
    MainState &s = h->s();
    s.setVuvuraZORPath(m_shared);
    s.ConnectCatalogue();
    const QStringList first = dump(s.databases());
    QCOMPARE(first.size(), 4);

    // What a run and the operator change between reads.
    DatabaseList &list = s.databases();
    // Touches each thing a read has to restore: status, single-user state, check marks in both
    // directions and the order of the rows. Row 0 was checked and row 3 was not, so both
    // setChecked calls make a real change.
    list[1].Status = StepState::Ok;
    list[2].Status = StepState::Failed;
    list[1].SingleUser = StepState::Failed;
    list[3].SingleUser = StepState::Ok;
    list.setChecked(0, false);
    list.setChecked(3, true);
    QCOMPARE(list.MoveEntryUp(3), 2);
    // Guards the test itself: if the edits had left the dump unchanged, the comparison after the
    // second read would prove nothing.
    QVERIFY(dump(list) != first);

    s.ConnectCatalogue();

    QCOMPARE(dump(s.databases()), first);
    QCOMPARE(otherAttachments(m_shared), 0);
}

void TestCatalogue::oldSchemaIsUpgradedOnlyWhenTheOperatorAgrees_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestCatalogue::oldSchemaIsUpgradedOnlyWhenTheOperatorAgrees()
{
    QFETCH(bool, agree);
    // Each answer gets its own database, because agreeing alters the tables and the other case
    // needs them in their old form.
    const QString cat = createCatalogue(agree ? QStringLiteral("stara_da") : QStringLiteral("stara_ne"),
                                        oldCatalogueSchema());
    auto h = harness();
    MainState &s = h->s();
    s.setVuvuraZORPath(cat);
    // The box comes up inside ConnectCatalogue, so the answer has to be waiting before the call.
    h->op.boxReplies << (agree ? Operator::Yes : Operator::No);

    s.ConnectCatalogue();

    QVERIFY(!h->op.boxes.isEmpty());
    QCOMPARE(h->op.boxes.at(0).text, kUpgradeQuestion);
    QCOMPARE(h->op.boxes.at(0).icon, Operator::Error);
    QCOMPARE(h->op.boxes.at(0).buttons, int(Operator::Yes | Operator::No));
    if (agree) {
        QCOMPARE(h->op.boxes.size(), 2);
        QCOMPARE(h->op.boxes.at(1).text, kUpgradeDone);
        QCOMPARE(h->op.boxes.at(1).icon, Operator::Information);
    } else {
        QCOMPARE(h->op.boxes.size(), 1);
    }
    // The read itself failed before its first row.
    QVERIFY(s.databases().isEmpty());
    QVERIFY(h->notifier.sent.isEmpty());
    QCOMPARE(h->op.busyDepth, 0);
    QCOMPARE(otherAttachments(cat), 0);

    // Seen from a new attachment: both columns were committed, or neither was added.
    QCOMPARE(columnExists(cat, QStringLiteral("ALIAS"), QStringLiteral("VERSION")), agree);
    QCOMPARE(columnExists(cat, QStringLiteral("MODUL"), QStringLiteral("LAST_UPD")), agree);

    // After the upgrade the catalogue reads, the new columns empty.
    h->op.boxes.clear();
    // After a refusal the tables are still old, so the second read asks again and needs another
    // answer. After an upgrade no box is expected, and none is provided for.
    if (!agree)
        h->op.boxReplies << Operator::No;
    s.ConnectCatalogue();
    if (agree) {
        // FIRMA1 has a plain path without the server's name, so it is unchecked, while the
        // catalogue's own row is checked.
        QCOMPARE(dump(s.databases()), (QStringList{"VuvuraZOR|?|" + cat + "||1.0.0.1||x",
                                                   "FIRMA1|?|/data/firma1.fdb||||-"}));
        QVERIFY(h->op.boxes.isEmpty());
    } else {
        QVERIFY(s.databases().isEmpty());
        QCOMPARE(h->op.boxTexts(), QStringList{kUpgradeQuestion});
    }
    QCOMPARE(otherAttachments(cat), 0);
}

void TestCatalogue::failedUpgradeChangesNothing()
{
    // VERSION is there already, so the first statement fails and the second is not tried.
    const QString cat = createCatalogue(QStringLiteral("pola"), {
        QStringLiteral("create table MODUL (ID integer not null primary key, VERZIJA varchar(15))"),
        QStringLiteral("create table ALIAS (IME varchar(40) not null primary key, STAZA varchar(255), "
                       "LAST_UPD timestamp, VERSION varchar(15))"),
        QStringLiteral("insert into MODUL values (99, '1.0.0.1')"),
    });
    auto h = harness();
    MainState &s = h->s();
    s.setVuvuraZORPath(cat);
    h->op.boxReplies << Operator::Yes;

    s.ConnectCatalogue();

    // MODUL has no LAST_UPD, which brings up the question; after Yes, adding VERSION fails because
    // ALIAS already has it. LAST_UPD must then still be absent from MODUL.
    QCOMPARE(h->op.boxTexts(), (QStringList{kUpgradeQuestion, kUpgradeFailed}));
    QCOMPARE(h->op.boxes.at(1).icon, Operator::Error);
    QVERIFY(!columnExists(cat, QStringLiteral("MODUL"), QStringLiteral("LAST_UPD")));
    QVERIFY(s.databases().isEmpty());
    QCOMPARE(otherAttachments(cat), 0);
}

void TestCatalogue::failedRead_data()
{
    QTest::addColumn<QString>("target");  // "unreachable", "wrong password" or "no VERSION"
    QTest::addColumn<bool>("autoMode");
    QTest::addColumn<int>("rowsKept");

    QTest::newRow("unreachable, unattended") << "unreachable" << true << 0;
    QTest::newRow("unreachable, interactive") << "unreachable" << false << 0;
    QTest::newRow("wrong password, unattended") << "wrong password" << true << 0;
    QTest::newRow("wrong password, interactive") << "wrong password" << false << 0;
    // One row is kept because MODUL is complete here: the configuration entry is already in the
    // list when reading ALIAS fails on the absent column. The other targets fail on attaching,
    // before there is an entry.
    QTest::newRow("ALIAS without VERSION, unattended") << "no VERSION" << true << 1;
    QTest::newRow("ALIAS without VERSION, interactive") << "no VERSION" << false << 1;
}

void TestCatalogue::failedRead()
{
    QFETCH(QString, target);
    QFETCH(bool, autoMode);
    QFETCH(int, rowsKept);

    static QString noVersion;
    QString cat;
    QString password = m_password;
    if (target == QLatin1String("unreachable")) {
        cat = m_server + QLatin1Char(':') + m_dbs.filePath(QStringLiteral("nema/nema.fdb"));
    } else if (target == QLatin1String("wrong password")) {
        static QString anyCatalogue;
        if (anyCatalogue.isEmpty())
            anyCatalogue = createCatalogue(QStringLiteral("lozinka"), oldCatalogueSchema());
        cat = anyCatalogue;
        password = QStringLiteral("pogresna");
    } else {
        if (noVersion.isEmpty()) {
            noVersion = createCatalogue(QStringLiteral("bez_verzije"), {
                QStringLiteral("create table MODUL (ID integer not null primary key, VERZIJA varchar(15), LAST_UPD timestamp)"),
                QStringLiteral("create table ALIAS (IME varchar(40) not null primary key, STAZA varchar(255), LAST_UPD timestamp)"),
                QStringLiteral("insert into MODUL values (99, '1.0.0.1', null)"),
                QStringLiteral("insert into ALIAS values ('FIRMA1', '/data/firma1.fdb', null)"),
            });
        }
        cat = noVersion;
    }
    auto h = std::make_unique<Harness>(m_server, password);
    MainState &s = h->s();
    s.Create(autoMode ? QStringLiteral("-A") : QString());
    s.setVuvuraZORPath(cat);
    DatabaseEntry old;
    old.Alias = QStringLiteral("STARI");
    old.Path = QStringLiteral("/x.fdb");
    s.databases().append(old);
    const int logRowsBefore = s.log().count();

    s.ConnectCatalogue();

    // Never the upgrade question (the error is not about LAST_UPD). Interactively the
    // server's message is shown once, else an empty list would pass for an empty catalogue;
    // unattended nothing is shown.
    if (autoMode) {
        QVERIFY(h->op.boxes.isEmpty());
    } else {
        QCOMPARE(h->op.boxes.size(), 1);
        QCOMPARE(h->op.boxes.first().icon, Operator::Error);
        const QString text = h->op.boxes.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("Nije uspelo otvaranje Config baze\n")), qPrintable(text));
        if (target == QLatin1String("wrong password"))
            QVERIFY2(text.contains(QLatin1String("password"), Qt::CaseInsensitive), qPrintable(text));
        if (target == QLatin1String("no VERSION"))
            QVERIFY2(text.contains(QLatin1String("VERSION")), qPrintable(text));
    }
    QCOMPARE(h->op.busyDepth, 0);
    QCOMPARE(s.databases().count(), rowsKept);
    if (rowsKept)
        QCOMPARE(s.databases().at(0).Alias, QStringLiteral("VuvuraZOR"));
    if (autoMode) {
        QCOMPARE(h->notifier.sent, QList<int>{CompanionNotifier::CatalogueFailed});
        QCOMPARE(s.log().count(), logRowsBefore + 1);
        const LogRow &row = s.log().rows().last();
        QCOMPARE(row.Source, QStringLiteral("Info"));
        QCOMPARE(row.Level, int(LogError));
        QVERIFY2(row.Result.endsWith(QStringLiteral(": Nije uspelo otvaranje Config baze")), qPrintable(row.Result));
    } else {
        QVERIFY(h->notifier.sent.isEmpty());
        QCOMPARE(s.log().count(), logRowsBefore);
    }
    if (target != QLatin1String("unreachable"))
        QCOMPARE(otherAttachments(cat), 0);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
