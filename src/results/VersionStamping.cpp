#include "results/VersionStamping.h"

#include "catalog/CatalogueGateway.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "results/OneLine.h"
#include "results/VersionList.h"
#include "script/ScriptView.h"
#include "shared/Operator.h"

VersionStamping::VersionStamping(VersionList &versions, Operator &op) : m_versions(versions), m_op(op) {}

VersionStamping::VersionStamping(VersionStamping &&other) noexcept = default;

VersionStamping::~VersionStamping()
{
    closeCatalogue();
}

void VersionStamping::setCatalogue(const QString &path, const QString &password)
{
    closeCatalogue();
    m_catalogue.reset();
    m_cataloguePath = path;
    m_password = password;
}

CatalogueGateway &VersionStamping::catalogue()
{
    if (!m_catalogue)
        m_catalogue = std::make_unique<CatalogueGateway>(m_cataloguePath, m_password);
    return *m_catalogue;
}

CatalogueGateway *VersionStamping::openCatalogue() noexcept
{
    try {
        if (!catalogue().isOpen())
            catalogue().open();
        return m_catalogue.get();
    } catch (const FbError &) {
        return nullptr;
    }
}

void VersionStamping::closeCatalogue() noexcept
{
    if (m_catalogue)
        m_catalogue->closeQuietly();
}

QString VersionStamping::NoticeText(const QString &alias, const QString &version, const QDate &date, bool lastRow)
{
    const QString day = ScriptView::dateText(date);
    if (CatalogRules::IsCatalogueAlias(alias))
        return QStringLiteral("New version: New Config DB version: ") + version + QStringLiteral(", ") + day;
    if (lastRow)
        return QStringLiteral("New version: New DB version: ") + version + QStringLiteral(", ") + day;
    return QString();
}

int VersionStamping::StampVersions()
{
    if (m_autoMode)
        m_versions.SetAllChecked(true);
    int stamped = 0;
    for (int i = 0; i < m_versions.count(); ++i) {
        const VersionRow row = m_versions.at(i);
        if (!row.Checked || row.Status != VersionStatus::None)
            continue;
        // One attachment for every row; each row's two statements commit on their own.
        CatalogueGateway &catalogue = this->catalogue();
        try {
            if (!catalogue.isOpen())
                catalogue.open();
            catalogue.stampVersion(row.Alias, row.Version, row.VersionDate);
        } catch (const FbError &e) {
            // The row's transaction has rolled back what it wrote. The attachment is let
            // go, so that the next row does not meet whatever broke this one.
            catalogue.closeQuietly();
            m_op.error(QStringLiteral("Greška prilikom upisa verzije za bazu '") + row.Alias + QStringLiteral("'.")
                       + QLatin1Char('\n') + OneLine(e.text()));
            m_versions.setStatus(i, VersionStatus::StampFailed);
            continue;
        }
        // Sent once the versions are committed, so a notice never tells of a stamp that
        // did not happen.
        const QString notice = NoticeText(row.Alias, row.Version, row.VersionDate, i == m_versions.count() - 1);
        if (!notice.isEmpty() && m_notice)
            m_notice(notice);
        m_versions.setStatus(i, VersionStatus::Stamped);
        ++stamped;
    }
    return stamped;
}

void VersionStamping::PrepisiVerzijeBaza()
{
    m_copied.clear();
    m_unreachable.clear();
    QList<CatalogueGateway::VersionSource> sources;
    try {
        CatalogueGateway &catalogue = this->catalogue();
        if (!catalogue.isOpen())
            catalogue.open();
        sources = catalogue.versionSources();
    } catch (const FbError &e) {
        closeCatalogue();
        m_op.error(QStringLiteral("PrepisiVerzijeBaza: ") + e.text());
        return;
    }
    // The catalogue's part is done.
    closeCatalogue();

    for (const CatalogueGateway::VersionSource &s : sources) {
        if (m_passedOver.contains(s.path))
            continue;
        FbAttachment database;
        try {
            database.attach(s.path, m_password);
        } catch (const FbError &e) {
            // One database out of reach must not keep the versions from the others.
            m_unreachable << s.path;
            m_op.error(QStringLiteral("PrepisiVerzijeBaza: ") + s.path + QStringLiteral(": ") + OneLine(e.text()));
            continue;
        }
        try {
            CatalogueGateway::WriteDatabaseVersion(database, s.version);
            m_copied << s.path;
        } catch (const FbError &) {
            // A database without the row or the table keeps what it had.
        }
        try {
            database.detach();
        } catch (const FbError &) {
        }
    }
}
