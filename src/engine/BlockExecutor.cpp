#include "engine/BlockExecutor.h"

#include "catalog/fb/FbError.h"
#include "engine/Progress.h"
#include "engine/RunHooks.h"
#include "engine/RunState.h"
#include "engine/StatementKey.h"
#include "engine/WorkConnection.h"
#include "platform/ProgramRunner.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "results/RxIzvrseniTrigProc.h"
#include "script/ScriptView.h"
#include "script/SourceFile.h"
#include "script/ThrottledPump.h"
#include "shared/Operator.h"

namespace {

// Pending events between rows: often enough for the "Stop" button and repaints, not so
// often that a view of many rows spends its time in the event loop.
constexpr int RowPumpIntervalMs = 10;

// "Stop" pressed while a statement runs is answered at once once it has run this long;
// a shorter statement is let finish and the answer waits for the next row.
constexpr qint64 StopDuringStatementMs = 300;
// A termination signal lets a statement that has run less than this finish (it is then
// recorded like any); one that runs longer is cancelled.
constexpr qint64 SignalGraceMs = 1500;

} // namespace

int BlockExecutor::FindObjectRecord(const QString &alias, const QString &file, const QString &name, int kind) const
{
    return m_objects.find(alias, file, name, kind);
}

void BlockExecutor::AddObjectRecord(const QString &alias, const QString &file, const QString &name, int kind,
                                    RowStatus status, int scriptLine, int errorLine, int todo)
{
    TrigProcRecord r;
    r.ALIAS = alias;
    r.TIP = kind;
    r.TP_FAJL = file;
    r.TP_IME = name;
    r.SCRIPT_LINE = scriptLine;
    r.ERROR_LINE = errorLine;
    r.STATUS = status;
    r.TP_TODO = todo;
    m_objects.append(r);
}

void BlockExecutor::SetObjectOutcome(const QString &alias, const QString &file, int kind, RowStatus status, int todo)
{
    const int index = FindObjectRecord(alias, file, QString(), kind);
    if (index >= 0)
        m_objects.setOutcome(index, status, todo);
}

void BlockExecutor::info(const QString &message)
{
    m_log.AddLogRow(QStringLiteral("Info"), message, QString(), QString(), LogInfo);
}

QString BlockExecutor::dateVersion() const
{
    return m_run.CurrentVersionDate + QLatin1Char('/') + m_run.CurrentVersion;
}

void BlockExecutor::setLedger(bool record, const QSet<QString> &applied)
{
    m_record = record;
    m_applied = applied;
}

CancellableCall::Watch BlockExecutor::watch()
{
    CancellableCall::Watch w;
    w.pump = m_signals.pump;
    w.cancel = [this](qint64 ms) {
        m_cancelledAfterMs = ms;
        if (m_signals.terminating() && ms >= SignalGraceMs) {
            m_cancelReason = CancelReason::Signal;
            return true;
        }
        if (m_options.StatementTimeLimit > 0 && ms >= qint64(m_options.StatementTimeLimit) * 1000) {
            m_cancelReason = CancelReason::TimeLimit;
            return true;
        }
        if (m_run.StopRequested && !m_stopAnswer && ms >= StopDuringStatementMs) {
            // Answered now; the next row acts on the answer as on a stop pressed between
            // two rows. A stop of the database or of the run does not wait for the server.
            m_stopAnswer = m_progress.AskStopLevel();
            if (*m_stopAnswer == scCancel) {
                m_stopAnswer.reset();
                m_run.StopRequested = false;
                return false;
            }
            if (*m_stopAnswer == scDatabase || *m_stopAnswer == scAllDatabases) {
                m_cancelReason = CancelReason::Operator;
                return true;
            }
        }
        return false;
    };
    return w;
}

void BlockExecutor::logCancel(bool gaveUp)
{
    QString why;
    switch (m_cancelReason) {
    case CancelReason::Signal:
        why = QStringLiteral("signal za završetak programa");
        break;
    case CancelReason::Operator:
        why = QStringLiteral("akcija korisnika");
        break;
    case CancelReason::TimeLimit:
        why = QStringLiteral("naredba traje duže od %1 s (MaxVremeNaredbe)").arg(m_options.StatementTimeLimit);
        break;
    case CancelReason::None:
        why = QStringLiteral("zahtev za prekid");
        break;
    }
    // A connection cut before the server answered leaves it to the ledger whether the
    // statement was committed: its row went in the same transaction.
    const QString outcome = gaveUp ? QStringLiteral("server nije odgovorio ni %1 s posle prekida, veza sa bazom je "
                                                    "napuštena (da li je naredba izvršena, zna evidencija izvršenih "
                                                    "naredbi)")
                                         .arg(CancellableCall::CancelPatienceMs / 1000)
                                   : QStringLiteral("nije izvršena");
    m_log.AddLogRow(m_alias,
                    QStringLiteral("Naredba prekinuta posle %1 s (%2); %3, verzija neće biti upisana")
                        .arg(QString::number(m_cancelledAfterMs / 1000.0, 'f', 1), why, outcome),
                    QString(), dateVersion(), LogError);
}

bool BlockExecutor::wasCancelled(const FbError &e)
{
    const bool gaveUp = m_db.gaveUp();
    // A statement cancelled by somebody else (a person on the server) is a failure like any.
    if (!gaveUp && (!e.isCancelled() || m_cancelReason == CancelReason::None))
        return false;
    logCancel(gaveUp);
    switch (m_cancelReason) {
    case CancelReason::Signal:
        m_log.AddLogRow(QStringLiteral("Info"),
                        QStringLiteral("Update svih baza prekinut signalom za završetak programa"), QString(),
                        QString(), LogError);
        m_run.StopAllDatabases = true;
        break;
    case CancelReason::Operator:
        if (m_stopAnswer == scAllDatabases) {
            m_op.warning(QStringLiteral("Update svih baza prekinut!"));
            m_log.AddLogRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut akcijom korisnika"),
                            QString(), QString(), LogError);
            m_run.StopAllDatabases = true;
        } else {
            m_op.warning(QStringLiteral("Update baze ") + m_alias + QStringLiteral(" prekinut!"));
            m_log.AddLogRow(QStringLiteral("Info"),
                            QStringLiteral("Update baze ") + m_alias + QStringLiteral(" prekinut akcijom korisnika"),
                            QString(), QString(), LogError);
        }
        m_stopAnswer.reset();
        m_run.StopRequested = false;
        break;
    case CancelReason::TimeLimit:
    case CancelReason::None:
        break;
    }
    if (gaveUp) {
        // Nothing reaches the server any more: no other database is begun, and the closing
        // steps that need it are left for the next start.
        m_run.DatabaseCut = RunState::Cut::ConnectionLost;
        m_run.ServerNotAnswering = true;
        if (!m_run.StopAllDatabases) {
            m_log.AddLogRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut: server ne odgovara"),
                            QString(), QString(), LogError);
            m_run.StopAllDatabases = true;
        }
        return true;
    }
    // The attachment may still hold the request: nothing more is sent on it.
    m_db.close();
    return true;
}

void BlockExecutor::dropPendingCancel()
{
    // Finished before the cancel reached the server: the request may still wait on the
    // attachment, which is opened anew for the next statement.
    if (!m_db.cancelAsked() || m_db.gaveUp())
        return;
    try {
        m_db.reopen();
    } catch (const FbError &e) {
        m_reopenFailed = e;
    }
}

bool BlockExecutor::alreadyApplied(const QString &key)
{
    return m_applied.contains(key);
}

StatementLedger::Entry BlockExecutor::entryOf(const QString &text, const QString &key, int kind,
                                              const QDate &versionDate) const
{
    StatementLedger::Entry entry;
    entry.key = key;
    entry.kind = kind;
    entry.versionDate = versionDate;
    entry.version = m_run.CurrentVersion;
    entry.text = text;
    return entry;
}

void BlockExecutor::run(const QString &text, const QString &key, int kind, const QDate &versionDate)
{
    m_cancelReason = CancelReason::None;
    const StatementLedger::Entry entry = entryOf(text, key, kind, versionDate);
    try {
        m_db.executeAndCommit(text, m_record ? &entry : nullptr, watch());
    } catch (const FbError &e) {
        if (!e.isCancelled())
            dropPendingCancel();
        throw;
    }
    dropPendingCancel();
}

BlockExecutor::BlockExecutor(ScriptView &view, WorkConnection &db, RunState &run, ExecutionLog &log,
                             RxIzvrseniTrigProc &objects, Progress &progress, Operator &op, ProgramRunner &programs,
                             RunHooks *hooks, Options options, RunSignals runSignals, RunWindow window)
    : m_view(view),
      m_db(db),
      m_run(run),
      m_log(log),
      m_objects(objects),
      m_progress(progress),
      m_op(op),
      m_programs(programs),
      m_hooks(hooks),
      m_options(std::move(options)),
      m_signals(std::move(runSignals)),
      m_window(std::move(window))
{
}

void BlockExecutor::ExecuteBlocks(const QString &alias)
{
    // Each database starts afresh; only what setLedger gave is kept.
    m_ddlSeen.clear();
    m_cancelReason = CancelReason::None;
    m_cancelledAfterMs = 0;
    m_stopAnswer.reset();
    m_reopenFailed.reset();
    m_alias = alias;
    m_run.CurrentAlias = alias;

    const Pass passes[] = {
        {bkDdl, QStringLiteral("Update --> DDL"), QStringLiteral(": DDL blok scripta prekinut")},
        {bkProcedure, QStringLiteral("Update --> Procedure"), QStringLiteral(": PROCEDURE blok scripta prekinut")},
        {bkTrigger, QStringLiteral("Update --> Trigger"), QStringLiteral(": TRIGGER blok scripta prekinut")},
        {bkExecProcedure, QStringLiteral("Update --> Execute procedure"),
         QStringLiteral(": EXECUTE PROCEDURE blok scripta prekinut")},
        {bkExecProgram, QStringLiteral("Update --> Execute program"),
         QStringLiteral(": EXECUTE PROGRAM blok scripta prekinut")},
    };

    for (int i = 0; i < 5; ++i) {
        if (!runPass(passes[i]))
            return;
        switch (i) {
        case 0:
        case 1:
        case 2:
            // The next pass goes on with the same attachment: what this pass committed is
            // in the server's metadata for every later statement on it. Only a connection
            // given up on the way (its reopening after a cancel failed) is opened again;
            // a database that cannot be reached again gets none of the statements left.
            if (!m_db.isOpen() && !reconnect()) {
                if (m_run.DatabaseCut == RunState::Cut::None && statementsLeft(1, passes[i + 1].kind, true)) {
                    m_run.DatabaseCut = RunState::Cut::ConnectionLost;
                    m_log.AddLogRow(QStringLiteral("Info"),
                                    QStringLiteral("Update baze ") + m_alias
                                             + QStringLiteral(" nije završen: baza nije ponovo otvorena; verzija neće biti upisana"),
                                    QString(), dateVersion(), LogError);
                }
                return;
            }
            break;
        case 3:
            // External programs run with the database let go (each opens it for its record).
            m_db.close();
            m_reopenFailed.reset();
            break;
        default:
            break;
        }
    }
}

bool BlockExecutor::reconnect()
{
    try {
        m_db.reopen();
        m_db.startTransaction();
        m_reopenFailed.reset();
        return true;
    } catch (const FbError &e) {
        m_log.AddLogRow(m_alias, OneLine(e.text()), QString(), dateVersion(), LogError);
        return false;
    }
}

namespace {

// Rows of the passes after a pass, by kind, in pass order.
const int kPassKinds[] = {bkDdl, bkProcedure, bkTrigger, bkExecProcedure, bkExecProgram};

} // namespace

bool BlockExecutor::statementsLeft(int fromRow, int passKind, bool laterPasses) const
{
    const ScriptView &view = m_view;
    int passIndex = 0;
    while (passIndex < 5 && kPassKinds[passIndex] != passKind)
        ++passIndex;
    for (int r = 1; r < view.rowCount(); ++r) {
        const ScriptViewRow &row = view.row(r);
        if (row.Level != ScriptView::DataLevel || row.Text.isEmpty())
            continue;
        if (row.Akcija == passKind && r >= fromRow)
            return true;
        if (!laterPasses)
            continue;
        for (int later = passIndex + 1; later < 5; ++later)
            if (row.Akcija == kPassKinds[later])
                return true;
    }
    return false;
}

void BlockExecutor::noteCut(int fromRow, int passKind, bool laterPasses)
{
    if (m_run.DatabaseCut == RunState::Cut::None && statementsLeft(fromRow, passKind, laterPasses))
        m_run.DatabaseCut = RunState::Cut::Stopped;
}

bool BlockExecutor::endsDatabase(const FbError &e)
{
    RunState::Cut cut = RunState::Cut::None;
    QString why;
    if (e.isConnectionLoss()) {
        cut = RunState::Cut::ConnectionLost;
        why = QStringLiteral("veza sa bazom je prekinuta");
    } else if (e.isLockConflict()) {
        cut = RunState::Cut::LockConflict;
        why = QStringLiteral("drugi korisnik drži zaključane podatke ili objekte baze");
    } else {
        return false;
    }
    m_run.DatabaseCut = cut;
    logNotFinished(why);
    return true;
}

void BlockExecutor::logNotFinished(const QString &why)
{
    m_log.AddLogRow(QStringLiteral("Info"),
                    QStringLiteral("Update baze ") + m_alias + QStringLiteral(" nije završen: ") + why
                             + QStringLiteral("; verzija neće biti upisana"),
                    QString(), dateVersion(), LogError);
}

void BlockExecutor::loseConnection(const FbError &e)
{
    // Whatever the server said, the database cannot be reached: the statements left never
    // got to it.
    m_log.AddLogRow(m_alias, OneLine(e.text()), QString(), dateVersion(), LogError);
    m_run.DatabaseCut = RunState::Cut::ConnectionLost;
    logNotFinished(QStringLiteral("veza sa bazom je prekinuta"));
}

bool BlockExecutor::runPass(const Pass &pass)
{
    ScriptView &view = m_view;
    RunState &run = m_run;
    int counter = 0;
    m_progress.ShowStep(pass.step);

    ThrottledPump rowPump(RowPumpIntervalMs);
    rowPump.setHook(m_signals.pump);
    rowPump.start();
    const int perPage = qMax(1, m_window.rowsPerPage ? m_window.rowsPerPage() : 1);

    for (int r = 1; r < view.rowCount(); ++r) {
        if (m_signals.terminating()) {
            m_log.AddLogRow(QStringLiteral("Info"),
                            QStringLiteral("Update svih baza prekinut signalom za završetak programa"),
                            QString(), QString(), LogError);
            run.StopAllDatabases = true;
            noteCut(r, pass.kind, true);
            return false;
        }
        if (run.StopRequested) {
            const RowResult answer = answerStopRequest(pass, r);
            if (answer == RowResult::EndPass)
                return true;
            if (answer == RowResult::EndDatabase)
                return false;
        }

        if (r % perPage == 0 && m_window.scrollToRow)
            m_window.scrollToRow(r);
        rowPump.maybePump();
        if (r >= view.rowCount())
            break;

        const ScriptViewRow &row = view.row(r);
        if (row.Level == ScriptView::DateGroup) {
            run.CurrentVersionDate = view.cell(r, ScriptView::ColDatum);
            continue;
        }
        if (row.Level == ScriptView::VersionGroup) {
            run.CurrentVersion = view.cell(r, ScriptView::ColVerzija);
            continue;
        }
        if (row.Level != ScriptView::DataLevel || row.Akcija != pass.kind || row.Text.isEmpty())
            continue;

        if (m_reopenFailed) {
            loseConnection(*m_reopenFailed);
            m_reopenFailed.reset();
            return false;
        }
        const QString text = row.Text;
        ++counter;
        m_progress.ShowKindProgress(pass.kind, counter);
        m_progress.ShowAction(text);
        rowPump.pumpNow();

        Outcome outcome = Outcome::Done;
        switch (pass.kind) {
        case bkDdl: outcome = executeDdl(r, text); break;
        case bkTrigger:
        case bkProcedure: outcome = executeSourceObject(r, pass.kind, text); break;
        case bkExecProcedure: outcome = executeProcedureCall(r, text); break;
        case bkExecProgram: executeProgram(r, text); break;
        default: break;
        }
        if (outcome == Outcome::Stop) {
            // The rows after this one are left out (this one ran, and failed).
            noteCut(r + 1, pass.kind, true);
            return false;
        }
        if (outcome == Outcome::Cancelled) {
            // This row did not run either.
            if (m_run.DatabaseCut == RunState::Cut::None)
                m_run.DatabaseCut = RunState::Cut::Stopped;
            return false;
        }
    }
    return true;
}

BlockExecutor::RowResult BlockExecutor::answerStopRequest(const Pass &pass, int row)
{
    const StopChoice choice = m_stopAnswer ? *m_stopAnswer : m_progress.AskStopLevel();
    m_stopAnswer.reset();
    m_run.StopRequested = false;
    switch (choice) {
    case scCancel:
        return RowResult::Next;
    case scBlock:
        m_log.AddLogRow(QStringLiteral("Info"), m_alias + pass.stopText, QString(), QString(), LogError);
        noteCut(row, pass.kind, false);
        return RowResult::EndPass;
    case scDatabase:
        noteCut(row, pass.kind, true);
        m_op.warning(QStringLiteral("Update baze ") + m_alias + QStringLiteral(" prekinut!"));
        m_log.AddLogRow(QStringLiteral("Info"),
                        QStringLiteral("Update baze ") + m_alias + QStringLiteral(" prekinut akcijom korisnika"),
                        QString(), QString(), LogError);
        return RowResult::EndDatabase;
    case scAllDatabases:
        noteCut(row, pass.kind, true);
        m_op.warning(QStringLiteral("Update svih baza prekinut!"));
        m_log.AddLogRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut akcijom korisnika"),
                        QString(), QString(), LogError);
        m_run.StopAllDatabases = true;
        return RowResult::EndDatabase;
    }
    return RowResult::Next;
}

int BlockExecutor::logFailure(int row, int kind, const QString &code, const QString &serverMessage)
{
    m_run.Counts.increment(kind);
    if (kind == bkDdl || kind == bkExecProcedure)
        m_view.setStatus(row, RowStatus::Failed);
    const int line = m_log.AddLogRow(m_alias,
                                     FailureMessage(row, OneLine(serverMessage)),
                                     code, dateVersion(), LogError);
    m_view.setErrLine(row, line);
    return line;
}

BlockExecutor::Outcome BlockExecutor::executeDdl(int row, const QString &text)
{
    const QDate date = m_view.row(row).Date;
    const QString version = m_run.CurrentVersion;
    const int occurrence = ++m_ddlSeen[date.toString(Qt::ISODate) + QChar(0x1f) + version + QChar(0x1f) + text];
    const QString key = StatementKey::ddl(date, version, text, occurrence);
    if (alreadyApplied(key)) {
        m_view.setStatus(row, RowStatus::Done);
        return Outcome::Done;
    }
    try {
        run(text, key, bkDdl, date);
        m_run.Executed.increment(bkDdl);
        m_view.setStatus(row, RowStatus::Done);
    } catch (const FbError &e) {
        if (wasCancelled(e))
            return Outcome::Cancelled;
        logFailure(row, bkDdl, text, e.text());
        if (endsDatabase(e) || AskStopAfterError(e.text()))
            return Outcome::Stop;
    }
    return Outcome::Done;
}

void BlockExecutor::showHandledObject(int row, int recordIndex)
{
    const RxIzvrseniTrigProc &table = m_objects;
    const TrigProcRecord &record = table.at(recordIndex);
    m_view.setStatus(row, record.STATUS);
    if (record.STATUS != RowStatus::Failed && record.STATUS != RowStatus::Partly)
        return;
    // Object records come before their failure records: the next one is the first failure.
    if (recordIndex + 1 >= table.count())
        return;
    const TrigProcRecord &failure = table.at(recordIndex + 1);
    if (failure.TP_FAJL == m_view.row(row).Text && failure.ERROR_LINE != -1)
        m_view.setErrLine(row, failure.ERROR_LINE);
}

BlockExecutor::Outcome BlockExecutor::executeSourceObject(int row, int kind, const QString &text)
{
    const int existing = FindObjectRecord(m_alias, text, QString(), kind);
    if (existing >= 0) {
        showHandledObject(row, existing);
        return Outcome::Done;
    }
    AddObjectRecord(m_alias, text, QString(), kind, RowStatus::None, -1, -1, -1);
    const QString path = kind == bkTrigger ? TriggerSourcePath(m_options.ExtFolder, m_view.scriptChoice(), text)
                                           : ProcedureSourcePath(m_options.ExtFolder, text);
    const QStringList statements = SplitSourceFile(path);

    int executed = 0;
    const QDate date = m_view.row(row).Date;
    for (int index = 0; index < statements.size(); ++index) {
        const QString &statement = statements.at(index);
        const QString name = ExtractObjectName(statement);
        const QString key = StatementKey::source(kind, text, index, statement);
        if (alreadyApplied(key)) {
            ++executed;
            continue;
        }
        try {
            run(statement, key, kind, date);
            m_run.Executed.increment(kind);
            ++executed;
        } catch (const FbError &e) {
            if (wasCancelled(e)) {
                SetObjectOutcome(m_alias, text, kind, executed > 0 ? RowStatus::Partly : RowStatus::Failed,
                                 int(statements.size()) - executed);
                return Outcome::Cancelled;
            }
            const int line = logFailure(row, kind, text, e.text());
            AddObjectRecord(m_alias, text, name, kind, RowStatus::Failed, row, line, -1);
            if (endsDatabase(e)) {
                // The statements of the file after this one never ran.
                SetObjectOutcome(m_alias, text, kind, executed > 0 ? RowStatus::Partly : RowStatus::Failed,
                                 int(statements.size()) - executed);
                m_view.setStatus(row, executed > 0 ? RowStatus::Partly : RowStatus::Failed);
                return Outcome::Stop;
            }
            if (AskStopAfterError(e.text()))
                return Outcome::Stop;
        }
    }

    const int n = int(statements.size());
    if (executed == n) {
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_alias, text, kind, RowStatus::Done, 0);
    } else if (executed > 0) {
        m_view.setStatus(row, RowStatus::Partly);
        SetObjectOutcome(m_alias, text, kind, RowStatus::Partly, n - executed);
    } else {
        m_view.setStatus(row, RowStatus::Failed);
        SetObjectOutcome(m_alias, text, kind, RowStatus::Failed, n);
    }
    return Outcome::Done;
}

BlockExecutor::Outcome BlockExecutor::executeProcedureCall(int row, const QString &text)
{
    const int existing = FindObjectRecord(m_alias, text, QString(), bkExecProcedure);
    if (existing >= 0) {
        showHandledObject(row, existing);
        return Outcome::Done;
    }
    AddObjectRecord(m_alias, text, QString(), bkExecProcedure, RowStatus::None, -1, -1, -1);
    const QString key = StatementKey::call(text);
    if (alreadyApplied(key)) {
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_alias, text, bkExecProcedure, RowStatus::Done, 0);
        return Outcome::Done;
    }
    try {
        run(QStringLiteral("EXECUTE PROCEDURE ") + text, key, bkExecProcedure, m_view.row(row).Date);
        m_run.Executed.increment(bkExecProcedure);
        m_view.setStatus(row, RowStatus::Done);
        // Marked done like the other kinds, so a later row of the same call shows it.
        SetObjectOutcome(m_alias, text, bkExecProcedure, RowStatus::Done, 0);
    } catch (const FbError &e) {
        if (wasCancelled(e)) {
            SetObjectOutcome(m_alias, text, bkExecProcedure, RowStatus::Failed, 1);
            return Outcome::Cancelled;
        }
        const int line = logFailure(row, bkExecProcedure, text, e.text());
        AddObjectRecord(m_alias, text, text, bkExecProcedure, RowStatus::Failed, row, line, -1);
        SetObjectOutcome(m_alias, text, bkExecProcedure, RowStatus::Failed, 1);
        if (endsDatabase(e) || AskStopAfterError(e.text()))
            return Outcome::Stop;
    }
    return Outcome::Done;
}

void BlockExecutor::executeProgram(int row, const QString &text)
{
    const int existing = FindObjectRecord(m_alias, text, QString(), bkExecProgram);
    if (existing >= 0) {
        m_view.setStatus(row, m_objects.at(existing).STATUS);
        return;
    }
    AddObjectRecord(m_alias, text, QString(), bkExecProgram, RowStatus::None, -1, -1, -1);
    const QString key = StatementKey::program(text);
    if (alreadyApplied(key)) {
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_alias, text, bkExecProgram, RowStatus::Done, 0);
        return;
    }
    const RunSignals &watched = m_signals;
    const bool started = m_programs.RunProgramAndWait(text, QString(), m_op, m_signals.pump,
                                                      [&watched] { return watched.terminating(); });
    if (started) {
        m_run.Executed.increment(bkExecProgram);
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_alias, text, bkExecProgram, RowStatus::Done, 0);
        recordProgram(text, key, m_view.row(row).Date);
        return;
    }
    m_op.error(QStringLiteral("Greška prilikom pokretanja programa ") + text);
    m_run.Counts.increment(bkExecProgram);
    m_view.setStatus(row, RowStatus::Failed);
    SetObjectOutcome(m_alias, text, bkExecProgram, RowStatus::Failed, 1);
    m_log.AddLogRow(m_alias,
                    FailureMessage(row, QStringLiteral("Greška prilikom pokretanja programa!")),
                    text, dateVersion(), LogError);
}

bool BlockExecutor::AskStopAfterError(const QString &message)
{
    if (!m_options.NastPosleGres)
        return false;
    const QString text = QStringLiteral("Greška prilikom update-a.\r\n") + message + QStringLiteral("\r\n")
        + QStringLiteral("Želite li da prekinete update baze: ") + m_run.CurrentAlias;
    if (m_op.showBox(Operator::Error, text, Operator::Yes | Operator::No, Operator::No) != Operator::Yes)
        return false;
    if (m_options.VratiBazu)
        ReturnDatabase();
    return true;
}

void BlockExecutor::ReturnDatabase()
{
    const QString alias = m_run.CurrentAlias;
    const QString path = m_db.databaseName();
    const QString returning = QStringLiteral("Vracanje baze ") + alias;

    // Without a copy made by this run there is nothing to put back: stopping the server
    // would only throw every other user out.
    if (!m_hooks || !m_hooks->hasCopyOfThisRun(alias, path)) {
        m_progress.ShowStep(returning);
        info(returning);
        m_log.AddLogRow(alias,
                        QStringLiteral("Baza ") + alias
                                 + QStringLiteral(" nije vraćena: ovaj update nije napravio kopiju baze"),
                        QString(), QString(), LogError);
        return;
    }

    // The run's own attachment must let go of the file as well; the safety actions stop
    // the server, put the copy back only once it is down, and start it again.
    m_db.close();
    if (m_hooks->returnDatabase(alias, path))
        m_run.DatabaseReturned = true;
    m_progress.RefreshServerState();
}

void BlockExecutor::recordProgram(const QString &text, const QString &key, const QDate &versionDate)
{
    if (!m_record)
        return;
    // The program ran outside the database: its row follows in a transaction of its own,
    // on an attachment opened for it (programs run with the database let go).
    const StatementLedger::Entry entry = entryOf(text, key, bkExecProgram, versionDate);
    try {
        m_db.reopen();
        m_db.recordAndCommit(entry);
    } catch (const FbError &e) {
        m_log.AddLogRow(m_alias,
                        QStringLiteral("Program ") + text
                                 + QStringLiteral(" je izvršen, ali nije upisan u evidenciju izvršenih naredbi: ")
                                 + OneLine(e.text()),
                        QString(), dateVersion(), LogError);
    }
    m_db.close();
}
