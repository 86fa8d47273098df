#pragma once

#include <QJsonObject>
#include <QString>

// What a database holds of its own, counted: user tables (and views), procedures and
// triggers. Taken before a restore and recorded in the run's journal, it lets the next
// start tell whether a restore that nobody saw end left the database whole: a restore cut
// short leaves the file shut down, and one that read a backup only in part leaves objects
// out.
struct DatabaseShape
{
    int tables = -1;
    int procedures = -1;
    int triggers = -1;

    bool known() const { return tables >= 0 && procedures >= 0 && triggers >= 0; }
    QJsonObject toJson() const;
    // Unknown (every count -1) when the record holds none.
    static DatabaseShape fromJson(const QJsonObject &o);

    // Counts through an attachment of its own; throws FbError.
    static DatabaseShape Read(const QString &connection, const QString &password);
    // MON$SHUTDOWN_MODE through an attachment of its own: 0 online; throws FbError.
    static int ShutdownMode(const QString &connection, const QString &password);

    struct Judgement {
        bool whole = false;
        QString why; // not whole: why, one line
    };
    // Whether the database at connection opens, is online (not in the shutdown a restore
    // keeps it in while it works) and holds at least what before counted (nothing is
    // compared when before is unknown).
    static Judgement Judge(const QString &connection, const QString &password, const DatabaseShape &before);
};
