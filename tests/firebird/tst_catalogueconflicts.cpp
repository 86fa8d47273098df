/*
 * Checks how CatalogueConflicts finds catalogue rows that share a file with another row or with
 * the catalogue itself, or that carry its name. The setup slot creates a catalogue and two company
 * databases on the private server and makes sure the server alias VuvuraZOR can be opened. Test
 * rows are written with placeholders in braces, which expand() turns into real connection texts,
 * so one file can appear in several spellings. Find() gets the finished rows, and its findings are
 * compared as short texts of the form row:kind:other; two further tests look at the messages and
 * at how a single path is identified.
 */
#include "catalog/CatalogueConflicts.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"

#include "ScratchDatabases.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// The same file written another way: "//" or "/./" before its name.
QString spelt(const QString &path, const QString &joint)
{
    // With "/d/a.fdb" a joint of "//" gives "/d//a.fdb" and "/./" gives "/d/./a.fdb": a different
    // text for the same file.
    const QFileInfo f(path);
    return f.path() + joint + f.fileName();
}

QString describe(const QList<CatalogueConflicts::Conflict> &conflicts)
{
    // Indexed by the numeric value of the conflict's kind, so the three names have to stay in the
    // order of that enumeration. Row 2 sharing the file of catalogue row 0 reads "2:catalogue:0".
    static const char *const kinds[] = {"catalogue", "alias", "same"};
    QStringList out;
    for (const CatalogueConflicts::Conflict &c : conflicts)
        out << QStringLiteral("%1:%2:%3").arg(c.row).arg(QLatin1String(kinds[c.kind])).arg(c.otherRow);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Catalogue rows that point where an update must not go, found against the private
// server: the catalogue's own file, one file named by two rows, the name VUVURAZOR.
class TestCatalogueConflicts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowsPassedOver_data();
    void rowsPassedOver();
    void messagesNameBothRowsAndTheFile();
    void identityByTheServersWord();

private:
    QString expand(QString path) const;
    QList<DatabaseEntry> rows(const QStringList &aliases, const QStringList &paths, const QString &checked = {}) const;

    ScratchDatabases m_dbs;
    QString m_server;
    QString m_port;
    QString m_password;
    QString m_catalogue;   // files, without the server part
    QString m_a;
    QString m_b;
    QString m_aliasFile;   // the file of the server's alias VuvuraZOR
    // Records who made the alias's file, so that cleanup removes it only when this run created it.
    bool m_createdAliasFile = false;
};

void TestCatalogueConflicts::initTestCase()
{
    // The data directory is needed as well as the server, because the path of the alias's file is
    // put together from it.
    if (!TestEnv::firebirdAvailable() || TestEnv::firebirdDataDir().isEmpty())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
    m_server = TestEnv::firebirdServer();
    m_port = m_server.section(QLatin1Char('/'), 1);
    m_password = TestEnv::firebirdPassword();
    QVERIFY2(m_dbs.open(QStringLiteral("tst_catalogueconflicts")), qPrintable(m_dbs.errorString()));
    // Cuts after the first colon, which ends the server part. Without a colon indexOf gives -1,
    // and mid(0) returns the text whole.
    const auto fileOf = [](const QString &connection) { return connection.mid(connection.indexOf(QLatin1Char(':')) + 1); };
    m_catalogue = fileOf(m_dbs.create(QStringLiteral("katalog")));
    m_a = fileOf(m_dbs.create(QStringLiteral("firma_a")));
    m_b = fileOf(m_dbs.create(QStringLiteral("firma_b")));

    // The alias names one file of the server; made here when no other test has left it.
    m_aliasFile = QDir(TestEnv::firebirdDataDir()).filePath(QStringLiteral("vuvurazor.fdb"));
    const QString alias = m_server + QStringLiteral(":VuvuraZOR");
    // A successful attach means the file is already there and is left as it is. Any Firebird error
    // leads to an attempt to create it; if that fails too, the exception leaves the setup.
    try {
        FbAttachment a;
        a.attach(alias, m_password);
        a.detach();
    } catch (const FbError &) {
        FbAttachment a;
        a.createDatabase(alias, m_password);
        a.detach();
        m_createdAliasFile = true;
    }
}

void TestCatalogueConflicts::cleanupTestCase()
{
    m_dbs.dropAll();
    if (m_createdAliasFile) {
        FbAttachment a;
        a.attach(m_server + QStringLiteral(":VuvuraZOR"), m_password);
        a.dropDatabase();
    }
}

// Works on its own copy of the text. The closing brace is part of each placeholder, so replacing
// {a} leaves {a//} and {a/./} untouched and the order of these lines does not matter. The files
// behind {missing} and {missing2} are not created.
QString TestCatalogueConflicts::expand(QString path) const
{
    path.replace(QStringLiteral("{srv}"), m_server);
    path.replace(QStringLiteral("{port}"), m_port);
    path.replace(QStringLiteral("{cat}"), m_catalogue);
    path.replace(QStringLiteral("{cat//}"), spelt(m_catalogue, QStringLiteral("//")));
    path.replace(QStringLiteral("{a}"), m_a);
    path.replace(QStringLiteral("{a//}"), spelt(m_a, QStringLiteral("//")));
    path.replace(QStringLiteral("{a/./}"), spelt(m_a, QStringLiteral("/./")));
    path.replace(QStringLiteral("{b}"), m_b);
    path.replace(QStringLiteral("{aliasfile}"), m_aliasFile);
    path.replace(QStringLiteral("{missing}"), m_dbs.filePath(QStringLiteral("nema.fdb")));
    path.replace(QStringLiteral("{missing//}"), spelt(m_dbs.filePath(QStringLiteral("nema.fdb")), QStringLiteral("//")));
    path.replace(QStringLiteral("{missing2}"), m_dbs.filePath(QStringLiteral("nema2.fdb")));
    return path;
}

QList<DatabaseEntry> TestCatalogueConflicts::rows(const QStringList &aliases, const QStringList &paths,
                                                  const QString &checked) const
{
    QList<DatabaseEntry> out;
    // Both lists must have the same length, and checked must be empty or hold one character for
    // each row, since at() does not allow an index past the end.
    for (int i = 0; i < aliases.size(); ++i) {
        DatabaseEntry e;
        e.Alias = aliases.at(i);
        e.Path = expand(paths.at(i));
        e.Checked = checked.isEmpty() || checked.at(i) == QLatin1Char('x');
        out << e;
    }
    return out;
}

void TestCatalogueConflicts::rowsPassedOver_data()
{
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("checked"); // "x" checked, "-" not; empty: all checked
    QTest::addColumn<bool>("checkedOnly");
    QTest::addColumn<QString>("expected"); // row:kind:other ...

    const QString config = QStringLiteral("VuvuraZOR");
    QTest::newRow("nothing wrong") << QStringList{config, "FIRMA_A", "FIRMA_B"}
                                   << QStringList{"{srv}:{cat}", "{srv}:{a}", "{srv}:{b}"} << QString() << true
                                   << QString();
    QTest::newRow("catalogue's file by its path")
        << QStringList{config, "FIRMA_A", "KATALOG"} << QStringList{"{srv}:{cat}", "{srv}:{a}", "{srv}:{cat}"}
        << QString() << true << "2:catalogue:0";
    // Row 1 differs in host name and in path, and row 2 has no server part at all. Both must still
    // be recognised, the latter by way of the default server given to Find.
    QTest::newRow("catalogue's file spelt otherwise, without a server part")
        << QStringList{config, "KATALOG", "KATALOG2"}
        << QStringList{"{srv}:{cat}", "127.0.0.1/{port}:{cat//}", "{cat}"} << QString() << true
        << "1:catalogue:0 2:catalogue:0";
    // Comparing texts cannot link "VuvuraZOR" with a file path; the server has to say which file
    // the alias opens. The next case swaps the two sides.
    QTest::newRow("catalogue by the alias, row by the file")
        << QStringList{config, "FIRMA_A", "KATALOG"} << QStringList{"{srv}:VuvuraZOR", "{srv}:{a}", "{srv}:{aliasfile}"}
        << QString() << true << "2:catalogue:0";
    QTest::newRow("catalogue by the file, row by the alias")
        << QStringList{config, "KATALOG", "FIRMA_A"} << QStringList{"{srv}:{aliasfile}", "{srv}:VuvuraZOR", "{srv}:{a}"}
        << QString() << true << "1:catalogue:0";
    // Each row of the group reports one partner: row 1 names row 2, and rows 2, 4 and 5 name row
    // 1. Row 3 is another file and stays out.
    QTest::newRow("one file, four spellings")
        << QStringList{config, "FIRMA_A", "FIRMA_A2", "FIRMA_B", "FIRMA_A3", "FIRMA_A4"}
        << QStringList{"{srv}:{cat}", "{srv}:{a}", "{srv}:{a//}", "{srv}:{b}", "127.0.0.1/{port}:{a/./}", "{a}"}
        << QString() << true << "1:same:2 2:same:1 4:same:1 5:same:1";
    // The name alone is enough. Row 1 points to a company database and row 3 to a file that does
    // not exist, yet both are reported against row 0.
    QTest::newRow("VUVURAZOR in other letter case")
        << QStringList{config, "vuvurazor", "FIRMA_A", "VuvuraZor"}
        << QStringList{"{srv}:{cat}", "{srv}:{a}", "{srv}:{b}", "{srv}:{missing}"} << QString() << true
        << "1:alias:0 3:alias:0";
    // The server cannot name the file here, so the cleaned paths decide: rows 1 and 2 come down to
    // one path, while nema2.fdb in row 3 differs.
    QTest::newRow("unreachable rows, compared by their paths")
        << QStringList{config, "NEMA", "NEMA2", "NEMA3", "FIRMA_A"}
        << QStringList{"{srv}:{cat}", "{srv}:{missing}", "{srv}:{missing//}", "{srv}:{missing2}", "{srv}:{a}"}
        << QString() << true << "1:same:2 2:same:1";
    // Only row 1 is checked. Its twin in row 2 is not, so there is nothing left for it to clash
    // with. The following case has the same rows with checkedOnly off and finds all four
    // conflicts.
    QTest::newRow("unchecked rows take no part")
        << QStringList{config, "FIRMA_A", "FIRMA_A2", "KATALOG", "vuvurazor"}
        << QStringList{"{srv}:{cat}", "{srv}:{a}", "{srv}:{a//}", "{srv}:{cat}", "{srv}:{b}"} << "-x---" << true
        << QString();
    QTest::newRow("unchecked rows, all rows asked for")
        << QStringList{config, "FIRMA_A", "FIRMA_A2", "KATALOG", "vuvurazor"}
        << QStringList{"{srv}:{cat}", "{srv}:{a}", "{srv}:{a//}", "{srv}:{cat}", "{srv}:{b}"} << "-x---" << false
        << "1:same:2 2:same:1 3:catalogue:0 4:alias:0";
    // Row 0 is unchecked, yet the checked row 1 is still reported against it, because the
    // catalogue's file needs protecting whether or not it is itself to be updated.
    QTest::newRow("unchecked configuration row still guards its file")
        << QStringList{config, "KATALOG"} << QStringList{"{srv}:{cat}", "{srv}:{cat//}"} << "-x" << true
        << "1:catalogue:0";
}

void TestCatalogueConflicts::rowsPassedOver()
{
    QFETCH(QStringList, aliases);
    QFETCH(QStringList, paths);
    QFETCH(QString, checked);
    QFETCH(bool, checkedOnly);
    QFETCH(QString, expected);

    int pumped = 0;
    const QList<DatabaseEntry> list = rows(aliases, paths, checked);
    // The callback only counts its calls. It must have run at least once wherever a conflict is
    // expected; a case without conflicts makes no demand on it.
    const QList<CatalogueConflicts::Conflict> found =
        CatalogueConflicts::Find(list, m_password, checkedOnly, m_server, [&pumped] { ++pumped; });
    QCOMPARE(describe(found), expected);
    QVERIFY(pumped > 0 || expected.isEmpty());
    for (const CatalogueConflicts::Conflict &c : found) {
        QVERIFY(CatalogueConflicts::IsPassedOver(found, c.row));
        QVERIFY(c.message.startsWith(QStringLiteral("Baza '%1' je preskočena: ").arg(list.at(c.row).Alias)));
    }
    // Row 0 is the configuration database in each case, and it is the other rows that give way to
    // it.
    QVERIFY(!CatalogueConflicts::IsPassedOver(found, 0));
}

void TestCatalogueConflicts::messagesNameBothRowsAndTheFile()
{
    // One row for each outcome: rows 1 and 2 share a file, row 3 is the catalogue's file and row 4
    // bears its name. The findings come in row order, so found.at(0) belongs to row 1. O'BRIEN is
    // there for the apostrophe, which the messages double inside their quotes.
    const QList<DatabaseEntry> list =
        rows({QStringLiteral("VuvuraZOR"), QStringLiteral("O'BRIEN"), QStringLiteral("FIRMA_A"),
              QStringLiteral("KATALOG"), QStringLiteral("vuvurazor")},
             {QStringLiteral("{srv}:{cat}"), QStringLiteral("{srv}:{a}"), QStringLiteral("{srv}:{a//}"),
              QStringLiteral("{srv}:{cat//}"), QStringLiteral("{b}")});
    const QList<CatalogueConflicts::Conflict> found = CatalogueConflicts::Find(list, m_password, true, m_server);
    QCOMPARE(found.size(), 4);
    QCOMPARE(found.at(0).message,
             QStringLiteral("Baza 'O''BRIEN' je preskočena: vodi do istog fajla kao baza 'FIRMA_A' (%1).").arg(m_a));
    QCOMPARE(found.at(0).file, m_a);
    QCOMPARE(found.at(1).message,
             QStringLiteral("Baza 'FIRMA_A' je preskočena: vodi do istog fajla kao baza 'O''BRIEN' (%1).").arg(m_a));
    QCOMPARE(found.at(2).message,
             QStringLiteral("Baza 'KATALOG' je preskočena: vodi do fajla Config baze 'VuvuraZOR' (%1).").arg(m_catalogue));
    // The reason is the message without its opening words and the final full stop.
    QCOMPARE(found.at(2).reason,
             QStringLiteral("vodi do fajla Config baze 'VuvuraZOR' (%1)").arg(m_catalogue));
    // A clash of names gives the row's own file, here the second company database, and not that of
    // the catalogue.
    QCOMPARE(found.at(3).message,
             QStringLiteral("Baza 'vuvurazor' je preskočena: nosi ime Config baze 'VuvuraZOR' (velika i mala slova "
                            "se ne razlikuju), a vodi do fajla %1.").arg(m_b));
}

void TestCatalogueConflicts::identityByTheServersWord()
{
    // The server names the file behind an alias; a file it cannot open keeps the path as
    // written, cleaned, on the server it was asked on.
    const CatalogueConflicts::Identity alias =
        CatalogueConflicts::IdentityOf(m_server + QStringLiteral(":VuvuraZOR"), m_password, m_server);
    QVERIFY(alias.attached);
    QCOMPARE(alias.file, m_aliasFile);
    // The second call passes a bare path, so the default server completes it. Equal keys are what
    // make the two spellings count as one file.
    QCOMPARE(alias.key(), CatalogueConflicts::IdentityOf(m_aliasFile, m_password, m_server).key());

    const QString missing = spelt(m_dbs.filePath(QStringLiteral("nema.fdb")), QStringLiteral("/./"));
    const CatalogueConflicts::Identity gone =
        CatalogueConflicts::IdentityOf(QStringLiteral("127.0.0.1/%1:%2").arg(m_port, missing), m_password, m_server);
    QVERIFY(!gone.attached);
    QCOMPARE(gone.file, m_dbs.filePath(QStringLiteral("nema.fdb")));
    QCOMPARE(gone.server, QStringLiteral("localhost/") + m_port);

    // A wrong password is no way in either: the path stands for the file.
    const CatalogueConflicts::Identity refused =
        CatalogueConflicts::IdentityOf(m_server + QLatin1Char(':') + m_a, m_password + QStringLiteral("x"), m_server);
    QVERIFY(!refused.attached);
    QCOMPARE(refused.file, m_a);
}

QTEST_GUILESS_MAIN(TestCatalogueConflicts)
#include "tst_catalogueconflicts.moc"
