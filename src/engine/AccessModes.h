#pragma once

#include "catalog/fb/FbServices.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class DatabaseList;
class RunObserver;
class ServerGuard;

// Keeping other users out of the checked company databases while they are updated:
// single-user mode (the server shuts each database down and brings it online again) and
// blocked access (a leading "-" in the database's ALIAS.VERSION of the catalogue). The
// configuration database itself is never switched or blocked. The guard takes each step.
class AccessModes
{
public:
    // catalogue is the configuration database's connection string; password SYSDBA's.
    AccessModes(DatabaseList &databases, RunObserver &events, ServerGuard &guard, const QString &catalogue,
                const QString &password);

    // The shutdown that keeps every other attachment out and lets one attachment of
    // SYSDBA in: the run's own, one at a time. Multi would let every other SYSDBA
    // attachment in as well.
    static constexpr FbServices::ShutdownMode SingleUserShutdown = FbServices::ShutdownMode::Single;

    // Every checked company database: SingleUser becomes Ok or Failed.
    void SetSingleUserMode();
    // Every checked row whose SingleUser is Ok.
    void SetMultiUserMode();
    // Blocks (true) or unblocks (false) every checked company database in the catalogue.
    // A catalogue that cannot be reached throws FbError.
    void SetAccessBlocked(bool block);
    // The blocking found no room for the "-" in the database's ALIAS.VERSION: it is not
    // blocked, and must not be updated.
    bool couldNotBlock(const QString &alias) const { return m_notBlocked.contains(alias); }
    // The blocking of this object put the "-" into the database's ALIAS.VERSION, and it has
    // not been unblocked since.
    bool blocked(const QString &alias) const { return m_blocked.contains(alias); }

    // The new ALIAS.VERSION: blocking adds one "-" (null gives "-", a value already
    // blocked stays as it is); unblocking removes one leading "-" (null gives "").
    static QString AccessVersion(const QVariant &value, bool block);
    // The log row of a database blocked by the run.
    static QString BlockedMessage(const QString &alias);

private:
    DatabaseList &m_databases;
    RunObserver &m_events;
    ServerGuard &m_guard;
    QString m_catalogue;
    QString m_password;
    QStringList m_notBlocked;
    QStringList m_blocked;
};
