#pragma once

#include "catalog/DatabaseList.h"
#include "catalog/fb/FbAttachment.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class FbError;

// The catalogue database (VuvuraZOR) and every statement on its tables: ALIAS (a row per
// company database: IME, STAZA, LAST_UPD, VERSION), MODUL (row 99 describes the catalogue
// itself: VERZIJA, LAST_UPD) and PARAMETRI (NAZIV, VREDNOST); also the PARAMETRI row
// db_version that each company database keeps of its own version. Nothing outside this
// class writes SQL for these tables.
//
// An object attaches once (open) and serves any number of calls, each in a transaction of
// its own; every call throws FbError when the server refuses it.
class CatalogueGateway
{
public:
    CatalogueGateway(const QString &connection, const QString &password);
    CatalogueGateway(const CatalogueGateway &) = delete;
    CatalogueGateway &operator=(const CatalogueGateway &) = delete;

    void open();
    const QString &connection() const { return m_connection; }
    bool isOpen() const { return m_attachment.isAttached(); }
    void close();
    // Detaches; a failure is of no consequence (what was written is committed).
    void closeQuietly() noexcept;

    // One row as the database list takes it.
    struct Row {
        QString alias;
        QString path;
        QVariant lastChange;   // LAST_UPD, null when not set
        QString version;       // ALIAS.VERSION, MODUL.VERZIJA for the catalogue
    };
    struct Listing {
        bool configRead = false;    // MODUL was read (configRow holds row 99, if any)
        bool configFound = false;
        Row configRow;
        QList<Row> databases;       // ALIAS by name
    };
    // Row 99 of MODUL, then every row of ALIAS by name, in one transaction. On a failure
    // the listing holds what was read before it.
    void readListing(Listing &listing);
    // One row as readListing reads it, again: ALIAS by name, or MODUL row 99 (the
    // catalogue's own); false when there is no such row.
    bool readRow(const QString &alias, Row &row);
    bool readConfigRow(Row &row);
    // An error of reading a catalogue written before ALIAS.VERSION and MODUL.LAST_UPD
    // existed: the server does not know the column LAST_UPD.
    static bool IsOldSchema(const FbError &e);
    // Adds both columns, in one transaction: both or neither.
    void upgradeSchema();

    // ALIAS.VERSION of a company database (blocking marks it with a leading "-"); throws
    // when the catalogue has no row of the alias.
    QVariant accessVersion(const QString &alias);
    void setAccessVersion(const QString &alias, const QString &value);
    // Sets ALIAS.VERSION to value only where it still holds expected; false when the row
    // is gone or holds something else (somebody changed it since).
    bool replaceAccessVersion(const QString &alias, const QString &expected, const QString &value);
    // How many characters ALIAS.VERSION holds, as the catalogue's own metadata says; -1
    // when it sets no limit (a blob) or does not say.
    int accessVersionLength();

    // Stamps a version and its date: ALIAS for a company database, MODUL row 99 for the
    // catalogue (the alias "VuvuraZOR" exactly); both values in one transaction.
    void stampVersion(const QString &alias, const QString &version, const QDate &date);
    // The two statements of a stamp; the date as dd.MM.yyyy, empty when there is none.
    static QStringList StampStatements(const QString &alias, const QString &version, const QDate &date);
    // Every company database with a version: its path and the version.
    struct VersionSource {
        QString path;
        QString version;
    };
    QList<VersionSource> versionSources();
    // Writes a version into the PARAMETRI row db_version of a company database (attached).
    static void WriteDatabaseVersion(FbAttachment &database, const QString &version);

    // A value of PARAMETRI; empty when the row is missing or cannot be read.
    QString parameter(const QString &name);
    static QString FileUrlParameter() { return QStringLiteral("autoupd_file_url"); }
    static QString CustomerParameter() { return QStringLiteral("custid"); }
    // The path of the first company database by name; null when there is none.
    QVariant firstDatabasePath();

    static QString ConfigAlias() { return CatalogRules::ConfigAlias(); }

private:
    QString m_connection;
    QString m_password;
    FbAttachment m_attachment;
};
