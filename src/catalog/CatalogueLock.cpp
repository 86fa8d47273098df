#include "catalog/CatalogueLock.h"

#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"

#include <QVariantMap>

CatalogueLock::CatalogueLock(const QString &connection, const QString &password)
    : m_connection(connection), m_password(password)
{
}

CatalogueLock::~CatalogueLock()
{
    drop();
}

void CatalogueLock::ensureTable()
{
    {
        FbTransaction tr(m_attachment);
        FbStatement q(m_attachment);
        q.open(tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"),
               {{QStringLiteral("N"), TableName()}});
        const bool found = q.next() && q.value(0).toInt() > 0;
        q.close();
        tr.commit();
        if (found)
            return;
    }
    try {
        FbTransaction tr(m_attachment);
        FbStatement st(m_attachment);
        st.executeScript(tr, QStringLiteral("CREATE TABLE ") + TableName()
                                 + QStringLiteral(" (ID SMALLINT NOT NULL PRIMARY KEY, STANJE SMALLINT DEFAULT 0 NOT NULL, "
                                                  "OPERACIJA VARCHAR(40), PROGRAM VARCHAR(500), RACUNAR VARCHAR(255), "
                                                  "PROCES BIGINT, KORISNIK VARCHAR(100), OD TIMESTAMP, "
                                                  "DNEVNIK VARCHAR(1000), UPDATE_ID VARCHAR(38), VEZA BIGINT)"));
        tr.commit();
    } catch (const FbError &) {
        // Another program made it in the meantime; the rows below tell whether it is there.
    }
    for (int id : {1, 2}) {
        try {
            FbTransaction tr(m_attachment);
            FbStatement st(m_attachment);
            st.execute(tr, QStringLiteral("INSERT INTO ") + TableName() + QStringLiteral(" (ID, STANJE) VALUES (:ID, 0)"),
                       {{QStringLiteral("ID"), id}});
            tr.commit();
        } catch (const FbError &e) {
            // Inserted by another program: the key says so. Anything else is an error.
            if (!e.isLockConflict() && e.sqlCode() != -803)
                throw;
        }
    }
}

bool CatalogueLock::tryAcquire()
{
    if (m_lock.isActive())
        return true;
    if (!m_attachment.isAttached()) {
        m_attachment.attach(m_connection, m_password);
        ensureTable();
        FbTransaction tr(m_attachment);
        FbStatement q(m_attachment);
        q.open(tr, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        if (q.next())
            m_attachmentId = q.value(0).toLongLong();
        q.close();
        tr.commit();
    }
    FbTransaction lock(m_attachment);
    FbStatement st(m_attachment);
    try {
        st.execute(lock, QStringLiteral("UPDATE ") + TableName()
                             + QStringLiteral(" SET VEZA = CURRENT_CONNECTION, STANJE = 1 WHERE ID = 1"));
    } catch (const FbError &e) {
        if (e.isLockConflict())
            return false;
        throw;
    }
    if (st.rowsAffected() != 1)
        throw FbError(QStringLiteral("red 1 tabele %1 ne postoji").arg(TableName()));
    m_lock = std::move(lock);
    return true;
}

CatalogueLock::Holder CatalogueLock::holder()
{
    Holder h;
    FbTransaction tr(m_attachment);
    FbStatement q(m_attachment);
    q.open(tr, QStringLiteral("SELECT STANJE, OPERACIJA, PROGRAM, RACUNAR, PROCES, KORISNIK, OD, DNEVNIK, UPDATE_ID, VEZA "
                              "FROM ")
                   + TableName() + QStringLiteral(" WHERE ID = 2"));
    if (q.next()) {
        h.held = q.value(0).toInt() == 1;
        h.operation = q.value(1).toString();
        h.program = q.value(2).toString();
        h.machine = q.value(3).toString();
        h.process = q.value(4).toLongLong();
        h.user = q.value(5).toString();
        h.since = q.value(6).toDateTime();
        h.journal = q.value(7).toString();
        h.runId = q.value(8).toString();
        h.attachment = q.value(9).toLongLong();
    }
    q.close();
    tr.commit();
    return h;
}

void CatalogueLock::writeHolder(Holder h)
{
    h.attachment = m_attachmentId;
    FbTransaction tr(m_attachment);
    FbStatement st(m_attachment);
    const auto text = [](const QString &s, int length) { return s.isNull() ? QVariant() : QVariant(s.left(length)); };
    st.execute(tr, QStringLiteral("UPDATE ") + TableName()
                       + QStringLiteral(" SET STANJE = :S, OPERACIJA = :O, PROGRAM = :P, RACUNAR = :R, PROCES = :PR, "
                                        "KORISNIK = :K, OD = :OD, DNEVNIK = :D, UPDATE_ID = :U, VEZA = :V WHERE ID = 2"),
               {{QStringLiteral("S"), h.held ? 1 : 0},
                {QStringLiteral("O"), text(h.operation, 40)},
                {QStringLiteral("P"), text(h.program, 500)},
                {QStringLiteral("R"), text(h.machine, 255)},
                {QStringLiteral("PR"), h.process},
                {QStringLiteral("K"), text(h.user, 100)},
                {QStringLiteral("OD"), h.since.isValid() ? QVariant(h.since) : QVariant()},
                {QStringLiteral("D"), text(h.journal, 1000)},
                {QStringLiteral("U"), text(h.runId, 38)},
                {QStringLiteral("V"), h.attachment}});
    tr.commit();
}

bool CatalogueLock::attachmentAlive(qint64 attachment)
{
    FbTransaction tr(m_attachment);
    FbStatement q(m_attachment);
    q.open(tr, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"),
           {{QStringLiteral("A"), attachment}});
    const bool alive = q.next() && q.value(0).toInt() > 0;
    q.close();
    tr.commit();
    return alive;
}

bool CatalogueLock::answers() noexcept
{
    if (!m_lock.isActive())
        return false;
    try {
        FbStatement q(m_attachment);
        q.open(m_lock, QStringLiteral("SELECT VEZA FROM ") + TableName() + QStringLiteral(" WHERE ID = 1"));
        const bool ours = q.next() && q.value(0).toLongLong() == m_attachmentId;
        q.close();
        return ours;
    } catch (const FbError &) {
        return false;
    }
}

void CatalogueLock::release() noexcept
{
    if (m_lock.isActive()) {
        try {
            FbTransaction tr(m_attachment);
            FbStatement st(m_attachment);
            // Only the row this attachment wrote: a holder after a lost lock keeps its own.
            st.execute(tr, QStringLiteral("UPDATE ") + TableName() + QStringLiteral(" SET STANJE = 0 WHERE ID = 2 AND VEZA = :V"),
                       {{QStringLiteral("V"), m_attachmentId}});
            tr.commit();
        } catch (const FbError &) {
            // The server went: the lock went with it; row 2 then tells of a holder that did
            // not let go, which the next holder looks into.
        }
    }
    drop();
}

void CatalogueLock::drop() noexcept
{
    try {
        if (m_lock.isActive())
            m_lock.rollback();
    } catch (const FbError &) {
    }
    m_lock = FbTransaction();
    try {
        if (m_attachment.isAttached())
            m_attachment.detach();
    } catch (const FbError &) {
    }
    m_attachment = FbAttachment();
    m_attachmentId = 0;
}
