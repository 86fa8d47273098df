#include "engine/AccountOpening.h"

#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbError.h"
#include "engine/JournalSteps.h"
#include "engine/Progress.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "engine/WorkConnection.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "script/CommandStruct.h"
#include "shared/Operator.h"

#include <QJsonObject>

#include <exception>
#include <new>

QString AccountOpening::SummaryText(int succeeded, int tried)
{
    return QStringLiteral("Uspesno otvoreni nalozi korisnika na baza: %1 od ukupno baza: %2.").arg(succeeded).arg(tried);
}

AccountOpening::Outcome AccountOpening::OpenAccounts()
{
    Outcome outcome;
    RunState &run = *m_ctx.run;
    if (run.Running) {
        outcome.stopped = true;
        return outcome;
    }
    run.Running = true;
    // A stop of all databases answered in an earlier update run is no answer for this one,
    // nor is a "Stop" that run left unanswered.
    run.StopAllDatabases = false;
    run.StopRequested = false;

    bool busy = false;
    try {
        m_ctx.progress->open();
        if (m_ctx.window.setScriptTabEnabled)
            m_ctx.window.setScriptTabEnabled(false);
        m_ctx.op->setBusy(true);
        busy = true;

        for (int i = 0; i < m_ctx.databases->count(); ++i) {
            if (!m_ctx.databases->at(i).Checked)
                continue;
            if (stopBeforeNext()) {
                outcome.stopped = true;
                break;
            }
            const DatabaseEntry entry = m_ctx.databases->at(i);
            openOn(entry, outcome);
        }
    } catch (const FbError &e) {
        outcome.error = e.text();
    } catch (const std::bad_alloc &) {
        outcome.error = QStringLiteral("Nema dovoljno memorije");
    } catch (const std::exception &e) {
        outcome.error = QString::fromLocal8Bit(e.what());
    }

    if (!outcome.error.isEmpty()) {
        m_ctx.db->close();
        m_ctx.log->AddLogRow(QStringLiteral("Info"),
                             QStringLiteral("Otvaranje naloga prekinuto zbog greške: ") + OneLine(outcome.error), QString(),
                             QString(), LogError);
    } else if (!outcome.stopped && m_saveErrorLog) {
        m_saveErrorLog();
    }
    closingSteps(busy);
    run.Running = false;

    // Shown once the progress window has closed, so that no box hides behind it.
    if (!outcome.error.isEmpty())
        m_ctx.op->error(QStringLiteral("Otvaranje naloga je prekinuto zbog greške:\r\n") + outcome.error);
    else if (outcome.stopped && !m_ctx.terminating())
        m_ctx.op->warning(QStringLiteral("Otvaranje naloga je prekinuto.\r\n")
                          + SummaryText(outcome.succeeded, outcome.tried));
    else if (!outcome.stopped)
        m_ctx.op->info(SummaryText(outcome.succeeded, outcome.tried));
    return outcome;
}

bool AccountOpening::stopBeforeNext()
{
    RunState &run = *m_ctx.run;
    m_ctx.pumpEvents();
    if (m_ctx.terminating() && !run.StopAllDatabases) {
        m_ctx.log->AddLogRow(QStringLiteral("Info"),
                             QStringLiteral("Otvaranje naloga prekinuto signalom za završetak programa"), QString(),
                             QString(), LogError);
        run.StopAllDatabases = true;
    }
    if (run.StopRequested && !run.StopAllDatabases) {
        // One call per database cannot be cut in two: any stop ends the opening before the
        // next database.
        const StopChoice choice = m_ctx.progress->AskStopLevel();
        run.StopRequested = false;
        if (choice != scCancel) {
            m_ctx.log->AddLogRow(QStringLiteral("Info"), QStringLiteral("Otvaranje naloga prekinuto akcijom korisnika"),
                                 QString(), QString(), LogError);
            run.StopAllDatabases = true;
        }
    }
    return run.StopAllDatabases;
}

void AccountOpening::openOn(const DatabaseEntry &entry, Outcome &outcome)
{
    const QString &alias = entry.Alias;
    ++outcome.tried;
    m_ctx.progress->ResetProgress();
    m_ctx.progress->ShowDatabaseStep(alias, QStringLiteral("Otvaranje naloga na bazi"));
    m_ctx.log->AddLogRow(QStringLiteral("Info"), QStringLiteral("Započeto otvaranje naloga na bazi ") + alias, QString(),
                         QString(), LogInfo);

    QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), LocalPathOf(entry.Path)}};
    JournalAfter(m_ctx, RunJournal::DatabaseStart, step);

    m_ctx.db->close();
    try {
        // The path exactly as the catalogue holds it.
        m_ctx.db->open(entry.Path, m_ctx.Password);
    } catch (const FbError &e) {
        m_ctx.log->AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        step.insert(QStringLiteral("opened"), false);
        JournalAfter(m_ctx, RunJournal::DatabaseEnd, step);
        return;
    }

    bool opened = false;
    try {
        m_ctx.db->startTransaction();
        m_ctx.db->execute(ProcedureCall());
        m_ctx.db->commit();
        opened = true;
        ++outcome.succeeded;
    } catch (const FbError &e) {
        m_ctx.db->rollback();
        m_ctx.run->Counts.increment(bkExecProcedure);
        // Without the server's reason the failed database would read like the others.
        m_ctx.log->AddLogRow(alias, OneLine(e.text()), ProcedureCall(), QString(), LogError);
    }
    m_ctx.db->close();
    m_ctx.log->AddLogRow(QStringLiteral("Info"),
                         QStringLiteral("Otvaranje naloga na bazi ") + alias + QStringLiteral(" završeno"), QString(),
                         QString(), LogInfo);
    step.insert(QStringLiteral("opened"), opened);
    JournalAfter(m_ctx, RunJournal::DatabaseEnd, step);
}

void AccountOpening::closingSteps(bool busy)
{
    m_ctx.db->close();
    m_ctx.progress->close();
    if (busy)
        m_ctx.op->setBusy(false);
    if (m_ctx.window.setScriptTabEnabled)
        m_ctx.window.setScriptTabEnabled(true);
    m_ctx.log->GroupErrorsByDatabase();
}
