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
    // A journal that could not be written stopped the run, or kept it from beginning: no
    // database is touched any more; the next run, with the journal sound, stamps them.
    if (!s.run().JournalFailure.isEmpty()) {
        line(QStringLiteral("update prekinut jer dnevnik update-a nije upisan; verzije nisu upisane"));
        return updated == 0 ? ExitNothingUpdated : ExitFailuresRemain;
    }
    // The server left a call unanswered: it was given up, and nothing more is asked of it.
    if (s.run().ServerNotAnswering) {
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
        const bool remain = ReviewFailedObjects(s.results(), s.events(), m_notifier,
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
