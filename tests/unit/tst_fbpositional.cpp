#include "catalog/fb/FbStatement.h"

#include <QtTest>

// Named markers of the statements the program writes become "?"; nothing inside a
// literal, a quoted name or a comment is taken for a marker.
class TestFbPositional : public QObject
{
    Q_OBJECT
private slots:
    void toPositional_data();
    void toPositional();
};

void TestFbPositional::toPositional_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("one marker") << QStringLiteral("update X set A = :VRED")
                                << QStringLiteral("update X set A = ?") << QStringList{QStringLiteral("VRED")};
    QTest::newRow("names in order, upper case, repeats kept")
        << QStringLiteral("update X set A = :a, B = :Ime_2$ where C = :a")
        << QStringLiteral("update X set A = ?, B = ? where C = ?")
        << QStringList{QStringLiteral("A"), QStringLiteral("IME_2$"), QStringLiteral("A")};
    QTest::newRow("marker next to punctuation") << QStringLiteral("values(:A,:B)") << QStringLiteral("values(?,?)")
                                                << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("string literal") << QStringLiteral("select ':X' from T where A = :Y")
                                    << QStringLiteral("select ':X' from T where A = ?") << QStringList{QStringLiteral("Y")};
    QTest::newRow("doubled quote stays inside the literal")
        << QStringLiteral("select 'it''s :X' from T where A = :Y")
        << QStringLiteral("select 'it''s :X' from T where A = ?") << QStringList{QStringLiteral("Y")};
    QTest::newRow("quoted identifier") << QStringLiteral("select \"a:X\" from T where A = :Y")
                                       << QStringLiteral("select \"a:X\" from T where A = ?") << QStringList{QStringLiteral("Y")};
    QTest::newRow("line comment") << QStringLiteral("select 1 -- :X\nfrom T where A = :Y")
                                  << QStringLiteral("select 1 -- :X\nfrom T where A = ?") << QStringList{QStringLiteral("Y")};
    QTest::newRow("block comment") << QStringLiteral("select /* :X */ 1 from T where A = :Y")
                                   << QStringLiteral("select /* :X */ 1 from T where A = ?") << QStringList{QStringLiteral("Y")};
    QTest::newRow("q-literal") << QStringLiteral("select q'{it's :X}' from T where A = :Y")
                               << QStringLiteral("select q'{it's :X}' from T where A = ?") << QStringList{QStringLiteral("Y")};
    QTest::newRow("q at the end of a name is no q-literal")
        << QStringLiteral("select seq':X' from T") << QStringLiteral("select seq':X' from T") << QStringList{};
    QTest::newRow("colon without a name") << QStringLiteral("select 1 : 2, ':' from T")
                                          << QStringLiteral("select 1 : 2, ':' from T") << QStringList{};
    QTest::newRow("unterminated literal is left to the server")
        << QStringLiteral("select 'abc :X") << QStringLiteral("select 'abc :X") << QStringList{};
    QTest::newRow("Serbian text") << QStringLiteral("update T set S = 'čćšđž' where A = :ŽX")
                                  << QStringLiteral("update T set S = 'čćšđž' where A = :ŽX") << QStringList{};
}

void TestFbPositional::toPositional()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const FbStatement::Positional result = FbStatement::toPositional(sql);
    QCOMPARE(result.sql, positional);
    QCOMPARE(result.names, names);
}

QTEST_GUILESS_MAIN(TestFbPositional)
#include "tst_fbpositional.moc"
