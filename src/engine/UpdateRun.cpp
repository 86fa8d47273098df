#include "engine/UpdateRun.h"

#include "catalog/CatalogueConflicts.h"
#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbError.h"
#include "engine/BlockExecutor.h"
#include "engine/KeptCopies.h"
#include "engine/Progress.h"
#include "engine/RunHooks.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "engine/ServerGuard.h"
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
#include <memory>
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

UpdateRun::UpdateRun(DatabaseList &databases, ScriptView &view, ExecutionLog &log, ErrorResults &results,
                     VersionList &versions, RunState &run, Progress &progress, Operator &op, WorkConnection &db,
                     BlockExecutor &executor, RunHooks *hooks, ServerGuard &guard, Options options, RunSignals runSignals,
                     RunWindow window, DatabaseStepObserver databaseStep)
    : m_databases(databases),
      m_view(view),
      m_log(log),
      m_results(results),
      m_versions(versions),
      m_run(run),
      m_progress(progress),
      m_op(op),
      m_db(db),
      m_executor(executor),
      m_hooks(hooks),
      m_guard(guard),
      m_options(std::move(options)),
      m_signals(std::move(runSignals)),
      m_window(std::move(window)),
      m_databaseStep(std::move(databaseStep))
{
}

void UpdateRun::tellDatabaseStep(DatabaseStep::Kind kind, const QString &alias, int scriptKind, const QString &why)
{
    if (m_databaseStep)
        m_databaseStep(DatabaseStep{kind, alias, scriptKind, why});
}

void UpdateRun::info(const QString &message)
{
    m_log.AddLogRow(QStringLiteral("Info"), message, QString(), QString(), LogInfo);
}

void UpdateRun::requireJournal()
{
    if (!m_guard.journalFailed())
        return;
    m_run.JournalFailure = m_guard.journalFailure();
    // Between databases: the failure is no database's own.
    m_run.CurrentAlias.clear();
    throw RunError(m_run.JournalFailure);
}

void UpdateRun::noteTermination()
{
    if (!m_signals.terminating() || m_run.StopAllDatabases)
        return;
    m_log.AddLogRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut signalom za završetak programa"),
                    QString(), QString(), LogError);
    m_run.StopAllDatabases = true;
}

bool UpdateRun::noteServerNotAnswering()
{
    if (!m_db.gaveUp() && !m_run.ServerNotAnswering)
        return false;
    m_run.ServerNotAnswering = true;
    if (!m_run.StopAllDatabases) {
        m_log.AddLogRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut: server ne odgovara"),
                        QString(), QString(), LogError);
        m_run.StopAllDatabases = true;
    }
    return true;
}

void UpdateRun::RunUpdate()
{
    RunState &run = m_run;
    if (run.Running)
        return;
    run.Running = true;
    run.JournalFailure.clear();
    run.ServerNotAnswering = false;
    // A signal bounds every wait of the connection, not only its statements'.
    m_db.setTerminationCheck(m_signals.terminationRequested);
    if (run.RunId.isEmpty())
        run.RunId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Opening steps
    if (m_window.disableStart)
        m_window.disableStart();
    run.StopAllDatabases = false;
    if (m_hooks)
        m_hooks->pointA();
    m_versions.clear();
    if (m_window.showTab)
        m_window.showTab(RunWindow::TabScript);
    m_log.ClearErrorGrid();
    m_results.ClearSummary();
    run.CurrentVersion.clear();
    run.CurrentVersionDate.clear();
    run.CurrentAlias.clear();
    if (m_options.AutoMode) {
        // Nobody chose a narrower view: every kind, from each database's own date.
        m_view.setFilter(ScriptViewFilter());
        run.Narrowed = false;
    }
    info(QStringLiteral("Update start"));

    QString endingError;
    bool busy = false;
    try {
        // Before the safety actions: a row naming the catalogue's file must not shut the
        // catalogue down, nor be copied, blocked or updated.
        passOverConflictingRows();
        if (m_hooks)
            m_hooks->pointB();
        requireJournal();
        m_progress.open();
        if (m_window.setScriptTabEnabled)
            m_window.setScriptTabEnabled(false);
        m_op.setBusy(true);
        busy = true;
        m_results.ClearTables();

        for (int i = 0; i < m_databases.count(); ++i) {
            if (!m_databases.at(i).Checked)
                continue;
            if (m_hooks && m_hooks->pointC(i))
                continue;
            noteTermination();
            if (run.StopAllDatabases || !stillHolding())
                break;
            requireJournal();
            if (!takeFreshEntry(i))
                continue;
            updateDatabase(i);
            if (noteServerNotAnswering())
                break;
        }
        // The record of the last database's end counts as well.
        requireJournal();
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
        m_db.close();
        const QString source = run.CurrentAlias.isEmpty() ? QStringLiteral("Info") : run.CurrentAlias;
        m_log.AddLogRow(source, QStringLiteral("Update prekinut zbog greške: ") + OneLine(endingError), QString(),
                        QString(), LogError);
    }
    noteServerNotAnswering();
    closingSteps(busy);
    // The closing steps' own records may have failed too: the run did not end clean.
    if (run.JournalFailure.isEmpty() && m_guard.journalFailed())
        run.JournalFailure = m_guard.journalFailure();
    run.Running = false;
    // Shown after the progress window has closed, so the box is not hidden behind it.
    if (!endingError.isEmpty())
        m_op.error(QStringLiteral("Update je prekinut zbog greške:\r\n") + endingError);
}

void UpdateRun::passOverConflictingRows()
{
    const QList<CatalogueConflicts::Conflict> conflicts =
        CatalogueConflicts::Find(m_databases.entries(), m_options.Password, true, m_options.ServerName, m_signals.pump);
    QList<QPair<int, QString>> passOver;
    for (const CatalogueConflicts::Conflict &c : conflicts)
        passOver.append({c.row, c.message});
    // Nothing of such a database may be touched: no single-user mode, copy, block or update.
    for (int i = 0; i < m_databases.count(); ++i) {
        const DatabaseEntry &entry = m_databases.at(i);
        if (!entry.Checked || CatalogueConflicts::IsPassedOver(conflicts, i))
            continue;
        const QString file = LocalPathOf(entry.Path);
        for (const auto &notWhole : m_options.NotWhole) {
            if (notWhole.first == file) {
                passOver.append({i, QStringLiteral("Update baze ") + entry.Alias + QStringLiteral(" nije izvršen: ")
                                        + notWhole.second});
                break;
            }
        }
    }
    if (passOver.isEmpty())
        return;
    QStringList messages;
    for (const auto &row : passOver) {
        DatabaseEntry &entry = m_databases[row.first];
        entry.Checked = false;
        m_log.AddLogRow(entry.Alias, row.second, QString(), QString(), LogError);
        tellDatabaseStep(DatabaseStep::PassedOver, entry.Alias, CatalogRules::IsCatalogueRow(row.first) ? skConfig : skFirma, row.second);
        messages << row.second;
    }
    if (!m_options.AutoMode)
        m_op.error(messages.join(QStringLiteral("\r\n")));
}

bool UpdateRun::stillHolding()
{
    if (!m_guard.lockLost() && (!m_options.stillHolding || m_options.stillHolding()))
        return true;
    m_log.AddLogRow(QStringLiteral("Info"),
                    QStringLiteral("Instalaciju je preuzeo drugi program; update ostalih baza nije izvršen."), QString(),
                    QString(), LogError);
    m_run.StopAllDatabases = true;
    return false;
}

bool UpdateRun::takeFreshEntry(int i)
{
    if (!m_options.freshEntry)
        return true;
    const DatabaseEntry was = m_databases.at(i);
    const int scriptKind = CatalogRules::IsCatalogueRow(i) ? skConfig : skFirma;
    const auto passOver = [&](const QString &why) {
        m_log.AddLogRow(was.Alias, why, QString(), QString(), LogError);
        tellDatabaseStep(DatabaseStep::PassedOver, was.Alias, scriptKind, why);
        return false;
    };
    DatabaseEntry fresh;
    if (!m_options.freshEntry(i, fresh))
        return passOver(QStringLiteral("Update baze ") + was.Alias
                        + QStringLiteral(" nije izvršen: red baze u katalogu nije ponovo pročitan."));
    const QString change = DatabaseEntry::ChangeBetween(was, fresh);
    if (change.isEmpty())
        return true;
    if (!m_options.AutoMode)
        return passOver(QStringLiteral("Update baze ") + was.Alias
                        + QStringLiteral(" nije izvršen: katalog je izmenjen posle učitavanja spiska baza (") + change
                        + QStringLiteral("). Učitajte spisak baza ponovo."));
    m_databases[i] = fresh;
    m_log.AddLogRow(was.Alias,
                    QStringLiteral("Katalog je izmenjen posle čitanja spiska baza (") + change
                        + QStringLiteral("); update ide od stanja u katalogu."),
                    QString(), QString(), LogInfo);
    QDate start;
    try {
        start = StartDateFor(fresh, m_options.StartDate);
    } catch (const RunError &e) {
        return passOver(e.message());
    }
    if (m_options.ParsedFrom.isValid() && start < m_options.ParsedFrom)
        return passOver(QStringLiteral("Update baze ") + was.Alias + QStringLiteral(" nije izvršen: baza traži izmene od ")
                        + dateText(start) + QStringLiteral(", a script je učitan od ") + dateText(m_options.ParsedFrom)
                        + QLatin1Char('.'));
    return true;
}

void UpdateRun::updateDatabase(int i)
{
    RunState &run = m_run;
    const DatabaseEntry entry = m_databases.at(i);
    const QString alias = entry.Alias;

    // Recorded before anything of the database is touched: should the run die inside it,
    // the next start keeps the copy taken before it.
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), LocalPathOf(entry.Path)}};
    if (!m_guard.note(RunJournal::DatabaseStart, step))
        requireJournal();

    run.VersionsPending = true;
    run.Counts.reset();
    m_view.resetKindTotals();
    m_view.resetDdlNumber();
    m_progress.ResetProgress();
    // Each version row carries what this database itself reached.
    run.CurrentVersion.clear();
    run.CurrentVersionDate.clear();
    run.CurrentAlias = alias;
    run.DatabaseCut = RunState::Cut::None;
    run.DatabaseReturned = false;

    const int scriptKind = CatalogRules::IsCatalogueRow(i) ? skConfig : skFirma;
    m_progress.ShowDatabaseStep(alias, QStringLiteral("Update baze"));
    info(QStringLiteral("Započet update ") + alias);
    tellDatabaseStep(DatabaseStep::Started, alias, scriptKind);

    const QDate start = StartDateFor(entry, m_options.StartDate);
    if (entry.hasUnknownLastChange() && !m_options.AutoMode)
        m_op.info(QStringLiteral("Baza '") + alias
                  + QStringLiteral("' nema postavljen datum poslednje izmene. Trelvo će ") + QStringLiteral("\r\n")
                  + QStringLiteral("započeti sa izmenama od ") + dateText(start) + QLatin1Char('.'));

    m_signals.pumpEvents();
    m_view.setOdDatumaDate(start);
    m_view.ChooseScript(scriptKind);

    m_signals.pumpEvents();
    m_db.close();
    try {
        m_db.open(entry.Path, m_options.Password);
    } catch (const FbError &e) {
        m_log.AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        tellDatabaseStep(DatabaseStep::NotOpened, alias, scriptKind);
        return;
    }
    m_db.setRunId(run.RunId);
    QSet<QString> applied;
    switch (prepareLedger(entry, start, scriptKind, applied)) {
    case LedgerState::Ready:
        break;
    case LedgerState::Refused:
        m_db.close();
        return;
    }
    m_db.startTransaction();
    m_executor.setLedger(true, applied);
    m_executor.ExecuteBlocks(alias);

    if (run.DatabaseReturned) {
        // Back at its state before the run: it reached no version.
        m_log.AddLogRow(alias, QStringLiteral("Baza ") + alias
                                 + QStringLiteral(" je vraćena iz kopije; verzija neće biti upisana"),
                        QString(), QString(), LogInfo);
    } else if (!run.CurrentVersion.isEmpty() && !run.CurrentVersionDate.isEmpty()) {
        m_versions.AddVersionRow(alias, QString::number(run.Counts.total()), run.CurrentVersion,
                                 run.CurrentVersionDate);
        const VersionStatus hold = holdStatus(run);
        if (hold != VersionStatus::None)
            m_versions.setStatus(m_versions.count() - 1, hold);
    }
    m_db.close();
    // Every statement of its versions reached it: a copy kept from an interrupted run may
    // be replaced from now on.
    const bool whole = run.DatabaseCut == RunState::Cut::None && !run.Narrowed && !run.DatabaseReturned;
    QJsonObject end = step;
    end.insert(QStringLiteral("whole"), whole);
    // Unrecorded, the end leaves the copy kept: the run stops before the next database.
    const bool endRecorded = m_guard.note(RunJournal::DatabaseEnd, end);
    if (whole && endRecorded && m_guard.keepsJournal())
        KeptCopies::release(m_guard.journalFolder(), LocalPathOf(entry.Path));
    info(QStringLiteral("Update baze ") + alias + QStringLiteral(" završen"));
    m_results.StoreDatabaseErrors(alias, run.Counts);
    tellDatabaseStep(DatabaseStep::Finished, alias, scriptKind);
}

UpdateRun::LedgerState UpdateRun::prepareLedger(const DatabaseEntry &entry, const QDate &start, int scriptKind,
                                                QSet<QString> &applied)
{
    const QString alias = entry.Alias;
    // Results are handed over by shared ownership: a call given up may still write them.
    const auto read = std::make_shared<QList<StatementLedger::Row>>();
    try {
        m_db.onServer([read](FbAttachment &a) {
            if (!StatementLedger::Exists(a))
                StatementLedger::Create(a);
            else
                *read = StatementLedger::Rows(a);
        });
    } catch (const FbError &e) {
        // Without its record a statement could be applied twice after a crash.
        const QString why = QStringLiteral("Update baze ") + alias
            + QStringLiteral(" nije izvršen: evidencija izvršenih naredbi (") + StatementLedger::TableName()
            + QStringLiteral(") nije dostupna: ") + OneLine(e.text());
        m_log.AddLogRow(alias, why, QString(), QString(), LogError);
        tellDatabaseStep(DatabaseStep::PassedOver, alias, scriptKind, why);
        return LedgerState::Refused;
    }
    const QList<StatementLedger::Row> rows = *read;
    if (rows.isEmpty())
        return LedgerState::Ready;

    // Rows left by a run that did not finish this database: its statements of the versions
    // still to come are passed over; rows of versions written since are dropped.
    const QList<StatementKey::Queued> queue = StatementKey::QueueOf(m_view, m_options.ExtFolder);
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
        if (m_run.Narrowed)
            continue;
        if (!r.versionDate.isValid() || r.versionDate < start)
            obsolete << r.key;
        else
            unmatched << r;
    }
    try {
        m_db.onServer([obsolete](FbAttachment &a) { StatementLedger::Remove(a, obsolete); });
    } catch (const FbError &e) {
        m_log.AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        if (m_db.gaveUp())
            return LedgerState::Refused;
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
        if (m_options.AutoMode) {
            const QString why = what + QStringLiteral(". Update baze nije izvršen; proverite script i bazu.");
            m_log.AddLogRow(alias, why, QString(), QString(), LogError);
            tellDatabaseStep(DatabaseStep::PassedOver, alias, scriptKind, why);
            return LedgerState::Refused;
        }
        const int answer = m_op.showBox(
            Operator::Warning,
            what + QStringLiteral("\r\nScript je izmenjen posle prekinutog update-a. Želite li da nastavite update baze ")
                + alias + QStringLiteral("?"),
            Operator::Yes | Operator::No, Operator::No);
        if (answer != Operator::Yes) {
            m_log.AddLogRow(alias, what + QStringLiteral(". Update baze preskočen."), QString(), QString(),
                            LogError);
            return LedgerState::Refused;
        }
        m_log.AddLogRow(alias, what + QStringLiteral(". Update nastavljen na zahtev korisnika."), QString(),
                        QString(), LogError);
        QStringList keys;
        for (const StatementLedger::Row &r : unmatched)
            keys << r.key;
        try {
            m_db.onServer([keys](FbAttachment &a) { StatementLedger::Remove(a, keys); });
        } catch (const FbError &e) {
            m_log.AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
            if (m_db.gaveUp())
                return LedgerState::Refused;
        }
    }
    if (!applied.isEmpty())
        m_log.AddLogRow(alias,
                        QStringLiteral("Naredbi koje je izvršio prekinuti update: %1; ne izvršavaju se ponovo")
                            .arg(applied.size()),
                        QString(), QString(), LogInfo);
    return LedgerState::Ready;
}

void UpdateRun::closingSteps(bool busy)
{
    // Nothing the run put in place may stay behind, whatever point D reports.
    if (m_hooks) {
        try {
            m_hooks->pointD();
        } catch (const std::exception &e) {
            m_log.AddLogRow(QStringLiteral("Info"), OneLine(QString::fromLocal8Bit(e.what())), QString(),
                            QString(), LogError);
        }
    }
    m_progress.close();
    if (busy)
        m_op.setBusy(false);
    if (m_window.setScriptTabEnabled)
        m_window.setScriptTabEnabled(true);
    m_log.GroupErrorsByDatabase();
    if (m_window.showTab)
        m_window.showTab(m_options.AutoMode ? RunWindow::TabUpisVerzije : RunWindow::TabGreske);
    if (m_window.setFiltrirajEnabled)
        m_window.setFiltrirajEnabled(false);
}
