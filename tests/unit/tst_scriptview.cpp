/*
 * Checks how ScriptView turns the parsed command lists into rows grouped by date, title and
 * version, and how SyntaxErrorRef::parse reads a line number and script kind out of an error text.
 * The view tests build CommandLists with cmd() or sampleLists(), pass their address to a view, set
 * the filter, fill the view and read the rows back as strings through dump(), dataKinds() or
 * cell(). The lists are declared before the view, so they outlive it. The DDL number and the rows
 * carry over from one fill to the next unless reset or cleared, which is why the order of calls
 * matters in many tests.
 */
#include "script/ScriptView.h"
#include "script/SyntaxErrorRef.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Builds one parsed command. The kind defaults to Config, so a Firma command has to pass skFirma
// explicitly.
CommandStruct cmd(const QString &title, const QDate &date, const QString &text, const QString &version,
                  qint16 kind = skConfig)
{
    CommandStruct c;
    c.Title = title;
    c.VersionDate = date;
    c.Text = text;
    c.Version = version;
    c.ScriptKind = kind;
    return c;
}

// The view shows these as "01.02.2010" and "05.03.2010", day first.
const QDate D1(2010, 2, 1);
const QDate D2(2010, 3, 5);

// Two Config versions on the same day (A and B) and one later (C), with a Firma command
// mixed into every list the way the parser leaves them (Config first, then Firma).
CommandLists sampleLists()
{
    CommandLists l;
    l.MessageList = {cmd("A", D1, "Poruka A", "1.0.0.1"),
                     cmd("F", D1, "Firma poruka", "2.0.0.1", skFirma)};
    // The text of A holds two statements around a comment line, so the three Config commands yield
    // four DDL rows. Tests that expect a DDL count of 4 rely on this.
    l.DdlList = {cmd("A", D1, QStringList{"create table X (I integer);", "/* komentar */",
                                          "alter table X add J integer;"}.join(CRLF), "1.0.0.1"),
                 cmd("B", D1, "drop table Y;", "1.0.0.2"),
                 cmd("C", D2, "create table Z (I integer);", "1.0.0.3"),
                 cmd("F", D1, "create table F (I integer);", "2.0.0.1", skFirma)};
    // The Firma trigger stands at index 2 behind the two Config ones;
    // firmaFillTakesOnlyFirmaCommands expects that index as its "#".
    l.TriggerList = {cmd("A", D1, "TRG_A", "1.0.0.1"), cmd("B", D1, "TRG_B", "1.0.0.2"),
                     cmd("F", D1, "TRG_F", "2.0.0.1", skFirma)};
    // The procedure, call and program lists hold Config commands alone, so a Firma fill of this
    // sample yields just messages, DDL and triggers.
    l.ProcedureList = {cmd("B", D1, "PRC_B", "1.0.0.2")};
    l.ExecProcedureList = {cmd("C", D2, "P_C(1)", "1.0.0.3")};
    l.ExecProgramList = {cmd("A", D1, "prog.exe", "1.0.0.1")};
    return l;
}

// One line per row below the header: group rows as "level|cell", data rows as
// "0|kind|#|text".
QStringList dump(const ScriptView &v)
{
    // The header in row 0 is skipped, so entry i of the result is row i + 1 of the view.
    // findText() depends on this offset.
    QStringList out;
    for (int r = 1; r < v.rowCount(); ++r) {
        const ScriptViewRow &row = v.row(r);
        switch (row.Level) {
        case ScriptView::DateGroup: out << "1|" + v.cell(r, ScriptView::ColDatum); break;
        case ScriptView::TitleGroup: out << "2|" + v.cell(r, ScriptView::ColNaslov); break;
        case ScriptView::VersionGroup: out << "3|" + v.cell(r, ScriptView::ColVerzija); break;
        default:
            out << QStringLiteral("0|%1|%2|%3").arg(v.cell(r, ScriptView::ColAkcija),
                                                   v.cell(r, ScriptView::ColNr), v.cell(r, ScriptView::ColText));
        }
    }
    return out;
}

// Kinds of the data rows in order of first appearance. removeDuplicates() keeps the first of equal
// strings, so a Config fill with rows 0,1,1,1,2,2,3,5,1,4 comes out as 0,1,2,3,5,4.
QStringList dataKinds(const ScriptView &v)
{
    QStringList out;
    for (int r = 1; r < v.rowCount(); ++r)
        if (v.isDataRow(r))
            out << v.cell(r, ScriptView::ColAkcija);
    out.removeDuplicates();
    return out;
}

} // namespace

// Qt Test runs the private slots one by one and feeds a test from the slot of the same name ending
// in _data. Each test creates its own lists and view, so nothing carries over between them and
// they can be reordered freely.
class TestScriptView : public QObject
{
    Q_OBJECT
private slots:
    void groupingOrder();
    void groupedCellsAndRowKinds();
    void firmaFillTakesOnlyFirmaCommands();
    void firmaFillOfConfigOnlyListsIsEmpty();
    void ddlNumberRunsAcrossFills();
    void kindFilter_data();
    void kindFilter();
    void dateFilterAndTotals();
    void sveCoupling();
    void firstIndexFromDate_data();
    void firstIndexFromDate();
    void hints_data();
    void hints();
    void clearLeavesHeaderAndEmptyRow();
    void fillWithoutClearRegroupsEverything();
    void scriptChoiceAndFiltriraj();
    void statusAndErrLineOnlyOnDataRows();
    void pumpRunsAndCannotReenter();
    void findText();
    void syntaxErrorLine_data();
    void syntaxErrorLine();
};

void TestScriptView::groupingOrder()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    v.ClearScriptView();
    // The result tells whether the fill ran; it is false when another fill is still under way, as
    // pumpRunsAndCannotReenter shows.
    QVERIFY(v.FillScriptView(skConfig));
    // Within a day: messages, DDL in script order, triggers and procedures by list
    // position, calls, programs; the two versions of 01.02.2010 interleave by kind and
    // their title and number groups repeat.
    const QStringList expected = {
        "1|01.02.2010",
        "2|A", "3|1.0.0.1", "0|0||Poruka A",
        "0|1|0|create table X (I integer); ", "0|1|1|alter table X add J integer; ",
        "2|B", "3|1.0.0.2", "0|1|2|drop table Y; ",
        "2|A", "3|1.0.0.1", "0|2|0|TRG_A",
        "2|B", "3|1.0.0.2", "0|2|1|TRG_B", "0|3|0|PRC_B",
        "2|A", "3|1.0.0.1", "0|5||prog.exe",
        "1|05.03.2010",
        "2|C", "3|1.0.0.3", "0|1|3|create table Z (I integer); ", "0|4||P_C(1)",
    };
    // The DDL "#" counts statements, not commands: A takes 0 and 1, so "drop table Y;" gets 2 and
    // the table of C gets 3, across the date boundary. Triggers and procedures show their index in
    // their own list instead, which is why TRG_A and PRC_B both have 0. Messages, calls and
    // programs leave the column empty.
    QCOMPARE(dump(v), expected);
    QVERIFY(v.isGrouped());
}

void TestScriptView::groupedCellsAndRowKinds()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    // No clear is needed first, as a new view already consists of the header and one empty row.
    v.FillScriptView(skConfig);
    // QCOMPARE wants both sides to have the same type, hence the cast of the enum value to the
    // type of Level.
    QCOMPARE(v.row(0).Level, qint8(ScriptView::HeaderLevel));
    QCOMPARE(v.cell(0, ScriptView::ColText), QStringLiteral("Text"));
    for (int r = 1; r < v.rowCount(); ++r) {
        // A group row carries no text and no kind, and it must not count as a data row as well.
        // Anything that is not a group row here has to be a data row.
        if (v.isGroupRow(r)) {
            QVERIFY(!v.isDataRow(r));
            QCOMPARE(v.cell(r, ScriptView::ColText), QString());
            QCOMPARE(v.cell(r, ScriptView::ColAkcija), QString());
            continue;
        }
        QVERIFY2(v.isDataRow(r), qPrintable(QString::number(r)));
        // Date, title and number show only in the group rows now.
        QCOMPARE(v.cell(r, ScriptView::ColDatum), QString());
        QCOMPARE(v.cell(r, ScriptView::ColNaslov), QString());
        QCOMPARE(v.cell(r, ScriptView::ColVerzija), QString());
        // -1 stands for a row without an outcome yet; the cast lets QCOMPARE match it against an
        // int literal.
        QCOMPARE(int(v.row(r).Status), -1);
        QCOMPARE(v.cell(r, ScriptView::ColErrLine), QString());
    }
    // The empty row left by the clear is gone.
    QVERIFY(v.isDataRow(v.rowCount() - 1));
}

void TestScriptView::firmaFillTakesOnlyFirmaCommands()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    v.FillScriptView(skFirma);
    // "#" of a trigger is its position in the whole list, Config entries included.
    const QStringList expected = {"1|01.02.2010", "2|F", "3|2.0.0.1", "0|0||Firma poruka",
                                  "0|1|0|create table F (I integer); ", "0|2|2|TRG_F"};
    // The DDL row gets "#" 0 although four Config statements precede it in the list: commands
    // passed over by the fill do not advance the DDL number.
    QCOMPARE(dump(v), expected);
}

void TestScriptView::firmaFillOfConfigOnlyListsIsEmpty()
{
    CommandLists lists = sampleLists();
    // The Firma command is the last entry in each of these three lists, so removing the last one
    // leaves Config commands alone. If sampleLists() gains entries after it, this loop no longer
    // does that.
    for (BlockKind k : {bkMessage, bkDdl, bkTrigger})
        lists.list(k).removeLast();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    v.ClearScriptView();
    QVERIFY(v.FillScriptView(skFirma));
    // A fill that finds nothing still succeeds and leaves the header and the empty row. That row
    // is neither a group row nor a data row, so code that walks the rows has to allow for a third
    // case.
    QCOMPARE(v.rowCount(), 2);
    QVERIFY(!v.isGrouped());
    QVERIFY(!v.isGroupRow(1));
    QVERIFY(!v.isDataRow(1));
    QCOMPARE(v.cell(1, ScriptView::ColText), QString());
}

void TestScriptView::ddlNumberRunsAcrossFills()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    v.FillScriptView(skConfig);
    // The counter holds the next free number: rows 0 to 3 are filled, so it stands at 4.
    QCOMPARE(v.ddlNumber(), 4);
    QCOMPARE(v.kindTotals().Ddl, 4);
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    QCOMPARE(v.ddlNumber(), 8);
    // The view shows four DDL rows again, but the total is 8, because it follows the running
    // number and not the rows of the last fill. Clearing the view resets neither.
    QCOMPARE(v.kindTotals().Ddl, 8);
    QVERIFY(dump(v).contains("0|1|4|create table X (I integer); "));
    QVERIFY(dump(v).contains("0|1|7|create table Z (I integer); "));
    // The update run restarts the numbering for each database.
    v.resetDdlNumber();
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    QVERIFY(dump(v).contains("0|1|0|create table X (I integer); "));
    QCOMPARE(v.kindTotals().Ddl, 4);
}

void TestScriptView::kindFilter_data()
{
    QTest::addColumn<int>("unchecked"); // a kind box to uncheck, -1 none
    QTest::addColumn<QStringList>("kinds");
    // 5 comes before 4 because the program belongs to 01.02.2010 and the call to 05.03.2010; the
    // date outranks the kind.
    QTest::newRow("all") << -1 << QStringList{"0", "1", "2", "3", "5", "4"};
    QTest::newRow("no triggers") << int(bkTrigger) << QStringList{"0", "1", "3", "5", "4"};
    QTest::newRow("no messages") << int(bkMessage) << QStringList{"1", "2", "3", "5", "4"};
    QTest::newRow("no DDL") << int(bkDdl) << QStringList{"0", "2", "3", "5", "4"};
    QTest::newRow("no calls") << int(bkExecProcedure) << QStringList{"0", "1", "2", "3", "5"};
    QTest::newRow("no programs") << int(bkExecProgram) << QStringList{"0", "1", "2", "3", "4"};
    QTest::newRow("no procedures") << int(bkProcedure) << QStringList{"0", "1", "2", "5", "4"};
}

void TestScriptView::kindFilter()
{
    QFETCH(int, unchecked);
    QFETCH(QStringList, kinds);
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    // Unchecking a kind must also clear "Sve". While "Sve" is set every kind counts as filled, so
    // the unchecked box would have no effect.
    if (unchecked >= 0) {
        v.setKindChecked(BlockKind(unchecked), false);
        QVERIFY(!v.filter().Sve);
    }
    v.FillScriptView(skConfig);
    QCOMPARE(dataKinds(v), kinds);
}

void TestScriptView::dateFilterAndTotals()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    QVERIFY(v.filter().OdDatuma);
    // The date filter is on from the start, but its initial date lies before every sample command.
    // Tests that leave it alone therefore still get all the rows.
    QCOMPARE(v.filter().Datum, QDate(2005, 12, 15));

    // Everything from the initial date.
    v.FillScriptView(skConfig);
    QCOMPARE(v.kindTotals().Trigger, 2);
    QCOMPARE(v.kindTotals().Procedure, 1);
    QCOMPARE(v.kindTotals().ExecProcedure, 1);
    QCOMPARE(v.kindTotals().ExecProgram, 1);

    // The day after the last change of 01.02.2010: only version C is left.
    v.resetDdlNumber();
    // The DDL number was reset just before, so the one remaining statement gets "#" 0 and the
    // total becomes 1. Without the reset they would be 4 and 5.
    v.setOdDatumaDate(D1.addDays(1));
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    QCOMPARE(dump(v), (QStringList{"1|05.03.2010", "2|C", "3|1.0.0.3", "0|1|0|create table Z (I integer); ",
                                   "0|4||P_C(1)"}));
    QCOMPARE(v.kindTotals().Ddl, 1);
    // A kind that is filled but has no command from the date on gets a total of 0; the 2 of the
    // previous fill does not linger.
    QCOMPARE(v.kindTotals().Trigger, 0);
    QCOMPARE(v.kindTotals().Procedure, 0);
    QCOMPARE(v.kindTotals().ExecProcedure, 1);
    QCOMPARE(v.kindTotals().ExecProgram, 0);
    // One DDL statement and one call, both from version C.
    QCOMPARE(v.kindTotals().sum(), 2);

    // A date on the day itself includes that day.
    v.setOdDatumaDate(D2);
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    QCOMPARE(dataKinds(v), (QStringList{"1", "4"}));

    // A kind that is not filled keeps the total the run last reset it to.
    v.resetKindTotals();
    v.setOdDatuma(false);
    // This also clears "Sve", so the trigger list is left out of the next fill and its total stays
    // as resetKindTotals() left it, although two Config triggers would pass the filter.
    v.setKindChecked(bkTrigger, false);
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    QCOMPARE(v.kindTotals().Trigger, 0);
    QCOMPARE(v.kindTotals().Procedure, 1);

    // After every date: an empty view.
    v.setOdDatuma(true);
    v.setOdDatumaDate(QDate(2030, 1, 1));
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    QCOMPARE(v.rowCount(), 2);
    QVERIFY(!v.isGrouped());
}

void TestScriptView::sveCoupling()
{
    // The first part works on a bare filter, without a view, to pin down how the boxes affect each
    // other. The view comes in at the end for its signal.
    ScriptViewFilter f;
    QVERIFY(f.Sve && f.Ddl && f.Trigeri && f.Procedure && f.ExecProcedure && f.ExecProgram && f.Poruke && f.OdDatuma);
    QVERIFY(f.datePickerEnabled());

    f.setKindChecked(bkTrigger, false);
    QVERIFY(!f.Sve);
    QVERIFY(!f.fills(bkTrigger));
    QVERIFY(f.fills(bkDdl));
    // Checking a kind again does not bring "Sve" back.
    f.setKindChecked(bkTrigger, true);
    QVERIFY(!f.Sve);

    f.setOdDatuma(false);
    QVERIFY(!f.datePickerEnabled());
    // Two more kinds are unchecked, with "Od datuma:" already off, so that setSve(true) has
    // several boxes to bring back.
    f.setKindChecked(bkMessage, false);
    f.setKindChecked(bkExecProgram, false);
    // "Sve" checks every box, "Od datuma:" (and so the picker) included.
    f.setSve(true);
    QVERIFY(f.Poruke && f.ExecProgram && f.Trigeri && f.OdDatuma);
    QVERIFY(f.datePickerEnabled());
    // Unchecking "Sve" leaves the other boxes alone; unchecking "Od datuma:" leaves "Sve".
    f.setSve(false);
    QVERIFY(f.Poruke && f.Ddl && f.OdDatuma);
    f.setSve(true);
    f.setOdDatuma(false);
    QVERIFY(f.Sve);

    // "Sve" alone is enough for a kind to be filled.
    f.Ddl = false;
    QVERIFY(f.fills(bkDdl));

    // The view passes the changes on once per real change.
    const CommandLists lists;
    ScriptView v(&lists);
    QSignalSpy spy(&v, &ScriptView::filterChanged);
    v.setKindChecked(bkProcedure, false);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!v.filter().Sve);
    // Setting a box to the value it already has emits nothing, so the count stays at 1.
    v.setKindChecked(bkProcedure, false);
    QCOMPARE(spy.count(), 1);
    v.setSve(true);
    QVERIFY(v.filter().Procedure);
    // setSve(true) changes both "Sve" and the procedure box here, yet it emits a single signal.
    QCOMPARE(spy.count(), 2);
}

void TestScriptView::firstIndexFromDate_data()
{
    // Kind 0 is Config and 1 is Firma. The expected start and count describe one unbroken run of
    // the list, which works because the entries of a kind stand together there and ascend by date.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    // List: Config 01.01.2010, Config 01.02.2010, Config 01.03.2010, Firma 01.01.2010,
    // Firma 01.04.2010 (indices 0..4).
    QTest::newRow("before all, Config") << 0 << QDate(2009, 1, 1) << 0 << 3;
    QTest::newRow("same day counts") << 0 << QDate(2010, 2, 1) << 1 << 2;
    QTest::newRow("between, Config") << 0 << QDate(2010, 2, 2) << 2 << 1;
    // When nothing qualifies, start is the length of the list, 5, and count is 0. The Firma
    // command of 01.04.2010 is late enough but of the other kind, so it does not count.
    QTest::newRow("none qualifying, Config") << 0 << QDate(2010, 3, 2) << 5 << 0;
    QTest::newRow("before all, Firma") << 1 << QDate(2009, 1, 1) << 3 << 2;
    // Index 3 is Firma but dated 01.01.2010, so the run starts at 4 and holds one entry.
    QTest::newRow("Firma past the Config dates") << 1 << QDate(2010, 3, 15) << 4 << 1;
    QTest::newRow("none qualifying, Firma") << 1 << QDate(2011, 1, 1) << 5 << 0;
}

void TestScriptView::firstIndexFromDate()
{
    QFETCH(int, kind);
    QFETCH(QDate, date);
    QFETCH(int, start);
    QFETCH(int, count);
    const CommandList list = {cmd("a", QDate(2010, 1, 1), "1", "1.0.0.1"), cmd("b", QDate(2010, 2, 1), "2", "1.0.0.2"),
                              cmd("c", QDate(2010, 3, 1), "3", "1.0.0.3"),
                              cmd("d", QDate(2010, 1, 1), "4", "1.0.0.1", skFirma),
                              cmd("e", QDate(2010, 4, 1), "5", "1.0.0.2", skFirma)};
    // Called on the class itself, so the search needs no view and depends on its arguments alone.
    const ScriptView::StartCount sc = ScriptView::FirstIndexFromDate(list, kind, date);
    QCOMPARE(int(sc.start), start);
    QCOMPARE(int(sc.count), count);
}

void TestScriptView::hints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // These two lengths sit on either side of the limit: 205 characters are shown whole, 206 are
    // cut.
    const QString s205(205, QLatin1Char('x'));
    const QString s206(206, QLatin1Char('y'));
    QString s250;
    for (int i = 0; i < 25; ++i)
        s250 += QStringLiteral("Poruka %1 ").arg(i % 10); // 10 characters each
    QTest::newRow("short") << QStringLiteral("drop table A; ") << QStringLiteral("drop table A; ");
    QTest::newRow("205 whole") << s205 << s205;
    // The cut keeps 200 characters and adds " ...", so 206 characters become 204. A cut hint is
    // thus never longer than the longest whole one.
    QTest::newRow("206 cut") << s206 << QString(200, QLatin1Char('y')) + " ...";
    QTest::newRow("250-char message") << s250 << s250.left(200) + " ...";
}

void TestScriptView::hints()
{
    QFETCH(QString, text);
    QFETCH(QString, hint);
    CommandLists lists;
    lists.MessageList = {cmd("M", D1, text, "1.0.0.1")};
    ScriptView v(&lists);
    v.FillScriptView(skConfig);
    // Header, date, title, version and the message itself: a single command gives five rows, with
    // the data in row 4.
    QCOMPARE(v.rowCount(), 5);
    QVERIFY(v.isDataRow(4));
    QCOMPARE(v.hint(4, ScriptView::ColText), hint);
    // The cell holds just the kind number; the hint spells it out.
    QCOMPARE(v.hint(4, ScriptView::ColAkcija), QStringLiteral("Poruka"));
    // No hint over other cells, group rows or the header.
    QCOMPARE(v.hint(4, ScriptView::ColStatus), QString());
    // Row 0 is the header and rows 1 to 3 are the group rows.
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(v.hint(r, ScriptView::ColText), QString());
        QCOMPARE(v.hint(r, ScriptView::ColAkcija), QString());
    }
    QCOMPARE(ScriptView::KindHint(bkDdl), QStringLiteral("Data Definition Language"));
    QCOMPARE(ScriptView::KindHint(bkTrigger), QStringLiteral("Trigger"));
    QCOMPARE(ScriptView::KindHint(bkProcedure), QStringLiteral("Procedura"));
    QCOMPARE(ScriptView::KindHint(bkExecProcedure), QStringLiteral("Execute procedure"));
    QCOMPARE(ScriptView::KindHint(bkExecProgram), QStringLiteral("Execute program"));
}

void TestScriptView::clearLeavesHeaderAndEmptyRow()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    // A view that was never filled has the same two rows as a cleared one.
    QCOMPARE(v.rowCount(), 2);
    v.FillScriptView(skConfig);
    QVERIFY(v.rowCount() > 2);
    // The spies are set up after the fill, so they record the signals of the clear alone: one
    // before the change and one after it.
    QSignalSpy about(&v, &ScriptView::aboutToChange);
    QSignalSpy changed(&v, &ScriptView::changed);
    QVERIFY(v.ClearScriptView());
    QCOMPARE(about.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(v.rowCount(), 2);
    QCOMPARE(v.row(0).Level, qint8(ScriptView::HeaderLevel));
    QVERIFY(!v.isGroupRow(1) && !v.isDataRow(1));
    QVERIFY(!v.isGrouped());
    // Grouping an empty view keeps its empty row.
    QVERIFY(v.GroupScriptView());
    QCOMPARE(v.rowCount(), 2);
}

void TestScriptView::fillWithoutClearRegroupsEverything()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    // Firma goes first and so takes DDL number 0; the Config statements then get 1 to 4. The DDL
    // check below relies on this order.
    v.FillScriptView(skFirma);
    v.FillScriptView(skConfig);
    // The Firma rows of 01.02.2010 join the same date group, ordered by kind and "#";
    // rows equal in all three keys keep the order of filling.
    const QStringList d = dump(v);
    QCOMPARE(d.count("1|01.02.2010"), 1);
    // Both messages have kind 0 and no "#", so the Firma message stays in front merely because it
    // was filled first.
    QCOMPARE(d.mid(0, 7), (QStringList{"1|01.02.2010", "2|F", "3|2.0.0.1", "0|0||Firma poruka", "2|A",
                                       "3|1.0.0.1", "0|0||Poruka A"}));
    QVERIFY(d.indexOf("0|1|0|create table F (I integer); ") < d.indexOf("0|1|1|create table X (I integer); "));
    // The later date comes last, and within it the call, kind 4, follows the DDL, kind 1.
    QCOMPARE(d.last(), QStringLiteral("0|4||P_C(1)"));
}

void TestScriptView::scriptChoiceAndFiltriraj()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    QSignalSpy choice(&v, &ScriptView::scriptChoiceChanged);
    QSignalSpy changed(&v, &ScriptView::changed);

    // Nothing selected: "Filtriraj" fills nothing.
    v.Filtriraj();
    // The two rows are those of a new view, so nothing was added.
    QCOMPARE(v.rowCount(), 2);

    // Choosing a script also fills the view; no separate call to FillScriptView() follows.
    v.ChooseScript(skFirma);
    QCOMPARE(choice.count(), 1);
    QCOMPARE(choice.last().at(0).toInt(), int(skFirma));
    QCOMPARE(changed.count(), 1); // one change for the widgets, not one per step
    QCOMPARE(dataKinds(v), (QStringList{"0", "1", "2"}));

    // "Filtriraj" refills the selected script with the boxes as they are now.
    v.setKindChecked(bkDdl, false);
    v.Filtriraj();
    QCOMPARE(dataKinds(v), (QStringList{"0", "2"}));

    v.ChooseScript(skConfig);
    QCOMPARE(v.scriptChoice(), int(skConfig));
    // ChooseScript() replaces the rows of the previous script. FillScriptView() without a clear
    // would have added to them instead.
    QVERIFY(!dump(v).contains("0|2|2|TRG_F"));

    v.clearScriptChoice();
    QCOMPARE(v.scriptChoice(), int(ScriptView::NoScript));
    // Dropping the choice is announced as well, with NoScript as the argument.
    QCOMPARE(choice.last().at(0).toInt(), int(ScriptView::NoScript));
}

void TestScriptView::statusAndErrLineOnlyOnDataRows()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.FillScriptView(skConfig);
    QSignalSpy spy(&v, &ScriptView::rowChanged);
    int data = 1;
    // Skips the date, title and version rows and stops at row 4. The loop has no upper bound, so
    // it needs a view with at least one data row.
    while (!v.isDataRow(data))
        ++data;
    v.setStatus(data, RowStatus::Failed);
    v.setErrLine(data, 12);
    // The status cell shows the number of the outcome, and Failed appears as 7.
    QCOMPARE(v.cell(data, ScriptView::ColStatus), QStringLiteral("7"));
    QCOMPARE(v.cell(data, ScriptView::ColErrLine), QStringLiteral("12"));
    // One signal per write, each carrying the row number so that a widget can repaint that row.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), data);
    // A group row or the header is never written.
    v.setStatus(1, RowStatus::Done);
    v.setErrLine(0, 3);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(int(v.row(1).Status), -1);
    // A refill starts without outcomes.
    v.ClearScriptView();
    v.FillScriptView(skConfig);
    for (int r = 1; r < v.rowCount(); ++r)
        QVERIFY(int(v.row(r).Status) == -1 && v.errLine(r).isEmpty());
}

void TestScriptView::pumpRunsAndCannotReenter()
{
    CommandLists lists;
    // i / 50 spreads the 500 calls over ten days, so the fill also has to build several date
    // groups.
    for (int i = 0; i < 500; ++i)
        lists.ExecProcedureList.append(cmd("T", D1.addDays(i / 50), QStringLiteral("P%1").arg(i), "1.0.0.1"));
    ScriptView v(&lists);
    v.setOdDatuma(false);
    // With an interval of 0 the hook runs often enough for the test: at least once for each of the
    // 500 commands, as checked below.
    v.setPumpInterval(0);
    int pumps = 0;
    int refused = 0;
    v.setPumpHook([&] {
        ++pumps;
        // A click handled meanwhile may not start a second fill or empty the view.
        if (!v.FillScriptView(skConfig))
            ++refused;
        if (!v.ClearScriptView())
            ++refused;
        // The results of these two are not counted. That they did nothing shows afterwards: the
        // choice is still NoScript and the rows are those of the outer fill.
        v.ChooseScript(skFirma);
        v.Filtriraj();
    });
    QVERIFY(v.FillScriptView(skConfig));
    QVERIFY(pumps >= 500);
    // Every pump must have refused both the fill and the clear.
    QCOMPARE(refused, 2 * pumps);
    QCOMPARE(v.scriptChoice(), int(ScriptView::NoScript));
    QCOMPARE(dataKinds(v), QStringList{"4"});
    int data = 0;
    for (int r = 1; r < v.rowCount(); ++r)
        data += v.isDataRow(r) ? 1 : 0;
    // Exactly one row per command: none lost to a clear in between and none doubled by a nested
    // fill.
    QCOMPARE(data, 500);
    // The busy state has to end with the fill, or each later fill and clear would be refused.
    QVERIFY(!v.isBusy());
}

void TestScriptView::findText()
{
    const CommandLists lists = sampleLists();
    ScriptView v(&lists);
    v.setOdDatuma(false);
    v.FillScriptView(skConfig);
    // The + 1 turns an index in the dump into a row number, since the dump leaves out the header.
    const int trgA = dump(v).indexOf("0|2|0|TRG_A") + 1;
    const int trgB = dump(v).indexOf("0|2|1|TRG_B") + 1;
    // Lower case finds "TRG_A", so case is ignored. The search starts after the given row, which
    // is why the next call, given trgA, moves on to trgB.
    QCOMPARE(v.findText("trg_", 0, true), trgA);
    QCOMPARE(v.findText("trg_", trgA, true), trgB);
    QCOMPARE(v.findText("trg_", trgB, true), trgA); // wraps
    QCOMPARE(v.findText("trg_", trgA, false), trgB); // wraps backwards
    // Group rows are searched too; this date appears in no data row.
    QCOMPARE(v.findText("05.03.2010", 0, true), dump(v).indexOf("1|05.03.2010") + 1);
    QCOMPARE(v.findText("nema toga", 0, true), -1);
    // An empty search text counts as not found and does not match the first row.
    QCOMPARE(v.findText(QString(), 0, true), -1);
}

void TestScriptView::syntaxErrorLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("kind");
    QTest::newRow("Firma") << "57:1; Broj verzije nije u redu" << true << 57 << 1;
    QTest::newRow("Config") << "3:0; Datum nije u odgovarajućem formatu" << true << 3 << 0;
    // The path brings a second colon; the first one separates line from kind.
    QTest::newRow("colon in the message")
        << "12:1; Include file 'C:\\x\\a.inc' ne postoji." << true << 12 << 1;
    QTest::newRow("no line number") << ":1; x" << false << 0 << 0;
    // Without a colon before the ; there is no kind, and the line number alone is not enough.
    QTest::newRow("no kind") << "7; x" << false << 0 << 0;
    QTest::newRow("not a number") << "abc:1; x" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
}

void TestScriptView::syntaxErrorLine()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, line);
    QFETCH(int, kind);
    SyntaxErrorRef ref;
    QCOMPARE(SyntaxErrorRef::parse(text, &ref), ok);
    // After a failed parse the contents of ref are not checked, so the zeros in the failing rows
    // make no demand on it.
    if (ok) {
        QCOMPARE(ref.line, line);
        QCOMPARE(ref.scriptKind, kind);
    }
}

// These tests need no widgets, so this main creates a QCoreApplication and no GUI. The class with
// Q_OBJECT is declared in a .cpp file, so its moc file has to be included after it.
QTEST_GUILESS_MAIN(TestScriptView)
#include "tst_scriptview.moc"
