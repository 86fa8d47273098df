/*
 * Checks how ScriptText::SplitDdlStatements cuts a multi-line segment into statements.
 * splitDdl_data supplies segments with their expected lists, and Qt Test runs splitDdl once per
 * row.
 */
#include "script/ScriptText.h"

#include <QtTest>

class TestScriptText : public QObject
{
    Q_OBJECT
private slots:
    void splitDdl_data();
    void splitDdl();
};

void TestScriptText::splitDdl_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QStringList>("statements");
    const QString crlf = QStringLiteral("\r\n");
    // Lines are trimmed and joined with a blank after each one: "  alter table A" and "add Y
    // integer;" give "alter table A add Y integer; ".
    QTest::newRow("two statements, comment line left out")
        << (QStringList{"create table A (X integer);", "/* kommentar */", "  alter table A", "add Y integer;"}.join(crlf))
        << QStringList{"create table A (X integer); ", "alter table A add Y integer; "};
    // A ; inside a line does not split; the statement ends where a line ends with ;.
    QTest::newRow("two statements on one line form one")
        << QStringLiteral("update A set X=1; update A set X=2;")
        << QStringList{"update A set X=1; update A set X=2; "};
    QTest::newRow("comment holding /* after -- is dropped")
        << (QStringList{"update A set X=1 -- /* stari", ";"}.join(crlf))
        << QStringList{"; "};
    QTest::newRow("text after the last ; is not executed")
        << (QStringList{"drop table A;", "drop table B"}.join(crlf))
        << QStringList{"drop table A; "};
    QTest::newRow("empty segment") << QString() << QStringList{};
    // The empty line adds its own blank, hence two blanks before "from".
    QTest::newRow("blank lines keep one blank each")
        << (QStringList{"select 1", "", "from rdb$database;"}.join(crlf))
        << QStringList{"select 1  from rdb$database; "};
}

void TestScriptText::splitDdl()
{
    QFETCH(QString, segment);
    QFETCH(QStringList, statements);
    QCOMPARE(ScriptText::SplitDdlStatements(segment), statements);
}

QTEST_APPLESS_MAIN(TestScriptText)
#include "tst_scripttext.moc"
