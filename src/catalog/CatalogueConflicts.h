#pragma once

#include "catalog/DatabaseEntry.h"

#include <QList>
#include <QString>

#include <functional>

// Rows of the database list an update must pass over, because they point where it must
// not go: a company row whose file is the configuration database's own (the Firma script
// would build its tables in the catalogue), two company rows naming one file (its
// statements would run twice, and which row was meant cannot be known), and a company row
// named VUVURAZOR in any letter case (the rules that spare the configuration database
// would take it for that database).
//
// Files are compared as the server sees them: each database is attached and asked for its
// file name, so that an alias of databases.conf and another spelling of a path lead to the
// same file. A database that cannot be attached is compared by its connection string,
// cleaned.
class CatalogueConflicts
{
public:
    enum Kind {
        CatalogueFile, // names the configuration database's file
        ConfigAlias,   // named VUVURAZOR in another letter case
        SameFile,      // names the file of another company row
    };

    struct Conflict {
        int row = -1;      // the row passed over
        Kind kind = SameFile;
        int otherRow = -1; // the row it conflicts with: 0 (the configuration database) or
                           // another company row
        QString file;      // the file both name, as the server names it
        QString reason;    // why, naming both rows by alias and the file
        QString message;   // the whole report: "Baza '...' je preskočena: " + reason + "."
    };

    // A database as the server sees it.
    struct Identity {
        QString server;        // normalised server part: "localhost", "localhost/3057", "srv"
        QString file;          // the server's name of the file; the cleaned path or the
                               // alias when it could not be attached; empty: no identity
        bool attached = false;
        QString key() const;   // equal for the same file on the same server
        QString display() const; // the file, with its server when that is another machine
    };

    // The rows to pass over, in row order, one entry per row. rows: the database list, row
    // 0 the configuration database. checkedOnly: look only at the checked company rows
    // (the others take no part in the run). serverName: the stored server name, through
    // whose server a row without a server part is attached (never directly: that would open
    // the file in an engine of this program). pump is called between attachments.
    static QList<Conflict> Find(const QList<DatabaseEntry> &rows, const QString &password, bool checkedOnly,
                                const QString &serverName = QString(), const std::function<void()> &pump = {});

    // The conflicts among rows whose identities are known (ids[i] for rows[i]; an identity
    // without a file takes part in no comparison).
    static QList<Conflict> FromIdentities(const QList<DatabaseEntry> &rows, const QList<Identity> &ids,
                                          bool checkedOnly);

    // The identity by the server's word: attaches as SYSDBA and reads MON$DATABASE_NAME;
    // the fallback when that fails.
    static Identity IdentityOf(const QString &connection, const QString &password, const QString &serverName);
    // The identity by the connection string alone: server part normalised, path cleaned
    // ("//" and "/./" removed), an alias left as it is.
    static Identity FallbackIdentity(const QString &connection, const QString &serverName);
    // "", "localhost", "127.0.0.1", "::1" and this machine's name are one machine,
    // "localhost"; the default port 3050 is dropped, any other kept ("localhost/3057").
    static QString NormalisedServer(const QString &serverPart);
    // How a row's connection string is attached: a string without a server part goes
    // through the server of serverName ("localhost" when empty or "local").
    static QString AttachmentOf(const QString &connection, const QString &serverName);

    static bool IsPassedOver(const QList<Conflict> &conflicts, int row);
    // VUVURAZOR in any letter case.
    static bool IsConfigAlias(const QString &alias);
};
