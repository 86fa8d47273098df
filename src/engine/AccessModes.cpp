#include "engine/AccessModes.h"

#include "catalog/Catalogue.h"
#include "catalog/DatabaseList.h"
#include "catalog/ServerLocation.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/JournalSteps.h"
#include "engine/LocalServer.h"
#include "engine/RunJournal.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "shared/SingleQuoted.h"

#include <QJsonObject>

namespace {

const QString kInfo = QStringLiteral("Info");

} // namespace

AccessModes::AccessModes(const EngineContext &context, const QString &serverName, const QString &catalogue)
    : m_ctx(context), m_serverName(serverName), m_catalogue(catalogue)
{
}

bool AccessModes::IsConfigurationAlias(const QString &alias)
{
    return alias.toUpper() == QLatin1String("VUVURAZOR");
}

QString AccessModes::AccessVersion(const QVariant &value, bool block)
{
    // Unblocking NULL stores the empty text, not NULL.
    const QString text = value.isNull() ? QStringLiteral("") : value.toString();
    if (!block)
        return text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
    if (value.isNull())
        return QStringLiteral("-");
    if (text.startsWith(QLatin1Char('-')))
        return text;
    return QLatin1Char('-') + text;
}

bool AccessModes::changeMode(const QString &alias, const QString &path, bool shutdown)
{
    if (path.isEmpty())
        return false;
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), path}};
    if (shutdown && !JournalBefore(m_ctx, RunJournal::Shutdown, step))
        return false;
    FbServices services;
    try {
        services.attach(LocalServer::ServicesServer(m_serverName), m_ctx.Password);
        if (shutdown)
            services.shutdown(path, SingleUserShutdown, 0);
        else
            services.bringOnline(path);
        services.detach();
        if (!shutdown)
            JournalAfter(m_ctx, RunJournal::Online, step);
        return true;
    } catch (const FbError &e) {
        m_ctx.log->AddLogRow(alias, OneLine(e.text()), QString(), QString(), LogError);
        return false;
    }
}

bool AccessModes::ShutdownDatabase(const QString &alias, const QString &path)
{
    return changeMode(alias, path, true);
}

bool AccessModes::BringDatabaseOnline(const QString &alias, const QString &path)
{
    return changeMode(alias, path, false);
}

void AccessModes::SetSingleUserMode()
{
    for (int i = 0; i < m_ctx.databases->count(); ++i) {
        DatabaseEntry &entry = (*m_ctx.databases)[i];
        if (!entry.Checked || IsConfigurationAlias(entry.Alias))
            continue;
        if (ShutdownDatabase(entry.Alias, LocalPathOf(entry.Path))) {
            entry.SingleUser = StepState::Ok;
            m_ctx.log->AddLogRow(entry.Alias, QStringLiteral("Baza postavljena u single-user mode"), QString(),
                                 QString(), LogInfo);
        } else {
            entry.SingleUser = StepState::Failed;
            m_ctx.log->AddLogRow(entry.Alias, QStringLiteral("Baza nije postavljena u single-user mode"), QString(),
                                 QString(), LogInfo);
        }
    }
}

void AccessModes::SetMultiUserMode()
{
    for (int i = 0; i < m_ctx.databases->count(); ++i) {
        DatabaseEntry &entry = (*m_ctx.databases)[i];
        if (!entry.Checked || entry.SingleUser != StepState::Ok)
            continue;
        if (BringDatabaseOnline(entry.Alias, LocalPathOf(entry.Path))) {
            entry.SingleUser = StepState::None;
            m_ctx.log->AddLogRow(entry.Alias, QStringLiteral("Baza postavljena u multi-user mode"), QString(),
                                 QString(), LogInfo);
        } else {
            entry.SingleUser = StepState::Failed;
            m_ctx.log->AddLogRow(entry.Alias, QStringLiteral("Baza nije postavljena u multi-user mode"), QString(),
                                 QString(), LogInfo);
        }
    }
}

void AccessModes::SetAccessBlocked(bool block)
{
    Catalogue catalogue(m_catalogue, m_ctx.Password);
    catalogue.open();

    for (int i = 0; i < m_ctx.databases->count(); ++i) {
        const DatabaseEntry &entry = m_ctx.databases->at(i);
        if (!entry.Checked || IsConfigurationAlias(entry.Alias))
            continue;
        const QString alias = entry.Alias;

        QVariant current;
        try {
            current = catalogue.accessVersion(alias);
        } catch (const FbError &e) {
            m_ctx.log->AddLogRow(kInfo,
                                 QStringLiteral("Greška pri ažuriranju pristupa za bazu: %1. %2")
                                     .arg(alias, OneLine(e.text())),
                                 QString(), QString(), LogError);
            // Writing without the value read would replace the version by "-" or "".
            continue;
        }

        const QString value = AccessVersion(current, block);
        if (block && current.toString().startsWith(QLatin1Char('-'))) {
            // Blocked before this run (by hand, or by a run that did not end): said, so
            // that nobody is surprised when the run lifts it at its end.
            m_ctx.log->AddLogRow(kInfo,
                                 QStringLiteral("Pristup bazi %1 je bio blokiran pre ovog update-a.").arg(alias),
                                 QString(), QString(), LogError);
        }
        const QJsonObject step{{QStringLiteral("alias"), alias},
                               {QStringLiteral("catalogue"), m_catalogue},
                               {QStringLiteral("before"), current.isNull() ? QJsonValue() : QJsonValue(current.toString())},
                               {QStringLiteral("after"), value}};
        if (block && !JournalBefore(m_ctx, RunJournal::Block, step))
            continue;
        try {
            catalogue.setAccessVersion(alias, value);
            if (!block)
                JournalAfter(m_ctx, RunJournal::Unblock, QJsonObject{{QStringLiteral("alias"), alias}});
            m_ctx.log->AddLogRow(kInfo,
                                 (block ? QStringLiteral("Blokiran pristup bazi: ")
                                        : QStringLiteral("Omogućen pristup bazi: "))
                                     + alias,
                                 QString(), QString(), LogOk);
        } catch (const FbError &e) {
            m_ctx.log->AddLogRow(kInfo,
                                 (block ? QStringLiteral("Greška pri blokiranju pristupa za bazu: %1. %2")
                                        : QStringLiteral("Greška pri omogućavanju pristupa za bazu: %1. %2"))
                                     .arg(alias, OneLine(e.text())),
                                 QString(), QString(), LogError);
        }
    }
    catalogue.close();
}
