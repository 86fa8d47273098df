#include "results/VersionStamping.h"

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "results/OneLine.h"
#include "results/VersionList.h"
#include "shared/Operator.h"

namespace {
const QString kConfigAlias = QStringLiteral("VuvuraZOR");
const QString kStamped = QStringLiteral("Verzija upisana");
const QString kStampFailed = QStringLiteral("Upis verzije nije uspeo");
}

VersionStamping::VersionStamping(VersionList &versions, Operator &op) : m_versions(versions), m_op(op) {}

void VersionStamping::setCatalogue(const QString &path, const QString &password)
{
    m_cataloguePath = path;
    m_password = password;
}

QString VersionStamping::SqlLiteral(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QStringList VersionStamping::CatalogueStatements(const QString &alias, const QString &version, const QString &date)
{
    // Exact comparison: "vuvurazor" is a company database like any other.
    if (alias == kConfigAlias)
        return {QStringLiteral("UPDATE MODUL SET VERZIJA = ") + SqlLiteral(version) + QStringLiteral(" WHERE ID=99;"),
                QStringLiteral("UPDATE MODUL SET LAST_UPD = ") + SqlLiteral(date) + QStringLiteral(" WHERE ID=99;")};
    return {QStringLiteral("UPDATE ALIAS SET VERSION = ") + SqlLiteral(version) + QStringLiteral(" WHERE IME = ")
                + SqlLiteral(alias) + QLatin1Char(';'),
            QStringLiteral("UPDATE ALIAS SET LAST_UPD = ") + SqlLiteral(date) + QStringLiteral(" WHERE IME = ")
                + SqlLiteral(alias) + QLatin1Char(';')};
}

QString VersionStamping::NoticeText(const QString &alias, const QString &version, const QString &date, bool lastRow)
{
    if (alias == kConfigAlias)
        return QStringLiteral("New version: New Config DB version: ") + version + QStringLiteral(", ") + date;
    if (lastRow)
        return QStringLiteral("New version: New DB version: ") + version + QStringLiteral(", ") + date;
    return QString();
}

int VersionStamping::StampVersions()
{
    if (m_autoMode)
        m_versions.SetAllChecked(true);
    int stamped = 0;
    for (int i = 0; i < m_versions.count(); ++i) {
        const VersionRow row = m_versions.at(i);
        if (!row.Checked || !row.Status.isEmpty())
            continue;
        FbAttachment catalogue;
        try {
            catalogue.attach(m_cataloguePath, m_password);
            // Version and date commit together or not at all: a version without its date
            // would claim a stamp that failed, and the next run would start from the old date.
            FbTransaction tr(catalogue);
            FbStatement st(catalogue);
            for (const QString &sql : CatalogueStatements(row.Alias, row.Version, row.VersionDate))
                st.executeScript(tr, sql);
            tr.commit();
        } catch (const FbError &e) {
            // The transaction and the attachment roll back what was written as they go.
            m_op.error(QStringLiteral("Greška prilikom upisa verzije za bazu '") + row.Alias + QStringLiteral("'.")
                       + QLatin1Char('\n') + OneLine(e.text()));
            m_versions.setStatus(i, kStampFailed);
            continue;
        }
        try {
            catalogue.detach();
        } catch (const FbError &) {
            // Committed already: a failed detach takes nothing back.
        }
        // Sent once the versions are committed, so a notice never tells of a stamp that
        // did not happen.
        const QString notice = NoticeText(row.Alias, row.Version, row.VersionDate, i == m_versions.count() - 1);
        if (!notice.isEmpty() && m_notice)
            m_notice(notice);
        m_versions.setStatus(i, kStamped);
        ++stamped;
    }
    return stamped;
}

void VersionStamping::PrepisiVerzijeBaza()
{
    m_copied.clear();
    m_unreachable.clear();
    struct Source { QString path; QString version; };
    QList<Source> sources;
    try {
        FbAttachment catalogue;
        catalogue.attach(m_cataloguePath, m_password);
        FbTransaction tr(catalogue);
        FbStatement q(catalogue);
        q.open(tr, QStringLiteral("SELECT STAZA, VERSION\nFROM ALIAS\nWHERE VERSION IS NOT NULL"));
        while (q.next())
            sources.append({q.value(0).toString(), q.value(1).toString()});
        q.close();
        tr.commit();
        catalogue.detach();
    } catch (const FbError &e) {
        m_op.error(QStringLiteral("PrepisiVerzijeBaza: ") + e.text());
        return;
    }

    for (const Source &s : sources) {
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
            FbTransaction tr(database);
            FbStatement st(database);
            st.execute(tr, QStringLiteral("UPDATE PARAMETRI SET VREDNOST=:VRED\nWHERE NAZIV='db_version'"),
                       {{QStringLiteral("VRED"), s.version}});
            tr.commit();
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
