#include "app/UnattendedRun.h"

#include "app/MainState.h"
#include "app/SignalDeadline.h"
#include "catalog/ServerLocation.h"
#include "engine/FailedObjects.h"
#include "platform/CompanionNotifier.h"
#include "results/LogRow.h"
#include "script/CommandStruct.h"

#include <QFileInfo>
#include <QTextStream>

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
    // The whole sequence works under the installation's lock: nobody else changes the
    // catalogue or a database between its reading and its stamping.
    m_state.setInstallationNotice([this](const QString &text) { line(text); });
    MainState::InstallationScope hold(m_state, MainState::OperationUpdate());
    if (hold.outcome() == MainState::Hold::Refused) {
        line(hold.refusal());
        line(QStringLiteral("nijedna baza nije ažurirana"));
        return finish(ExitNothingUpdated);
    }
    bool catalogueRead = false;
    if (hold) {
        // What a run that did not end left behind (the server stopped, databases shut down
        // or blocked) is undone first; the catalogue may not even answer before.
        const RunRecovery::Report recovery = m_state.RecoverInterruptedRun();
        for (const QString &text : recovery.lines())
            line(text);
        if (recovery.outcome == RunRecovery::Report::RunInProgress) {
            line(QStringLiteral("update je u toku u drugom procesu; nijedna baza nije ažurirana"));
            return finish(ExitNothingUpdated);
        }
        m_state.ConnectCatalogue();
        catalogueRead = !m_state.databases().isEmpty();
    } else {
        // Not reached: reported to the companion as an unreadable catalogue (code 3).
        m_notifier.NotifyCompanion(CompanionNotifier::CatalogueFailed);
    }
    if (catalogueRead) {
        m_state.CheckAllDatabases();
        line(QStringLiteral("baza u katalogu: ") + QString::number(m_state.databases().count()));
    } else {
        // Reported to the companion (code 3) and logged by the connection itself; the
        // scripts are still checked, so that their errors reach the companion too.
        const QString why = hold ? m_state.lastCatalogueError() : hold.refusal();
        line(QStringLiteral("Nije uspelo otvaranje Config baze; nijedna baza nije ažurirana")
             + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
    }

    m_state.LoadScripts();
    // Loading empties the log: the log file must still say why nothing was updated.
    if (!catalogueRead)
        m_state.events().logRow(QStringLiteral("Info"), MainState::CatalogueFailedMessage(), QString(), QString(),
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
        m_state.events().logRow(QStringLiteral("Script Error"), message, QString(), QString(), LogError);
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

namespace {

// Counts the error rows of a step (every box of the stamping becomes one, unattended).
class ErrorCounter : public RunObserver
{
public:
    int message(const LogMessage &message) override
    {
        if (message.level == LogError)
            ++errors;
        return 0;
    }
    int errors = 0;
};

} // namespace

int UnattendedRun::runUpdate()
{
    MainState &s = m_state;
    m_databaseTotal = 0;
    for (const DatabaseEntry &e : s.databases().entries())
        m_databaseTotal += e.Checked ? 1 : 0;
    m_databaseNumber = 0;
    m_failuresSoFar = 0;

    RunOutcome outcome;
    {
        const ReaderScope lines(s.events(), this);
        outcome = s.RunUpdate();
    }

    const int updated = outcome.ranCount();
    // A journal that could not be written stopped the run, or kept it from beginning: no
    // database is touched any more; the next run, with the journal sound, stamps them.
    if (outcome.end == RunOutcome::JournalFailed) {
        line(QStringLiteral("update prekinut jer dnevnik update-a nije upisan; verzije nisu upisane"));
        return updated == 0 ? ExitNothingUpdated : ExitFailuresRemain;
    }
    // The server left a call unanswered: it was given up, and nothing more is asked of it.
    if (outcome.serverNotAnswering) {
        line(QStringLiteral("server ne odgovara: veza sa njim je napuštena; vraćanje baza u multi-user mode i "
                            "omogućavanje pristupa ostavljeni su za sledeće pokretanje programa (ili trelvo-cli "
                            "recover)"));
        if (terminating())
            line(QStringLiteral("update prekinut signalom za završetak programa; verzije nisu upisane"));
        else
            line(QStringLiteral("update prekinut; verzije nisu upisane"));
        return updated == 0 ? ExitNothingUpdated : ExitFailuresRemain;
    }
    // Ended by a signal: like a stop of all databases, nothing more is done.
    if (terminating()) {
        line(QStringLiteral("update prekinut signalom za završetak programa; verzije nisu upisane"));
        return ExitFailuresRemain;
    }
    // From here on a call to the server has no bound of its own.
    const SignalDeadline deadline(
        AfterSignalMs,
        QStringLiteral("program nije završen ni %1 s posle signala za završetak programa (server ne odgovara); "
                       "prekinut je, a upis verzija završiće sledeće pokretanje programa; kraj, izlazni status %2")
            .arg(AfterSignalMs / 1000)
            .arg(updated == 0 ? ExitNothingUpdated : ExitFailuresRemain)
            .toUtf8(),
        updated == 0 ? ExitNothingUpdated : ExitFailuresRemain);

    // A safety step that failed (a copy, a validation) is a failure of the run, even where
    // the database was updated all the same.
    for (const QString &alias : outcome.safetyFailed)
        line(QStringLiteral("baza ") + alias
             + QStringLiteral(": sigurnosna kopija ili validacija baze nije uspela; vidi log"));

    // Every database of the run counts, not only the last one updated.
    if (outcome.anyFailedObjects()) {
        const bool remain = ReviewFailedObjects(s.results(), s.events(), m_notifier,
                                                [&s](const QString &alias) { return s.failedObjects(alias); },
                                                &outcome);
        line(remain ? QStringLiteral("ponovo izvršeni neizvršeni triggeri i procedure; greške ostaju")
                    : QStringLiteral("ponovo izvršeni neizvršeni triggeri i procedure; sve je izvršeno"));
    }

    ErrorCounter stampingErrors;
    {
        const ReaderScope counting(s.events(), &stampingErrors);
        s.WriteVersions();
    }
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
    const bool stampingFailed = notStamped > 0 || stampingErrors.errors > 0;
    line(QStringLiteral("upis verzija: upisano ") + QString::number(stamped) + QStringLiteral(", nije uspelo ")
         + QString::number(notStamped));

    if (updated == 0)
        return ExitNothingUpdated;
    const bool whole = updated == m_databaseTotal && !outcome.stoppedAll;
    return whole && outcome.remainingFailures() == 0 && !stampingFailed && outcome.safetyFailed.isEmpty()
        ? ExitDone
        : ExitFailuresRemain;
}

void UnattendedRun::databaseStarted(const DatabaseStart &start)
{
    ++m_databaseNumber;
    databaseLine(start.alias, start.scriptKind, QStringLiteral("započet update"));
}

void UnattendedRun::databaseEnded(const DatabaseOutcome &d)
{
    if (d.result == DatabaseOutcome::NotOpened) {
        ++m_failuresSoFar;
        databaseLine(d.alias, d.scriptKind, QStringLiteral("baza nije otvorena"));
        return;
    }
    if (d.result == DatabaseOutcome::PassedOver) {
        // The safety actions said why in the log; a server that left a call unanswered is
        // told of once the run ends.
        if (!d.why.isEmpty())
            line(d.why);
        return;
    }
    m_failuresSoFar += d.failed.total();
    databaseLine(d.alias, d.scriptKind, QStringLiteral("update završen"));
}

void UnattendedRun::databaseLine(const QString &alias, int scriptKind, const QString &what)
{
    const QString script = scriptKind == skConfig ? QStringLiteral("Config script") : QStringLiteral("Firma script");
    line(QStringLiteral("baza %1/%2 %3: %4, %5; grešaka do sada: %6")
             .arg(m_databaseNumber)
             .arg(m_databaseTotal)
             .arg(alias, script, what)
             .arg(m_failuresSoFar));
}

int UnattendedRun::finish(int status)
{
    m_state.setInstallationNotice(nullptr);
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
