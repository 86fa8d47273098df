/*
 * Exercises the Firebird classes for attachments, transactions, statements, services and
 * information requests against a running server. One shared database is created before the first
 * test and dropped after the last; tests of statements use it through m_att, each with tables of
 * its own. Tests that back up, restore, validate or shut down a database create a separate file,
 * because such work would disturb the shared attachment. A statement runs within a transaction of
 * the same attachment, and errors arrive as FbError, whose text and codes are compared with what
 * the server reports.
 */
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbInfo.h"
#include "catalog/fb/FbServices.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"

#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The thin Firebird layer against the private server (scripts/firebird.sh).
class TestFbAccess : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and cleanupTestCase() last, with the other slots in their declared
    // order. A slot ending in _data supplies the rows for the test of the same name.
    void initTestCase();
    void cleanupTestCase();

    void wrongPasswordGivesServerText();
    void ddlThenDmlEachInItsOwnTransaction();
    void failingStatementIsRolledBack_data();
    void failingStatementIsRolledBack();
    void colonInScriptTextIsNoParameter();
    void namedParametersAreBound();
    void namedParameterMistakesAreReported_data();
    void namedParameterMistakesAreReported();
    void serbianTextRoundTrips();
    void valuesAreRead_data();
    void valuesAreRead();
    void statementLongerThan64KB();
    void destructorsRollBackAndDetach();

    void validationOfCleanDatabaseReportsNothing();
    void serviceFailureCarriesServerText();
    void backupThenRestoreOverTheSameDatabase();
    void shutdownKeepsOthersOutAndOnlineLetsThemIn();
    void singleShutdownAllowsOneAttachment();
    void attachmentsGiveOneUserNameEach();

private:
    // Attachments need "server:file", while the services are already connected to a server and
    // take the bare file name. Mixing up the two forms is the easiest mistake to make here.
    QString connection(const QString &file) const { return m_server + QLatin1Char(':') + file; }
    QString newDatabaseFile(const QString &name) const { return m_dir->filePath(name + QStringLiteral(".fdb")); }
    void createDatabase(const QString &file);
    void exec(FbAttachment &attachment, const QString &sql);

    // The server, the password and the directory are known only once initTestCase() has run, so
    // they start out empty.
    QString m_server;
    QString m_password;
    // A pointer, because the directory can be created only after its location has been read from
    // the environment.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db; // connection string of the shared database
    // Declared last and so destroyed first, before the temporary directory is removed.
    FbAttachment m_att;
};

// Prepares what the tests share: the server and password, a temporary directory and one attached
// database. The tests assume that m_att stays attached to the end.
void TestFbAccess::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("TRELVO_FB_SERVER is not set: start the private server with scripts/firebird.sh start "
              "and eval \"$(bash scripts/firebird.sh env)\"");
    m_server = TestEnv::firebirdServer();
    m_password = TestEnv::firebirdPassword();
    // The server opens the database files itself, so the directory must be one that it can reach
    // too. Without a configured directory the system's temporary one is used.
    QString base = TestEnv::firebirdDataDir();
    if (base.isEmpty())
        base = QDir::tempPath();
    // QTemporaryDir replaces the XXXXXX with random characters, so runs at the same time do not
    // share files.
    m_dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("tst_fbaccess-XXXXXX")));
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    const QString file = newDatabaseFile(QStringLiteral("shared"));
    m_db = connection(file);
    m_att.createDatabase(m_db, m_password);
    QVERIFY(m_att.isAttached());
}

void TestFbAccess::cleanupTestCase()
{
    // The check covers a run that ended before the database was created, since there is nothing to
    // drop then.
    if (m_att.isAttached())
        m_att.dropDatabase();
}

// Creates a database with a known content, table T with the single row (1, 'prvi'), and leaves no
// attachment behind. The service tests need that, because an open attachment would get in the way
// of a restore or a shutdown.
void TestFbAccess::createDatabase(const QString &file)
{
    FbAttachment att;
    att.createDatabase(connection(file), m_password);
    exec(att, QStringLiteral("create table T (ID integer not null primary key, S varchar(40))"));
    exec(att, QStringLiteral("insert into T (ID, S) values (1, 'prvi')"));
    att.detach();
}

// Gives each statement its own committed transaction, so a new table can be used by the next call.
// If the statement fails, FbError leaves the function before commit() and the destructor of the
// transaction rolls back.
void TestFbAccess::exec(FbAttachment &attachment, const QString &sql)
{
    FbTransaction tr(attachment);
    FbStatement st(attachment);
    st.executeScript(tr, sql);
    tr.commit();
}

// The server's own text must reach the caller, along with both error codes, and the object must
// not count as attached after the failure.
void TestFbAccess::wrongPasswordGivesServerText()
{
    FbAttachment att;
    try {
        att.attach(m_db, m_password + QStringLiteral("x"));
        QFAIL("attached with a wrong password");
    } catch (const FbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("user name and password are not defined")), qPrintable(e.text()));
        QCOMPARE(e.sqlCode(), -902);
        QVERIFY(e.gdsCode() != 0);
    }
    QVERIFY(!att.isAttached());
}

void TestFbAccess::ddlThenDmlEachInItsOwnTransaction()
{
    // Script statements come with the trailing "; " of the script splitter.
    exec(m_att, QStringLiteral("create table DDL_DML (ID integer not null primary key, NAZIV varchar(20)); "));
    {
        FbTransaction tr(m_att);
        FbStatement st(m_att);
        // The trailing "; " must not reach the server as part of the statement, or it would be
        // refused. The same statement object then runs a second script within the same
        // transaction.
        st.executeScript(tr, QStringLiteral("insert into DDL_DML (ID, NAZIV) values (1, 'jedan'); "));
        QCOMPARE(st.rowsAffected(), 1);
        st.executeScript(tr, QStringLiteral("insert into DDL_DML (ID, NAZIV) values (2, 'dva')"));
        tr.commit();
        QVERIFY(!tr.isActive());
    }
    // A new transaction sees both rows, because the one before it was committed.
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    st.execute(tr, QStringLiteral("update DDL_DML set NAZIV = NAZIV || '!'"));
    QCOMPARE(st.rowsAffected(), 2);
    st.open(tr, QStringLiteral("select ID, NAZIV from DDL_DML order by ID"));
    QCOMPARE(st.columnCount(), 2);
    // Firebird stores unquoted names in capitals, and columnName() gives them back that way. The
    // lookup by name below ignores case, so "naziv" finds the same column.
    QCOMPARE(st.columnName(1), QStringLiteral("NAZIV"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toInt(), 1);
    QCOMPARE(st.value(QStringLiteral("naziv")).toString(), QStringLiteral("jedan!"));
    QVERIFY(st.next());
    QCOMPARE(st.value(QStringLiteral("NAZIV")).toString(), QStringLiteral("dva!"));
    // Two rows were inserted, so the third call of next() has to report the end.
    QVERIFY(!st.next());
    tr.commit();

    // a cursor left open when its transaction ended does not stand in the way
    FbTransaction first(m_att);
    // Two rows match but only one is fetched, so the cursor is still open at the commit. Opening
    // the next query must first clear what is left of it.
    st.open(first, QStringLiteral("select ID from DDL_DML order by ID"));
    QVERIFY(st.next());
    first.commit();
    FbTransaction second(m_att);
    st.open(second, QStringLiteral("select count(*) from DDL_DML"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toInt(), 2);
}

// Each row names a failing statement, the parts its message must contain and the SQL code. The
// primary key and the unique index share code -803 but have different texts, so the code alone
// would not tell them apart.
void TestFbAccess::failingStatementIsRolledBack_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("expected"); // parts of the error text, in order
    QTest::addColumn<int>("sqlCode");
    QTest::newRow("primary key") << QStringLiteral("insert into FAILS (ID, S) values (1, 'b')")
                                 << QStringList{QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint"),
                                                QStringLiteral("Problematic key value is (\"ID\" = 1)")}
                                 << -803;
    QTest::newRow("unique index") << QStringLiteral("insert into FAILS (ID, S) values (2, 'a')")
                                  << QStringList{QStringLiteral("attempt to store duplicate value"),
                                                 QStringLiteral("FAILS_S")}
                                  << -803;
    QTest::newRow("unknown column") << QStringLiteral("update FAILS set LAST_UPD = current_date")
                                    << QStringList{QStringLiteral("Column unknown"), QStringLiteral("LAST_UPD")}
                                    << -206;
    QTest::newRow("syntax") << QStringLiteral("insert into FAILS valus (3)")
                            << QStringList{QStringLiteral("Dynamic SQL Error"), QStringLiteral("Token unknown")}
                            << -104;
}

// Checks the layout of the error text, the order of its parts, and that a rollback also takes back
// the successful statement before the failing one.
void TestFbAccess::failingStatementIsRolledBack()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, expected);
    QFETCH(int, sqlCode);

    // The test runs once for each data row, so the table is created anew each time; its index goes
    // with the old table.
    exec(m_att, QStringLiteral("recreate table FAILS (ID integer not null primary key, S varchar(10))"));
    exec(m_att, QStringLiteral("create unique index FAILS_S on FAILS (S)"));
    exec(m_att, QStringLiteral("insert into FAILS (ID, S) values (1, 'a')"));

    FbTransaction tr(m_att);
    FbStatement st(m_att);
    // This insert succeeds. It is here to show that the rollback removes it together with the
    // failed statement.
    st.executeScript(tr, QStringLiteral("insert into FAILS (ID, S) values (10, 'ostaje li?')"));
    try {
        st.executeScript(tr, failing);
        QFAIL("the statement did not fail");
    } catch (const FbError &e) {
        // The lines are joined with CR LF. The expression two lines below looks for a line feed
        // without a carriage return in front of it, which would mean that some line was joined
        // differently.
        const QStringList lines = e.text().split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() >= 2, qPrintable(e.text()));
        QVERIFY2(!e.text().contains(QRegularExpression(QStringLiteral("[^\r]\n"))), qPrintable(e.text()));
        int at = 0;
        for (const QString &part : expected) {
            // The search in a string list matches whole entries, so the part is wrapped in ".*" on
            // both sides, and escaped because texts such as ("ID" = 1) contain special characters.
            // A missing part gives -1, which is below the starting value 0 and fails the check.
            // Two parts on the same line are accepted.
            const int line = int(lines.indexOf(QRegularExpression(QStringLiteral(".*%1.*").arg(QRegularExpression::escape(part)))));
            QVERIFY2(line >= at, qPrintable(QStringLiteral("'%1' not found in order in:\n%2").arg(part, e.text())));
            at = line;
        }
        QCOMPARE(e.sqlCode(), sqlCode);
        tr.rollback();
    }
    // The count is read in a new transaction, after the rollback. Of the two successful inserts
    // only the committed row (1, 'a') may remain.
    FbTransaction check(m_att);
    st.open(check, QStringLiteral("select count(*) from FAILS"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toLongLong(), 1); // the insert before the failure is gone
}

// executeScript() must pass text through without looking for parameters. Colons inside a literal,
// inside a comment and in a procedure body all have to arrive unchanged.
void TestFbAccess::colonInScriptTextIsNoParameter()
{
    exec(m_att, QStringLiteral("create table COLON (ID integer, S varchar(40))"));
    const QString script = QStringLiteral("insert into COLON (ID, S) values (1, 'vreme :X i :VRED') /* :Y */");
    {
        FbTransaction tr(m_att);
        FbStatement st(m_att);
        st.executeScript(tr, script);
        tr.commit();
    }
    // A PSQL body with :variables is script text too.
    exec(m_att, QStringLiteral("create procedure COLON_P (A integer) returns (B integer) as\n"
                               "begin\n  B = :A + 1;\n  suspend;\nend"));
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    st.open(tr, QStringLiteral("select S from COLON where ID = 1"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toString(), QStringLiteral("vreme :X i :VRED"));
    // The procedure ends its work with suspend, so it can be read like a table: 41 goes in and 42
    // comes back as one row.
    st.open(tr, QStringLiteral("select B from COLON_P(41)"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toInt(), 42);
}

// Covers the rules for named parameters: literals are left alone, names ignore case, one name may
// occur several times, and NULL and empty text are different values.
void TestFbAccess::namedParametersAreBound()
{
    exec(m_att, QStringLiteral("create table NAMED (ID integer not null primary key, S varchar(40), D date, N integer)"));
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    // The quoted ':VRED ostaje' is no marker, so no value is given for it. The key "n" in lower
    // case still fills :N.
    st.execute(tr, QStringLiteral("insert into NAMED (ID, S, D, N) values (:ID, ':VRED ostaje', :DAN, :N)"),
               {{QStringLiteral("ID"), 1}, {QStringLiteral("DAN"), QDate(2012, 12, 3)}, {QStringLiteral("n"), 5}});
    // An invalid QVariant is bound as NULL. The update of row 2 further down depends on it, since
    // it searches for "S is null".
    st.execute(tr, QStringLiteral("insert into NAMED (ID, S) values (:ID, :VRED)"),
               {{QStringLiteral("ID"), 2}, {QStringLiteral("VRED"), QVariant()}});
    // The marker :ID occurs twice and takes the same value both times, so the condition reads ID =
    // 1 or ID = 101. Only row 1 exists, hence one affected row.
    st.execute(tr, QStringLiteral("update NAMED set S = :VRED where ID = :ID or ID = :ID + 100"),
               {{QStringLiteral("VRED"), QStringLiteral("1.0.6.56")}, {QStringLiteral("ID"), 1}});
    QCOMPARE(st.rowsAffected(), 1);
    // QString() is a null string in Qt, yet it must be stored as empty text. One affected row also
    // confirms that S was NULL until now.
    st.execute(tr, QStringLiteral("update NAMED set S = :VRED where ID = 2 and S is null"),
               {{QStringLiteral("VRED"), QString()}});
    QCOMPARE(st.rowsAffected(), 1);
    tr.commit();

    FbTransaction read(m_att);
    // The marker may even be named like an SQL keyword.
    st.open(read, QStringLiteral("select ID, S, D, N from NAMED where ID >= :FROM order by ID"),
            {{QStringLiteral("FROM"), 1}});
    QVERIFY(st.next());
    QCOMPARE(st.value(QStringLiteral("S")).toString(), QStringLiteral("1.0.6.56"));
    QCOMPARE(st.value(QStringLiteral("D")).toDate(), QDate(2012, 12, 3));
    QCOMPARE(st.value(QStringLiteral("N")).toInt(), 5);
    QVERIFY(st.next());
    // the empty text stays an empty text, not NULL
    QVERIFY(!st.value(QStringLiteral("S")).isNull());
    QCOMPARE(st.value(QStringLiteral("S")).toString(), QString());
    QVERIFY(st.value(QStringLiteral("D")).isNull());
    QVERIFY(!st.next());
}

// The two mistakes mirror each other: a marker that gets no value, and a value that fits no
// marker, such as a misspelt name.
void TestFbAccess::namedParameterMistakesAreReported_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("message");
    QTest::newRow("marker without value")
        << QStringLiteral("select 1 from RDB$DATABASE where 1 = :A") << QVariantMap{}
        << QStringLiteral("No value for parameter :A");
    QTest::newRow("value without marker")
        << QStringLiteral("select 1 from RDB$DATABASE where 1 = :A")
        << QVariantMap{{QStringLiteral("A"), 1}, {QStringLiteral("VERD"), 2}}
        << QStringLiteral("The statement has no parameter :VERD");
}

// The message is compared as a whole, because it has to name the parameter in question.
void TestFbAccess::namedParameterMistakesAreReported()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(QString, message);
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    try {
        st.open(tr, sql, params);
        QFAIL("no error");
    } catch (const FbError &e) {
        QCOMPARE(e.text(), message);
    }
}

void TestFbAccess::serbianTextRoundTrips()
{
    // The text has 5 letters, a space and 5 letters, 11 characters in all. In UTF-8 it would take
    // 21 bytes, so the length of 11 bytes checked below shows that a single-byte character set is
    // used for storage.
    const QString text = QStringLiteral("čćšđž ČĆŠĐŽ");
    exec(m_att, QStringLiteral("create table SRB (ID integer, V varchar(20), C char(15), B blob sub_type text)"));
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    // The first row travels as part of the statement text and the second as bound values, because
    // the two ways convert the text separately. arg() replaces every %1, so one argument fills all
    // three columns.
    st.executeScript(tr, QStringLiteral("insert into SRB (ID, V, C, B) values (1, '%1', '%1', '%1')").arg(text));
    st.execute(tr, QStringLiteral("insert into SRB (ID, V, C, B) values (2, :T, :T, :T)"), {{QStringLiteral("T"), text}});
    tr.commit();

    FbTransaction read(m_att);
    st.open(read, QStringLiteral("select V, C, B, char_length(V), octet_length(V) from SRB order by ID"));
    for (int row = 1; row <= 2; ++row) {
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), text);
        // The CHAR(15) column is padded by the server with 4 spaces after the 11 characters.
        QCOMPARE(st.value(1).toString(), text); // CHAR comes back without its padding
        QCOMPARE(st.value(2).toString(), text);
        QCOMPARE(st.value(3).toInt(), 11); // one byte per letter: stored as WIN1250
        QCOMPARE(st.value(4).toInt(), 11);
    }
    // found by a WIN1250 literal in a query the program writes
    st.open(read, QStringLiteral("select count(*) from SRB where V = '%1'").arg(text));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toInt(), 2);
}

// The expected QVariant fixes the type as well as the value: a smallint comes back as int, a
// numeric as double. 9000000000 does not fit into 32 bits, so it needs qlonglong. A varchar keeps
// its trailing space, while a char loses its padding.
void TestFbAccess::valuesAreRead_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("integer") << QStringLiteral("cast(-7 as integer)") << QVariant(-7);
    QTest::newRow("smallint") << QStringLiteral("cast(99 as smallint)") << QVariant(99);
    QTest::newRow("bigint") << QStringLiteral("cast(9000000000 as bigint)") << QVariant(qlonglong(9000000000LL));
    QTest::newRow("numeric") << QStringLiteral("cast(12.34 as numeric(15,2))") << QVariant(12.34);
    QTest::newRow("double") << QStringLiteral("cast(0.5 as double precision)") << QVariant(0.5);
    QTest::newRow("varchar") << QStringLiteral("cast('ab ' as varchar(10))") << QVariant(QStringLiteral("ab "));
    QTest::newRow("char trimmed") << QStringLiteral("cast('ab' as char(6))") << QVariant(QStringLiteral("ab"));
    QTest::newRow("date") << QStringLiteral("date '2012-12-03'") << QVariant(QDate(2012, 12, 3));
    QTest::newRow("timestamp") << QStringLiteral("timestamp '2012-12-03 14:05:06.789'")
                               << QVariant(QDateTime(QDate(2012, 12, 3), QTime(14, 5, 6, 789)));
    QTest::newRow("time") << QStringLiteral("time '23:59:58'") << QVariant(QTime(23, 59, 58));
    QTest::newRow("boolean") << QStringLiteral("true") << QVariant(true);
    QTest::newRow("text blob") << QStringLiteral("cast('dug tekst' as blob sub_type text)")
                               << QVariant(QStringLiteral("dug tekst"));
    // An invalid QVariant as the expected value stands for NULL.
    QTest::newRow("null") << QStringLiteral("cast(null as integer)") << QVariant();
}

void TestFbAccess::valuesAreRead()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    // RDB$DATABASE has exactly one row, which makes it the usual place to evaluate a single
    // expression.
    st.open(tr, QStringLiteral("select %1 as V from RDB$DATABASE").arg(expression));
    QVERIFY(st.next());
    const QVariant v = st.value(QStringLiteral("V"));
    // NULL is handled first, because there is no type to compare for it.
    if (!expected.isValid()) {
        QVERIFY(v.isNull());
        return;
    }
    // The types are compared separately, since QVariant treats equal numbers of different integer
    // types as equal.
    QCOMPARE(v.typeId(), expected.typeId());
    // For two doubles QCOMPARE allows a tiny rounding difference, which 12.34 needs.
    if (expected.typeId() == QMetaType::Double)
        QCOMPARE(v.toDouble(), expected.toDouble());
    else
        QCOMPARE(v, expected);
    QVERIFY(!st.next());
}

// A length kept in 16 bits ends at 65535, and this statement has more than 70000 characters. The
// filler is a comment, so the result stays simple; if the text were cut off, the comment would
// have no end and the statement would fail.
void TestFbAccess::statementLongerThan64KB()
{
    QString sql = QStringLiteral("select 'kraj' from RDB$DATABASE /*");
    sql += QString(70000, QLatin1Char('x'));
    sql += QStringLiteral("*/");
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    st.open(tr, sql);
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toString(), QStringLiteral("kraj"));
}

// Four inserts are attempted, each ending in a different way, and a single query at the end shows
// which of them was kept.
void TestFbAccess::destructorsRollBackAndDetach()
{
    exec(m_att, QStringLiteral("create table DTOR (ID integer)"));
    {
        // The statement is destroyed before the transaction, in reverse order of declaration.
        FbTransaction tr(m_att);
        FbStatement st(m_att);
        st.executeScript(tr, QStringLiteral("insert into DTOR values (1)"));
        // no commit: leaving the scope rolls back
    }
    {
        // the attachment goes first; the transaction and statement left behind stay harmless
        auto att = std::make_unique<FbAttachment>();
        att->attach(m_db, m_password);
        FbTransaction tr(*att);
        FbStatement st(*att);
        st.executeScript(tr, QStringLiteral("insert into DTOR values (2)"));
        att.reset();
        // The transaction must have noticed that its attachment is gone, and the statement must
        // answer with FbError.
        QVERIFY(!tr.isActive());
        QVERIFY_THROWS_EXCEPTION(FbError, st.executeScript(tr, QStringLiteral("insert into DTOR values (3)")));
    }
    {
        // an explicit detach commits what is open
        FbAttachment att;
        att.attach(m_db, m_password);
        FbTransaction tr(att);
        FbStatement st(att);
        st.executeScript(tr, QStringLiteral("insert into DTOR values (4)"));
        // Moving hands the connection to the new object while a transaction is open. The old
        // object is no longer attached, and the transaction ends with the detach of the new one.
        FbAttachment moved(std::move(att));
        QVERIFY(!att.isAttached());
        moved.detach();
        QVERIFY(!tr.isActive());
    }
    FbTransaction tr(m_att);
    FbStatement st(m_att);
    // list() joins all IDs into one text. Rows 1 and 2 were rolled back and row 3 was refused, so
    // only 4 may appear.
    st.open(tr, QStringLiteral("select list(ID) from DTOR"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toString(), QStringLiteral("4"));
}

// A sound database produces no lines, neither in the result nor through the line handler.
void TestFbAccess::validationOfCleanDatabaseReportsNothing()
{
    const QString file = newDatabaseFile(QStringLiteral("validate"));
    createDatabase(file);
    FbServices svc;
    int pumps = 0;
    QStringList handed;
    // The pump is called while the service is running, so a program can keep its window alive
    // during long work. At least one call is expected even for a tiny database.
    svc.setPump([&] { ++pumps; });
    svc.setLineHandler([&](const QString &line) { handed << line; });
    svc.attach(m_server, m_password);
    const QStringList lines = svc.validate(file);
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(handed.isEmpty());
    QVERIFY(pumps >= 1);
    svc.detach();
    QVERIFY(!svc.isAttached());
}

// Errors of the service manager must carry the server text too, and neither a failed attach nor a
// failed backup may make the object unusable.
void TestFbAccess::serviceFailureCarriesServerText()
{
    FbServices svc;
    // The same object is attached with the right password on the next line.
    QVERIFY_THROWS_EXCEPTION(FbError, svc.attach(m_server, m_password + QStringLiteral("x")));
    svc.attach(m_server, m_password);
    const QString missing = m_dir->filePath(QStringLiteral("nema.fdb"));
    try {
        svc.backup(missing, missing + QStringLiteral("_Backup"));
        QFAIL("backup of a missing database succeeded");
    } catch (const FbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("nema.fdb")), qPrintable(e.text()));
    }
    // the attachment is still good for the next service
    const QString file = newDatabaseFile(QStringLiteral("afterfailure"));
    createDatabase(file);
    QVERIFY(svc.validate(file).isEmpty());
}

// A row is added after the backup, so its absence after the restore proves that the old content
// was replaced.
void TestFbAccess::backupThenRestoreOverTheSameDatabase()
{
    const QString file = newDatabaseFile(QStringLiteral("backup"));
    const QString backupFile = file + QStringLiteral("_Backup");
    createDatabase(file);

    FbServices svc;
    int pumps = 0;
    svc.setPump([&] { ++pumps; });
    svc.attach(m_server, m_password);
    QVERIFY(svc.backup(file, backupFile).isEmpty()); // not verbose
    // The test reads the size directly from the disk, so it must run on the same file system as
    // the server.
    QVERIFY(QFileInfo(backupFile).size() > 0);

    {
        FbAttachment att;
        // This attachment is closed again before the restore, which cannot replace a database that
        // is in use.
        att.attach(connection(file), m_password);
        exec(att, QStringLiteral("insert into T (ID, S) values (2, 'posle backupa')"));
        att.detach();
    }

    // The source comes first: the backup file and then the database, the reverse of the order in
    // backup().
    svc.restore(backupFile, file);
    QVERIFY(pumps >= 2);

    FbAttachment att;
    att.attach(connection(file), m_password);
    FbTransaction tr(att);
    FbStatement st(att);
    // MON$DATABASE has a single row, so the cross join adds the page size without multiplying the
    // rows of T. The list holds only 'prvi'; the row added after the backup is gone.
    st.open(tr, QStringLiteral("select list(S), max(MON$PAGE_SIZE) from T cross join MON$DATABASE"));
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toString(), QStringLiteral("prvi"));
    QCOMPARE(st.value(1).toInt(), 4096);
}

// Uses a second, ordinary user, because the default shutdown still admits SYSDBA and the effect
// would not show with that account.
void TestFbAccess::shutdownKeepsOthersOutAndOnlineLetsThemIn()
{
    const QString file = newDatabaseFile(QStringLiteral("shutdown"));
    createDatabase(file);
    const QString other = QStringLiteral("TRELVO_OTHER");
    const QString otherPassword = QStringLiteral("drugi");
    exec(m_att, QStringLiteral("create or alter user %1 password '%2'").arg(other, otherPassword));
    // The guard drops the user however the test ends, also when a check fails halfway. It is
    // declared before the attachments and so runs after they are destroyed.
    auto dropUser = qScopeGuard([&] { exec(m_att, QStringLiteral("drop user %1").arg(other)); });

    // This attachment exists before the shutdown, while att further down tries to connect after
    // it. Both cases have to be closed off.
    FbAttachment before;
    before.attach(connection(file), otherPassword, other);

    FbServices svc;
    svc.attach(m_server, m_password);
    svc.shutdown(file);

    // the forced shutdown ended the other user's attachment
    try {
        FbTransaction tr(before);
        FbStatement st(before);
        // The ended attachment is noticed only when it is used, so a query is needed to bring out
        // the error.
        st.open(tr, QStringLiteral("select 1 from RDB$DATABASE"));
        QFAIL("the other user's attachment survived the shutdown");
    } catch (const FbError &) {
    }
    FbAttachment att;
    try {
        att.attach(connection(file), otherPassword, other);
        QFAIL("another user attached to a database that is shut down");
    } catch (const FbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("shutdown")), qPrintable(e.text()));
    }
    // SYSDBA still works, with more than one attachment
    FbAttachment first, second;
    first.attach(connection(file), m_password);
    second.attach(connection(file), m_password);
    first.detach();
    second.detach();

    svc.bringOnline(file);
    // The same object whose attach was refused above must work once the database is online.
    att.attach(connection(file), otherPassword, other);
    QVERIFY(att.isAttached());
}

// Single mode admits one attachment in total, even for SYSDBA, unlike the default mode in the test
// before.
void TestFbAccess::singleShutdownAllowsOneAttachment()
{
    const QString file = newDatabaseFile(QStringLiteral("single"));
    createDatabase(file);
    FbServices svc;
    svc.attach(m_server, m_password);
    svc.shutdown(file, FbServices::ShutdownMode::Single);

    FbAttachment first, second;
    // Takes the only place there is, so the second attach must fail although the password is
    // right.
    first.attach(connection(file), m_password);
    try {
        second.attach(connection(file), m_password);
        QFAIL("a second attachment to a database in single mode");
    } catch (const FbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("shutdown")), qPrintable(e.text()));
    }
    first.detach();
    svc.bringOnline(file);
    // After the return to normal operation both objects attach side by side, including the one
    // that was refused.
    first.attach(connection(file), m_password);
    second.attach(connection(file), m_password);
}

// The request makes an attachment of its own and counts it, so an otherwise unused database
// already gives one name. Names are not merged: with att open the list holds SYSDBA twice, and its
// length is the number of attachments.
void TestFbAccess::attachmentsGiveOneUserNameEach()
{
    const QString file = newDatabaseFile(QStringLiteral("users"));
    createDatabase(file);
    QCOMPARE(FbInfo::attachmentUserNames(connection(file), QStringLiteral("SYSDBA"), m_password),
             QStringList{QStringLiteral("SYSDBA")});

    FbAttachment att;
    att.attach(connection(file), m_password);
    QCOMPARE(FbInfo::attachmentUserNames(connection(file), QStringLiteral("SYSDBA"), m_password),
             (QStringList{QStringLiteral("SYSDBA"), QStringLiteral("SYSDBA")}));

    try {
        FbInfo::attachmentUserNames(connection(file), QStringLiteral("SYSDBA"), m_password + QStringLiteral("x"));
        QFAIL("information request with a wrong password");
    } catch (const FbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("user name and password")), qPrintable(e.text()));
    }
}

// No test here needs a window, so an application object without a graphical part is enough and the
// program also runs where there is no display.
QTEST_GUILESS_MAIN(TestFbAccess)
#include "tst_fbaccess.moc"
