#include "app/RunReportRecorder.h"

#include "app/MainState.h"
#include "catalog/DatabaseList.h"
#include "engine/AccessModes.h"
#include "results/ErrorLogFile.h"
#include "results/LogRow.h"

#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

ErrorCounts difference(const ErrorCounts &after, const ErrorCounts &before)
{
    ErrorCounts d;
    d.Ddl = after.Ddl - before.Ddl;
    d.Procedure = after.Procedure - before.Procedure;
    d.Trigger = after.Trigger - before.Trigger;
    d.ExecProcedure = after.ExecProcedure - before.ExecProcedure;
    d.ExecProgram = after.ExecProgram - before.ExecProgram;
    return d;
}

// A log row's message without the time in front of it.
QString messageOf(const LogRow &row)
{
    static const QRegularExpression time(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}: "));
    QString text = row.Result;
    return text.remove(time);
}

int rowOf(const DatabaseList &list, const QString &alias)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).Alias == alias)
            return i;
    return -1;
}

} // namespace

void RunReportRecorder::begin()
{
    m_started = QDateTime::currentDateTime();
    m_runStarted = false;
    m_runId.clear();
    m_scripts.clear();
    m_checkedAtStart.clear();
    m_databases.clear();
    m_logFile.clear();
    m_currentIndex = -1;
}

void RunReportRecorder::runStarted()
{
    // Each run from the window has a report of its own; the unattended one spans the
    // whole sequence, from before the catalogue was read.
    if (!m_state.AutoMode || !m_started.isValid())
        begin();
    m_runStarted = true;
    m_runId = m_state.run().RunId;
    // The files as the run executes them: "Start" refuses scripts changed since loading.
    m_scripts = {RunReport::fingerprint(QStringLiteral("config"), m_state.configScriptPath()),
                 RunReport::fingerprint(QStringLiteral("firma"), m_state.firmaScriptPath())};
    for (const DatabaseEntry &e : m_state.databases().entries())
        if (e.Checked)
            m_checkedAtStart << e.Alias;
}

void RunReportRecorder::runEnded()
{
    m_currentIndex = -1;
}

RunReport::Database *RunReportRecorder::current()
{
    return m_currentIndex >= 0 && m_currentIndex < m_databases.size() ? &m_databases[m_currentIndex] : nullptr;
}

void RunReportRecorder::fillStart(RunReport::Database &d, int row)
{
    if (row < 0)
        return;
    const DatabaseEntry &e = m_state.databases().at(row);
    d.connection = e.Path;
    d.versionBefore = e.VersionText;
    d.lastChangeBefore = e.hasUnknownLastChange() ? QString() : e.LastChange;
    // The safety steps of the run wrote their outcome into the row before any database
    // started: "OK" once it was copied (and validated, when asked), "Greška" when not.
    d.singleUser = e.SingleUser == StepState::Ok;
    d.copied = e.Status == StepState::Ok;
    d.validated = e.Status == StepState::Ok && m_state.options().VldBackRest;
    d.safetyFailed = e.Status == StepState::Failed;
    const QString blocked = AccessModes::BlockedMessage(e.Alias);
    for (const LogRow &r : m_state.log().rows())
        if (r.Source == QLatin1String("Info") && r.Level == LogOk && messageOf(r) == blocked)
            d.blocked = true;
}

void RunReportRecorder::databaseStep(const DatabaseStep &step)
{
    const DatabaseList &list = m_state.databases();
    switch (step.kind) {
    case DatabaseStep::Started: {
        RunReport::Database d;
        d.alias = step.alias;
        d.scriptKind = step.scriptKind;
        fillStart(d, rowOf(list, step.alias));
        d.started = QDateTime::currentDateTime();
        d.narrowed = m_state.run().Narrowed;
        m_databases.append(d);
        m_currentIndex = int(m_databases.size()) - 1;
        m_logRowAtStart = m_state.log().count();
        m_executedAtStart = m_state.run().Executed;
        break;
    }
    case DatabaseStep::Finished:
        if (RunReport::Database *d = current()) {
            fillEnd(*d);
            m_currentIndex = -1;
        }
        break;
    case DatabaseStep::NotOpened:
        if (RunReport::Database *d = current()) {
            d->ended = QDateTime::currentDateTime();
            d->outcome = RunReport::Database::Outcome::NotOpened;
            collectLogRows(*d, m_logRowAtStart);
            d->reason = d->errors.isEmpty() ? QString() : d->errors.first();
            m_currentIndex = -1;
        }
        break;
    case DatabaseStep::PassedOver: {
        RunReport::Database d;
        d.alias = step.alias;
        d.scriptKind = step.scriptKind;
        fillStart(d, rowOf(list, step.alias));
        d.outcome = RunReport::Database::Outcome::PassedOver;
        d.reason = step.why;
        m_databases.append(d);
        break;
    }
    }
}

void RunReportRecorder::fillEnd(RunReport::Database &d)
{
    const RunState &run = m_state.run();
    d.ended = QDateTime::currentDateTime();
    d.executed = difference(run.Executed, m_executedAtStart);
    d.failed = run.Counts;
    d.remaining = run.Counts;
    d.putBack = run.DatabaseReturned;
    if (!run.DatabaseReturned) {
        d.versionReached = run.CurrentVersion;
        d.versionReachedDate = run.CurrentVersionDate;
    }
    using Outcome = RunReport::Database::Outcome;
    switch (run.DatabaseCut) {
    case RunState::Cut::None: d.outcome = run.DatabaseReturned ? Outcome::PutBack : Outcome::Updated; break;
    case RunState::Cut::Stopped: d.outcome = Outcome::Stopped; break;
    case RunState::Cut::ConnectionLost: d.outcome = Outcome::ConnectionLost; break;
    case RunState::Cut::LockConflict: d.outcome = Outcome::LockConflict; break;
    }
    if (run.DatabaseReturned)
        d.outcome = Outcome::PutBack;
    collectLogRows(d, m_logRowAtStart);
}

void RunReportRecorder::collectLogRows(RunReport::Database &d, int fromRow) const
{
    const ExecutionLog &log = m_state.log();
    const ScriptView &view = m_state.view();
    for (int i = qMax(0, fromRow); i < log.count(); ++i) {
        const LogRow &r = log.row(i);
        if (r.Level != LogError)
            continue;
        const QString message = messageOf(r);
        // A failed statement's row, its code the statement.
        int viewRow = 0;
        QString text;
        if (r.Source == d.alias && ReadFailureMessage(message, &viewRow, &text)) {
            RunReport::Failure f;
            if (viewRow > 0 && viewRow < view.rowCount() && view.row(viewRow).Level == ScriptView::DataLevel)
                f.kind = view.row(viewRow).Akcija;
            f.statement = r.Code;
            f.message = text;
            f.version = r.DateVersion;
            f.logLine = r.LineNo;
            d.failures.append(f);
        } else if (r.Source == d.alias || r.Source == QLatin1String("Info")) {
            d.errors << message;
        }
    }
}

RunReport RunReportRecorder::report(std::optional<int> exitStatus) const
{
    RunReport r;
    r.version = QStringLiteral(TRELVO_VERSION);
    r.host = QSysInfo::machineHostName();
    r.runId = m_runId;
    r.unattended = m_state.AutoMode;
    r.ended = QDateTime::currentDateTime();
    r.started = m_started.isValid() ? m_started : r.ended;
    r.exitStatus = exitStatus;
    r.catalogue = m_state.vuvuraZORPath();
    r.logFile = m_logFile;
    r.scripts = m_runStarted ? m_scripts
                             : QVector<RunReport::Script>{
                                   RunReport::fingerprint(QStringLiteral("config"), m_state.configScriptPath()),
                                   RunReport::fingerprint(QStringLiteral("firma"), m_state.firmaScriptPath())};
    r.scriptErrors = m_state.scriptErrors().lines();
    r.databases = m_databases;

    const DatabaseList &list = m_state.databases();
    const VersionList &versions = m_state.versions();
    const RxBrojGresaka &counts = m_state.results().errorCountTable();
    QStringList reported;
    for (RunReport::Database &d : r.databases) {
        reported << d.alias;
        const int row = rowOf(list, d.alias);
        if (row >= 0)
            d.versionAfter = list.at(row).VersionText;
        for (const VersionRow &v : versions.rows()) {
            if (v.Alias != d.alias)
                continue;
            d.hasVersionRow = true;
            d.versionStatus = v.Status;
        }
        // Failed objects executed again lower the counts of their database's record.
        const int record = d.started.isValid() ? counts.find(d.alias) : -1;
        if (record >= 0) {
            d.remaining = counts.at(record).Counts;
        }
    }
    // Checked databases the run never reached (stopped before them, validation failed, or
    // no run at all) are listed too, so that the report names every database it was for.
    QStringList meant = m_checkedAtStart;
    if (!m_runStarted)
        for (const DatabaseEntry &e : list.entries())
            if (e.Checked)
                meant << e.Alias;
    for (const QString &alias : std::as_const(meant)) {
        if (reported.contains(alias))
            continue;
        reported << alias;
        RunReport::Database d;
        d.alias = alias;
        const int row = rowOf(list, alias);
        d.scriptKind = CatalogRules::IsCatalogueRow(row) ? skConfig : skFirma;
        if (row >= 0) {
            const DatabaseEntry &e = list.at(row);
            d.connection = e.Path;
            d.versionBefore = e.VersionText;
            d.versionAfter = e.VersionText;
            d.lastChangeBefore = e.hasUnknownLastChange() ? QString() : e.LastChange;
            d.safetyFailed = m_runStarted && e.Status == StepState::Failed;
        }
        r.databases.append(d);
    }
    return r;
}

QString RunReportRecorder::writeAfterWindowRun(QString *error)
{
    QString path;
    if (!m_logFile.isEmpty()) {
        path = RunReport::pathBesideLog(m_logFile);
    } else {
        const QString folder = m_state.logFolder();
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QDir::toNativeSeparators(folder) + QStringLiteral(": folder ne može da se napravi");
            return QString();
        }
        path = RunReport::pathBesideLog(
            QDir(folder).filePath(ErrorLogFile::FileName(QDateTime::currentDateTime(), ErrorLogFile::Text)));
    }
    return RunReport::write(report().toJson(), path, error) ? path : QString();
}

bool RunReportRecorder::writeUnattended(int exitStatus, const std::function<void(const QString &)> &line)
{
    const QJsonObject json = report(exitStatus).toJson();
    QStringList targets;
    if (!m_logFile.isEmpty())
        targets << RunReport::pathBesideLog(m_logFile);
    if (!m_reportFile.isEmpty())
        targets << m_reportFile;
    bool ok = true;
    for (const QString &path : std::as_const(targets)) {
        QString error;
        if (RunReport::write(json, path, &error)) {
            line(QStringLiteral("izveštaj: ") + path);
        } else {
            line(QStringLiteral("izveštaj nije snimljen: ") + error);
            ok = false;
        }
    }
    return ok;
}
