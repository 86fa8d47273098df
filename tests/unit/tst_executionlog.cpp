#include "results/ErrorResults.h"
#include "results/ErrorSummary.h"
#include "results/ErrorViewActions.h"
#include "results/ExecutionLog.h"
#include "results/OneLine.h"
#include "script/CommandStruct.h"

#include <QtTest>

namespace {

const QDateTime kNow(QDate(2012, 12, 3), QTime(14, 5, 31));

void fixClock(ExecutionLog &log)
{
    log.setClock([] { return kNow; });
}

// Kinds and log indices of the presentation after the header, e.g. "H0 D0 D2 H1 D1".
QString layout(const ExecutionLog &log)
{
    QStringList parts;
    for (int pos = 1; pos < log.viewCount(); ++pos) {
        const LogViewRow &v = log.viewRow(pos);
        parts << QStringLiteral("%1%2").arg(v.kind == LogViewRow::Heading ? 'H' : 'D').arg(v.logIndex);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestExecutionLog : public QObject
{
    Q_OBJECT
private slots:
    void addLogRow_numbersRowsFromOneAfterClear();
    void addLogRow_statusIconFollowsLevel_data();
    void addLogRow_statusIconFollowsLevel();
    void oneLine();

    void filterCondition_data();
    void filterCondition();
    void filter_hidesRowsAndEmptyHeadings();

    void group_emptyLogDoesNothing();
    void group_sortsBySourceKeepingOrder();
    void group_twiceEqualsOnce();
    void group_rowsAddedWhileGroupedJoinOnRegroup();

    void findErrorRowByLine();
    void findText_wrapsAround();

    void findInScript_data();
    void findInScript();
    void rowDetail_data();
    void rowDetail();

    void summaryLine_data();
    void summaryLine();
    void summaryLineAlias();
    void refreshSummary_rebuildsOnlyThatDatabase();
    void refreshSummary_unknownAliasChangesNothing();
    void longAlias_cutInTableButStillFound();

    void trigProcTable_lookups();
    void secondRun_startsWithEmptyTables();
};

void TestExecutionLog::addLogRow_numbersRowsFromOneAfterClear()
{
    ExecutionLog log;
    fixClock(log);
    QCOMPARE(log.AddLogRow(QStringLiteral("Info"), QStringLiteral("Update start"), QString(), QString(), LogInfo), 1);
    QCOMPARE(log.AddLogRow(QStringLiteral("FIRMA1"), QStringLiteral("(12) - greška"),
                           QStringLiteral("drop table X;"), QStringLiteral("03.12.2012/1.0.6.56"), LogError), 2);
    const LogRow &r = log.row(1);
    QCOMPARE(r.LineNo, 2);
    QCOMPARE(r.lineText(), QStringLiteral("2"));
    QCOMPARE(r.Source, QStringLiteral("FIRMA1"));
    QCOMPARE(r.Result, QStringLiteral("03.12.2012 14:05:31: (12) - greška"));
    QCOMPARE(r.Code, QStringLiteral("drop table X;"));
    QCOMPARE(r.DateVersion, QStringLiteral("03.12.2012/1.0.6.56"));

    log.ClearErrorGrid();
    QCOMPARE(log.count(), 0);
    QCOMPARE(log.viewCount(), 1); // only the header row
    const int n = log.AddLogRow(QStringLiteral("Info"), QStringLiteral("x"), QString(), QString(), LogOk);
    QCOMPARE(n, 1);
    QCOMPARE(log.row(0).LineNo, n);
}

void TestExecutionLog::addLogRow_statusIconFollowsLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("icon");
    QTest::newRow("ok") << int(LogOk) << 6;
    QTest::newRow("error") << int(LogError) << 7;
    QTest::newRow("info") << int(LogInfo) << 8;
    QTest::newRow("level 5 has no icon") << 5 << -1;
    QTest::newRow("negative level has no icon") << -1 << -1;
}

void TestExecutionLog::addLogRow_statusIconFollowsLevel()
{
    QFETCH(int, level);
    QFETCH(int, icon);
    ExecutionLog log;
    log.AddLogRow(QStringLiteral("Info"), QStringLiteral("x"), QString(), QString(), level);
    QCOMPARE(log.row(0).Level, level);
    QCOMPARE(StatusIconIndex(log.row(0).Level), icon);
}

void TestExecutionLog::oneLine()
{
    QCOMPARE(OneLine(QStringLiteral("violation of FOREIGN KEY\r\non table \"A\"\r\n")),
             QStringLiteral("violation of FOREIGN KEY on table \"A\" "));
    QCOMPARE(OneLine(QStringLiteral("bez prelaza")), QStringLiteral("bez prelaza"));
}

void TestExecutionLog::filterCondition_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("shown");

    const QString dup = QStringLiteral("03.12.2012 14:05:31: (5) - attempt to store duplicate value (visible to active transactions) in unique index \"X\"");
    const QString pk = QStringLiteral("03.12.2012 14:05:31: (6) - violation of PRIMARY or UNIQUE key constraint \"PK_A\" on table \"A\"");
    const QString pkLower = QStringLiteral("03.12.2012 14:05:31: (6) - violation of primary or unique key constraint");
    const QString other = QStringLiteral("03.12.2012 14:05:31: (7) - Table unknown A");

    QTest::newRow("all: duplicate") << dup << int(FilterAll) << true;
    QTest::newRow("all: other") << other << int(FilterAll) << true;
    QTest::newRow("duplicate: duplicate") << dup << int(FilterDuplicate) << true;
    QTest::newRow("duplicate: key") << pk << int(FilterDuplicate) << false;
    QTest::newRow("duplicate: upper case") << dup.toUpper() << int(FilterDuplicate) << true;
    QTest::newRow("duplicate: blank matches any character")
        << QStringLiteral("attempt_to-store.duplicate value") << int(FilterDuplicate) << true;
    QTest::newRow("duplicate: blank matches exactly one character")
        << QStringLiteral("attempt to  store duplicate value") << int(FilterDuplicate) << false;
    QTest::newRow("key: key") << pk << int(FilterPrimaryUnique) << true;
    QTest::newRow("key: lower case") << pkLower << int(FilterPrimaryUnique) << true;
    QTest::newRow("key: other") << other << int(FilterPrimaryUnique) << false;
    QTest::newRow("other: other") << other << int(FilterOther) << true;
    QTest::newRow("other: duplicate hidden") << dup << int(FilterOther) << false;
    QTest::newRow("other: key hidden") << pk << int(FilterOther) << false;
    QTest::newRow("other: key in lower case hidden") << pkLower << int(FilterOther) << false;
    QTest::newRow("other: phrase broken by a line break in place of a blank")
        << QStringLiteral("violation of PRIMARY\nor UNIQUE key") << int(FilterOther) << false;
    QTest::newRow("other: empty text") << QString() << int(FilterOther) << true;
}

void TestExecutionLog::filterCondition()
{
    QFETCH(QString, result);
    QFETCH(int, filter);
    QFETCH(bool, shown);
    QCOMPARE(ExecutionLog::PassesFilter(result, filter), shown);
}

void TestExecutionLog::filter_hidesRowsAndEmptyHeadings()
{
    QCOMPARE(ExecutionLog::FilterItems(),
             (QStringList{QStringLiteral("sve greške"), QStringLiteral("attempt to store duplicate value"),
                          QStringLiteral("violation of PRIMARY or UNIQUE key"), QStringLiteral("ostale greške")}));
    ExecutionLog log;
    log.AddLogRow(QStringLiteral("A"), QStringLiteral("(1) - attempt to store duplicate value"), QString(), QString(), LogError);
    log.AddLogRow(QStringLiteral("B"), QStringLiteral("(2) - Table unknown"), QString(), QString(), LogError);
    log.AddLogRow(QStringLiteral("A"), QStringLiteral("(3) - violation of primary or unique key"), QString(), QString(), LogError);
    log.GroupErrorsByDatabase();
    QCOMPARE(layout(log), QStringLiteral("H0 D0 D2 H1 D1"));

    log.setFilter(FilterOther);
    QCOMPARE(layout(log), QStringLiteral("H1 D1"));
    log.setFilter(FilterDuplicate);
    QCOMPARE(layout(log), QStringLiteral("H0 D0"));
    QCOMPARE(log.viewRow(1).childCount, 1);
    // A row added now that the filter hides does not show up.
    log.AddLogRow(QStringLiteral("C"), QStringLiteral("nešto"), QString(), QString(), LogInfo);
    QCOMPARE(layout(log), QStringLiteral("H0 D0"));
    log.setFilter(FilterAll);
    QCOMPARE(layout(log), QStringLiteral("H0 D0 D2 H1 D1 D3"));
}

void TestExecutionLog::group_emptyLogDoesNothing()
{
    ExecutionLog log;
    QSignalSpy resets(&log, &ExecutionLog::viewReset);
    log.GroupErrorsByDatabase();
    QVERIFY(!log.isGrouped());
    QCOMPARE(log.viewCount(), 1);
    QCOMPARE(resets.count(), 0);
}

void TestExecutionLog::group_sortsBySourceKeepingOrder()
{
    ExecutionLog log;
    const QStringList sources{"firma2", "Info", "FIRMA1", "VuvuraZOR", "Firma2", "firma1", "Info"};
    for (const QString &s : sources)
        log.AddLogRow(s, QStringLiteral("m"), QString(), QString(), LogInfo);
    QCOMPARE(layout(log), QStringLiteral("D0 D1 D2 D3 D4 D5 D6"));

    log.GroupErrorsByDatabase();
    QVERIFY(log.isGrouped());
    // Letter case does not split a source; inside a group the order of addition holds.
    QCOMPARE(layout(log), QStringLiteral("H2 D2 D5 H0 D0 D4 H1 D1 D6 H3 D3"));
    QCOMPARE(log.headingText(1), QStringLiteral("FIRMA1"));
    QCOMPARE(log.viewRow(1).childCount, 2);
    QCOMPARE(log.viewRow(3).parentPos, 1);
    QCOMPARE(log.viewRow(3).rowInParent, 1);
    QCOMPARE(log.topLevelCount(), 4);
    QCOMPARE(log.GroupSourceAt(3), QStringLiteral("FIRMA1")); // the row itself says "firma1"
    QCOMPARE(log.GroupSourceAt(1), QString());                // a heading row
    // The rows themselves keep their order of addition (the log file writes them so).
    QCOMPARE(log.row(0).Source, QStringLiteral("firma2"));
}

void TestExecutionLog::group_twiceEqualsOnce()
{
    ExecutionLog log;
    for (const char *s : {"B", "a", "b", "A", "c"})
        log.AddLogRow(QString::fromLatin1(s), QStringLiteral("m"), QString(), QString(), LogError);
    log.GroupErrorsByDatabase();
    const QString once = layout(log);
    log.GroupErrorsByDatabase();
    QCOMPARE(layout(log), once);
    QCOMPARE(once, QStringLiteral("H1 D1 D3 H0 D0 D2 H4 D4"));

    log.Ungroup();
    QCOMPARE(layout(log), QStringLiteral("D0 D1 D2 D3 D4"));
}

void TestExecutionLog::group_rowsAddedWhileGroupedJoinOnRegroup()
{
    ExecutionLog log;
    log.AddLogRow(QStringLiteral("B"), QStringLiteral("1"), QString(), QString(), LogError);
    log.AddLogRow(QStringLiteral("A"), QStringLiteral("2"), QString(), QString(), LogError);
    log.GroupErrorsByDatabase();
    QSignalSpy appended(&log, &ExecutionLog::topLevelAppended);
    QCOMPARE(log.AddLogRow(QStringLiteral("B"), QStringLiteral("3"), QString(), QString(), LogError), 3);
    QCOMPARE(appended.count(), 1);
    // Until grouped again the new row stands after the groups, as its own source.
    QCOMPARE(layout(log), QStringLiteral("H1 D1 H0 D0 D2"));
    QCOMPARE(log.GroupSourceAt(5), QStringLiteral("B"));
    log.GroupErrorsByDatabase();
    QCOMPARE(layout(log), QStringLiteral("H1 D1 H0 D0 D2"));
    QCOMPARE(log.viewRow(3).childCount, 2);
}

void TestExecutionLog::findErrorRowByLine()
{
    ExecutionLog log;
    for (const char *s : {"B", "A", "B"})
        log.AddLogRow(QString::fromLatin1(s), QStringLiteral("(1) - x"), QString(), QString(), LogError);
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("3")), 3); // header is position 0
    log.GroupErrorsByDatabase();                              // H1 D1 H0 D0 D2
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("2")), 2);
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("1")), 4);
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("3")), 5);
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("4")), 0);
    QCOMPARE(log.FindErrorRowByLine(QString()), 0);
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("x")), 0);
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("03")), 0);
    log.setFilter(FilterDuplicate); // hides every row
    QCOMPARE(log.FindErrorRowByLine(QStringLiteral("1")), 0);
}

void TestExecutionLog::findText_wrapsAround()
{
    ExecutionLog log;
    log.AddLogRow(QStringLiteral("ALFA"), QStringLiteral("Table unknown"), QString(), QString(), LogError);
    log.AddLogRow(QStringLiteral("BETA"), QStringLiteral("ok"), QString(), QString(), LogOk);
    log.AddLogRow(QStringLiteral("GAMA"), QStringLiteral("TABLE UNKNOWN again"), QString(), QString(), LogError);
    QCOMPARE(log.FindText(QStringLiteral("table unknown"), 0, true), 1);
    QCOMPARE(log.FindText(QStringLiteral("table unknown"), 1, true), 3);
    QCOMPARE(log.FindText(QStringLiteral("table unknown"), 3, true), 1);
    QCOMPARE(log.FindText(QStringLiteral("table unknown"), 1, false), 3);
    QCOMPARE(log.FindText(QStringLiteral("nema"), 1, true), 0);
    // Before grouping the column "Baza" is shown and searched; afterwards the heading carries it.
    QCOMPARE(log.FindText(QStringLiteral("beta"), 0, true), 2);
    log.GroupErrorsByDatabase(); // H0 D0 H1 D1 H2 D2
    QCOMPARE(log.FindText(QStringLiteral("beta"), 0, true), 3);
}

void TestExecutionLog::findInScript_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    const QString failed = QStringLiteral("03.12.2012 14:05:31: (123) - Table unknown (A)");
    QTest::newRow("company database") << "FIRMA1" << failed << true << int(skFirma) << 123;
    QTest::newRow("configuration database") << "VuvuraZOR" << failed << true << int(skConfig) << 123;
    QTest::newRow("other letter case is a company database") << "vuvurazor" << failed << true << int(skFirma) << 123;
    QTest::newRow("Info does nothing") << "Info" << failed << false << 0 << 0;
    QTest::newRow("no group source") << "" << failed << false << 0 << 0;
    QTest::newRow("no ': (' part") << "FIRMA1" << "03.12.2012 14:05:31: Update start" << false << 0 << 0;
    QTest::newRow("no ')'") << "FIRMA1" << "03.12.2012 14:05:31: (12 - x" << false << 0 << 0;
    QTest::newRow("')' before ': ('") << "FIRMA1" << "a) 03.12.2012 14:05:31: (7" << false << 0 << 0;
    QTest::newRow("not a number") << "FIRMA1" << "03.12.2012 14:05:31: (abc) - x" << false << 0 << 0;
    QTest::newRow("program that did not start")
        << "FIRMA2" << "03.12.2012 14:05:31: (8) - Greška prilikom pokretanja programa!" << true << int(skFirma) << 8;
}

void TestExecutionLog::findInScript()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(bool, valid);
    QFETCH(int, kind);
    QFETCH(int, row);
    const FindInScriptTarget t = ParseFindInScript(source, result);
    QCOMPARE(t.valid, valid);
    if (valid) {
        QCOMPARE(t.scriptKind, kind);
        QCOMPARE(t.scriptRow, row);
    }
}

void TestExecutionLog::rowDetail_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("action");
    QTest::newRow("empty code opens nothing") << QString() << true << int(LogRowDetail::None);
    QTest::newRow("statement shown as text") << "alter table A add B integer;" << false << int(LogRowDetail::ShowText);
    QTest::newRow("procedure source file") << "/x/Procedure/Produkcija/P_A.txt" << true << int(LogRowDetail::LoadFile);
    QTest::newRow("trigger source file, any case") << "/x/TRIGERI/Produkcija/Firma/T_A.txt" << true << int(LogRowDetail::LoadFile);
    QTest::newRow("statement mentioning procedure shown as text")
        << "DROP PROCEDURE P_A;" << false << int(LogRowDetail::ShowText);
    QTest::newRow("existing file without the words is not loaded") << "/x/y.txt" << true << int(LogRowDetail::ShowText);
}

void TestExecutionLog::rowDetail()
{
    QFETCH(QString, code);
    QFETCH(bool, fileExists);
    QFETCH(int, action);
    const LogRowDetail d = DecideLogRowDetail(code, QStringLiteral("03.12.2012/1.0.6.56"),
                                              [fileExists](const QString &) { return fileExists; });
    QCOMPARE(int(d.action), action);
    if (action == LogRowDetail::None)
        return;
    QCOMPARE(d.caption, QStringLiteral("Datum/Verzija: 03.12.2012/1.0.6.56"));
    QCOMPARE(action == LogRowDetail::LoadFile ? d.filePath : d.text, code);
}

void TestExecutionLog::summaryLine_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("line");
    QTest::newRow("one failed procedure")
        << "PROBA" << QList<int>{0, 0, 1, 0, 0}
        << QStringLiteral("PROBA; Greške - (DDL: 0)  (Trig: 0)  <b>(Proc: 1)</b>  (ExecProc: 0)  (ExecProg: 0)  ");
    QTest::newRow("no failures, nothing bold")
        << "FIRMA1" << QList<int>{0, 0, 0, 0, 0}
        << QStringLiteral("FIRMA1; Greške - (DDL: 0)  (Trig: 0)  (Proc: 0)  (ExecProc: 0)  (ExecProg: 0)  ");
    QTest::newRow("every kind failed")
        << "F" << QList<int>{12, 1, 2, 3, 4}
        << QStringLiteral("F; Greške - <b>(DDL: 12)</b>  <b>(Trig: 1)</b>  <b>(Proc: 2)</b>  <b>(ExecProc: 3)</b>  <b>(ExecProg: 4)</b>  ");
    QTest::newRow("negative count is not bold")
        << "F" << QList<int>{-1, 0, 0, 0, 0}
        << QStringLiteral("F; Greške - (DDL: -1)  (Trig: 0)  (Proc: 0)  (ExecProc: 0)  (ExecProg: 0)  ");
    QTest::newRow("empty alias gives no line") << "" << QList<int>{1, 1, 1, 1, 1} << QString();
    QTest::newRow("blank alias gives no line") << "  \t" << QList<int>{1, 1, 1, 1, 1} << QString();
}

void TestExecutionLog::summaryLine()
{
    QFETCH(QString, alias);
    QFETCH(QList<int>, counts);
    QFETCH(QString, line);
    QCOMPARE(BuildErrorSummary(alias, counts[0], counts[1], counts[2], counts[3], counts[4]), line);

    ErrorResults results;
    results.StoreDatabaseErrors(alias, ErrorCounts{counts[0], counts[1], counts[2], counts[3], counts[4]});
    QCOMPARE(results.summaryLines(), line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(results.errorCountTable().count(), 1);
}

void TestExecutionLog::summaryLineAlias()
{
    QCOMPARE(SummaryLineAlias(BuildErrorSummary(QStringLiteral("PROBA"), 0, 0, 1, 0, 0)), QStringLiteral("PROBA"));
    QCOMPARE(SummaryLineAlias(QStringLiteral("  FIRMA 1 ; Greške - x; y")), QStringLiteral("FIRMA 1"));
}

void TestExecutionLog::refreshSummary_rebuildsOnlyThatDatabase()
{
    ErrorResults results;
    results.StoreDatabaseErrors(QStringLiteral("A"), ErrorCounts{1, 2, 3, 4, 5});
    results.StoreDatabaseErrors(QStringLiteral("B"), ErrorCounts{6, 7, 8, 9, 10});
    const QString lineA = results.summaryLines().at(0);
    QSignalSpy changed(&results, &ErrorResults::summaryChanged);

    results.RefreshErrorSummary(QStringLiteral("b"), 0, 1, 0);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(results.summaryLines().at(0), lineA);
    QCOMPARE(results.summaryLines().at(1),
             QStringLiteral("B; Greške - <b>(DDL: 6)</b>  (Trig: 0)  <b>(Proc: 1)</b>  (ExecProc: 0)  <b>(ExecProg: 10)</b>  "));
    const ErrorCountRecord &b = results.errorCountTable().at(1);
    QCOMPARE(b.Counts.Trigger, 0);
    QCOMPARE(b.Counts.Procedure, 1);
    QCOMPARE(b.Counts.ExecProcedure, 0);
    QCOMPARE(b.Counts.Ddl, 6);
    QCOMPARE(results.errorCountTable().at(0).Counts.Trigger, 2);
}

void TestExecutionLog::refreshSummary_unknownAliasChangesNothing()
{
    ErrorResults results;
    results.StoreDatabaseErrors(QStringLiteral("A"), ErrorCounts{1, 2, 3, 4, 5});
    const QStringList before = results.summaryLines();
    QSignalSpy changed(&results, &ErrorResults::summaryChanged);
    results.RefreshErrorSummary(QStringLiteral("Z"), 0, 0, 0);
    QCOMPARE(results.summaryLines(), before);
    QCOMPARE(results.errorCountTable().at(0).Counts.Trigger, 2);
    QCOMPARE(changed.count(), 0);
}

void TestExecutionLog::longAlias_cutInTableButStillFound()
{
    const QString longA = QStringLiteral("PROIZVODNJA_BEOGRAD_2012"); // 24 characters
    const QString longB = QStringLiteral("PROIZVODNJA_BEOGRAD_2013");
    ErrorResults results;
    results.StoreDatabaseErrors(longA, ErrorCounts{1, 1, 1, 1, 1});
    results.StoreDatabaseErrors(longB, ErrorCounts{2, 2, 2, 2, 2});
    const RxBrojGresaka &table = results.errorCountTable();
    QCOMPARE(table.at(0).ALIAS, QStringLiteral("PROIZVODNJA_BEOGRAD_"));
    QCOMPARE(table.at(0).ALIAS.size(), RxBrojGresaka::AliasWidth);
    QCOMPARE(table.find(longB.toLower()), 1);

    // After re-execution the line of the long alias follows, and only its own line.
    results.RefreshErrorSummary(longB, 0, 0, 0);
    QCOMPARE(results.summaryLines().at(1),
             QStringLiteral("PROIZVODNJA_BEOGRAD_2013; Greške - <b>(DDL: 2)</b>  (Trig: 0)  (Proc: 0)  (ExecProc: 0)  <b>(ExecProg: 2)</b>  "));
    QCOMPARE(results.summaryLines().at(0), BuildErrorSummary(longA, ErrorCounts{1, 1, 1, 1, 1}));
    QCOMPARE(table.at(0).Counts.Trigger, 1);
}

void TestExecutionLog::trigProcTable_lookups()
{
    RxIzvrseniTrigProc table;
    const QString call = QStringLiteral("PREKNJIZI_STANJE_MAGACINA(2012, 1, 'SVE')"); // longer than 35
    table.append({QStringLiteral("Firma1"), bkTrigger, QStringLiteral("T_ARTIKLI"), QString()});
    table.append({QStringLiteral("Firma1"), bkTrigger, QStringLiteral("T_ARTIKLI"), QStringLiteral("T_ARTIKLI_BI"), 14, 3, RowStatus::Failed, -1});
    table.append({QStringLiteral("Firma2"), bkTrigger, QStringLiteral("T_ARTIKLI"), QString()});
    table.append({QStringLiteral("Firma1"), bkExecProcedure, call, QString()});

    const TrigProcRecord &object = table.at(0);
    QCOMPARE(object.SCRIPT_LINE, -1);
    QCOMPARE(object.ERROR_LINE, -1);
    QCOMPARE(int(object.STATUS), -1);
    QCOMPARE(object.TP_TODO, -1);

    QCOMPARE(table.find(QStringLiteral("FIRMA1"), QStringLiteral("t_artikli"), QString(), bkTrigger), 0);
    QCOMPARE(table.find(QStringLiteral("firma1"), QStringLiteral("T_ARTIKLI"), QStringLiteral("t_artikli_bi"), bkTrigger), 1);
    QCOMPARE(table.find(QStringLiteral("Firma2"), QStringLiteral("T_ARTIKLI"), QString(), bkTrigger), 2);
    QCOMPARE(table.find(QStringLiteral("Firma1"), QStringLiteral("T_ARTIKLI"), QString(), bkProcedure), -1);
    QCOMPARE(table.find(QStringLiteral("Firma3"), QStringLiteral("T_ARTIKLI"), QString(), bkTrigger), -1);
    QCOMPARE(table.find(QStringLiteral("Firma1"), QStringLiteral("T_ARTIKLI"), QString(), bkTrigger, 1), -1);
    // A long procedure call is kept whole: it is found by its text and can be executed again.
    QCOMPARE(table.find(QStringLiteral("Firma1"), call, QString(), bkExecProcedure), 3);
    QCOMPARE(table.at(3).TP_FAJL, call);

    table.setOutcome(0, RowStatus::Partly, 2);
    QCOMPARE(int(table.at(0).STATUS), 9);
    QCOMPARE(table.at(0).TP_TODO, 2);

    table.removeAt(1); // a failure that succeeded on re-execution
    QCOMPARE(table.find(QStringLiteral("Firma1"), QStringLiteral("T_ARTIKLI"), QStringLiteral("T_ARTIKLI_BI"), bkTrigger), -1);
    QCOMPARE(table.find(QStringLiteral("Firma1"), call, QString(), bkExecProcedure), 2);

    TrigProcRecord moved = table.at(1);
    moved.ALIAS = QStringLiteral("Firma9");
    table.update(1, moved);
    QCOMPARE(table.find(QStringLiteral("firma9"), QStringLiteral("T_ARTIKLI"), QString(), bkTrigger), 1);
    QCOMPARE(table.find(QStringLiteral("Firma2"), QStringLiteral("T_ARTIKLI"), QString(), bkTrigger), -1);
}

void TestExecutionLog::secondRun_startsWithEmptyTables()
{
    ErrorResults results;
    results.StoreDatabaseErrors(QStringLiteral("A"), ErrorCounts{0, 3, 0, 0, 0});
    results.trigProcTable().append({QStringLiteral("A"), bkTrigger, QStringLiteral("T"), QStringLiteral("T1"), 5, 2, RowStatus::Failed, -1});

    // The start of the next run.
    results.ClearSummary();
    results.ClearTables();
    QVERIFY(results.summaryLines().isEmpty());
    QVERIFY(results.trigProcTable().isEmpty());
    QCOMPARE(results.errorCountTable().count(), 0);
    QCOMPARE(results.trigProcTable().find(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("T1"), bkTrigger), -1);

    results.StoreDatabaseErrors(QStringLiteral("A"), ErrorCounts{0, 1, 0, 0, 0});
    const int i = results.errorCountTable().find(QStringLiteral("A"));
    QCOMPARE(i, 0);
    QCOMPARE(results.errorCountTable().at(i).Counts.Trigger, 1);
    QCOMPARE(results.summaryLines().size(), 1);
}

QTEST_APPLESS_MAIN(TestExecutionLog)
#include "tst_executionlog.moc"
