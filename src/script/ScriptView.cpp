#include "script/ScriptView.h"

#include "script/ScriptText.h"

#include <algorithm>
#include <limits>

namespace {

constexpr BlockKind FillOrder[] = {bkMessage, bkDdl, bkTrigger, bkProcedure, bkExecProcedure,
                                   bkExecProgram};

ScriptViewRow headerRow()
{
    ScriptViewRow h;
    h.Level = ScriptView::HeaderLevel;
    return h;
}

} // namespace

int KindTotals::of(BlockKind kind) const
{
    switch (kind) {
    case bkDdl: return Ddl;
    case bkTrigger: return Trigger;
    case bkProcedure: return Procedure;
    case bkExecProcedure: return ExecProcedure;
    case bkExecProgram: return ExecProgram;
    case bkMessage: break;
    }
    return 0;
}

// Emits aboutToChange/changed once around the outermost operation and marks the view
// busy, so that events pumped in between cannot start a second fill on top of this one.
class ScriptView::ChangeScope
{
public:
    explicit ChangeScope(ScriptView *v) : m_v(v) { m_v->beginChange(); }
    ~ChangeScope() { m_v->endChange(); }
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

private:
    ScriptView *m_v;
};

ScriptView::ScriptView(const CommandLists *lists, QObject *parent)
    : QObject(parent), m_lists(lists)
{
    resetRows();
}

void ScriptView::beginChange()
{
    ++m_busy;
    if (m_changeDepth++ == 0)
        emit aboutToChange();
}

void ScriptView::endChange()
{
    --m_busy;
    if (--m_changeDepth == 0)
        emit changed();
}

void ScriptView::resetRows()
{
    m_rows.clear();
    m_rows.push_back(headerRow());
    m_rows.emplace_back();
    m_grouped = false;
}

bool ScriptView::ClearScriptView()
{
    if (isBusy())
        return false;
    ChangeScope scope(this);
    resetRows();
    return true;
}

bool ScriptView::FillScriptView(int scriptKind)
{
    if (isBusy())
        return false;
    ChangeScope scope(this);
    fill(scriptKind);
    return true;
}

bool ScriptView::GroupScriptView()
{
    if (isBusy())
        return false;
    ChangeScope scope(this);
    group();
    return true;
}

ScriptView::StartCount ScriptView::FirstIndexFromDate(const CommandList &list, int scriptKind,
                                                      const QDate &date)
{
    StartCount r;
    r.start = list.size();
    const qsizetype n = list.size();
    for (qsizetype i = 0; i < n; ++i) {
        const CommandStruct &c = list.at(i);
        if (c.ScriptKind != scriptKind)
            continue;
        if (r.start == n) {
            // A null date (no header date read) lies before every date.
            if (!c.VersionDate.isNull() && c.VersionDate >= date)
                r.start = i;
            else
                continue;
        }
        ++r.count;
    }
    return r;
}

QString ScriptView::dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

void ScriptView::appendCommand(const CommandStruct &c, BlockKind kind, qsizetype listIndex)
{
    if (!m_lastDateSet || c.VersionDate != m_lastDate) {
        m_lastDate = c.VersionDate;
        m_lastDateText = dateText(c.VersionDate);
        m_lastDateSet = true;
    }
    auto add = [&](const QString &text, int nr) {
        ScriptViewRow &r = m_rows.emplace_back();
        r.Akcija = qint8(kind);
        r.Nr = nr;
        r.Date = c.VersionDate;
        r.Datum = m_lastDateText;
        r.Naslov = c.Title;
        r.Verzija = c.Version;
        r.Text = text;
    };
    switch (kind) {
    case bkDdl: {
        const QStringList statements = ScriptText::SplitDdlStatements(c.Text);
        for (const QString &s : statements)
            add(s, m_ddlNumber++);
        break;
    }
    case bkTrigger:
    case bkProcedure:
        add(c.Text, int(listIndex));
        break;
    case bkMessage:
    case bkExecProcedure:
    case bkExecProgram:
        add(c.Text, -1);
        break;
    }
}

void ScriptView::fill(int scriptKind)
{
    m_pump.start();
    const ScriptViewFilter filter = m_filter; // events handled meanwhile may change the boxes
    if (m_lists) {
        for (BlockKind kind : FillOrder) {
            if (!filter.fills(kind))
                continue;
            const CommandList &list = m_lists->list(kind);
            StartCount sc;
            if (filter.OdDatuma) {
                sc = FirstIndexFromDate(list, scriptKind, filter.Datum);
            } else {
                sc.start = 0;
                sc.count = std::count_if(list.cbegin(), list.cend(), [scriptKind](const CommandStruct &c) {
                    return c.ScriptKind == scriptKind;
                });
            }
            // The size is read anew each time: a pumped event may have emptied the lists.
            for (qsizetype i = sc.start; i < list.size(); ++i) {
                const CommandStruct &c = list.at(i);
                if (c.ScriptKind != scriptKind)
                    continue;
                appendCommand(c, kind, i);
                m_pump.maybePump();
            }
            switch (kind) {
            case bkTrigger: m_totals.Trigger = int(sc.count); break;
            case bkProcedure: m_totals.Procedure = int(sc.count); break;
            case bkExecProcedure: m_totals.ExecProcedure = int(sc.count); break;
            case bkExecProgram: m_totals.ExecProgram = int(sc.count); break;
            case bkMessage:
            case bkDdl: break;
            }
        }
    }
    m_totals.Ddl = m_ddlNumber;
    group();
}

void ScriptView::group()
{
    const bool anyData = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const ScriptViewRow &r) {
        return r.Level == DataLevel && r.Akcija >= 0;
    });
    if (!anyData)
        return;

    // Sort keys of the data rows; the row index breaks ties, so equal rows keep fill order.
    struct Key {
        qint64 day;
        int kind;
        int nr;
        int index;
    };
    std::vector<Key> keys;
    keys.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const ScriptViewRow &r = m_rows[i];
        if (r.Level != DataLevel || r.Akcija < 0)
            continue; // the header, old group rows and the empty row are dropped
        keys.push_back({r.Date.isNull() ? std::numeric_limits<qint64>::min() : r.Date.toJulianDay(),
                        r.Akcija, r.Nr < 0 ? 0 : r.Nr, int(i)});
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.day != b.day)
            return a.day < b.day;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.nr != b.nr)
            return a.nr < b.nr;
        return a.index < b.index;
    });
    m_pump.maybePump();

    std::vector<ScriptViewRow> old;
    old.swap(m_rows);
    m_rows.reserve(keys.size() + keys.size() / 4 + 2);
    m_rows.push_back(headerRow());

    const ScriptViewRow *prev = nullptr;
    qint64 prevDay = 0;
    int sinceEvents = 0;
    for (const Key &k : keys) {
        ScriptViewRow &src = old[size_t(k.index)];
        const bool newDate = !prev || k.day != prevDay;
        const bool newTitle = newDate || src.Naslov != prev->Naslov;
        const bool newVersion = newTitle || src.Verzija != prev->Verzija;
        auto group = [&](qint8 level) {
            ScriptViewRow &g = m_rows.emplace_back();
            g.Level = level;
            g.Date = src.Date;
            g.Datum = src.Datum;
            g.Naslov = src.Naslov;
            g.Verzija = src.Verzija;
        };
        if (newDate)
            group(DateGroup);
        if (newTitle)
            group(TitleGroup);
        if (newVersion)
            group(VersionGroup);
        prevDay = k.day;
        ScriptViewRow &dst = m_rows.emplace_back(std::move(src));
        dst.Grouped = true;
        prev = &dst;
        if (++sinceEvents == 1024) {
            sinceEvents = 0;
            m_pump.maybePump();
        }
    }
    m_grouped = true;
}

void ScriptView::setChoice(int kind)
{
    if (kind != skConfig && kind != skFirma)
        kind = NoScript;
    if (m_choice == kind)
        return;
    m_choice = kind;
    emit scriptChoiceChanged(kind);
}

void ScriptView::ChooseScript(int scriptKind)
{
    if (isBusy())
        return;
    setChoice(scriptKind);
    if (m_choice == NoScript)
        return;
    ChangeScope scope(this); // one reset for the widgets, not two
    resetRows();
    fill(m_choice);
}

void ScriptView::clearScriptChoice()
{
    setChoice(NoScript);
}

void ScriptView::Filtriraj()
{
    if (m_choice == NoScript || isBusy())
        return;
    ChangeScope scope(this);
    resetRows();
    fill(m_choice);
}

void ScriptView::setFilter(const ScriptViewFilter &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
}

void ScriptView::setSve(bool checked)
{
    ScriptViewFilter f = m_filter;
    f.setSve(checked);
    setFilter(f);
}

void ScriptView::setKindChecked(BlockKind kind, bool checked)
{
    ScriptViewFilter f = m_filter;
    f.setKindChecked(kind, checked);
    setFilter(f);
}

void ScriptView::setOdDatuma(bool checked)
{
    ScriptViewFilter f = m_filter;
    f.setOdDatuma(checked);
    setFilter(f);
}

void ScriptView::setOdDatumaDate(const QDate &date)
{
    ScriptViewFilter f = m_filter;
    f.Datum = date;
    setFilter(f);
}

bool ScriptView::isGroupRow(int r) const
{
    if (r < 0 || r >= rowCount())
        return false;
    const qint8 l = m_rows[size_t(r)].Level;
    return l >= DateGroup && l <= VersionGroup;
}

bool ScriptView::isDataRow(int r) const
{
    if (r < 1 || r >= rowCount())
        return false;
    const ScriptViewRow &row = m_rows[size_t(r)];
    return row.Level == DataLevel && row.Akcija >= 0;
}

QString ScriptView::columnTitle(int column)
{
    switch (column) {
    case ColDatum: return QStringLiteral("Datum");
    case ColNaslov: return QStringLiteral("Naslov");
    case ColVerzija: return QStringLiteral("Verzija");
    case ColAkcija: return QStringLiteral("Akcija");
    case ColNr: return QStringLiteral("#");
    case ColText: return QStringLiteral("Text");
    case ColStatus: return QStringLiteral("Status");
    case ColErrLine: return QStringLiteral("ErrLine");
    default: return QString();
    }
}

QString ScriptView::cell(int r, int column) const
{
    if (r < 0 || r >= rowCount())
        return QString();
    const ScriptViewRow &row = m_rows[size_t(r)];
    switch (row.Level) {
    case HeaderLevel:
        return columnTitle(column);
    case DateGroup:
        return column == ColDatum ? row.Datum : QString();
    case TitleGroup:
        return column == ColNaslov ? row.Naslov : QString();
    case VersionGroup:
        return column == ColVerzija ? row.Verzija : QString();
    default:
        break;
    }
    switch (column) {
    case ColDatum: return row.Grouped ? QString() : row.Datum;
    case ColNaslov: return row.Grouped ? QString() : row.Naslov;
    case ColVerzija: return row.Grouped ? QString() : row.Verzija;
    case ColAkcija: return row.Akcija >= 0 ? QString::number(row.Akcija) : QString();
    case ColNr: return row.Nr >= 0 ? QString::number(row.Nr) : QString();
    case ColText: return row.Text;
    case ColStatus: return row.Status >= 0 ? QString::number(row.Status) : QString();
    case ColErrLine: return row.ErrLine;
    default: return QString();
    }
}

void ScriptView::setStatus(int r, int status)
{
    if (!isDataRow(r))
        return;
    m_rows[size_t(r)].Status = qint8(status == 6 || status == 7 || status == 9 ? status : -1);
    emit rowChanged(r);
}

void ScriptView::setErrLine(int r, const QString &errLine)
{
    if (!isDataRow(r))
        return;
    m_rows[size_t(r)].ErrLine = errLine;
    emit rowChanged(r);
}

QString ScriptView::KindHint(int kind)
{
    switch (kind) {
    case bkMessage: return QStringLiteral("Poruka");
    case bkDdl: return QStringLiteral("Data Definition Language");
    case bkTrigger: return QStringLiteral("Trigger");
    case bkProcedure: return QStringLiteral("Procedura");
    case bkExecProcedure: return QStringLiteral("Execute procedure");
    case bkExecProgram: return QStringLiteral("Execute program");
    default: return QString();
    }
}

QString ScriptView::TextHint(const QString &text)
{
    if (text.size() < 206)
        return text;
    return text.left(200) + QStringLiteral(" ...");
}

QString ScriptView::hint(int r, int column) const
{
    if (!isDataRow(r))
        return QString();
    const ScriptViewRow &row = m_rows[size_t(r)];
    if (column == ColAkcija)
        return KindHint(row.Akcija);
    if (column == ColText)
        return TextHint(row.Text);
    return QString();
}

int ScriptView::findText(const QString &text, int fromRow, bool forward) const
{
    const int n = rowCount();
    if (text.isEmpty() || n <= 1)
        return -1;
    static constexpr int searched[] = {ColDatum, ColNaslov, ColVerzija, ColText};
    const int rows = n - 1; // the header is not searched
    int r = std::clamp(fromRow, 0, n - 1);
    for (int step = 0; step < rows; ++step) {
        r = forward ? r + 1 : r - 1;
        if (r >= n)
            r = 1;
        if (r < 1)
            r = n - 1;
        for (int c : searched) {
            if (cell(r, c).contains(text, Qt::CaseInsensitive))
                return r;
        }
    }
    return -1;
}
