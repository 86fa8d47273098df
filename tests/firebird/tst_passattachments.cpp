#include "app/MainState.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "script/ScriptView.h"

#include "RunInstallation.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

namespace {

const QString kConfig = QStringLiteral(R"(Config
/**01.02.2011 - Korisnici*/
/*Verz:1.0.0.1
//begin
CREATE TABLE KORISNICI (ID INTEGER);
//end
/**end
)");

// One version: the DDL lines, then the procedure P_UPIS, the trigger T_UPIS and the call
// of P_UPIS, each only when the case has it.
QString firmaScript(const QStringList &ddl, bool procedure, bool trigger, bool call, const QString &program)
{
    QString s = QStringLiteral("Firma\n/**01.03.2011 - Prolazi*/\n/*Verz:1.0.1.0\n//begin\n");
    for (const QString &line : ddl)
        s += line + QLatin1Char('\n');
    s += QStringLiteral("//end\n");
    if (procedure)
        s += QStringLiteral("/*Proc:P_UPIS;\n");
    if (trigger)
        s += QStringLiteral("/*Trig:T_UPIS;\n");
    if (call)
        s += QStringLiteral("/*ExProc:P_UPIS;\n");
    if (!program.isEmpty())
        s += QStringLiteral("/*ExProg:") + program + QStringLiteral(";\n");
    return s + QStringLiteral("/**end\n");
}

QString sourceFile(const QString &create)
{
    return QStringLiteral("SET TERM ^ ;\n") + create + QStringLiteral("\n^\nSET TERM ; ^\n");
}

// The procedure notes the attachment it runs on, then does the case's work.
QString procedure(const QString &body)
{
    return sourceFile(QStringLiteral("CREATE OR ALTER PROCEDURE P_UPIS\nAS\nBEGIN\n"
                                     "  INSERT INTO VEZE (KORAK, VEZA) VALUES ('poziv', CURRENT_CONNECTION);\n")
                      + body + QStringLiteral("\nEND"));
}

QString trigger(const QString &body)
{
    return sourceFile(QStringLiteral("CREATE OR ALTER TRIGGER T_UPIS FOR STAVKE ACTIVE BEFORE INSERT POSITION 0\n"
                                     "AS\nBEGIN\n")
                      + body + QStringLiteral("\nEND"));
}

// Statements that set a database up as an earlier version left it.
void prepare(const QString &db, const QStringList &statements)
{
    RunInstallation::execute(db, QStringList{QStringLiteral("CREATE TABLE VEZE (KORAK VARCHAR(20), VEZA INTEGER)")}
                                     + statements);
}

QStringList column(const QString &db, const QString &sql)
{
    QStringList out;
    for (const QVariant &v : RunInstallation::query(db, sql))
        out << v.toString();
    return out;
}

qint64 attachmentsSince(const QString &db, qint64 held)
{
    FbAttachment probe;
    probe.attach(db, TestEnv::firebirdPassword());
    const qint64 id = RunInstallation::currentConnection(probe);
    probe.detach();
    // Neither the held attachment nor the probe is the program's.
    return id - held - 1;
}

} // namespace

// The passes of one database share one attachment: what a pass commits is seen by the
// passes after it, and the program run outside the database still finds it let go.
class TestPassAttachments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metadataSeenByTheNextPass_data();
    void metadataSeenByTheNextPass();
    void attachmentsOfOneDatabase();
};

void TestPassAttachments::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

void TestPassAttachments::metadataSeenByTheNextPass_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("ddl");
    QTest::addColumn<QString>("procedureBody");
    QTest::addColumn<QString>("triggerBody");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("expected");

    const QString noteDdl = QStringLiteral("INSERT INTO VEZE (KORAK, VEZA) VALUES ('ddl', CURRENT_CONNECTION);");
    const QString stavke = QStringLiteral("CREATE TABLE STAVKE (ID INTEGER, NAZIV VARCHAR(20));");

    QTest::newRow("procedure created, called in the call pass")
        << QStringList() << QStringList{noteDdl, stavke}
        << QStringLiteral("  INSERT INTO STAVKE (ID, NAZIV) VALUES (1, 'poziv');") << QString()
        << QStringLiteral("SELECT ID || ':' || NAZIV FROM STAVKE") << QStringList{QStringLiteral("1:poziv")};

    // The procedure is compiled before the trigger exists; its insert fires it all the same.
    QTest::newRow("trigger created, fired by the call pass")
        << QStringList() << QStringList{noteDdl, stavke}
        << QStringLiteral("  INSERT INTO STAVKE (ID) VALUES (2);")
        << QStringLiteral("  NEW.NAZIV = 'okidac';")
        << QStringLiteral("SELECT ID || ':' || NAZIV FROM STAVKE") << QStringList{QStringLiteral("2:okidac")};

    // The DDL pass uses the table before altering it: the attachment knew its old shape.
    QTest::newRow("table altered in DDL, used by the procedure")
        << QStringList{QStringLiteral("CREATE TABLE STAVKE (ID INTEGER)")}
        << QStringList{noteDdl, QStringLiteral("INSERT INTO STAVKE (ID) VALUES (3);"),
                       QStringLiteral("ALTER TABLE STAVKE ADD NAZIV VARCHAR(20);"),
                       QStringLiteral("ALTER TABLE STAVKE ADD CENA INTEGER DEFAULT 7;")}
        << QStringLiteral("  INSERT INTO STAVKE (ID, NAZIV) VALUES (4, 'nova kolona');") << QString()
        << QStringLiteral("SELECT ID || ':' || COALESCE(NAZIV, '-') || ':' || COALESCE(CENA, '-') FROM STAVKE ORDER BY ID")
        << QStringList{QStringLiteral("3:-:-"), QStringLiteral("4:nova kolona:7")};

    // The DDL pass runs the old body of the procedure; the call pass runs the new one.
    QTest::newRow("procedure run in DDL, replaced, called again")
        << QStringList{QStringLiteral("CREATE TABLE STAVKE (ID INTEGER, NAZIV VARCHAR(20))"),
                       QStringLiteral("CREATE PROCEDURE P_UPIS AS BEGIN INSERT INTO STAVKE (ID, NAZIV) "
                                      "VALUES (5, 'stara'); END")}
        << QStringList{noteDdl, QStringLiteral("EXECUTE PROCEDURE P_UPIS;")}
        << QStringLiteral("  INSERT INTO STAVKE (ID, NAZIV) VALUES (6, 'nova');") << QString()
        << QStringLiteral("SELECT ID || ':' || NAZIV FROM STAVKE ORDER BY ID")
        << QStringList{QStringLiteral("5:stara"), QStringLiteral("6:nova")};

    // The DDL pass fires the old trigger; the call pass fires its new body.
    QTest::newRow("trigger fired in DDL, replaced, fired again")
        << QStringList{QStringLiteral("CREATE TABLE STAVKE (ID INTEGER, NAZIV VARCHAR(20))"),
                       QStringLiteral("CREATE TRIGGER T_UPIS FOR STAVKE ACTIVE BEFORE INSERT POSITION 0 AS "
                                      "BEGIN NEW.NAZIV = 'stari'; END")}
        << QStringList{noteDdl, QStringLiteral("INSERT INTO STAVKE (ID) VALUES (7);")}
        << QStringLiteral("  INSERT INTO STAVKE (ID) VALUES (8);") << QStringLiteral("  NEW.NAZIV = 'novi';")
        << QStringLiteral("SELECT ID || ':' || NAZIV FROM STAVKE ORDER BY ID")
        << QStringList{QStringLiteral("7:stari"), QStringLiteral("8:novi")};

    // A table dropped in DDL and made again with other columns.
    QTest::newRow("table made anew in DDL, used by the procedure")
        << QStringList{QStringLiteral("CREATE TABLE STAVKE (STARO INTEGER)"),
                       QStringLiteral("INSERT INTO STAVKE (STARO) VALUES (1)")}
        << QStringList{noteDdl, QStringLiteral("SELECT COUNT(*) FROM STAVKE;"), QStringLiteral("DROP TABLE STAVKE;"),
                       stavke}
        << QStringLiteral("  INSERT INTO STAVKE (ID, NAZIV) VALUES (9, 'nova tabela');") << QString()
        << QStringLiteral("SELECT ID || ':' || NAZIV FROM STAVKE") << QStringList{QStringLiteral("9:nova tabela")};
}

void TestPassAttachments::metadataSeenByTheNextPass()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, ddl);
    QFETCH(QString, procedureBody);
    QFETCH(QString, triggerBody);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);

    RunInstallation inst;
    inst.writeConfigScript(kConfig);
    const bool hasTrigger = !triggerBody.isEmpty();
    inst.writeFirmaScript(firmaScript(ddl, true, hasTrigger, true, QString()));
    inst.writeProcedure(QStringLiteral("P_UPIS"), procedure(procedureBody));
    if (hasTrigger)
        inst.writeTrigger(skFirma, QStringLiteral("T_UPIS"), trigger(triggerBody));
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), false);
    const QString db = inst.createDatabase(QStringLiteral("a"));
    inst.addDatabase(QStringLiteral("FIRMA_A"), db, QStringLiteral("01.01.2011"));
    prepare(db, before);
    MainState &s = inst.state();
    s.options().NastPosleGres = false;
    QVERIFY(inst.loadScripts());

    s.RunUpdate();

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    const QStringList errors = inst.logRows().filter(QStringLiteral("|1"));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(column(db, check), expected);
    // The DDL pass and the call pass ran on one attachment.
    QCOMPARE(column(db, QStringLiteral("SELECT KORAK FROM VEZE ORDER BY KORAK")),
             (QStringList{QStringLiteral("ddl"), QStringLiteral("poziv")}));
    QCOMPARE(column(db, QStringLiteral("SELECT COUNT(DISTINCT VEZA) FROM VEZE")), QStringList{QStringLiteral("1")});
}

void TestPassAttachments::attachmentsOfOneDatabase()
{
    RunInstallation inst;
    inst.writeConfigScript(kConfig);
    // The program looks for the run's attachment while it runs: there must be none.
    const QString seen = inst.path(QStringLiteral("seen.txt"));
    const QString program = inst.writeProgram(
        QStringLiteral("prog.sh"),
        QStringLiteral("echo run >> '%1'; sleep 1").arg(seen));
    inst.writeFirmaScript(firmaScript({QStringLiteral("CREATE TABLE STAVKE (ID INTEGER, NAZIV VARCHAR(20));")}, true,
                                      true, true, program));
    inst.writeProcedure(QStringLiteral("P_UPIS"), procedure(QStringLiteral("  INSERT INTO STAVKE (ID) VALUES (1);")));
    inst.writeTrigger(skFirma, QStringLiteral("T_UPIS"), trigger(QStringLiteral("  NEW.NAZIV = 'okidac';")));
    inst.addDatabase(QStringLiteral("VuvuraZOR"), inst.createDatabase(QStringLiteral("config")),
                     QStringLiteral("01.01.2011"), false);
    const QString db = inst.createDatabase(QStringLiteral("a"));
    inst.addDatabase(QStringLiteral("FIRMA_A"), db, QStringLiteral("01.01.2011"));
    prepare(db, {});
    MainState &s = inst.state();
    QVERIFY(inst.loadScripts());

    // Held through the run so that the database stays open and its attachment numbers
    // count the run's attachments one by one.
    FbAttachment held;
    held.attach(db, TestEnv::firebirdPassword());
    const qint64 heldId = RunInstallation::currentConnection(held);
    // What the run's attachments are while the program runs, seen from the held one.
    QStringList attachedDuringProgram;
    inst.onPump([&] {
        if (!QFile::exists(seen) || !attachedDuringProgram.isEmpty())
            return;
        FbTransaction tr(held);
        FbStatement q(held);
        q.open(tr, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                  "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        q.next();
        attachedDuringProgram << q.value(0).toString();
        q.close();
        tr.commit();
    });

    s.RunUpdate();
    // Counted before the test's own queries attach.
    const qint64 attachments = attachmentsSince(db, heldId);

    QVERIFY2(inst.boxTexts().isEmpty(), qPrintable(inst.boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(column(db, QStringLiteral("SELECT ID || ':' || NAZIV FROM STAVKE")), QStringList{QStringLiteral("1:okidac")});
    QVERIFY(QFile::exists(seen));
    QCOMPARE(attachedDuringProgram, QStringList{QStringLiteral("0")});
    // One look at the database before the run (which file it is), one attachment for the
    // four passes, one to record the program after it ran.
    QCOMPARE(attachments, qint64(3));
    held.detach();
}

QTEST_GUILESS_MAIN(TestPassAttachments)
#include "tst_passattachments.moc"
