#include "results/FleetPage.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {

const char *const kStyle = R"css(
:root { color-scheme: light; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 14px; margin: 1.5rem; color: #1b1b1b; background: #fff; }
h1 { font-size: 1.5rem; margin: 0 0 .25rem; }
h2 { font-size: 1.15rem; margin: 1.75rem 0 .5rem; border-bottom: 1px solid #bbb; padding-bottom: .2rem; }
h3 { font-size: 1rem; margin: 1.1rem 0 .4rem; }
table { border-collapse: collapse; }
th, td { border: 1px solid #b5b5b5; padding: .25rem .5rem; text-align: left; vertical-align: top; }
thead th { background: #eceff1; white-space: nowrap; }
thead th button { all: unset; cursor: pointer; font-weight: bold; }
thead th button:focus-visible { outline: 2px solid #1565c0; }
thead th[aria-sort="ascending"] button::after { content: " \25B2"; }
thead th[aria-sort="descending"] button::after { content: " \25BC"; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
td.changed { font-weight: bold; }
.tone-ok { background: #c8e6c9; }
.tone-warn { background: #ffe08a; }
.tone-bad { background: #f5b7b1; }
.tone-skip { background: #e0e0e0; color: #424242; }
td.outcome, td.state { font-weight: bold; }
.code { display: block; font-weight: normal; font-size: .8em; color: #37474f; }
.file { display: block; font-size: .8em; color: #546e7a; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; margin: 0; font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: .85em; }
.invalid { border-left: 4px solid #c62828; padding-left: .75rem; margin-bottom: 1rem; }
.meta, .hint, .none { color: #546e7a; }
table.failures td:first-child { max-width: 48rem; }
@media print {
  body { margin: 0; font-size: 9pt; }
  .hint { display: none; }
  /* A header repeated on the next sheet leaves its buttons blank; its label is drawn instead. */
  thead th button { display: none; }
  thead th::before { content: attr(data-label); }
  thead { display: table-header-group; }
  tr, .invalid, h3 { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  a { color: inherit; text-decoration: none; }
  @page { size: A4 landscape; margin: 12mm; }
}
)css";

// Sorts the table whose header is clicked; reads only the page itself.
const char *const kScript = R"js(
(function () {
  'use strict';
  function key(cell, type) {
    var v = cell.getAttribute('data-v');
    if (v === null) v = cell.textContent.trim();
    if (type === 'num') {
      var n = parseFloat(v);
      return isNaN(n) ? -Infinity : n;
    }
    return v;
  }
  function compare(x, y, type) {
    if (type === 'num') return x < y ? -1 : (x > y ? 1 : 0);
    return x.localeCompare(y, 'sr', { sensitivity: 'base', numeric: true });
  }
  function sortable(table) {
    var heads = table.tHead.rows[0].cells;
    function sortBy(index) {
      var th = heads[index];
      var type = th.getAttribute('data-type') || 'text';
      var dir = th.getAttribute('aria-sort') === 'ascending' ? -1 : 1;
      for (var i = 0; i < heads.length; i++) heads[i].removeAttribute('aria-sort');
      th.setAttribute('aria-sort', dir === 1 ? 'ascending' : 'descending');
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      var order = rows.map(function (r, i) { return { row: r, at: i, k: key(r.cells[index], type) }; });
      order.sort(function (a, b) { return dir * compare(a.k, b.k, type) || a.at - b.at; });
      order.forEach(function (o) { body.appendChild(o.row); });
    }
    Array.prototype.forEach.call(heads, function (th, i) {
      var button = th.querySelector('button');
      if (button) button.addEventListener('click', function () { sortBy(i); });
    });
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.sortable'), sortable);
  document.documentElement.setAttribute('data-sortable', 'ready');
})();
)js";

QString cspHash(const char *text)
{
    return QStringLiteral("'sha256-") + QString::fromLatin1(QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256).toBase64())
        + QLatin1Char('\'');
}

QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return QString();
}

int countsTotal(const QJsonValue &counts)
{
    int n = 0;
    const QJsonObject o = counts.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        n += it.value().toInt();
    return n;
}

// Versions compare part by part: each part zero-padded, so that text order is version order.
QString versionKey(const QString &version)
{
    if (version.isEmpty())
        return QString();
    QStringList parts;
    for (const QString &p : version.split(QLatin1Char('.')))
        parts << p.rightJustified(9, QLatin1Char('0'));
    return parts.join(QLatin1Char('.'));
}

QString dash() { return QStringLiteral("\u2014"); }

QString timeText(const QJsonValue &v)
{
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : dash();
}

QString durationText(const QJsonValue &v)
{
    if (!v.isDouble())
        return dash();
    const qint64 ms = qint64(v.toDouble());
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 60000)
        return QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia).toString(ms / 1000.0, 'f', 1)
            + QStringLiteral(" s");
    const qint64 s = ms / 1000;
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString outcomeLabel(const QString &outcome)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("updated"), QStringLiteral("ažurirana")},
        {QStringLiteral("stopped"), QStringLiteral("prekinuta")},
        {QStringLiteral("connectionLost"), QStringLiteral("veza sa serverom prekinuta")},
        {QStringLiteral("lockConflict"), QStringLiteral("zaključana")},
        {QStringLiteral("putBack"), QStringLiteral("vraćena iz kopije")},
        {QStringLiteral("notOpened"), QStringLiteral("nije otvorena")},
        {QStringLiteral("passedOver"), QStringLiteral("preskočena")},
        {QStringLiteral("notStarted"), QStringLiteral("nije započeta")}};
    return labels.value(outcome, outcome);
}

QString kindLabel(const QJsonValue &kind)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("ddl"), QStringLiteral("DDL")},
        {QStringLiteral("procedure"), QStringLiteral("procedura")},
        {QStringLiteral("trigger"), QStringLiteral("triger")},
        {QStringLiteral("execProcedure"), QStringLiteral("poziv procedure")},
        {QStringLiteral("execProgram"), QStringLiteral("program")}};
    return kind.isString() ? labels.value(kind.toString(), kind.toString()) : QString();
}

// Sorting by outcome puts the worst first.
QString severityKey(FleetPage::Tone tone, const QString &detail)
{
    static const char ranks[] = {'4', '2', '1', '3'}; // Ok, Warn, Bad, Skip
    return QString(QLatin1Char(ranks[int(tone)])) + QLatin1Char(' ') + detail;
}

struct ExitState {
    FleetPage::Tone tone;
    bool toned;
    QString text;
};

ExitState exitState(const QJsonValue &status)
{
    if (!status.isDouble())
        return {FleetPage::Tone::Skip, false, QStringLiteral("pokrenut iz prozora")};
    switch (status.toInt()) {
    case 0: return {FleetPage::Tone::Ok, true, QStringLiteral("0: ažurirano, bez greške")};
    case 1: return {FleetPage::Tone::Warn, true, QStringLiteral("1: greške ostaju")};
    default: return {FleetPage::Tone::Bad, true, QStringLiteral("2: ništa nije ažurirano")};
    }
}

// A statement as long as a whole procedure is cut, so that one failure cannot bury the page.
QString shortened(const QString &text, int max = 4000)
{
    return text.size() > max ? text.left(max) + QStringLiteral(" \u2026") : text;
}

// Whether a connection string names a database file rather than an alias of the server:
// an alias (the catalogue's VuvuraZOR) can have no copy, and the run does not count that.
bool namesFile(const QString &connection)
{
    const qsizetype colon = connection.indexOf(QLatin1Char(':'));
    // "c:\data\x.gdb" is a local file; "srv:..." and "srv/3050:..." name a server first.
    const QString path = colon > 1 ? connection.mid(colon + 1) : connection;
    return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
}

bool safetyFailed(const QJsonObject &d)
{
    return d.value(QLatin1String("safety")).toObject().value(QLatin1String("safetyFailed")).toBool()
        && namesFile(d.value(QLatin1String("connection")).toString());
}

class Html
{
public:
    Html &raw(const QString &s) { m_out += s; return *this; }
    Html &text(const QString &s) { m_out += FleetPage::escape(s); return *this; }
    const QString &result() const { return m_out; }

private:
    QString m_out;
};

QString cell(const QString &cls, const QString &body, const QString &sortValue = QString(), bool hasSortValue = false)
{
    QString out = QStringLiteral("<td");
    if (!cls.isEmpty())
        out += QStringLiteral(" class=\"") + cls + QLatin1Char('"');
    if (hasSortValue)
        out += QStringLiteral(" data-v=\"") + FleetPage::escape(sortValue) + QLatin1Char('"');
    return out + QLatin1Char('>') + body + QStringLiteral("</td>");
}

QString header(const QString &label, const QString &type = QStringLiteral("text"))
{
    return QStringLiteral("<th scope=\"col\" data-type=\"") + type + QStringLiteral("\" data-label=\"") + FleetPage::escape(label)
        + QStringLiteral("\"><button type=\"button\">") + FleetPage::escape(label) + QStringLiteral("</button></th>");
}

} // namespace

QString FleetPage::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default:
            // Control characters have no business in a page; a line break or a tab stays.
            if ((c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
                || c.unicode() == 0x7f)
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

FleetPage::Tone FleetPage::toneOf(const QJsonObject &d, bool unattended)
{
    const QString outcome = d.value(QLatin1String("outcome")).toString();
    if (outcome == QLatin1String("notStarted"))
        return Tone::Skip;
    if (outcome != QLatin1String("updated"))
        return Tone::Bad;
    const QJsonObject statements = d.value(QLatin1String("statements")).toObject();
    const bool remain = countsTotal(statements.value(QLatin1String("remaining"))) > 0;
    // After a run from the window the versions are written later, by hand.
    const bool notStamped = unattended && !d.value(QLatin1String("stamped")).toBool()
        && !d.value(QLatin1String("versionReached")).isNull();
    return remain || safetyFailed(d) || notStamped ? Tone::Warn : Tone::Ok;
}

QString FleetPage::toneName(Tone tone)
{
    switch (tone) {
    case Tone::Ok: return QStringLiteral("tone-ok");
    case Tone::Warn: return QStringLiteral("tone-warn");
    case Tone::Bad: return QStringLiteral("tone-bad");
    case Tone::Skip: return QStringLiteral("tone-skip");
    }
    return QString();
}

void FleetPage::addReport(const QString &file, const QByteArray &bytes)
{
    Entry e;
    e.file = file;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        e.kind = Entry::Invalid;
        e.why = QStringLiteral("nije JSON: %1 (bajt %2)").arg(parse.errorString()).arg(parse.offset);
    } else {
        const QJsonValue document = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        e.violations = m_schema.check(document);
        if (doc.isObject())
            e.host = doc.object().value(QLatin1String("host")).toString();
        if (e.violations.isEmpty())
            e.report = doc.object();
        else
            e.kind = Entry::Invalid;
    }
    m_entries.append(e);
}

void FleetPage::addUnreadable(const QString &file, const QString &why)
{
    Entry e;
    e.kind = Entry::Invalid;
    e.file = file;
    e.why = why;
    m_entries.append(e);
}

void FleetPage::addWithoutReport(const QString &host, const QString &why)
{
    Entry e;
    e.kind = Entry::WithoutReport;
    e.host = host;
    e.why = why;
    m_entries.append(e);
}

void FleetPage::addNotRun(const QString &host, const QString &why)
{
    Entry e;
    e.kind = Entry::NotRun;
    e.host = host;
    e.why = why;
    m_entries.append(e);
}

int FleetPage::invalidCount() const
{
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.kind == Entry::Invalid ? 1 : 0;
    return n;
}

QByteArray FleetPage::html() const
{
    Html h;
    const QDateTime generated = QDateTime::currentDateTime();

    // Totals over every database of the reports that passed.
    int reports = 0, databases = 0, executed = 0, failed = 0, remaining = 0;
    int tones[4] = {0, 0, 0, 0};
    int withoutReport = 0, notRun = 0;
    for (const Entry &e : m_entries) {
        if (e.kind == Entry::WithoutReport)
            ++withoutReport;
        if (e.kind == Entry::NotRun)
            ++notRun;
        if (e.kind != Entry::Report)
            continue;
        ++reports;
        const bool unattended = e.report.value(QLatin1String("mode")).toString() == QLatin1String("unattended");
        for (const QJsonValue &d : e.report.value(QLatin1String("databases")).toArray()) {
            ++databases;
            ++tones[int(toneOf(d.toObject(), unattended))];
        }
        const QJsonObject totals = e.report.value(QLatin1String("totals")).toObject();
        executed += countsTotal(totals.value(QLatin1String("executed")));
        failed += countsTotal(totals.value(QLatin1String("failed")));
        remaining += countsTotal(totals.value(QLatin1String("remaining")));
    }

    h.raw(QStringLiteral("<!DOCTYPE html>\n<html lang=\"sr-Latn\">\n<head>\n<meta charset=\"utf-8\">\n"));
    // Nothing but this page's own style and script may load or run.
    h.raw(QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src %1; "
                         "script-src %2; img-src data:; base-uri 'none'; form-action 'none'\">\n")
              .arg(cspHash(kStyle), cspHash(kScript)));
    h.raw(QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"))
        .text(m_title)
        .raw(QStringLiteral("</title>\n<style>"))
        .raw(QString::fromUtf8(kStyle))
        .raw(QStringLiteral("</style>\n</head>\n<body>\n<header>\n<h1>"))
        .text(m_title)
        .raw(QStringLiteral("</h1>\n<p class=\"meta\">Napravljeno "))
        .text(generated.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
        .raw(QStringLiteral("; izveštaja: %1</p>\n</header>\n").arg(m_entries.size() - withoutReport - notRun));

    // Totals
    const auto totalRow = [&h](const QString &cls, const QString &key, const QString &label, int value) {
        h.raw(QStringLiteral("<tr") + (cls.isEmpty() ? QString() : QStringLiteral(" class=\"") + cls + QLatin1Char('"'))
              + QStringLiteral("><th scope=\"row\">"))
            .text(label)
            .raw(QStringLiteral("</th><td class=\"num\" data-total=\"%1\">%2</td></tr>\n").arg(key).arg(value));
    };
    h.raw(QStringLiteral("<section id=\"totals\">\n<h2>Ukupno</h2>\n<table class=\"totals\"><tbody>\n"));
    totalRow(QString(), QStringLiteral("servers"), QStringLiteral("Serveri"), m_entries.size());
    totalRow(QString(), QStringLiteral("databases"), QStringLiteral("Baze u izveštajima"), databases);
    totalRow(toneName(Tone::Ok), QStringLiteral("ok"), QStringLiteral("Ažurirane bez greške"), tones[int(Tone::Ok)]);
    totalRow(toneName(Tone::Warn), QStringLiteral("warn"), QStringLiteral("Ažurirane, greške ostaju"), tones[int(Tone::Warn)]);
    totalRow(toneName(Tone::Bad), QStringLiteral("bad"), QStringLiteral("Neuspele ili preskočene"), tones[int(Tone::Bad)]);
    totalRow(toneName(Tone::Skip), QStringLiteral("skip"), QStringLiteral("Nisu započete"), tones[int(Tone::Skip)]);
    totalRow(QString(), QStringLiteral("executed"), QStringLiteral("Izvršene naredbe"), executed);
    totalRow(QString(), QStringLiteral("failed"), QStringLiteral("Neuspele naredbe"), failed);
    totalRow(QString(), QStringLiteral("remaining"), QStringLiteral("Greške koje ostaju"), remaining);
    totalRow(invalidCount() ? toneName(Tone::Bad) : QString(), QStringLiteral("invalid"),
             QStringLiteral("Neispravni izveštaji"), invalidCount());
    totalRow(withoutReport ? toneName(Tone::Bad) : QString(), QStringLiteral("withoutReport"),
             QStringLiteral("Serveri bez izveštaja"), withoutReport);
    totalRow(notRun ? toneName(Tone::Skip) : QString(), QStringLiteral("notRun"),
             QStringLiteral("Serveri koji nisu započeti"), notRun);
    h.raw(QStringLiteral("</tbody></table>\n</section>\n"));

    // Reports that did not pass, with why
    if (invalidCount()) {
        h.raw(QStringLiteral("<section id=\"invalid\">\n<h2>Neispravni izveštaji</h2>\n"));
        int n = 0;
        for (const Entry &e : m_entries) {
            if (e.kind != Entry::Invalid)
                continue;
            h.raw(QStringLiteral("<div class=\"invalid\" id=\"invalid-%1\">\n<h3>").arg(++n)).text(e.file).raw(QStringLiteral("</h3>\n<ul>\n"));
            if (!e.why.isEmpty())
                h.raw(QStringLiteral("<li>")).text(e.why).raw(QStringLiteral("</li>\n"));
            constexpr int kShown = 50;
            for (int i = 0; i < e.violations.size() && i < kShown; ++i)
                h.raw(QStringLiteral("<li><code>"))
                    .text(JsonSchema::placeText(e.violations.at(i).place))
                    .raw(QStringLiteral("</code>: "))
                    .text(e.violations.at(i).message)
                    .raw(QStringLiteral("</li>\n"));
            if (e.violations.size() > kShown)
                h.raw(QStringLiteral("<li>i još %1</li>\n").arg(e.violations.size() - kShown));
            h.raw(QStringLiteral("</ul>\n</div>\n"));
        }
        h.raw(QStringLiteral("</section>\n"));
    }

    // One row per server
    h.raw(QStringLiteral("<section id=\"servers\">\n<h2>Serveri</h2>\n<p class=\"hint\">Klik na naslov kolone sortira tabelu.</p>\n"
                         "<table id=\"server-table\" class=\"sortable\">\n<thead><tr>"));
    h.raw(header(QStringLiteral("Server")) + header(QStringLiteral("Stanje")) + header(QStringLiteral("Početak"))
          + header(QStringLiteral("Trajanje"), QStringLiteral("num")) + header(QStringLiteral("Baze"), QStringLiteral("num"))
          + header(QStringLiteral("Greške"), QStringLiteral("num")) + header(QStringLiteral("Katalog")));
    h.raw(QStringLiteral("</tr></thead>\n<tbody>\n"));
    int invalidNumber = 0;
    for (const Entry &e : m_entries) {
        const QString host = e.host.isEmpty() ? e.file : e.host;
        QString hostCell = escape(host);
        const QString fileName = QFileInfo(e.file).fileName();
        // The playbook names each report after its host: then the name says nothing more.
        if (!e.file.isEmpty() && fileName != host && QFileInfo(e.file).completeBaseName() != host)
            hostCell += QStringLiteral("<span class=\"file\" title=\"") + escape(e.file) + QStringLiteral("\">") + escape(fileName)
                + QStringLiteral("</span>");
        h.raw(QStringLiteral("<tr data-host=\"") + escape(host) + QStringLiteral("\" data-kind=\"")
              + (e.kind == Entry::Report ? QStringLiteral("report") : e.kind == Entry::Invalid ? QStringLiteral("invalid")
                 : e.kind == Entry::WithoutReport ? QStringLiteral("withoutReport") : QStringLiteral("notRun"))
              + QStringLiteral("\">"));
        h.raw(cell(QStringLiteral("host"), hostCell, host, true));
        if (e.kind != Entry::Report) {
            QString state;
            Tone tone = Tone::Bad;
            if (e.kind == Entry::Invalid) {
                state = QStringLiteral("<a href=\"#invalid-%1\">izveštaj nije ispravan</a>").arg(++invalidNumber);
            } else if (e.kind == Entry::WithoutReport) {
                state = QStringLiteral("nema izveštaja") + (e.why.isEmpty() ? QString() : QStringLiteral("<span class=\"code\">") + escape(e.why) + QStringLiteral("</span>"));
            } else {
                tone = Tone::Skip;
                state = QStringLiteral("nije započet") + (e.why.isEmpty() ? QString() : QStringLiteral("<span class=\"code\">") + escape(e.why) + QStringLiteral("</span>"));
            }
            h.raw(cell(QStringLiteral("state ") + toneName(tone), state, severityKey(tone, QString()), true));
            h.raw(cell(QString(), dash()) + cell(QStringLiteral("num"), dash(), QString(), true)
                  + cell(QStringLiteral("num"), dash(), QString(), true) + cell(QStringLiteral("num"), dash(), QString(), true)
                  + cell(QString(), dash()));
            h.raw(QStringLiteral("</tr>\n"));
            continue;
        }
        const QJsonObject &r = e.report;
        const ExitState st = exitState(r.value(QLatin1String("exitStatus")));
        int failures = 0;
        for (const QJsonValue &d : r.value(QLatin1String("databases")).toArray())
            failures += d.toObject().value(QLatin1String("failures")).toArray().size();
        const QJsonArray scriptErrors = r.value(QLatin1String("scriptErrors")).toArray();
        h.raw(cell(QStringLiteral("state") + (st.toned ? QLatin1Char(' ') + toneName(st.tone) : QString()), escape(st.text),
                   severityKey(st.tone, textOf(r.value(QLatin1String("exitStatus")))), true));
        h.raw(cell(QString(), escape(timeText(r.value(QLatin1String("started")))), r.value(QLatin1String("started")).toString(), true));
        h.raw(cell(QStringLiteral("num"), escape(durationText(r.value(QLatin1String("durationMs")))),
                   textOf(r.value(QLatin1String("durationMs"))), true));
        h.raw(cell(QStringLiteral("num"), QString::number(r.value(QLatin1String("databases")).toArray().size())));
        h.raw(cell(QStringLiteral("num"), QString::number(failures + scriptErrors.size())));
        h.raw(cell(QString(), escape(r.value(QLatin1String("catalogue")).toString())));
        h.raw(QStringLiteral("</tr>\n"));
    }
    h.raw(QStringLiteral("</tbody>\n</table>\n</section>\n"));

    // Servers by databases
    h.raw(QStringLiteral("<section id=\"fleet\">\n<h2>Serveri i baze</h2>\n<table id=\"fleet-table\" class=\"sortable\">\n<thead><tr>"));
    h.raw(header(QStringLiteral("Server")) + header(QStringLiteral("Baza")) + header(QStringLiteral("Script"))
          + header(QStringLiteral("Verzija pre")) + header(QStringLiteral("Verzija posle")) + header(QStringLiteral("Ishod"))
          + header(QStringLiteral("Greške"), QStringLiteral("num")) + header(QStringLiteral("Izvršeno"), QStringLiteral("num"))
          + header(QStringLiteral("Trajanje"), QStringLiteral("num")));
    h.raw(QStringLiteral("</tr></thead>\n<tbody>\n"));
    int rowNumber = 0;
    bool anyDatabase = false;
    for (const Entry &e : m_entries) {
        if (e.kind != Entry::Report)
            continue;
        const bool unattended = e.report.value(QLatin1String("mode")).toString() == QLatin1String("unattended");
        for (const QJsonValue &dv : e.report.value(QLatin1String("databases")).toArray()) {
            anyDatabase = true;
            ++rowNumber;
            const QJsonObject d = dv.toObject();
            const QString outcome = d.value(QLatin1String("outcome")).toString();
            const Tone tone = toneOf(d, unattended);
            const QJsonObject statements = d.value(QLatin1String("statements")).toObject();
            const int failureCount = d.value(QLatin1String("failures")).toArray().size();
            const int remain = countsTotal(statements.value(QLatin1String("remaining")));
            const int errors = d.value(QLatin1String("errors")).toArray().size();
            QString label = escape(outcomeLabel(outcome));
            if (tone == Tone::Warn) {
                QStringList why;
                if (remain)
                    why << QStringLiteral("greške ostaju");
                if (safetyFailed(d))
                    why << QStringLiteral("kopija ili validacija nije uspela");
                if (unattended && !d.value(QLatin1String("stamped")).toBool())
                    why << QStringLiteral("verzija nije upisana");
                label += QStringLiteral(", ") + why.join(QStringLiteral(", "));
            }
            label += QStringLiteral("<span class=\"code\">") + escape(outcome) + QStringLiteral("</span>");
            const QString reason = d.value(QLatin1String("reason")).toString();
            if (!reason.isEmpty())
                label += QStringLiteral("<span class=\"code\">") + escape(reason) + QStringLiteral("</span>");
            const QString before = d.value(QLatin1String("versionBefore")).toString();
            const QString after = d.value(QLatin1String("versionAfter")).toString();
            QString failuresCell = QString::number(failureCount);
            if (remain != failureCount)
                failuresCell += QStringLiteral(" (ostaje %1)").arg(remain);
            if (failureCount || errors)
                failuresCell = QStringLiteral("<a href=\"#f-%1\">%2</a>").arg(rowNumber).arg(failuresCell);
            h.raw(QStringLiteral("<tr data-host=\"") + escape(e.host) + QStringLiteral("\" data-alias=\"")
                  + escape(d.value(QLatin1String("alias")).toString()) + QStringLiteral("\">"));
            h.raw(cell(QStringLiteral("host"), escape(e.host)));
            h.raw(cell(QStringLiteral("alias"), escape(d.value(QLatin1String("alias")).toString())));
            h.raw(cell(QString(), d.value(QLatin1String("script")).toString() == QLatin1String("config") ? QStringLiteral("Config")
                                                                                                         : QStringLiteral("Firma")));
            h.raw(cell(QStringLiteral("ver before"), before.isEmpty() ? dash() : escape(before), versionKey(before), true));
            h.raw(cell(QStringLiteral("ver after") + (after != before ? QStringLiteral(" changed") : QString()),
                       after.isEmpty() ? dash() : escape(after), versionKey(after), true));
            h.raw(cell(QStringLiteral("outcome ") + toneName(tone), label, severityKey(tone, outcome), true));
            h.raw(cell(QStringLiteral("num failures"), failuresCell, QString::number(failureCount), true));
            h.raw(cell(QStringLiteral("num"), QString::number(countsTotal(statements.value(QLatin1String("executed"))))));
            h.raw(cell(QStringLiteral("num"), escape(durationText(d.value(QLatin1String("durationMs")))),
                       textOf(d.value(QLatin1String("durationMs"))), true));
            h.raw(QStringLiteral("</tr>\n"));
        }
    }
    h.raw(QStringLiteral("</tbody>\n</table>\n"));
    if (!anyDatabase)
        h.raw(QStringLiteral("<p class=\"none\">Nijedan izveštaj ne navodi bazu.</p>\n"));
    h.raw(QStringLiteral("</section>\n"));

    // The failures of every database, and the script errors of every server
    h.raw(QStringLiteral("<section id=\"failures\">\n<h2>Greške po bazama</h2>\n"));
    rowNumber = 0;
    bool anyFailure = false;
    for (const Entry &e : m_entries) {
        if (e.kind != Entry::Report)
            continue;
        const QJsonArray scriptErrors = e.report.value(QLatin1String("scriptErrors")).toArray();
        if (!scriptErrors.isEmpty()) {
            anyFailure = true;
            h.raw(QStringLiteral("<article class=\"script-errors\" data-host=\"") + escape(e.host) + QStringLiteral("\">\n<h3>"))
                .text(e.host)
                .raw(QStringLiteral(": greške u skriptu</h3>\n<ul>\n"));
            for (const QJsonValue &line : scriptErrors)
                h.raw(QStringLiteral("<li><pre>")).text(line.toString()).raw(QStringLiteral("</pre></li>\n"));
            h.raw(QStringLiteral("</ul>\n</article>\n"));
        }
        for (const QJsonValue &dv : e.report.value(QLatin1String("databases")).toArray()) {
            ++rowNumber;
            const QJsonObject d = dv.toObject();
            const QJsonArray failures = d.value(QLatin1String("failures")).toArray();
            const QJsonArray errors = d.value(QLatin1String("errors")).toArray();
            if (failures.isEmpty() && errors.isEmpty())
                continue;
            anyFailure = true;
            h.raw(QStringLiteral("<article class=\"db-failures\" id=\"f-%1\" data-host=\"").arg(rowNumber) + escape(e.host)
                  + QStringLiteral("\" data-alias=\"") + escape(d.value(QLatin1String("alias")).toString())
                  + QStringLiteral("\">\n<h3>"))
                .text(e.host + QStringLiteral(" \u00b7 ") + d.value(QLatin1String("alias")).toString())
                .raw(QStringLiteral("</h3>\n"));
            if (!failures.isEmpty()) {
                h.raw(QStringLiteral("<table class=\"failures\">\n<thead><tr><th scope=\"col\">Naredba</th><th scope=\"col\">Mesto</th>"
                                     "<th scope=\"col\">Tekst servera</th></tr></thead>\n<tbody>\n"));
                for (const QJsonValue &fv : failures) {
                    const QJsonObject f = fv.toObject();
                    QStringList place;
                    if (!kindLabel(f.value(QLatin1String("kind"))).isEmpty())
                        place << escape(kindLabel(f.value(QLatin1String("kind"))));
                    if (f.value(QLatin1String("version")).isString())
                        place << escape(f.value(QLatin1String("version")).toString());
                    place << QStringLiteral("red loga %1").arg(f.value(QLatin1String("logLine")).toInt());
                    h.raw(QStringLiteral("<tr><td class=\"statement\"><pre>"))
                        .text(shortened(f.value(QLatin1String("statement")).toString()))
                        .raw(QStringLiteral("</pre></td><td class=\"place\">") + place.join(QStringLiteral("<br>"))
                             + QStringLiteral("</td><td class=\"message\">"))
                        .text(f.value(QLatin1String("message")).toString())
                        .raw(QStringLiteral("</td></tr>\n"));
                }
                h.raw(QStringLiteral("</tbody>\n</table>\n"));
            }
            if (!errors.isEmpty()) {
                h.raw(QStringLiteral("<ul class=\"errors\">\n"));
                for (const QJsonValue &line : errors)
                    h.raw(QStringLiteral("<li>")).text(line.toString()).raw(QStringLiteral("</li>\n"));
                h.raw(QStringLiteral("</ul>\n"));
            }
            h.raw(QStringLiteral("</article>\n"));
        }
    }
    if (!anyFailure)
        h.raw(QStringLiteral("<p class=\"none\">Nijedna greška.</p>\n"));
    h.raw(QStringLiteral("</section>\n<script>"))
        .raw(QString::fromUtf8(kScript))
        .raw(QStringLiteral("</script>\n</body>\n</html>\n"));
    return h.result().toUtf8();
}
