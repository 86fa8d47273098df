#include "engine/SafetyActions.h"

#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "catalog/TIBAPI.h"
#include "engine/LocalServer.h"
#include "engine/Progress.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "engine/ServerGuard.h"
#include "engine/RunObserver.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "shared/Operator.h"
#include "shared/SingleQuoted.h"

#include <QJsonObject>

#include <exception>

namespace {

const QString kInfo = QStringLiteral("Info");

} // namespace

SafetyActions::SafetyActions(DatabaseList &databases, WorkConnection &db, RunState &run, RunObserver &events,
                             Progress &progress, Operator &op, ServerGuard &guard,
                             SafetyOptions options, const QString &password)
    : m_databases(databases),
      m_run(run),
      m_events(events),
      m_progress(progress),
      m_op(op),
      m_guard(guard),
      m_signals(run.Signals),
      m_options(std::move(options)),
      m_password(password),
      m_copy(databases, db, guard, events, progress, op, m_signals, m_options.ServerName, password),
      m_validation(events, op, m_options.ServerName, password, m_signals.pump),
      m_backup(op, m_options.ServerName, password, m_signals.pump),
      m_restore(guard, events, op, m_options.ServerName, password, m_signals.pump),
      m_access(databases, events, guard, m_options.Catalogue, password)
{
    m_copy.setKeptCopies(m_options.Kept);
}

void SafetyActions::info(const QString &source, const QString &message)
{
    m_events.logRow(source, message, QString(), QString(), LogInfo);
}

void SafetyActions::error(const QString &source, const QString &message)
{
    m_events.logRow(source, message, QString(), QString(), LogError);
}

void SafetyActions::pointB()
{
    // What point D may start again, should the server die during the run.
    m_serverWasRunning = m_guard.serverRunning();
    // Status tells what this run's safety steps did: an Ok left by an earlier run must not
    // let a database through that this run could not secure.
    for (int i = 0; i < m_databases.count(); ++i)
        if (m_databases.at(i).Checked)
            m_databases[i].Status = StepState::None;

    // A journal that failed ends the run after point B: nothing more is put in force.
    const auto stop = [this] { return m_signals.terminating() || m_guard.journalFailed(); };
    if (m_options.SingleUsrMod)
        m_access.SetSingleUserMode();
    if (stop())
        return;
    if (m_options.VldBackRest) {
        ValidateBackupRestoreDatabases();
        for (int i = 0; i < m_databases.count(); ++i) {
            const DatabaseEntry &e = m_databases.at(i);
            if (e.Checked && e.Status != StepState::Ok)
                m_validationFailed.append(i);
        }
    }
    if (stop())
        return;
    if (m_options.KopiranjeBaza) {
        m_copy.CopyCheckedDatabases();
        // A copy that succeeds does not make up for a failed validation.
        for (int row : m_validationFailed)
            m_databases[row].Status = StepState::Failed;
    }
    if (stop())
        return;
    m_access.SetAccessBlocked(true);
}

bool SafetyActions::pointC(int databaseRow)
{
    // The run ends before this database anyway; nobody needs the box.
    if (m_run.StopAllDatabases || m_signals.terminating())
        return false;
    const DatabaseEntry &entry = m_databases.at(databaseRow);
    // Other users could work in it meanwhile.
    if (m_access.couldNotBlock(entry.Alias)) {
        m_op.error(QStringLiteral("Update na bazi ") + entry.Alias
                   + QStringLiteral(" neće biti izvršen. Pristup bazi nije blokiran."));
        error(kInfo, QStringLiteral("Update baze preskočen!") + entry.Alias);
        return true;
    }
    if (!m_options.VldBackRest)
        return false;
    if (entry.Status == StepState::Ok)
        return false;
    m_op.error(QStringLiteral("Update na bazi ") + entry.Alias
               + QStringLiteral(" neće biti izvršen. Validacija/backup/restore nije uspeo."));
    error(kInfo, QStringLiteral("Update baze preskočen!") + entry.Alias);
    return true;
}

template<typename Step>
void SafetyActions::closingStep(Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        error(kInfo, OneLine(QString::fromUtf8(e.what())));
    }
}

void SafetyActions::pointD()
{
    // A server that left the run's connection unanswered is not waited on again: the steps
    // that need it are left to the next start.
    if (m_run.ServerNotAnswering)
        m_guard.noteServerNotAnswering();
    // A server that died during the run is needed to bring the databases online and to
    // unblock them.
    closingStep([this] {
        if (m_serverWasRunning)
            m_guard.restartStoppedServer();
    });
    if (m_options.SingleUsrMod)
        closingStep([this] { m_access.SetMultiUserMode(); });
    closingStep([this] { m_access.SetAccessBlocked(false); });
    if (m_guard.serverNotAnswering())
        m_run.ServerNotAnswering = true;
    if (m_options.SnimiGres && m_options.SaveErrorLog)
        closingStep([this] { m_options.SaveErrorLog(); });
}

bool SafetyActions::hasCopyOfThisRun(const QString &alias, const QString &path)
{
    Q_UNUSED(alias);
    // Without a control the server cannot be stopped for the copy to go back.
    return m_guard.hasControl() && m_copy.hasCopyOfThisRun(LocalPathOf(path));
}

bool SafetyActions::returnDatabase(const QString &alias, const QString &path)
{
    return m_copy.PutCopyBack(alias, LocalPathOf(path)).returned();
}

void SafetyActions::ValidateBackupRestoreDatabases()
{
    m_copy.CopyCheckedDatabases();
    // Each database is validated on its own: a failure passes over that database only.
    // A server that cannot be stopped or started again fails every database after it.
    bool serverFailed = m_copy.serverFailed();
    for (int i = 0; i < m_databases.count(); ++i) {
        const DatabaseEntry &entry = m_databases.at(i);
        if (!entry.Checked || entry.Status != StepState::Ok)
            continue;
        if (serverFailed) {
            notValidated(i, QStringLiteral("Validacija baze nije urađena: server nije zaustavljen ili nije startovan"));
            continue;
        }
        if (m_signals.terminating() || m_guard.journalFailed()) {
            notValidated(i, QStringLiteral("Validacija baze nije urađena: update prekinut"));
            continue;
        }
        RowEnd end = RowEnd::NotValidated;
        try {
            ProgressScope window(m_progress);
            end = validateRow(i);
        } catch (...) {
            m_databases[i].Status = StepState::Failed;
            throw;
        }
        m_databases[i].Status = end == RowEnd::Restored ? StepState::Ok : StepState::Failed;
        if (end == RowEnd::ServerFailed)
            serverFailed = true;
    }
}

void SafetyActions::notValidated(int row, const QString &why)
{
    DatabaseEntry &entry = m_databases[row];
    // The Ok of its copy must not let it through unvalidated.
    entry.Status = StepState::Failed;
    error(entry.Alias, why);
}

SafetyActions::RowEnd SafetyActions::validateRow(int row)
{
    const QString alias = m_databases.at(row).Alias;
    const QString path = LocalPathOf(m_databases.at(row).Path);
    const QString quoted = SingleQuoted(alias);

    m_progress.ShowDatabaseStep(alias, QStringLiteral("Validacija baze"));
    info(alias, QStringLiteral("Validacija baze"));
    m_signals.pumpEvents();

    // Full validation needs the database to itself: other users are disconnected by
    // restarting the server. The count includes its own attachment.
    const int attachments =
        TIBAPI().CountAttachments(LocalServer::ConnectionOf(m_options.ServerName, path), QStringLiteral("SYSDBA"),
                                  m_password);
    if (attachments > 1) {
        m_op.info(QStringLiteral("Na bazi ") + quoted
                  + QStringLiteral(" ima prijavljenih korisnika. Korisnici će biti diskonektovani."));
        // Waited for until it is gone, so that the start below does not find it still there.
        const bool stopped = m_guard.stopServer() == ServerGuard::Stop::Stopped;
        if (!stopped) {
            m_op.warning(
                QStringLiteral("Server nije zaustavljen. Nije moguće uraditi validaciju baze. Update baze prekinut!"));
            error(kInfo, QStringLiteral("Server nije zaustavljen. Validacija baze prekinuta!"));
        }
        m_guard.startServer();
        if (!stopped)
            return RowEnd::ServerFailed;
        if (!m_guard.confirmServerUp())
            return RowEnd::ServerFailed;
    }

    if (m_validation.ValidateDatabase(alias, path) != 0) {
        error(kInfo, QStringLiteral("Validacija baze ") + quoted + QStringLiteral(" nije uspela"));
        m_op.error(QStringLiteral("Validacija baze ") + quoted + QStringLiteral(" nije uspela!"));
        return RowEnd::NotValidated;
    }

    // Restored with other pages, a database may lose its indices on long keys.
    const int pageSize = m_restore.DatabasePageSize(alias, path);

    m_progress.ShowDatabaseStep(alias, QStringLiteral("Backup baze"));
    info(alias, QStringLiteral("Backup baze"));
    m_signals.pumpEvents();
    // The server goes on with a backup whose caller died: the next start waits for it.
    const QJsonObject backupStep{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), path}};
    m_guard.note(RunJournal::BackupStart, backupStep);
    const bool backedUp = m_backup.BackupDatabase(path);
    m_guard.note(RunJournal::BackupDone, backupStep);
    if (!backedUp) {
        error(alias, OneLine(m_backup.lastFailure()));
        error(kInfo, QStringLiteral("Backup baze ") + quoted + QStringLiteral(" nije uspeo"));
        m_op.error(QStringLiteral("Backup baze ") + quoted + QStringLiteral(" nije uspeo!"));
        return RowEnd::Validated;
    }

    m_progress.ShowStep(QStringLiteral("Restore baze"));
    info(alias, QStringLiteral("Restore baze"));
    m_signals.pumpEvents();
    bool untouched = false;
    if (!m_restore.RestoreDatabase(alias, path, pageSize, &untouched)) {
        error(alias, OneLine(m_restore.lastFailure()));
        error(kInfo, QStringLiteral("Restore baze ") + quoted + QStringLiteral(" nije uspeo"));
        m_op.error(QStringLiteral("Restore baze ") + quoted + QStringLiteral(" nije uspeo!"));
        // Refused before it touched the file (a user attached meanwhile): the database
        // holds every row committed since the copy, which the copy would lose.
        if (untouched) {
            info(alias, QStringLiteral("Restore nije zamenio bazu: baza je ostala nepromenjena, kopija baze nije vraćena"));
            m_op.warning(QStringLiteral("Baza je ostala nepromenjena, kopija baze nije vraćena. Update baze prekinut."));
            return RowEnd::BackedUp;
        }
        const ServerGuard::PutBack putBack = m_copy.PutCopyBack(alias, path);
        if (!putBack.stopped()) {
            m_op.warning(QStringLiteral("Server nije zaustavljen. Kopija baze nije vraćena, baza može biti "
                                        "nepotpuna. Update baze prekinut!"));
        } else if (putBack.returned()) {
            m_op.warning(QStringLiteral("Vraćanje kopije baze uspelo. Update baze prekinut."));
        } else {
            m_op.error(QStringLiteral("Vraćanje kopije baze NIJE uspelo! Update baze prekinut."));
        }
        return putBack.stopped() && putBack.serverStarted ? RowEnd::BackedUp : RowEnd::ServerFailed;
    }
    afterRestore(row);
    return RowEnd::Restored;
}

void SafetyActions::afterRestore(int row)
{
    DatabaseEntry &entry = m_databases[row];
    if (!m_options.SingleUsrMod || entry.SingleUser != StepState::Ok)
        return;
    if (m_guard.shutdownDatabase(entry.Alias, LocalPathOf(entry.Path)))
        return;
    entry.SingleUser = StepState::Failed;
    m_events.logRow(entry.Alias, QStringLiteral("Baza nije postavljena u single-user mode"), QString(), QString(),
                    LogInfo);
}
