// Script view benchmark: generates a large script pair, parses it, then fills and groups the
// view of the Firma script (the queue of a company database) and reports, as medians of a
// few runs, the time of fill plus grouping against the time of parsing the same scripts,
// and the longest stretch without an event pump during the fill (the window's response).
//
//   bench_scriptview [--versions N] [--reps R] [--seed S] [--dir FOLDER] [--interval MS]
//
// Goals: fill + grouping <= 2 x parse; no gap between pumps over 100 ms.

#include "BenchUtil.h"
#include "ScriptGenerator.h"

#include "script/ScriptParser.h"
#include "script/ScriptView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Inputs {
    QString config, firma, ext;
    QDate start;
};

void parse(const Inputs &in, CommandLists &lists, ScriptErrorList &errors, bool firmaOnly = false)
{
    ParserSettings settings;
    settings.StartDate = in.start;
    settings.ExtFolder = in.ext;
    if (!firmaOnly)
        ParseScript(in.config, skConfig, settings, lists, errors);
    ParseScript(in.firma, skFirma, settings, lists, errors);
}

int dataRows(const ScriptView &v)
{
    int n = 0;
    for (int r = 1; r < v.rowCount(); ++r)
        n += v.isDataRow(r) ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int versions = 27000, reps = 5, interval = -1;
    quint32 seed = 2024;
    QString dirArg;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--versions")) versions = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--reps")) reps = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seed")) seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--dir")) dirArg = args[i + 1];
        else if (args[i] == QLatin1String("--interval")) interval = args[i + 1].toInt();
    }
    QTemporaryDir tmp;
    const QString dir = dirArg.isEmpty() ? tmp.path() : dirArg;

    QElapsedTimer t;
    t.start();
    const GeneratedScripts g = generateScripts(dir, versions, seed);
    std::printf("generated %d + %d versions in %.1f s\n", g.configVersions, g.firmaVersions, t.elapsed() / 1000.0);
    const Inputs in{g.configPath, g.firmaPath, g.extFolder, g.firstDate};

    CommandLists lists;
    ScriptErrorList errors;
    parse(in, lists, errors);
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "unexpected syntax errors: %s\n", qPrintable(errors.lines().first()));
        return 1;
    }

    // Fill + grouping of the Firma view, with every kind and from the first date, the way an
    // update run fills a company database's queue. The pump runs the real event loop.
    ScriptView view(&lists);
    if (interval >= 0)
        view.setPumpInterval(interval);
    ScriptViewFilter filter;
    filter.setSve(true);
    filter.Datum = g.firstDate;
    view.setFilter(filter);
    QElapsedTimer gapTimer;
    qint64 longestGapNs = 0;
    int pumps = 0;
    view.setPumpHook([&] {
        longestGapNs = std::max(longestGapNs, gapTimer.nsecsElapsed());
        QCoreApplication::processEvents();
        ++pumps;
        gapTimer.start();
    });

    // Interleaved: parsing both scripts (as loading does), the Firma script alone, and the
    // fill, in every repetition.
    printLoad("at the start");
    QList<double> parseMs, parseFirmaMs, fillMs, gapMs;
    QList<int> pumpCounts;
    int rows = 0, dataRowCount = 0;
    for (int i = 0; i < reps; ++i) {
        {
            CommandLists l;
            ScriptErrorList e;
            t.start();
            parse(in, l, e);
            parseMs << t.nsecsElapsed() / 1e6;
            CommandLists lf;
            t.start();
            parse(in, lf, e, true);
            parseFirmaMs << t.nsecsElapsed() / 1e6;
        }
        view.resetDdlNumber();
        view.ClearScriptView();
        longestGapNs = 0;
        pumps = 0;
        t.start();
        gapTimer.start();
        view.FillScriptView(skFirma);
        const qint64 total = t.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, gapTimer.nsecsElapsed());
        fillMs << total / 1e6;
        gapMs << longestGapNs / 1e6;
        pumpCounts << pumps;
        rows = view.rowCount();
    }
    dataRowCount = dataRows(view);

    const double parseMed = median(parseMs), parseFirmaMed = median(parseFirmaMs), fillMed = median(fillMs);
    const double worstGap = maximum(gapMs);
    std::printf("commands: %lld; Firma view: %d data rows, %d rows with groups; pump interval %d ms\n",
                qint64(lists.totalCount()), dataRowCount, rows, view.pumpInterval());
    std::printf("\n%d runs, interleaved; ms: median (min, max)\n", reps);
    std::printf("parse both scripts:        %s\n", spread(parseMs).constData());
    std::printf("parse Firma script only:   %s\n", spread(parseFirmaMs).constData());
    std::printf("fill + grouping (Firma):   %s  (first fill %.1f ms; %d event pumps per fill)\n", spread(fillMs).constData(),
                fillMs.first(), pumpCounts.first());
    std::printf("ratio fill+group / parse:  %s (per run; goal <= 2); of the medians %.2f, against the Firma parse alone %.2f\n",
                spread(ratios(fillMs, parseMs), 2).constData(), fillMed / parseMed, fillMed / parseFirmaMed);
    std::printf("longest gap between pumps: %s (goal <= 100)\n", spread(gapMs).constData());
    printLoad("at the end");
    const bool ok = fillMed <= 2 * parseMed && worstGap <= 100;
    std::printf("%s\n", ok ? "goals met" : "GOALS NOT MET");
    return ok ? 0 : 1;
}
