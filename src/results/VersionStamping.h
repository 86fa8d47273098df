#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CatalogueGateway;

class Operator;
class VersionList;

// "Upiši verzije": writes the version and date of every confirmed row of the version list
// into the catalogue (ALIAS for a company database, MODUL row 99 for VuvuraZOR), sends
// the web notice for the rows that carry one, and copies every version the catalogue
// knows into the PARAMETRI row db_version of its database.
class VersionStamping
{
public:
    using Notice = std::function<bool(const QString &message)>;

    VersionStamping(VersionList &versions, Operator &op);
    VersionStamping(VersionStamping &&other) noexcept;
    ~VersionStamping();

    // Catalogue connection string and the SYSDBA password of every attachment.
    void setCatalogue(const QString &path, const QString &password);
    // Unattended: every row is confirmed, and reports become log rows through the operator.
    void setAutoMode(bool on) { m_autoMode = on; }
    // The web notice, sent silently.
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    // Connection strings of catalogue rows the update passes over (they point at the
    // catalogue's file or at another row's): PrepisiVerzijeBaza writes nothing there.
    void setPassedOver(const QStringList &paths) { m_passedOver = paths; }

    // Stamps the checked rows without a status, in list order; every row ends with the
    // status "Verzija upisana" or "Upis verzije nije uspeo". A row's version and date are
    // committed together or not at all. Returns the rows stamped.
    int StampVersions();
    // Copies the catalogue's versions into the databases. A database that cannot be
    // reached is reported and the next one follows.
    void PrepisiVerzijeBaza();

    // Databases PrepisiVerzijeBaza reached and could not reach in its last pass.
    const QStringList &copiedPaths() const { return m_copied; }
    const QStringList &unreachablePaths() const { return m_unreachable; }

    // The one catalogue attachment of the stamping, opened at its first use and shared
    // by the rows, their notices and the copying; null when the catalogue cannot be
    // reached. It stays open until closeCatalogue or the end of the object.
    CatalogueGateway *openCatalogue() noexcept;
    // The gateway of that attachment, open or not.
    CatalogueGateway &catalogue();
    void closeCatalogue() noexcept;

    // The notice of a stamped row, or empty when the row sends none: VuvuraZOR always,
    // a company database only as the last row of the list.
    static QString NoticeText(const QString &alias, const QString &version, const QDate &date, bool lastRow);

private:
    VersionList &m_versions;
    Operator &m_op;
    QString m_cataloguePath;
    QString m_password;
    bool m_autoMode = false;
    Notice m_notice;
    QStringList m_passedOver;
    QStringList m_copied;
    QStringList m_unreachable;
    std::unique_ptr<CatalogueGateway> m_catalogue;
};
