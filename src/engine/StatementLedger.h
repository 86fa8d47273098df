#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class FbAttachment;
class FbStatement;
class FbTransaction;

// The record, kept in each database, of the statements an update run committed there:
// one row per statement, written in the statement's own transaction, so that a statement
// and its row are committed together or not at all. A run that does not finish a
// database's versions (killed, stopped, cut off from the server) leaves its rows behind;
// the next run over the same versions passes over the statements they name. The rows go
// when the database's version is written, or its writing is declined.
//
// The table TRELVO_IZVRSENE_NAREDBE is created in a database when it is first updated:
//   UPDATE_ID      the run that committed the statement
//   KLJUC          the statement's key (see StatementKey)
//   VRSTA          its kind: 1 DDL, 2 trigger, 3 procedure, 4 procedure call, 5 program
//   DATUM_VERZIJE  the date of its version (none for a re-execution of a failed object)
//   VERZIJA        the version number
//   NAREDBA        the beginning of the statement, for a person reading the table
//   IZVRSENO       when it was committed
class StatementLedger
{
public:
    static QString TableName() { return QStringLiteral("TRELVO_IZVRSENE_NAREDBE"); }

    struct Entry {
        QString key;
        int kind = 0;
        QDate versionDate;   // null: not known
        QString version;
        QString text;
    };
    struct Row {
        QString run;
        QString key;
        int kind = 0;
        QDate versionDate;
        QString version;
        QString text;
    };

    // Whether the table is in the database, and its creation (committed on its own).
    static bool Exists(FbAttachment &attachment);
    static void Create(FbAttachment &attachment);
    // Every row.
    static QList<Row> Rows(FbAttachment &attachment);
    // Removes rows by key (committed on its own); the number removed.
    static int Remove(FbAttachment &attachment, const QStringList &keys);
    // Removes every row (committed on its own); nothing happens when there is no table.
    static void Clear(FbAttachment &attachment);
    // The same through an attachment of its own.
    static void Clear(const QString &connection, const QString &password);

    // The INSERT of one row, prepared once per attachment and executed in the transaction
    // of the statement it records.
    static QString InsertSql();
    static QVariantMap InsertParams(const QString &run, const Entry &entry);
};
