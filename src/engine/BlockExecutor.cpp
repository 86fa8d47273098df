#include "engine/BlockExecutor.h"

#include "catalog/DatabaseEntry.h"
#include "catalog/fb/FbError.h"
#include "engine/ExecutionLogReader.h"
#include "engine/Progress.h"
#include "engine/RunObserver.h"
#include "engine/RunState.h"
#include "engine/StatementKey.h"
#include "engine/WorkConnection.h"
#include "platform/ProgramRunner.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "script/ScriptFormat.h"
#include "script/ScriptView.h"
#include "script/ScriptViewFilter.h"
#include "script/SourceFile.h"
#include "script/ThrottledPump.h"
#include "shared/Operator.h"

#include <memory>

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

// The system's date-and-time text of a date without a time (midnight shows no time).
QString dateText(const QDate &date)
{
    return ScriptView::dateText(date);
}

} // namespace

BlockExecutor::BlockExecutor(ScriptView &view, WorkConnection &db, RunObserver &events, Operator &op,
                             ProgramRunner &programs, RunState &control, Options options)
    : m_view(view),
      m_db(db),
      m_events(events),
      m_op(op),
      m_programs(programs),
      m_control(control),
      m_options(std::move(options))
{
}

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
    m_events.logRow(QStringLiteral("Info"), message, QString(), QString(), LogInfo);
}

QString BlockExecutor::dateVersion() const
{
    return ExecutionLogReader::DateVersion(m_database.versionDate, m_database.version);
}

// The two settings act independently: record decides whether new executions are written to the
// ledger, while applied decides what is passed over, even with recording off. Both stay in force
// until the next call, since ExecuteBlocks does not reset them.
void BlockExecutor::setLedger(bool record, const QSet<QString> &applied)
{
    m_record = record;
    m_applied = applied;
}

void BlockExecutor::beginRun(const QString &runId)
{
    // A signal bounds every wait of the connection, not only its statements'.
    m_db.setTerminationCheck(m_control.Signals.terminationRequested);
    m_runId = runId;
}

void BlockExecutor::takeWholeScript()
{
    m_view.setFilter(ScriptViewFilter());
}

void BlockExecutor::letGo()
{
    m_db.close();
}

bool BlockExecutor::connectionGivenUp() const
{
    return m_db.gaveUp();
}

StopChoice BlockExecutor::askStopLevel() const
{
    // Without a window nobody can answer: "Odustajem".
    return m_control.AskStopLevel ? m_control.AskStopLevel() : scCancel;
}

DatabaseOutcome BlockExecutor::UpdateDatabase(const DatabaseEntry &entry, int scriptKind, const QDate &start)
{
    const QString alias = entry.Alias;
    m_putBackWanted = false;
    m_view.resetKindTotals();
    m_view.resetDdlNumber();

    DatabaseOutcome outcome;
    outcome.alias = alias;
    outcome.scriptKind = scriptKind;
    if (entry.hasUnknownLastChange() && !m_options.AutoMode)
        m_op.info(QStringLiteral("Baza '") + alias
                  + QStringLiteral("' nema postavljen datum poslednje izmene. Trelvo će ") + QStringLiteral("\r\n")
                  + QStringLiteral("započeti sa izmenama od ") + dateText(start) + QLatin1Char('.'));

    m_control.pumpEvents();
    m_view.setOdDatumaDate(start);
    m_view.ChooseScript(scriptKind);

    m_control.pumpEvents();
    m_db.close();
    try {
        m_db.open(entry.Path, m_options.Password);
    } catch (const FbError &e) {
        m_events.logRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        outcome.result = DatabaseOutcome::NotOpened;
        outcome.why = OneLine(e.text());
        return outcome;
    }
    m_db.setRunId(m_runId);
    QSet<QString> applied;
    switch (prepareLedger(entry, start, applied, outcome)) {
    case LedgerState::Ready:
        break;
    case LedgerState::Refused:
        outcome.result = DatabaseOutcome::PassedOver;
        // A server that left the call unanswered: the run ends after it.
        if (outcome.reason == PassOverReason::None)
            outcome.reason = PassOverReason::LedgerUnavailable;
        m_db.close();
        return outcome;
    }
    m_db.startTransaction();
    setLedger(true, applied);
    outcome = ExecuteBlocks(alias);
    outcome.scriptKind = scriptKind;
    if (!m_putBackWanted)
        m_db.close();
    return outcome;
}

BlockExecutor::LedgerState BlockExecutor::prepareLedger(const DatabaseEntry &entry, const QDate &start,
                                                        QSet<QString> &applied, DatabaseOutcome &outcome)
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
        m_events.logRow(alias, why, QString(), QString(), LogError);
        outcome.reason = PassOverReason::LedgerUnavailable;
        outcome.why = why;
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
        if (m_control.Narrowed)
            continue;
        if (!r.versionDate.isValid() || r.versionDate < start)
            obsolete << r.key;
        else
            unmatched << r;
    }
    try {
        m_db.onServer([obsolete](FbAttachment &a) { StatementLedger::Remove(a, obsolete); });
    } catch (const FbError &e) {
        m_events.logRow(alias, OneLine(e.text()), QString(), QString(), LogError);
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
            m_events.logRow(alias, why, QString(), QString(), LogError);
            outcome.reason = PassOverReason::LedgerUnmatched;
            outcome.why = why;
            return LedgerState::Refused;
        }
        const int answer = m_op.showBox(
            Operator::Warning,
            what + QStringLiteral("\r\nScript je izmenjen posle prekinutog update-a. Želite li da nastavite update baze ")
                + alias + QStringLiteral("?"),
            Operator::Yes | Operator::No, Operator::No);
        if (answer != Operator::Yes) {
            const QString why = what + QStringLiteral(". Update baze preskočen.");
            m_events.logRow(alias, why, QString(), QString(), LogError);
            outcome.reason = PassOverReason::LedgerDeclined;
            outcome.why = why;
            return LedgerState::Refused;
        }
        m_events.logRow(alias, what + QStringLiteral(". Update nastavljen na zahtev korisnika."), QString(),
                        QString(), LogError);
        QStringList keys;
        for (const StatementLedger::Row &r : unmatched)
            keys << r.key;
        try {
            m_db.onServer([keys](FbAttachment &a) { StatementLedger::Remove(a, keys); });
        } catch (const FbError &e) {
            m_events.logRow(alias, OneLine(e.text()), QString(), QString(), LogError);
            if (m_db.gaveUp())
                return LedgerState::Refused;
        }
    }
    if (!applied.isEmpty())
        m_events.logRow(alias,
                        QStringLiteral("Naredbi koje je izvršio prekinuti update: %1; ne izvršavaju se ponovo")
                            .arg(applied.size()),
                        QString(), QString(), LogInfo);
    return LedgerState::Ready;
}

CancellableCall::Watch BlockExecutor::watch()
{
    CancellableCall::Watch w;
    w.pump = m_control.Signals.pump;
    w.cancel = [this](qint64 ms) {
        m_cancelledAfterMs = ms;
        if (m_control.terminating() && ms >= SignalGraceMs) {
            m_cancelReason = CancelReason::Signal;
            return true;
        }
        if (m_options.StatementTimeLimit > 0 && ms >= qint64(m_options.StatementTimeLimit) * 1000) {
            m_cancelReason = CancelReason::TimeLimit;
            return true;
        }
        if (m_control.StopRequested && !m_stopAnswer && ms >= StopDuringStatementMs) {
            // Answered now; the next row acts on the answer as on a stop pressed between
            // two rows. A stop of the database or of the run does not wait for the server.
            m_stopAnswer = askStopLevel();
            if (*m_stopAnswer == scCancel) {
                m_stopAnswer.reset();
                m_control.StopRequested = false;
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
    m_events.logRow(m_database.alias,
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
        m_events.logRow(QStringLiteral("Info"),
                        QStringLiteral("Update svih baza prekinut signalom za završetak programa"), QString(),
                        QString(), LogError);
        m_control.StopAllDatabases = true;
        break;
    case CancelReason::Operator:
        if (m_stopAnswer == scAllDatabases) {
            m_op.warning(QStringLiteral("Update svih baza prekinut!"));
            m_events.logRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut akcijom korisnika"),
                            QString(), QString(), LogError);
            m_control.StopAllDatabases = true;
        } else {
            m_op.warning(QStringLiteral("Update baze ") + m_database.alias + QStringLiteral(" prekinut!"));
            m_events.logRow(QStringLiteral("Info"),
                            QStringLiteral("Update baze ") + m_database.alias + QStringLiteral(" prekinut akcijom korisnika"),
                            QString(), QString(), LogError);
        }
        m_stopAnswer.reset();
        m_control.StopRequested = false;
        break;
    case CancelReason::TimeLimit:
    case CancelReason::None:
        break;
    }
    if (gaveUp) {
        // Nothing reaches the server any more: no other database is begun, and the closing
        // steps that need it are left for the next start.
        m_cut = Cut::ConnectionLost;
        stopAllServerNotAnswering();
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
    if (!m_applied.contains(key))
        return false;
    ++m_database.alreadyApplied;
    return true;
}

StatementLedger::Entry BlockExecutor::entryOf(const QString &text, const QString &key, int kind,
                                              const QDate &versionDate) const
{
    StatementLedger::Entry entry;
    entry.key = key;
    entry.kind = kind;
    entry.versionDate = versionDate;
    entry.version = m_database.version;
    entry.text = text;
    return entry;
}

// The common path for DDL, source files and procedure calls. The ledger entry goes into the same
// call as the statement, or a null pointer when recording is off. Errors are rethrown, so each
// caller decides about the status and about stopping.
void BlockExecutor::run(const QString &text, const QString &key, int kind, const QDate &versionDate)
{
    // Cleared for each statement, since a reason left from an earlier one would make wasCancelled
    // take somebody else's cancel for one of ours.
    m_cancelReason = CancelReason::None;
    const StatementLedger::Entry entry = entryOf(text, key, kind, versionDate);
    try {
        m_db.executeAndCommit(text, m_record ? &entry : nullptr, watch());
    } catch (const FbError &e) {
        // A cancel can be asked for just as the statement fails for another reason. The request is
        // then still pending, so the attachment is renewed before the error goes on as an ordinary
        // failure. For a cancelled statement wasCancelled settles the connection instead.
        if (!e.isCancelled())
            dropPendingCancel();
        throw;
    }
    dropPendingCancel();
}

DatabaseOutcome BlockExecutor::ExecuteBlocks(const QString &alias)
{
    // Each database starts afresh; only what setLedger gave is kept.
    m_database = DatabaseOutcome();
    m_database.alias = alias;
    m_database.started = true;
    m_objects.clear();
    m_cut = Cut::None;
    m_ddlSeen.clear();
    m_cancelReason = CancelReason::None;
    m_cancelledAfterMs = 0;
    m_stopAnswer.reset();
    m_reopenFailed.reset();

    // The passes in their order, and what each leaves for the next.
    const Pass passes[] = {
        {bkDdl, QStringLiteral(": DDL blok scripta prekinut"), AfterPass::KeepAttachment},
        {bkProcedure, QStringLiteral(": PROCEDURE blok scripta prekinut"), AfterPass::KeepAttachment},
        {bkTrigger, QStringLiteral(": TRIGGER blok scripta prekinut"), AfterPass::KeepAttachment},
        {bkExecProcedure, QStringLiteral(": EXECUTE PROCEDURE blok scripta prekinut"), AfterPass::LetGo},
        {bkExecProgram, QStringLiteral(": EXECUTE PROGRAM blok scripta prekinut"), AfterPass::Nothing},
    };
    const int passCount = int(sizeof(passes) / sizeof(passes[0]));

    for (int i = 0; i < passCount; ++i) {
        if (!runPass(passes[i]))
            break;
        if (passes[i].after == AfterPass::KeepAttachment) {
            // The next pass goes on with the same attachment: what this pass committed is
            // in the server's metadata for every later statement on it. Only a connection
            // given up on the way (its reopening after a cancel failed) is opened again;
            // a database that cannot be reached again gets none of the statements left.
            if (!m_db.isOpen() && !reconnect()) {
                if (m_cut == Cut::None && statementsLeft(1, passes[i + 1].kind, true)) {
                    m_cut = Cut::ConnectionLost;
                    m_events.logRow(QStringLiteral("Info"),
                                    QStringLiteral("Update baze ") + m_database.alias
                                        + QStringLiteral(" nije završen: baza nije ponovo otvorena; verzija neće biti upisana"),
                                    QString(), dateVersion(), LogError);
                }
                break;
            }
        } else if (passes[i].after == AfterPass::LetGo) {
            // External programs run with the database let go (each opens it for its record).
            m_db.close();
            m_reopenFailed.reset();
        }
    }

    switch (m_cut) {
    case Cut::None:
        m_database.result = m_database.failed.total() > 0 ? DatabaseOutcome::FailuresRemain : DatabaseOutcome::Updated;
        break;
    case Cut::Stopped: m_database.result = DatabaseOutcome::Stopped; break;
    case Cut::ConnectionLost: m_database.result = DatabaseOutcome::ConnectionLost; break;
    case Cut::LockConflict: m_database.result = DatabaseOutcome::Locked; break;
    }
    m_database.remaining = m_database.failed;
    m_database.objects = m_objects.records();
    return m_database;
}

void BlockExecutor::stopAllServerNotAnswering()
{
    m_control.ServerNotAnswering = true;
    if (!m_control.StopAllDatabases) {
        m_events.logRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut: server ne odgovara"),
                        QString(), QString(), LogError);
        m_control.StopAllDatabases = true;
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
        m_events.logRow(m_database.alias, OneLine(e.text()), QString(), dateVersion(), LogError);
        return false;
    }
}

namespace {

// Rows of the passes after a pass, by kind, in pass order.
const int kPassKinds[] = {bkDdl, bkProcedure, bkTrigger, bkExecProcedure, bkExecProgram};

} // namespace

// Tells whether a stop at fromRow would leave anything out. Rows of the current kind count from
// fromRow on, but rows of later passes count wherever they are, since each pass starts again at
// the top. Stopping procedures at row 10 thus leaves out a procedure at row 12 and a trigger at
// row 3, but not a procedure at row 8.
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
    if (m_cut == Cut::None && statementsLeft(fromRow, passKind, laterPasses))
        m_cut = Cut::Stopped;
}

bool BlockExecutor::endsDatabase(const FbError &e)
{
    Cut cut = Cut::None;
    QString why;
    if (e.isConnectionLoss()) {
        cut = Cut::ConnectionLost;
        why = QStringLiteral("veza sa bazom je prekinuta");
    } else if (e.isLockConflict()) {
        cut = Cut::LockConflict;
        why = QStringLiteral("drugi korisnik drži zaključane podatke ili objekte baze");
    } else {
        return false;
    }
    m_cut = cut;
    logNotFinished(why);
    return true;
}

void BlockExecutor::logNotFinished(const QString &why)
{
    m_events.logRow(QStringLiteral("Info"),
                    QStringLiteral("Update baze ") + m_database.alias + QStringLiteral(" nije završen: ") + why
                             + QStringLiteral("; verzija neće biti upisana"),
                    QString(), dateVersion(), LogError);
}

void BlockExecutor::loseConnection(const FbError &e)
{
    // Whatever the server said, the database cannot be reached: the statements left never
    // got to it.
    m_events.logRow(m_database.alias, OneLine(e.text()), QString(), dateVersion(), LogError);
    m_cut = Cut::ConnectionLost;
    logNotFinished(QStringLiteral("veza sa bazom je prekinuta"));
}

bool BlockExecutor::runPass(const Pass &pass)
{
    ScriptView &view = m_view;
    RunState &run = m_control;
    int counter = 0;
    m_events.passStarted(pass.kind);

    ThrottledPump rowPump(RowPumpIntervalMs);
    rowPump.setHook(m_control.Signals.pump);
    rowPump.start();

    for (int r = 1; r < view.rowCount(); ++r) {
        if (m_control.terminating()) {
            m_events.logRow(QStringLiteral("Info"),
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

        m_events.rowReached(r);
        rowPump.maybePump();
        if (r >= view.rowCount())
            break;

        const ScriptViewRow &row = view.row(r);
        if (row.Level == ScriptView::DateGroup) {
            m_database.versionDate = row.Date;
            continue;
        }
        if (row.Level == ScriptView::VersionGroup) {
            m_database.version = view.version(r);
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
        m_events.statementStarted(pass.kind, counter, text);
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
            if (m_cut == Cut::None)
                m_cut = Cut::Stopped;
            return false;
        }
    }
    return true;
}

BlockExecutor::RowResult BlockExecutor::answerStopRequest(const Pass &pass, int row)
{
    const StopChoice choice = m_stopAnswer ? *m_stopAnswer : askStopLevel();
    m_stopAnswer.reset();
    m_control.StopRequested = false;
    switch (choice) {
    case scCancel:
        return RowResult::Next;
    case scBlock:
        m_events.logRow(QStringLiteral("Info"), m_database.alias + pass.stopText, QString(), QString(), LogError);
        noteCut(row, pass.kind, false);
        return RowResult::EndPass;
    case scDatabase:
        noteCut(row, pass.kind, true);
        m_op.warning(QStringLiteral("Update baze ") + m_database.alias + QStringLiteral(" prekinut!"));
        m_events.logRow(QStringLiteral("Info"),
                        QStringLiteral("Update baze ") + m_database.alias + QStringLiteral(" prekinut akcijom korisnika"),
                        QString(), QString(), LogError);
        return RowResult::EndDatabase;
    case scAllDatabases:
        noteCut(row, pass.kind, true);
        m_op.warning(QStringLiteral("Update svih baza prekinut!"));
        m_events.logRow(QStringLiteral("Info"), QStringLiteral("Update svih baza prekinut akcijom korisnika"),
                        QString(), QString(), LogError);
        m_control.StopAllDatabases = true;
        return RowResult::EndDatabase;
    }
    return RowResult::Next;
}

int BlockExecutor::reportFailure(int row, int kind, const QString &statement, const QString &objectName,
                                 const QString &message, const FbError *e)
{
    StatementFailure f;
    f.alias = m_database.alias;
    f.kind = kind;
    f.statement = statement;
    f.objectName = objectName;
    f.message = message;
    f.scriptRow = row;
    f.version = m_database.version;
    f.versionDate = m_database.versionDate;
    if (e) {
        f.sqlCode = e->sqlCode();
        f.gdsCodes = e->gdsCodes();
    }
    f.logLine = m_events.statementFailed(f);
    m_database.failures.append(f);
    return f.logLine;
}

int BlockExecutor::logFailure(int row, int kind, const QString &statement, const QString &objectName, const FbError &e)
{
    m_database.failed.increment(kind);
    if (kind == bkDdl || kind == bkExecProcedure)
        m_view.setStatus(row, RowStatus::Failed);
    const int line = reportFailure(row, kind, statement, objectName, OneLine(e.text()), &e);
    m_view.setErrLine(row, line);
    return line;
}

BlockExecutor::Outcome BlockExecutor::executeDdl(int row, const QString &text)
{
    const QDate date = m_view.row(row).Date;
    const QString version = m_database.version;
    const int occurrence = ++m_ddlSeen[date.toString(Qt::ISODate) + QChar(0x1f) + version + QChar(0x1f) + text];
    const QString key = StatementKey::ddl(date, version, text, occurrence);
    if (alreadyApplied(key)) {
        m_view.setStatus(row, RowStatus::Done);
        return Outcome::Done;
    }
    try {
        run(text, key, bkDdl, date);
        m_database.executed.increment(bkDdl);
        m_view.setStatus(row, RowStatus::Done);
    } catch (const FbError &e) {
        if (wasCancelled(e))
            return Outcome::Cancelled;
        logFailure(row, bkDdl, text, QString(), e);
        if (endsDatabase(e) || AskStopAfterError(e.text()))
            return Outcome::Stop;
    }
    return Outcome::Done;
}

// For a row whose object was already handled in this database: it shows the earlier result instead
// of executing again.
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
    // A file cut short by a cancel may have no failure record, and the next record then belongs to
    // another object. The file name and the -1 that object records carry as error line keep a
    // foreign record from being used.
    if (failure.TP_FAJL == m_view.row(row).Text && failure.ERROR_LINE != -1)
        m_view.setErrLine(row, failure.ERROR_LINE);
}

BlockExecutor::Outcome BlockExecutor::executeSourceObject(int row, int kind, const QString &text)
{
    const int existing = FindObjectRecord(m_database.alias, text, QString(), kind);
    if (existing >= 0) {
        showHandledObject(row, existing);
        return Outcome::Done;
    }
    AddObjectRecord(m_database.alias, text, QString(), kind, RowStatus::None, -1, -1, -1);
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
            m_database.executed.increment(kind);
            ++executed;
        } catch (const FbError &e) {
            if (wasCancelled(e)) {
                SetObjectOutcome(m_database.alias, text, kind, executed > 0 ? RowStatus::Partly : RowStatus::Failed,
                                 int(statements.size()) - executed);
                return Outcome::Cancelled;
            }
            const int line = logFailure(row, kind, text, name, e);
            AddObjectRecord(m_database.alias, text, name, kind, RowStatus::Failed, row, line, -1);
            if (endsDatabase(e)) {
                // The statements of the file after this one never ran.
                SetObjectOutcome(m_database.alias, text, kind, executed > 0 ? RowStatus::Partly : RowStatus::Failed,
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
        SetObjectOutcome(m_database.alias, text, kind, RowStatus::Done, 0);
    } else if (executed > 0) {
        m_view.setStatus(row, RowStatus::Partly);
        SetObjectOutcome(m_database.alias, text, kind, RowStatus::Partly, n - executed);
    } else {
        m_view.setStatus(row, RowStatus::Failed);
        SetObjectOutcome(m_database.alias, text, kind, RowStatus::Failed, n);
    }
    return Outcome::Done;
}

BlockExecutor::Outcome BlockExecutor::executeProcedureCall(int row, const QString &text)
{
    const int existing = FindObjectRecord(m_database.alias, text, QString(), bkExecProcedure);
    if (existing >= 0) {
        showHandledObject(row, existing);
        return Outcome::Done;
    }
    AddObjectRecord(m_database.alias, text, QString(), bkExecProcedure, RowStatus::None, -1, -1, -1);
    const QString key = StatementKey::call(text);
    if (alreadyApplied(key)) {
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_database.alias, text, bkExecProcedure, RowStatus::Done, 0);
        return Outcome::Done;
    }
    try {
        run(QStringLiteral("EXECUTE PROCEDURE ") + text, key, bkExecProcedure, m_view.row(row).Date);
        m_database.executed.increment(bkExecProcedure);
        m_view.setStatus(row, RowStatus::Done);
        // Marked done like the other kinds, so a later row of the same call shows it.
        SetObjectOutcome(m_database.alias, text, bkExecProcedure, RowStatus::Done, 0);
    } catch (const FbError &e) {
        if (wasCancelled(e)) {
            SetObjectOutcome(m_database.alias, text, bkExecProcedure, RowStatus::Failed, 1);
            return Outcome::Cancelled;
        }
        const int line = logFailure(row, bkExecProcedure, text, text, e);
        AddObjectRecord(m_database.alias, text, text, bkExecProcedure, RowStatus::Failed, row, line, -1);
        SetObjectOutcome(m_database.alias, text, bkExecProcedure, RowStatus::Failed, 1);
        if (endsDatabase(e) || AskStopAfterError(e.text()))
            return Outcome::Stop;
    }
    return Outcome::Done;
}

void BlockExecutor::executeProgram(int row, const QString &text)
{
    const int existing = FindObjectRecord(m_database.alias, text, QString(), bkExecProgram);
    if (existing >= 0) {
        m_view.setStatus(row, m_objects.at(existing).STATUS);
        return;
    }
    AddObjectRecord(m_database.alias, text, QString(), bkExecProgram, RowStatus::None, -1, -1, -1);
    const QString key = StatementKey::program(text);
    if (alreadyApplied(key)) {
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_database.alias, text, bkExecProgram, RowStatus::Done, 0);
        return;
    }
    const RunState &watched = m_control;
    const bool started = m_programs.RunProgramAndWait(text, QString(), m_op, m_control.Signals.pump,
                                                      [&watched] { return watched.terminating(); });
    if (started) {
        m_database.executed.increment(bkExecProgram);
        m_view.setStatus(row, RowStatus::Done);
        SetObjectOutcome(m_database.alias, text, bkExecProgram, RowStatus::Done, 0);
        recordProgram(text, key, m_view.row(row).Date);
        return;
    }
    m_op.error(QStringLiteral("Greška prilikom pokretanja programa ") + text);
    m_database.failed.increment(bkExecProgram);
    m_view.setStatus(row, RowStatus::Failed);
    SetObjectOutcome(m_database.alias, text, bkExecProgram, RowStatus::Failed, 1);
    reportFailure(row, bkExecProgram, text, QString(), QStringLiteral("Greška prilikom pokretanja programa!"), nullptr);
}

bool BlockExecutor::AskStopAfterError(const QString &message)
{
    if (!m_options.NastPosleGres)
        return false;
    const QString text = QStringLiteral("Greška prilikom update-a.\r\n") + message + QStringLiteral("\r\n")
        + QStringLiteral("Želite li da prekinete update baze: ") + m_database.alias;
    if (m_op.showBox(Operator::Error, text, Operator::Yes | Operator::No, Operator::No) != Operator::Yes)
        return false;
    // The run puts it back once its passes have ended.
    if (m_options.VratiBazu)
        m_putBackWanted = true;
    return true;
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
        m_events.logRow(m_database.alias,
                        QStringLiteral("Program ") + text
                                 + QStringLiteral(" je izvršen, ali nije upisan u evidenciju izvršenih naredbi: ")
                                 + OneLine(e.text()),
                        QString(), dateVersion(), LogError);
    }
    m_db.close();
}
