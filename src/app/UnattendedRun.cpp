#include "app/UnattendedRun.h"

#include "app/MainState.h"
#include "catalog/ServerLocation.h"
#include "engine/FailedObjects.h"
#include "platform/CompanionNotifier.h"
#include "results/LogRow.h"
#include "script/CommandStruct.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

} // namespace

UnattendedRun::UnattendedRun(MainState &state, CompanionNotifier &notifier)
    : m_state(state), m_notifier(notifier)
{
    m_write = [](const QString &text) { QTextStream(stderr) << "trelvo: " << text << Qt::endl; };
}

void UnattendedRun::line(const QString &text) const
{
    if (m_write)
        m_write(text);
}

int UnattendedRun::Run()
{
    m_state.runReport().begin();
    line(QStringLiteral("automatski update, Config baza ") + m_state.vuvuraZORPath());
    if (!m_state.unattendedOptionsSet().isEmpty()) {
        QStringList set;
        for (const QString &key : m_state.unattendedOptionsSet())
            set << key + QLatin1Char('=') + (UnattendedOption(m_state.options(), key) ? QLatin1Char('1') : QLatin1Char('0'));
        line(QStringLiteral("opcije iz [") + UnattendedOptionsSection() + QStringLiteral("]: ") + set.join(QLatin1Char(' ')));
    }
    // What a run that did not end left behind (the server stopped, databases shut down or
    // blocked) is undone first; the catalogue may not even answer before.
    const RunRecovery::Report recovery = m_state.RecoverInterruptedRun();
    for (const QString &text : recovery.lines())
        line(text);
    if (recovery.outcome == RunRecovery::Report::RunInProgress) {
        line(QStringLiteral("update je u toku u drugom procesu; nijedna baza nije ažurirana"));
        return finish(ExitNothingUpdated);
    }
    m_state.ConnectCatalogue();
    const bool catalogueRead = !m_state.databases().isEmpty();
    if (catalogueRead) {
        m_state.CheckAllDatabases();
        line(QStringLiteral("baza u katalogu: ") + QString::number(m_state.databases().count()));
    } else {
        // Reported to the companion (code 3) and logged by the connection itself; the
        // scripts are still checked, so that their errors reach the companion too.
        line(QStringLiteral("Nije uspelo otvaranje Config baze; nijedna baza nije ažurirana")
             + (m_state.lastCatalogueError().isEmpty() ? QString()
                                                        : QStringLiteral(" (") + m_state.lastCatalogueError()
                                                              + QLatin1Char(')')));
    }

    m_state.LoadScripts();
    // Loading empties the log: the log file must still say why nothing was updated.
    if (!catalogueRead)
        m_state.log().AddLogRow(QStringLiteral("Info"), MainState::CatalogueFailedMessage(), QString(), QString(),
                                LogError);
    const QStringList errors = m_state.scriptErrors().lines();
    if (!errors.isEmpty()) {
        // The companion heard of every line as it was found (code 4).
        m_scriptErrors = true;
        QString message;
        for (const QString &e : errors) {
            message += e + QStringLiteral("\r\n");
            line(QStringLiteral("sintaksna greška: ") + e);
        }
        m_state.log().AddLogRow(QStringLiteral("Script Error"), message, QString(), QString(), LogError);
        line(QStringLiteral("script ima sintaksnih grešaka: ") + QString::number(errors.size())
             + QStringLiteral("; nijedna baza nije ažurirana"));
        m_logFile = m_state.SaveErrorLog();
        return finish(ExitNothingUpdated);
    }
    if (!catalogueRead)
        return finish(ExitNothingUpdated);
    if (!m_state.ScriptsLoaded) {
        // A script that could not be read: its box is already a log row.
        line(QStringLiteral("script nije učitan; nijedna baza nije ažurirana"));
        return finish(ExitNothingUpdated);
    }
    if (terminating()) {
        line(QStringLiteral("prekinuto signalom za završetak programa pre update-a"));
        return finish(ExitNothingUpdated);
    }
    return finish(runUpdate());
}

int UnattendedRun::runUpdate()
{
    MainState &s = m_state;
    m_databaseTotal = 0;
    for (const DatabaseEntry &e : s.databases().entries())
        m_databaseTotal += e.Checked ? 1 : 0;
    m_databaseNumber = 0;
    m_notOpened = 0;

    s.setDatabaseObserver([this](const DatabaseStep &step) { databaseStep(step); });
    s.RunUpdate();
    s.setDatabaseObserver(nullptr);

    const RxBrojGresaka &counts = s.results().errorCountTable();
    const int updated = counts.count();
    // Ended by a signal: like a stop of all databases, nothing more is done.
    if (terminating()) {
        line(QStringLiteral("update prekinut signalom za završetak programa; verzije nisu upisane"));
        return ExitFailuresRemain;
    }

    // Read before the versions are written: that reads the catalogue again, and the
    // list's statuses with it.
    // A safety step that failed (a copy, a validation) is a failure of the run, even where
    // the database was updated all the same. A row whose path names no file of this machine
    // (the catalogue through its alias) can have no copy; the log says so, the status not.
    bool safetyFailed = false;
    for (const DatabaseEntry &e : s.databases().entries()) {
        if (!e.Checked || e.Status != StepState::Failed || !QFileInfo(LocalPathOf(e.Path)).isFile())
            continue;
        safetyFailed = true;
        line(QStringLiteral("baza ") + e.Alias
             + QStringLiteral(": sigurnosna kopija ili validacija baze nije uspela; vidi log"));
    }

    // Every database of the run counts, not only the last one updated.
    if (AnyFailedObjects(counts)) {
        const bool remain = ReviewFailedObjects(s.results(), s.log(), m_notifier,
                                                [&s](const QString &alias) { return s.failedObjects(alias); });
        line(remain ? QStringLiteral("ponovo izvršeni neizvršeni triggeri i procedure; greške ostaju")
                    : QStringLiteral("ponovo izvršeni neizvršeni triggeri i procedure; sve je izvršeno"));
    }

    const int rowsBefore = s.log().count();
    s.WriteVersions();
    int stamped = 0;
    int notStamped = 0;
    for (const VersionRow &row : s.versions().rows()) {
        if (row.Status == VersionStatus::Stamped) {
            ++stamped;
            continue;
        }
        ++notStamped;
        line(QStringLiteral("baza ") + row.Alias + QStringLiteral(": verzija ") + row.Version
             + QStringLiteral(" nije upisana (") + VersionList::StatusText(row.Status) + QLatin1Char(')'));
    }
    bool stampingFailed = notStamped > 0;
    // Every box of the stamping (a database that could not be reached) became an error row.
    for (int i = rowsBefore; i < s.log().count(); ++i)
        stampingFailed = stampingFailed || s.log().rows().at(i).Level == LogError;
    line(QStringLiteral("upis verzija: upisano ") + QString::number(stamped) + QStringLiteral(", nije uspelo ")
         + QString::number(notStamped));

    if (updated == 0)
        return ExitNothingUpdated;
    int failures = 0;
    for (const ErrorCountRecord &r : counts.records())
        failures += r.Counts.total();
    const bool whole = updated == m_databaseTotal && !s.run().StopAllDatabases;
    return whole && failures == 0 && !stampingFailed && !safetyFailed ? ExitDone : ExitFailuresRemain;
}

int UnattendedRun::failuresSoFar() const
{
    int n = m_notOpened;
    for (const ErrorCountRecord &r : m_state.results().errorCountTable().records())
        n += r.Counts.total();
    return n;
}

void UnattendedRun::databaseStep(const DatabaseStep &step)
{
    QString what;
    switch (step.kind) {
    case DatabaseStep::Started:
        ++m_databaseNumber;
        what = QStringLiteral("započet update");
        break;
    case DatabaseStep::Finished:
        what = QStringLiteral("update završen");
        break;
    case DatabaseStep::NotOpened:
        ++m_notOpened;
        what = QStringLiteral("baza nije otvorena");
        break;
    case DatabaseStep::PassedOver:
        line(step.why);
        return;
    }
    const QString script = step.scriptKind == skConfig ? QStringLiteral("Config script") : QStringLiteral("Firma script");
    line(QStringLiteral("baza %1/%2 %3: %4, %5; grešaka do sada: %6")
             .arg(m_databaseNumber)
             .arg(m_databaseTotal)
             .arg(step.alias, script, what)
             .arg(failuresSoFar()));
}

int UnattendedRun::finish(int status)
{
    if (m_logFile.isEmpty() && m_state.options().SnimiGres)
        m_logFile = m_state.SaveErrorLog();
    if (!m_logFile.isEmpty())
        line(QStringLiteral("log: ") + m_logFile);
    // A report asked for and not written fails a run that would otherwise have succeeded.
    if (!m_state.runReport().writeUnattended(status, [this](const QString &text) { line(text); }) && status == ExitDone)
        status = ExitFailuresRemain;
    line(QStringLiteral("kraj, izlazni status ") + QString::number(status));
    return status;
}
