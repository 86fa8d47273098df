#include "engine/UpdateRun.h"

#include "catalog/CatalogueConflicts.h"
#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbError.h"
#include "engine/BlockExecutor.h"
#include "engine/JournalSteps.h"
#include "engine/KeptCopies.h"
#include "engine/RunJournal.h"
#include "engine/Progress.h"
#include "engine/RunHooks.h"
#include "engine/RunState.h"
#include "engine/StatementKey.h"
#include "engine/StatementLedger.h"
#include "engine/WorkConnection.h"
#include "results/ErrorResults.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "results/VersionList.h"
#include "script/ScriptFormat.h"
#include "script/ScriptView.h"
#include "script/ScriptViewFilter.h"
#include "shared/Operator.h"

#include <QJsonObject>
#include <QUuid>

#include <exception>
#include <new>

namespace {

// The system's date-and-time text of a date without a time (midnight shows no time).
QString dateText(const QDate &date)
{
    return ScriptView::dateText(date);
}

// The status a version row gets when the database did not receive every statement of
// the versions it shows: stamping passes over a row with a status.
VersionStatus holdStatus(const RunState &run)
{
    switch (run.DatabaseCut) {
    case RunState::Cut::Stopped: return VersionStatus::Stopped;
    case RunState::Cut::ConnectionLost: return VersionStatus::ConnectionLost;
    case RunState::Cut::LockConflict: return VersionStatus::LockConflict;
    case RunState::Cut::None: break;
    }
    return run.Narrowed ? VersionStatus::Narrowed : VersionStatus::None;
}

} // namespace

QDate UpdateRun::StartDateFor(const DatabaseEntry &entry, const QDate &startDate)
{
    if (entry.hasUnknownLastChange())
        return startDate;
    QDate last;
    if (!ParseScriptDate(entry.LastChange.trimmed(), last) || !last.isValid())
        throw RunError(QStringLiteral("Datum poslednje izmene baze ") + entry.Alias + QStringLiteral(" nije ispravan: '")
                       + entry.LastChange + QLatin1Char('\''));
    return last.addDays(1);
}

void UpdateRun::info(const QString &message)
{
    m_ctx.log->AddLogRow(QStringLiteral("Info"), message, QString(), QString(), LogInfo);
}

void UpdateRun::noteTermination()
{
    if (!m_ctx.terminating() || m_ctx.run->StopAllDatabases)
        return;
    m_ctx.log->AddLogRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut signalom za završetak programa"),
                         QString(), QString(), LogError);
    m_ctx.run->StopAllDatabases = true;
}

void UpdateRun::RunUpdate()
{
    RunState &run = *m_ctx.run;
    if (run.Running)
        return;
    run.Running = true;
    if (run.RunId.isEmpty())
        run.RunId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Opening steps
    if (m_ctx.window.disableStart)
        m_ctx.window.disableStart();
    run.StopAllDatabases = false;
    if (m_ctx.hooks)
        m_ctx.hooks->pointA();
    m_ctx.versions->clear();
    if (m_ctx.window.showTab)
        m_ctx.window.showTab(RunWindow::TabScript);
    m_ctx.log->ClearErrorGrid();
    m_ctx.results->ClearSummary();
    run.CurrentVersion.clear();
    run.CurrentVersionDate.clear();
    run.CurrentAlias.clear();
    if (m_ctx.AutoMode) {
        // Nobody chose a narrower view: every kind, from each database's own date.
        m_ctx.view->setFilter(ScriptViewFilter());
        run.Narrowed = false;
    }
    info(QStringLiteral("Update start"));

    QString endingError;
    bool busy = false;
    try {
        // Before the safety actions: a row naming the catalogue's file must not shut the
        // catalogue down, nor be copied, blocked or updated.
        passOverConflictingRows();
        if (m_ctx.hooks)
            m_ctx.hooks->pointB();
        m_ctx.progress->open();
        if (m_ctx.window.setScriptTabEnabled)
            m_ctx.window.setScriptTabEnabled(false);
        m_ctx.op->setBusy(true);
        busy = true;
        m_ctx.results->ClearTables();

        for (int i = 0; i < m_ctx.databases->count(); ++i) {
            if (!m_ctx.databases->at(i).Checked)
                continue;
            if (m_ctx.hooks && m_ctx.hooks->pointC(i))
                continue;
            noteTermination();
            if (run.StopAllDatabases)
                break;
            updateDatabase(i);
        }
    } catch (const ScriptFileError &e) {
        endingError = e.message();
    } catch (const RunError &e) {
        endingError = e.message();
    } catch (const FbError &e) {
        endingError = e.text();
    } catch (const std::bad_alloc &) {
        endingError = QStringLiteral("Nema dovoljno memorije");
    } catch (const std::exception &e) {
        endingError = QString::fromLocal8Bit(e.what());
    }

    if (!endingError.isEmpty()) {
        m_ctx.db->close();
        const QString source = run.CurrentAlias.isEmpty() ? QStringLiteral("Info") : run.CurrentAlias;
        m_ctx.log->AddLogRow(source, QStringLiteral("Update prekinut zbog greške: ") + OneLine(endingError), QString(),
                             QString(), LogError);
    }
    closingSteps(busy);
    run.Running = false;
    // Shown after the progress window has closed, so the box is not hidden behind it.
    if (!endingError.isEmpty())
        m_ctx.op->error(QStringLiteral("Update je prekinut zbog greške:\r\n") + endingError);
}

void UpdateRun::passOverConflictingRows()
{
    const QList<CatalogueConflicts::Conflict> conflicts =
        CatalogueConflicts::Find(m_ctx.databases->entries(), m_ctx.Password, true, m_ctx.ServerName, m_ctx.pump);
    if (conflicts.isEmpty())
        return;
    QStringList messages;
    for (const CatalogueConflicts::Conflict &c : conflicts) {
        DatabaseEntry &entry = (*m_ctx.databases)[c.row];
        entry.Checked = false;
        m_ctx.log->AddLogRow(entry.Alias, c.message, QString(), QString(), LogError);
        m_ctx.tellDatabaseStep(DatabaseStep::PassedOver, entry.Alias, c.row == 0 ? skConfig : skFirma, c.message);
        messages << c.message;
    }
    if (!m_ctx.AutoMode)
        m_ctx.op->error(messages.join(QStringLiteral("\r\n")));
}

void UpdateRun::updateDatabase(int i)
{
    RunState &run = *m_ctx.run;
    const DatabaseEntry entry = m_ctx.databases->at(i);
    const QString alias = entry.Alias;

    run.VersionsPending = true;
    run.Counts.reset();
    m_ctx.view->resetKindTotals();
    m_ctx.view->resetDdlNumber();
    m_ctx.progress->ResetProgress();
    // Each version row carries what this database itself reached.
    run.CurrentVersion.clear();
    run.CurrentVersionDate.clear();
    run.CurrentAlias = alias;
    run.DatabaseCut = RunState::Cut::None;
    run.DatabaseReturned = false;

    const int scriptKind = i == 0 ? skConfig : skFirma;
    m_ctx.progress->ShowDatabaseStep(alias, QStringLiteral("Update baze"));
    info(QStringLiteral("Započet update ") + alias);
    m_ctx.tellDatabaseStep(DatabaseStep::Started, alias, scriptKind);

    const QDate start = StartDateFor(entry, m_ctx.StartDate);
    if (entry.hasUnknownLastChange() && !m_ctx.AutoMode)
        m_ctx.op->info(QStringLiteral("Baza '") + alias
                       + QStringLiteral("' nema postavljen datum poslednje izmene. Trelvo će ") + QStringLiteral("\r\n")
                       + QStringLiteral("započeti sa izmenama od ") + dateText(start) + QLatin1Char('.'));

    m_ctx.pumpEvents();
    m_ctx.view->setOdDatumaDate(start);
    m_ctx.view->ChooseScript(scriptKind);

    m_ctx.pumpEvents();
    m_ctx.db->close();
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), LocalPathOf(entry.Path)}};
    JournalAfter(m_ctx, RunJournal::DatabaseStart, step);
    try {
        m_ctx.db->open(entry.Path, m_ctx.Password);
    } catch (const FbError &e) {
        m_ctx.log->AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        m_ctx.tellDatabaseStep(DatabaseStep::NotOpened, alias, scriptKind);
        return;
    }
    m_ctx.db->setRunId(run.RunId);
    QSet<QString> applied;
    switch (prepareLedger(entry, start, scriptKind, applied)) {
    case LedgerState::Ready:
        break;
    case LedgerState::Refused:
        m_ctx.db->close();
        return;
    }
    m_ctx.db->startTransaction();
    BlockExecutor executor(m_ctx);
    executor.setLedger(true, applied);
    executor.ExecuteBlocks(alias);

    if (run.DatabaseReturned) {
        // Back at its state before the run: it reached no version.
        m_ctx.log->AddLogRow(alias, QStringLiteral("Baza ") + alias
                                 + QStringLiteral(" je vraćena iz kopije; verzija neće biti upisana"),
                             QString(), QString(), LogInfo);
    } else if (!run.CurrentVersion.isEmpty() && !run.CurrentVersionDate.isEmpty()) {
        m_ctx.versions->AddVersionRow(alias, QString::number(run.Counts.total()), run.CurrentVersion,
                                      run.CurrentVersionDate);
        const VersionStatus hold = holdStatus(run);
        if (hold != VersionStatus::None)
            m_ctx.versions->setStatus(m_ctx.versions->count() - 1, hold);
    }
    m_ctx.db->close();
    // Every statement of its versions reached it: a copy kept from an interrupted run may
    // be replaced from now on.
    const bool whole = run.DatabaseCut == RunState::Cut::None && !run.Narrowed && !run.DatabaseReturned;
    QJsonObject end = step;
    end.insert(QStringLiteral("whole"), whole);
    JournalAfter(m_ctx, RunJournal::DatabaseEnd, end);
    if (whole && m_ctx.journal)
        KeptCopies::release(m_ctx.journal->folder(), LocalPathOf(entry.Path));
    info(QStringLiteral("Update baze ") + alias + QStringLiteral(" završen"));
    m_ctx.results->StoreDatabaseErrors(alias, run.Counts);
    m_ctx.tellDatabaseStep(DatabaseStep::Finished, alias, scriptKind);
}

UpdateRun::LedgerState UpdateRun::prepareLedger(const DatabaseEntry &entry, const QDate &start, int scriptKind,
                                                QSet<QString> &applied)
{
    const QString alias = entry.Alias;
    FbAttachment &a = m_ctx.db->attachment();
    QList<StatementLedger::Row> rows;
    try {
        if (!StatementLedger::Exists(a))
            StatementLedger::Create(a);
        else
            rows = StatementLedger::Rows(a);
    } catch (const FbError &e) {
        // Without its record a statement could be applied twice after a crash.
        const QString why = QStringLiteral("Update baze ") + alias
            + QStringLiteral(" nije izvršen: evidencija izvršenih naredbi (") + StatementLedger::TableName()
            + QStringLiteral(") nije dostupna: ") + OneLine(e.text());
        m_ctx.log->AddLogRow(alias, why, QString(), QString(), LogError);
        m_ctx.tellDatabaseStep(DatabaseStep::PassedOver, alias, scriptKind, why);
        return LedgerState::Refused;
    }
    if (rows.isEmpty())
        return LedgerState::Ready;

    // Rows left by a run that did not finish this database: its statements of the versions
    // still to come are passed over; rows of versions written since are dropped.
    const QList<StatementKey::Queued> queue = StatementKey::QueueOf(*m_ctx.view, m_ctx.ExtFolder);
    QSet<QString> queued;
    for (const StatementKey::Queued &q : queue)
        queued.insert(q.key);
    QStringList obsolete;
    QList<StatementLedger::Row> unmatched;
    for (const StatementLedger::Row &r : rows) {
        if (queued.contains(r.key)) {
            applied.insert(r.key);
            continue;
        }
        // A narrowed view leaves statements out of the queue that are still to come.
        if (m_ctx.run->Narrowed)
            continue;
        if (!r.versionDate.isValid() || r.versionDate < start)
            obsolete << r.key;
        else
            unmatched << r;
    }
    try {
        StatementLedger::Remove(a, obsolete);
    } catch (const FbError &e) {
        m_ctx.log->AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
    }

    if (!unmatched.isEmpty()) {
        QStringList shown;
        for (int i = 0; i < unmatched.size() && i < 3; ++i)
            shown << QStringLiteral("%1 %2: %3")
                         .arg(ScriptView::dateText(unmatched.at(i).versionDate), unmatched.at(i).version,
                              unmatched.at(i).text);
        const QString what = QStringLiteral("Prekinuti update je na bazi ") + alias
            + QStringLiteral(" izvršio naredbe kojih nema u učitanom scriptu (") + QString::number(unmatched.size())
            + QStringLiteral("): ") + shown.join(QStringLiteral("; "))
            + (unmatched.size() > 3 ? QStringLiteral("; ...") : QString());
        if (m_ctx.AutoMode) {
            const QString why = what + QStringLiteral(". Update baze nije izvršen; proverite script i bazu.");
            m_ctx.log->AddLogRow(alias, why, QString(), QString(), LogError);
            m_ctx.tellDatabaseStep(DatabaseStep::PassedOver, alias, scriptKind, why);
            return LedgerState::Refused;
        }
        const int answer = m_ctx.op->showBox(
            Operator::Warning,
            what + QStringLiteral("\r\nScript je izmenjen posle prekinutog update-a. Želite li da nastavite update baze ")
                + alias + QStringLiteral("?"),
            Operator::Yes | Operator::No, Operator::No);
        if (answer != Operator::Yes) {
            m_ctx.log->AddLogRow(alias, what + QStringLiteral(". Update baze preskočen."), QString(), QString(),
                                 LogError);
            return LedgerState::Refused;
        }
        m_ctx.log->AddLogRow(alias, what + QStringLiteral(". Update nastavljen na zahtev korisnika."), QString(),
                             QString(), LogError);
        QStringList keys;
        for (const StatementLedger::Row &r : unmatched)
            keys << r.key;
        try {
            StatementLedger::Remove(a, keys);
        } catch (const FbError &e) {
            m_ctx.log->AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        }
    }
    if (!applied.isEmpty())
        m_ctx.log->AddLogRow(alias,
                             QStringLiteral("Naredbi koje je izvršio prekinuti update: %1; ne izvršavaju se ponovo")
                                 .arg(applied.size()),
                             QString(), QString(), LogInfo);
    return LedgerState::Ready;
}

void UpdateRun::closingSteps(bool busy)
{
    // Nothing the run put in place may stay behind, whatever point D reports.
    if (m_ctx.hooks) {
        try {
            m_ctx.hooks->pointD();
        } catch (const std::exception &e) {
            m_ctx.log->AddLogRow(QStringLiteral("Info"), OneLine(QString::fromLocal8Bit(e.what())), QString(),
                                 QString(), LogError);
        }
    }
    m_ctx.progress->close();
    if (busy)
        m_ctx.op->setBusy(false);
    if (m_ctx.window.setScriptTabEnabled)
        m_ctx.window.setScriptTabEnabled(true);
    m_ctx.log->GroupErrorsByDatabase();
    if (m_ctx.window.showTab)
        m_ctx.window.showTab(m_ctx.AutoMode ? RunWindow::TabUpisVerzije : RunWindow::TabGreske);
    if (m_ctx.window.setFiltrirajEnabled)
        m_ctx.window.setFiltrirajEnabled(false);
}
