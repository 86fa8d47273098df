#include "cli/CliCommands.h"

#include "script/ScriptParser.h"
#include "script/ScriptView.h"

#include <QFileInfo>

#include <cstdio>

// trelvo-cli queue: what an update run would execute on one database, as the script view
// holds it after filling and grouping for one script kind.

namespace {

const char *const kUsage =
    "usage: trelvo-cli queue --config FILE --firma FILE --ext FOLDER --kind config|firma"
    " [--from DD.MM.YYYY] [--start-date DD.MM.YYYY] [--json]\n"
    "  Loads both scripts from the start date (default 01.01.2009), fills the script view with\n"
    "  the chosen script (every kind; from the --from date when given) and prints its rows in\n"
    "  the order an update run walks them.\n"
    "  Exit code: 0 done, 2 wrong arguments or a missing script.\n";

void writeOut(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage(const QString &problem)
{
    if (!problem.isEmpty())
        writeOut(stderr, problem.toUtf8() + '\n');
    writeOut(stderr, kUsage);
    return 2;
}

void appendJsonString(QByteArray &out, const QString &s)
{
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendField(QByteArray &out, const char *name, const QString &value)
{
    out += ", \"";
    out += name;
    out += "\": ";
    appendJsonString(out, value);
}

QByteArray jsonOutput(const ScriptView &view)
{
    QByteArray out;
    out.reserve(view.rowCount() * 120);
    out += "{\"rows\": [";
    bool first = true;
    for (int r = 1; r < view.rowCount(); ++r) {
        const ScriptViewRow &row = view.row(r);
        // The empty row of a view with nothing to run is not part of the queue.
        if (!view.isGroupRow(r) && !view.isDataRow(r))
            continue;
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"level\": ";
        out += QByteArray::number(int(row.Level));
        appendField(out, "Datum", view.cell(r, ScriptView::ColDatum));
        appendField(out, "Naslov", view.cell(r, ScriptView::ColNaslov));
        appendField(out, "Verzija", view.cell(r, ScriptView::ColVerzija));
        out += ", \"Akcija\": ";
        out += row.Akcija >= 0 ? QByteArray::number(int(row.Akcija)) : QByteArray("null");
        appendField(out, "#", view.cell(r, ScriptView::ColNr));
        appendField(out, "Text", view.cell(r, ScriptView::ColText));
        out += '}';
    }
    out += first ? "]" : "\n]";
    const KindTotals &t = view.kindTotals();
    out += ", \"KindTotals\": {\"DDL\": " + QByteArray::number(t.Ddl) + ", \"Trigger\": " + QByteArray::number(t.Trigger)
        + ", \"Procedure\": " + QByteArray::number(t.Procedure) + ", \"ExecProcedure\": "
        + QByteArray::number(t.ExecProcedure) + ", \"ExecProgram\": " + QByteArray::number(t.ExecProgram) + "}}\n";
    return out;
}

QByteArray textOutput(const ScriptView &view)
{
    static const char *const kinds[] = {"Poruka", "DDL", "Trigger", "Procedura", "Execute procedure",
                                        "Execute program"};
    QByteArray out;
    for (int r = 1; r < view.rowCount(); ++r) {
        const ScriptViewRow &row = view.row(r);
        switch (row.Level) {
        case ScriptView::DateGroup:
            out += view.cell(r, ScriptView::ColDatum).toUtf8() + '\n';
            break;
        case ScriptView::TitleGroup:
            out += "  " + view.cell(r, ScriptView::ColNaslov).toUtf8() + '\n';
            break;
        case ScriptView::VersionGroup:
            out += "    " + view.cell(r, ScriptView::ColVerzija).toUtf8() + '\n';
            break;
        default:
            if (!view.isDataRow(r))
                break;
            out += "      [";
            out += kinds[row.Akcija];
            const QString nr = view.cell(r, ScriptView::ColNr);
            if (!nr.isEmpty())
                out += " #" + nr.toUtf8();
            out += "] " + view.cell(r, ScriptView::ColText).toUtf8() + '\n';
        }
    }
    const KindTotals &t = view.kindTotals();
    out += QStringLiteral("Ukupno: DDL %1, Trigger %2, Procedure %3, Execute procedure %4, Execute program %5\n")
               .arg(t.Ddl).arg(t.Trigger).arg(t.Procedure).arg(t.ExecProcedure).arg(t.ExecProgram)
               .toUtf8();
    return out;
}

} // namespace

int runQueueCommand(const QStringList &args)
{
    QString configPath, firmaPath, extFolder, kindText, fromText, startText;
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
            continue;
        }
        QString *target = nullptr;
        if (a == QLatin1String("--config"))
            target = &configPath;
        else if (a == QLatin1String("--firma"))
            target = &firmaPath;
        else if (a == QLatin1String("--ext"))
            target = &extFolder;
        else if (a == QLatin1String("--kind"))
            target = &kindText;
        else if (a == QLatin1String("--from"))
            target = &fromText;
        else if (a == QLatin1String("--start-date"))
            target = &startText;
        else
            return usage(QStringLiteral("unknown argument: ") + a);
        if (i + 1 >= args.size())
            return usage(QStringLiteral("missing value for ") + a);
        *target = args[++i];
    }
    if (configPath.isEmpty() || firmaPath.isEmpty() || extFolder.isEmpty() || kindText.isEmpty())
        return usage(QStringLiteral("--config, --firma, --ext and --kind are required"));
    ScriptKind kind;
    if (kindText == QLatin1String("config"))
        kind = skConfig;
    else if (kindText == QLatin1String("firma"))
        kind = skFirma;
    else
        return usage(QStringLiteral("--kind must be config or firma: ") + kindText);

    ParserSettings settings;
    settings.ExtFolder = extFolder;
    if (!startText.isEmpty() && !ParseScriptDate(startText, settings.StartDate))
        return usage(QStringLiteral("not a date: ") + startText);
    QDate from;
    if (!fromText.isEmpty() && !ParseScriptDate(fromText, from))
        return usage(QStringLiteral("not a date: ") + fromText);

    // Both scripts are loaded into the same lists, Config first, as the program loads them.
    CommandLists lists;
    ScriptErrorList errors;
    const struct {
        const QString &path;
        ScriptKind kind;
    } scripts[] = {{configPath, skConfig}, {firmaPath, skFirma}};
    for (const auto &script : scripts) {
        if (!QFileInfo(script.path).isFile()) {
            writeOut(stderr, (QStringLiteral("Fajl ") + script.path + QStringLiteral(" ne postoji!\n")).toUtf8());
            return 2;
        }
        try {
            ParseScript(script.path, script.kind, settings, lists, errors);
        } catch (const ScriptFileError &e) {
            writeOut(stderr, (e.message() + QLatin1Char('\n')).toUtf8());
            return 2;
        }
    }
    // An update would not start with syntax errors; say so, but still show the queue.
    for (const QString &line : errors.lines())
        writeOut(stderr, line.toUtf8() + '\n');

    ScriptView view(&lists);
    ScriptViewFilter filter;
    filter.setSve(true);
    filter.OdDatuma = from.isValid();
    if (from.isValid())
        filter.Datum = from;
    view.setFilter(filter);
    view.ClearScriptView();
    view.FillScriptView(kind);

    writeOut(stdout, json ? jsonOutput(view) : textOutput(view));
    std::fflush(stdout);
    return 0;
}
