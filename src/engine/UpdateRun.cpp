#include "engine/UpdateRun.h"

#include "catalog/CatalogueConflicts.h"
#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbError.h"
#include "engine/BlockExecutor.h"
#include "engine/KeptCopies.h"
#include "engine/RunHooks.h"
#include "engine/RunJournal.h"
#include "engine/RunObserver.h"
#include "engine/RunState.h"
#include "engine/ServerGuard.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "script/ScriptFormat.h"
#include "script/ScriptView.h"
#include "shared/Operator.h"

#include <QFileInfo>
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

int scriptKindOf(int row)
{
    return CatalogRules::IsCatalogueRow(row) ? skConfig : skFirma;
}

} // namespace

QDate UpdateRun::StartDateFor(const DatabaseEntry &entry, const QDate &startDate)
{
    if (entry.hasUnknownLastChange())
        return startDate;
    if (!entry.LastChange->isValid())
        throw RunError(QStringLiteral("Datum poslednje izmene baze ") + entry.Alias + QStringLiteral(" nije ispravan: '")
                       + LastChangeText(entry.LastChange) + QLatin1Char('\''));
    return entry.LastChange->addDays(1);
}

UpdateRun::UpdateRun(DatabaseList &databases, BlockExecutor &executor, ServerGuard &guard, RunHooks *hooks,
                     RunObserver &events, Operator &op, RunState &control, Options options)
    : m_databases(databases),
      m_executor(executor),
      m_guard(guard),
      m_hooks(hooks),
      m_events(events),
      m_op(op),
      m_control(control),
      m_options(std::move(options))
{
}

void UpdateRun::info(const QString &message)
{
    m_events.logRow(QStringLiteral("Info"), message, QString(), QString(), LogInfo);
}

void UpdateRun::requireJournal()
{
    if (!m_guard.journalFailed())
        return;
    m_control.JournalFailure = m_guard.journalFailure();
    throw RunError(m_control.JournalFailure);
}

void UpdateRun::noteTermination()
{
    if (!m_control.terminating() || m_control.StopAllDatabases)
        return;
    m_events.logRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut signalom za završetak programa"),
                    QString(), QString(), LogError);
    m_control.StopAllDatabases = true;
}

bool UpdateRun::noteServerNotAnswering()
{
    if (!m_executor.connectionGivenUp() && !m_control.ServerNotAnswering)
        return false;
    m_executor.stopAllServerNotAnswering();
    return true;
}

RunOutcome UpdateRun::RunUpdate()
{
    RunState &run = m_control;
    if (run.Running)
        return RunOutcome();
    run.Running = true;
    run.JournalFailure.clear();
    run.ServerNotAnswering = false;
    if (run.RunId.isEmpty())
        run.RunId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_executor.beginRun(run.RunId);
    m_outcome = RunOutcome();
    m_outcome.runId = run.RunId;
    m_currentAlias.clear();
    m_lockLost = false;

    // Opening steps
    run.StopAllDatabases = false;
    if (m_hooks)
        m_hooks->pointA();
    // Nobody chose a narrower view unattended: every kind, from each database's own date.
    if (m_options.AutoMode) {
        m_executor.takeWholeScript();
        run.Narrowed = false;
    }
    for (const DatabaseEntry &e : m_databases.entries())
        if (e.Checked)
            m_outcome.checked << e.Alias;
    m_events.runStarted(RunStart{run.RunId, m_options.AutoMode, run.Narrowed, m_outcome.checked});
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
        m_events.databasesBegin();
        m_op.setBusy(true);
        busy = true;

        for (int i = 0; i < m_databases.count(); ++i) {
            if (!m_databases.at(i).Checked)
                continue;
            if (m_hooks && m_hooks->pointC(i)) {
                // Logged and shown by the safety actions; its report lists it among the
                // databases the run did not start.
                DatabaseOutcome d;
                d.alias = m_databases.at(i).Alias;
                d.row = i;
                d.scriptKind = scriptKindOf(i);
                d.reason = PassOverReason::SafetyFailed;
                d.singleUser = m_databases.at(i).SingleUser;
                d.safety = m_databases.at(i).Status;
                m_outcome.databases.append(d);
                continue;
            }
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
        m_executor.letGo();
        // Named after the database the run took last (the log has always said so).
        const QString source = m_currentAlias.isEmpty() ? QStringLiteral("Info") : m_currentAlias;
        m_events.logRow(source, QStringLiteral("Update prekinut zbog greške: ") + OneLine(endingError), QString(),
                        QString(), LogError);
    }
    noteServerNotAnswering();
    closingSteps(busy);
    m_outcome.error = endingError;
    m_outcome.end = endOfRun(endingError);
    if (m_outcome.end == RunOutcome::JournalFailed)
        m_outcome.error = run.JournalFailure;
    m_outcome.stoppedAll = run.StopAllDatabases;
    m_outcome.serverNotAnswering = run.ServerNotAnswering;
    m_events.runEnded(m_outcome);
    if (busy)
        m_op.setBusy(false);
    run.Running = false;
    // Shown after the progress window has closed, so the box is not hidden behind it.
    if (!endingError.isEmpty())
        m_op.error(QStringLiteral("Update je prekinut zbog greške:\r\n") + endingError);
    return m_outcome;
}

RunOutcome::End UpdateRun::endOfRun(const QString &endingError) const
{
    if (!m_control.JournalFailure.isEmpty())
        return RunOutcome::JournalFailed;
    if (m_control.ServerNotAnswering)
        return RunOutcome::ServerNotAnswering;
    if (!endingError.isEmpty())
        return RunOutcome::Error;
    if (m_control.terminating())
        return RunOutcome::StoppedBySignal;
    if (m_lockLost)
        return RunOutcome::LockLost;
    if (m_control.StopAllDatabases)
        return RunOutcome::StoppedByOperator;
    return RunOutcome::Completed;
}

void UpdateRun::passedOver(const DatabaseEntry &entry, int row, PassOverReason reason, const QString &why)
{
    m_events.logRow(entry.Alias, why, QString(), QString(), LogError);
    DatabaseOutcome d;
    d.alias = entry.Alias;
    d.row = row;
    d.scriptKind = scriptKindOf(row);
    d.reason = reason;
    d.why = why;
    d.singleUser = entry.SingleUser;
    d.safety = entry.Status;
    d.blocked = m_hooks && m_hooks->accessBlocked(entry.Alias);
    m_outcome.databases.append(d);
    m_events.databaseEnded(d);
}

void UpdateRun::passOverConflictingRows()
{
    const QList<CatalogueConflicts::Conflict> conflicts = CatalogueConflicts::Find(
        m_databases.entries(), m_options.Password, true, m_options.ServerName, m_control.Signals.pump);
    struct PassOver {
        int row;
        PassOverReason reason;
        QString why;
    };
    QList<PassOver> passOver;
    for (const CatalogueConflicts::Conflict &c : conflicts)
        passOver.append({c.row, PassOverReason::Conflict, c.message});
    // Nothing of such a database may be touched: no single-user mode, copy, block or update.
    for (int i = 0; i < m_databases.count(); ++i) {
        const DatabaseEntry &entry = m_databases.at(i);
        if (!entry.Checked || CatalogueConflicts::IsPassedOver(conflicts, i))
            continue;
        const QString file = LocalPathOf(entry.Path);
        for (const auto &notWhole : m_options.NotWhole) {
            if (notWhole.first == file) {
                passOver.append({i, PassOverReason::NotWhole,
                                 QStringLiteral("Update baze ") + entry.Alias + QStringLiteral(" nije izvršen: ")
                                     + notWhole.second});
                break;
            }
        }
    }
    if (passOver.isEmpty())
        return;
    QStringList messages;
    for (const PassOver &p : passOver) {
        DatabaseEntry &entry = m_databases[p.row];
        entry.Checked = false;
        passedOver(entry, p.row, p.reason, p.why);
        messages << p.why;
    }
    if (!m_options.AutoMode)
        m_op.error(messages.join(QStringLiteral("\r\n")));
}

bool UpdateRun::stillHolding()
{
    if (!m_guard.lockLost() && (!m_options.stillHolding || m_options.stillHolding()))
        return true;
    m_events.logRow(QStringLiteral("Info"),
                    QStringLiteral("Instalaciju je preuzeo drugi program; update ostalih baza nije izvršen."),
                    QString(), QString(), LogError);
    m_control.StopAllDatabases = true;
    m_lockLost = true;
    return false;
}

bool UpdateRun::takeFreshEntry(int i)
{
    if (!m_options.freshEntry)
        return true;
    const DatabaseEntry was = m_databases.at(i);
    DatabaseEntry fresh;
    if (!m_options.freshEntry(i, fresh)) {
        passedOver(was, i, PassOverReason::CatalogueNotRead,
                   QStringLiteral("Update baze ") + was.Alias
                       + QStringLiteral(" nije izvršen: red baze u katalogu nije ponovo pročitan."));
        return false;
    }
    const QString change = DatabaseEntry::ChangeBetween(was, fresh);
    if (change.isEmpty())
        return true;
    if (!m_options.AutoMode) {
        passedOver(was, i, PassOverReason::CatalogueChanged,
                   QStringLiteral("Update baze ") + was.Alias
                       + QStringLiteral(" nije izvršen: katalog je izmenjen posle učitavanja spiska baza (") + change
                       + QStringLiteral("). Učitajte spisak baza ponovo."));
        return false;
    }
    m_databases[i] = fresh;
    m_events.logRow(was.Alias,
                    QStringLiteral("Katalog je izmenjen posle čitanja spiska baza (") + change
                        + QStringLiteral("); update ide od stanja u katalogu."),
                    QString(), QString(), LogInfo);
    QDate start;
    try {
        start = StartDateFor(fresh, m_options.StartDate);
    } catch (const RunError &e) {
        passedOver(was, i, PassOverReason::CatalogueChanged, e.message());
        return false;
    }
    if (m_options.ParsedFrom.isValid() && start < m_options.ParsedFrom) {
        passedOver(was, i, PassOverReason::NeedsOlderScript,
                   QStringLiteral("Update baze ") + was.Alias + QStringLiteral(" nije izvršen: baza traži izmene od ")
                       + dateText(start) + QStringLiteral(", a script je učitan od ") + dateText(m_options.ParsedFrom)
                       + QLatin1Char('.'));
        return false;
    }
    return true;
}

void UpdateRun::updateDatabase(int i)
{
    const DatabaseEntry entry = m_databases.at(i);
    const QString alias = entry.Alias;

    // Recorded before anything of the database is touched: should the run die inside it,
    // the next start keeps the copy taken before it.
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), LocalPathOf(entry.Path)}};
    if (!m_guard.note(RunJournal::DatabaseStart, step))
        requireJournal();

    m_control.VersionsPending = true;
    m_control.Counts.reset();
    m_currentAlias = alias;
    const int scriptKind = scriptKindOf(i);
    info(QStringLiteral("Započet update ") + alias);
    m_events.databaseStarted(DatabaseStart{alias, i, scriptKind, entry});

    const QDate start = StartDateFor(entry, m_options.StartDate);
    DatabaseOutcome outcome = m_executor.UpdateDatabase(entry, scriptKind, start);
    outcome.row = i;
    outcome.started = true;
    outcome.narrowed = m_control.Narrowed;
    outcome.singleUser = entry.SingleUser;
    outcome.safety = entry.Status;
    outcome.blocked = m_hooks && m_hooks->accessBlocked(alias);
    if (!outcome.ran()) {
        // Not opened, or its record of statements refused it: logged where it happened.
        m_outcome.databases.append(outcome);
        m_events.databaseEnded(outcome);
        return;
    }
    if (m_executor.putBackWanted() && putBack(entry))
        outcome.result = DatabaseOutcome::PutBack;
    m_executor.letGo();
    m_control.Counts = outcome.failed;

    if (outcome.result == DatabaseOutcome::PutBack) {
        // Back at its state before the run: it reached no version.
        m_events.logRow(alias, QStringLiteral("Baza ") + alias
                                   + QStringLiteral(" je vraćena iz kopije; verzija neće biti upisana"),
                        QString(), QString(), LogInfo);
        outcome.version.clear();
        outcome.versionDate = QDate();
    }
    // Every statement of its versions reached it: a copy kept from an interrupted run may
    // be replaced from now on.
    const bool whole = outcome.whole() && !outcome.narrowed;
    QJsonObject end = step;
    end.insert(QStringLiteral("whole"), whole);
    // Unrecorded, the end leaves the copy kept: the run stops before the next database.
    const bool endRecorded = m_guard.note(RunJournal::DatabaseEnd, end);
    if (whole && endRecorded && m_guard.keepsJournal())
        KeptCopies::release(m_guard.journalFolder(), LocalPathOf(entry.Path));
    info(QStringLiteral("Update baze ") + alias + QStringLiteral(" završen"));
    m_outcome.databases.append(outcome);
    m_events.databaseEnded(outcome);
}

bool UpdateRun::putBack(const DatabaseEntry &entry)
{
    const QString alias = entry.Alias;
    const QString returning = QStringLiteral("Vracanje baze ") + alias;

    // Without a copy made by this run there is nothing to put back: stopping the server
    // would only throw every other user out.
    if (!m_hooks || !m_hooks->hasCopyOfThisRun(alias, entry.Path)) {
        m_events.databaseReturning(alias);
        info(returning);
        m_events.logRow(alias,
                        QStringLiteral("Baza ") + alias
                            + QStringLiteral(" nije vraćena: ovaj update nije napravio kopiju baze"),
                        QString(), QString(), LogError);
        return false;
    }

    // The run's own attachment must let go of the file as well; the safety actions stop
    // the server, put the copy back only once it is down, and start it again.
    m_executor.letGo();
    const bool returned = m_hooks->returnDatabase(alias, entry.Path);
    m_events.serverStateChanged();
    return returned;
}

void UpdateRun::closingSteps(bool busy)
{
    Q_UNUSED(busy);
    // Nothing the run put in place may stay behind, whatever point D reports.
    if (m_hooks) {
        try {
            m_hooks->pointD();
        } catch (const std::exception &e) {
            m_events.logRow(QStringLiteral("Info"), OneLine(QString::fromLocal8Bit(e.what())), QString(),
                            QString(), LogError);
        }
    }
    // The closing steps' own records may have failed too: the run did not end clean.
    if (m_control.JournalFailure.isEmpty() && m_guard.journalFailed())
        m_control.JournalFailure = m_guard.journalFailure();
    // A row whose path names no file of this machine (the catalogue through its alias) can
    // have no copy; the log says so, the outcome not.
    for (const DatabaseEntry &e : m_databases.entries())
        if (e.Checked && e.Status == StepState::Failed && QFileInfo(LocalPathOf(e.Path)).isFile())
            m_outcome.safetyFailed << e.Alias;
}
