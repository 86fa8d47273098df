#pragma once

#include "script/RowStatus.h"

#include "script/CommandStruct.h"
#include "script/ScriptViewFilter.h"
#include "script/ThrottledPump.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// One row of the script view. Row 0 is the header; below it come group rows (levels 1 to
// 3: date, title, version) and data rows (level 0). A row keeps its date, and its title
// and version number through an index into the view's version table (rows of one version
// share it); which of them the row shows as cells depends on its level and on whether it
// has been grouped (see ScriptView::cell). Kept small: a view may hold 200,000 rows.
struct ScriptViewRow {
    qint8 Level = 0;       // ScriptView::DataLevel, DateGroup, TitleGroup, VersionGroup, HeaderLevel
    qint8 Akcija = -1;     // BlockKind of a data row; -1 for the empty row, group rows, header
    RowStatus Status = RowStatus::None; // written by block execution
    bool Grouped = false;  // data row whose date, title and number now show in its group rows
    int Nr = -1;           // "#": running DDL number or list position; -1 when empty
    int VersionIndex = -1; // title and number: ScriptView::title() / version()
    int ErrLine = -1;      // "Line#" of the log row of the last failure; -1 when none
    QDate Date;            // version date (sort key, by day)
    QString Text;          // statement, object name, call, program path or message
};

// Counts of commands per kind placed by the last fill, for the progress display.
struct KindTotals {
    int Ddl = 0;
    int Trigger = 0;
    int Procedure = 0;
    int ExecProcedure = 0;
    int ExecProgram = 0;

    int of(BlockKind kind) const;
    int sum() const { return Ddl + Trigger + Procedure + ExecProcedure + ExecProgram; }
};

// The script view: the loaded commands of one script as rows grouped by version date,
// title and number. It is also the queue of an update run: block execution walks the
// rows, reads the date from level-1 rows and the number from level-3 rows, and writes
// Status and ErrLine into data rows. Widgets show it through a model adapter.
class ScriptView : public QObject
{
    Q_OBJECT
public:
    enum Column {
        ColGroup = 0, ColDatum = 1, ColNaslov = 2, ColVerzija = 3, ColAkcija = 4,
        ColNr = 5, ColText = 6, ColStatus = 7, ColErrLine = 8,
    };
    static constexpr int ColumnCount = 9;
    enum Level { HeaderLevel = -1, DataLevel = 0, DateGroup = 1, TitleGroup = 2, VersionGroup = 3 };
    // Script choice of the " Baza " radio buttons; NoScript after a load.
    enum { NoScript = -1 };

    struct StartCount {
        qsizetype start = 0;
        qsizetype count = 0;
    };

    explicit ScriptView(const CommandLists *lists, QObject *parent = nullptr);


    // The event-loop hook run between commands during a fill (at most every
    // pumpInterval() milliseconds, so pumping never dominates the fill).
    void setPumpHook(std::function<void()> hook) { m_pump.setHook(std::move(hook)); }
    void setPumpInterval(int ms) { m_pump.setInterval(ms); }
    int pumpInterval() const { return m_pump.interval(); }

    // --- the operations ---
    // Appends the rows of the commands of that script kind as the filter says, then
    // groups. Empties nothing. Returns false, doing nothing, when called from an event
    // handled while a fill or grouping is running.
    bool FillScriptView(int scriptKind);
    // Header and one empty row, no groups.
    bool ClearScriptView();
    // Sorts the data rows by date (by day), kind and "#" and inserts the group rows.
    bool GroupScriptView();
    // First command of the script kind dated on or after the date (by day), and the number
    // of that script kind's commands from there to the end; {list length, 0} when none.
    static StartCount FirstIndexFromDate(const CommandList &list, int scriptKind, const QDate &date);

    // --- script choice (" Baza ") ---
    int scriptChoice() const { return m_choice; }
    // Selecting "Config script" (0) or "Firma script" (1): clear and fill that kind.
    void ChooseScript(int scriptKind);
    // A load unchecks both radio buttons; the view itself is emptied by the caller.
    void clearScriptChoice();
    // "Filtriraj": clear and fill the selected kind; nothing with none selected.
    void Filtriraj();

    // --- filter (" Prikaži ") ---
    const ScriptViewFilter &filter() const { return m_filter; }
    void setFilter(const ScriptViewFilter &filter);
    void setSve(bool checked);
    void setKindChecked(BlockKind kind, bool checked);
    void setOdDatuma(bool checked);
    void setOdDatumaDate(const QDate &date);

    // --- running DDL number and totals ---
    int ddlNumber() const { return m_ddlNumber; }
    // The update run starts each database's numbering at 0.
    void resetDdlNumber() { m_ddlNumber = 0; }
    const KindTotals &kindTotals() const { return m_totals; }
    void resetKindTotals() { m_totals = KindTotals(); }

    // --- rows ---
    int rowCount() const { return int(m_rows.size()); }
    const ScriptViewRow &row(int r) const { return m_rows[size_t(r)]; }
    const std::vector<ScriptViewRow> &rows() const { return m_rows; }
    bool isGroupRow(int r) const;
    // A row that holds a command (not the header, a group row or the empty row).
    bool isDataRow(int r) const;
    bool isGrouped() const { return m_grouped; }
    // The cell as the grid shows it ("Akcija" and "Status" as their numbers, "ErrLine"
    // empty when none).
    QString cell(int r, int column) const;
    // The keys of any row below the header, whether or not its cells show them.
    QString title(int r) const;
    QString version(int r) const;
    static QString columnTitle(int column);
    static QString dateText(const QDate &date);

    // Outcome written by block execution.
    void setStatus(int r, RowStatus status);
    void setErrLine(int r, int logLine);
    QString errLine(int r) const { return cell(r, ColErrLine); }

    // --- hints ---
    static QString KindHint(int kind);
    static QString TextHint(const QString &text);
    // The hint of a cell: the kind over a data row's icon, the (shortened) text over its
    // text; nothing elsewhere.
    QString hint(int r, int column) const;

    // The next (or previous) row after fromRow whose shown cells contain the text, without
    // regard to case, wrapping around; -1 when none.
    int findText(const QString &text, int fromRow, bool forward) const;

    // True while a fill or grouping runs (events pumped by it may not change the view).
    bool isBusy() const { return m_busy > 0; }

signals:
    // Around every change of the rows (not emitted for nested operations).
    void aboutToChange();
    void changed();
    // Status or ErrLine of one row was written.
    void rowChanged(int row);
    void filterChanged();
    void scriptChoiceChanged(int scriptKind);

private:
    class ChangeScope;
    void beginChange();
    void endChange();
    void appendCommand(const CommandStruct &c, BlockKind kind, qsizetype listIndex);
    int versionIndex(const CommandStruct &c);
    void resetRows();
    void fill(int scriptKind);
    void group();
    void setChoice(int kind);

    struct VersionKey {
        QString Title;
        QString Version;
    };
    struct SortKey {
        qint64 day;
        int kind;
        int nr;
        int index;
        int groups; // bit 0 new date, bit 1 new title, bit 2 new version
    };

    const CommandLists *m_lists;
    std::vector<ScriptViewRow> m_rows;
    std::vector<VersionKey> m_versions;
    // Kept between fills so that a refill reuses memory already in use.
    std::vector<ScriptViewRow> m_spare;
    std::vector<SortKey> m_keys;
    ScriptViewFilter m_filter;
    KindTotals m_totals;
    ThrottledPump m_pump;
    int m_ddlNumber = 0;
    int m_choice = NoScript;
    int m_changeDepth = 0;
    int m_busy = 0;
    bool m_grouped = false;
};
