#include "engine/SafetyActions.h"

#include "catalog/DatabaseList.h"
#include "catalog/FirebirdServerControl.h"
#include "catalog/ServerLocation.h"
#include "engine/Progress.h"
#include "engine/RunState.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "shared/Operator.h"

#include <QDir>

#include <exception>

namespace {

const QString kInfo = QStringLiteral("Info");

} // namespace

SafetyActions::SafetyActions(const EngineContext &context, SafetyOptions options)
    : m_ctx(context),
      m_options(std::move(options)),
      m_copy(context, m_options.ServerName),
      m_access(context, m_options.ServerName, m_options.Catalogue)
{
    m_copy.setAfterRestore([this](int row) { afterRestore(row); });
    m_copy.setKeptCopies(m_options.Kept);
}

void SafetyActions::pointB()
{
    // What point D may start again, should the server die during the run.
    m_serverWasRunning = m_ctx.server && m_ctx.server->ServerRunning();
    // Status tells what this run's safety steps did: an "OK" left by an earlier run must
    // not let a database through that this run could not secure.
    for (int i = 0; i < m_ctx.databases->count(); ++i)
        if (m_ctx.databases->at(i).Checked)
            (*m_ctx.databases)[i].Status = StepState::None;

    if (m_options.SingleUsrMod)
        m_access.SetSingleUserMode();
    if (m_ctx.terminating())
        return;
    if (m_options.VldBackRest) {
        m_copy.ValidateBackupRestoreDatabases();
        for (int i = 0; i < m_ctx.databases->count(); ++i) {
            const DatabaseEntry &e = m_ctx.databases->at(i);
            if (e.Checked && e.Status != StepState::Ok)
                m_validationFailed.append(i);
        }
    }
    if (m_ctx.terminating())
        return;
    if (m_options.KopiranjeBaza) {
        m_copy.CopyCheckedDatabases();
        // A copy that succeeds does not make up for a failed validation.
        for (int row : m_validationFailed)
            (*m_ctx.databases)[row].Status = StepState::Failed;
    }
    if (m_ctx.terminating())
        return;
    m_access.SetAccessBlocked(true);
}

bool SafetyActions::pointC(int databaseRow)
{
    if (!m_options.VldBackRest)
        return false;
    // The run ends before this database anyway; nobody needs the box.
    if (m_ctx.run->StopAllDatabases || m_ctx.terminating())
        return false;
    const DatabaseEntry &entry = m_ctx.databases->at(databaseRow);
    if (entry.Status == StepState::Ok)
        return false;
    m_ctx.op->error(QStringLiteral("Update na bazi ") + entry.Alias
                    + QStringLiteral(" neće biti izvršen. Validacija/backup/restore nije uspeo."));
    m_ctx.log->AddLogRow(kInfo, QStringLiteral("Update baze preskočen!") + entry.Alias, QString(), QString(), LogError);
    return true;
}

template<typename Step>
void SafetyActions::closingStep(Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        m_ctx.log->AddLogRow(kInfo, OneLine(QString::fromUtf8(e.what())), QString(), QString(), LogError);
    }
}

void SafetyActions::pointD()
{
    // A server that died during the run is needed to bring the databases online and to
    // unblock them.
    closingStep([this] {
        if (!m_serverWasRunning || !m_ctx.server || m_ctx.server->ServerRunning())
            return;
        m_ctx.log->AddLogRow(kInfo, QStringLiteral("Server ne radi"), QString(), QString(), LogError);
        m_ctx.progress->ShowStep(QStringLiteral("Startovanje servera"));
        m_ctx.log->AddLogRow(kInfo, QStringLiteral("Startovanje servera"), QString(), QString(), LogInfo);
        m_ctx.server->StartFirebirdServer();
        m_ctx.progress->RefreshServerState();
    });
    if (m_options.SingleUsrMod)
        closingStep([this] { m_access.SetMultiUserMode(); });
    closingStep([this] { m_access.SetAccessBlocked(false); });
    if (m_options.SnimiGres && m_options.SaveErrorLog)
        closingStep([this] { m_options.SaveErrorLog(); });
}

bool SafetyActions::hasCopyOfThisRun(const QString &alias, const QString &path)
{
    Q_UNUSED(alias);
    return m_copy.hasCopyOfThisRun(LocalPathOf(path));
}

bool SafetyActions::returnDatabase(const QString &alias, const QString &path)
{
    return m_copy.PutCopyBack(alias, LocalPathOf(path)).returned;
}

void SafetyActions::afterRestore(int row)
{
    DatabaseEntry &entry = (*m_ctx.databases)[row];
    if (!m_options.SingleUsrMod || entry.SingleUser != StepState::Ok)
        return;
    if (m_access.ShutdownDatabase(entry.Alias, LocalPathOf(entry.Path)))
        return;
    entry.SingleUser = StepState::Failed;
    m_ctx.log->AddLogRow(entry.Alias, QStringLiteral("Baza nije postavljena u single-user mode"), QString(), QString(),
                         LogInfo);
}
