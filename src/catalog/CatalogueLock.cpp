#include "catalog/CatalogueLock.h"

#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "engine/CancellableCall.h"

#include <QVariantMap>

namespace {

// A server that answers takes a moment for any of these calls; once the program is to
// give up, one that has not answered within this is taken for a server that will not.
constexpr int GiveUpGraceMs = 1500;

void ensureTable(FbAttachment &a)
{
    {
        FbTransaction tr(a);
        FbStatement q(a);
        q.open(tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"),
               {{QStringLiteral("N"), CatalogueLock::TableName()}});
        const bool found = q.next() && q.value(0).toInt() > 0;
        q.close();
        tr.commit();
        if (found)
            return;
    }
    try {
        FbTransaction tr(a);
        FbStatement st(a);
        st.executeScript(tr, QStringLiteral("CREATE TABLE ") + CatalogueLock::TableName()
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
            FbTransaction tr(a);
            FbStatement st(a);
            st.execute(tr, QStringLiteral("INSERT INTO ") + CatalogueLock::TableName()
                               + QStringLiteral(" (ID, STANJE) VALUES (:ID, 0)"),
                       {{QStringLiteral("ID"), id}});
            tr.commit();
        } catch (const FbError &e) {
            // Inserted by another program: the key says so. Anything else is an error.
            if (!e.isLockConflict() && e.sqlCode() != -803)
                throw;
        }
    }
}

} // namespace

struct CatalogueLock::Session {
    FbAttachment attachment;
    FbTransaction lock;
    qint64 id = 0;
};

CatalogueLock::CatalogueLock(const QString &connection, const QString &password)
    : m_connection(connection),
      m_password(password),
      m_session(std::make_shared<Session>()),
      m_call(std::make_unique<CancellableCall>())
{
}

CatalogueLock::~CatalogueLock()
{
    drop();
}

bool CatalogueLock::held() const
{
    return m_session->lock.isActive();
}

void CatalogueLock::onServer(const std::function<void(Session &)> &work)
{
    if (m_call->leftBehind())
        m_call = std::make_unique<CancellableCall>();
    CancellableCall::Watch watch;
    if (const std::function<bool()> giveUpWhen = m_giveUpWhen)
        watch.cancel = [giveUpWhen](qint64 ms) { return ms >= GiveUpGraceMs && giveUpWhen(); };
    // The call holds the session as long as it runs, should it be left behind.
    const std::shared_ptr<Session> session = m_session;
    try {
        m_call->run(session->attachment.canceller(), [session, work] { work(*session); }, watch);
    } catch (...) {
        if (m_call->gaveUp())
            giveUp();
        throw;
    }
}

void CatalogueLock::giveUp()
{
    // Never detached from here: its call may still be inside the client library, and the
    // connection is cut anyway; the server lets go of the lock with it.
    m_session = std::make_shared<Session>();
    if (m_call->leftBehind())
        m_call = std::make_unique<CancellableCall>();
}

bool CatalogueLock::tryAcquire()
{
    if (held())
        return true;
    if (!m_session->attachment.isAttached()) {
        const auto opened = std::make_shared<std::shared_ptr<Session>>();
        const QString connection = m_connection;
        const QString password = m_password;
        CancellableCall::Watch watch;
        if (const std::function<bool()> giveUpWhen = m_giveUpWhen)
            watch.cancel = [giveUpWhen](qint64 ms) { return ms >= GiveUpGraceMs && giveUpWhen(); };
        if (m_call->leftBehind())
            m_call = std::make_unique<CancellableCall>();
        m_call->run(FbCanceller(), [opened, connection, password] {
            auto s = std::make_shared<Session>();
            s->attachment.attach(connection, password);
            ensureTable(s->attachment);
            FbTransaction tr(s->attachment);
            FbStatement q(s->attachment);
            q.open(tr, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            if (q.next())
                s->id = q.value(0).toLongLong();
            q.close();
            tr.commit();
            *opened = std::move(s);
        }, watch);
        m_session = std::move(*opened);
    }
    const auto got = std::make_shared<bool>(false);
    onServer([got](Session &s) {
        FbTransaction lock(s.attachment);
        FbStatement st(s.attachment);
        try {
            st.execute(lock, QStringLiteral("UPDATE ") + TableName()
                                 + QStringLiteral(" SET VEZA = CURRENT_CONNECTION, STANJE = 1 WHERE ID = 1"));
        } catch (const FbError &e) {
            if (e.isLockConflict())
                return;
            throw;
        }
        if (st.rowsAffected() != 1)
            throw FbError(QStringLiteral("red 1 tabele %1 ne postoji").arg(TableName()));
        s.lock = std::move(lock);
        *got = true;
    });
    return *got;
}

CatalogueLock::Holder CatalogueLock::holder()
{
    const auto h = std::make_shared<Holder>();
    onServer([h](Session &s) {
        FbTransaction tr(s.attachment);
        FbStatement q(s.attachment);
        q.open(tr, QStringLiteral("SELECT STANJE, OPERACIJA, PROGRAM, RACUNAR, PROCES, KORISNIK, OD, DNEVNIK, UPDATE_ID, "
                                  "VEZA FROM ")
                       + TableName() + QStringLiteral(" WHERE ID = 2"));
        if (q.next()) {
            h->held = q.value(0).toInt() == 1;
            h->operation = q.value(1).toString();
            h->program = q.value(2).toString();
            h->machine = q.value(3).toString();
            h->process = q.value(4).toLongLong();
            h->user = q.value(5).toString();
            h->since = q.value(6).toDateTime();
            h->journal = q.value(7).toString();
            h->runId = q.value(8).toString();
            h->attachment = q.value(9).toLongLong();
        }
        q.close();
        tr.commit();
    });
    return *h;
}

void CatalogueLock::writeHolder(Holder h)
{
    onServer([h](Session &s) mutable {
        h.attachment = s.id;
        FbTransaction tr(s.attachment);
        FbStatement st(s.attachment);
        const auto text = [](const QString &t, int length) { return t.isNull() ? QVariant() : QVariant(t.left(length)); };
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
    });
}

bool CatalogueLock::attachmentAlive(qint64 attachment)
{
    const auto alive = std::make_shared<bool>(false);
    onServer([alive, attachment](Session &s) {
        FbTransaction tr(s.attachment);
        FbStatement q(s.attachment);
        q.open(tr, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"),
               {{QStringLiteral("A"), attachment}});
        *alive = q.next() && q.value(0).toInt() > 0;
        q.close();
        tr.commit();
    });
    return *alive;
}

bool CatalogueLock::answers() noexcept
{
    if (!held())
        return false;
    const auto ours = std::make_shared<bool>(false);
    try {
        onServer([ours](Session &s) {
            FbStatement q(s.attachment);
            q.open(s.lock, QStringLiteral("SELECT VEZA FROM ") + TableName() + QStringLiteral(" WHERE ID = 1"));
            *ours = q.next() && q.value(0).toLongLong() == s.id;
            q.close();
        });
    } catch (const FbError &) {
        return false;
    }
    return *ours;
}

void CatalogueLock::release() noexcept
{
    if (held()) {
        try {
            onServer([](Session &s) {
                FbTransaction tr(s.attachment);
                FbStatement st(s.attachment);
                // Only the row this attachment wrote: a holder after a lost lock keeps its own.
                st.execute(tr, QStringLiteral("UPDATE ") + TableName()
                                   + QStringLiteral(" SET STANJE = 0 WHERE ID = 2 AND VEZA = :V"),
                           {{QStringLiteral("V"), s.id}});
                tr.commit();
            });
        } catch (const FbError &) {
            // The server went: the lock went with it; row 2 then tells of a holder that did
            // not let go, which the next holder looks into.
        }
    }
    drop();
}

void CatalogueLock::abandon() noexcept
{
    if (m_session->attachment.isAttached()) {
        m_session->attachment.canceller().cut();
        // Never detached nor destroyed: either would be a call the server may never answer,
        // this one or one made as the program ends.
        (void)new std::shared_ptr<Session>(std::move(m_session));
    }
    m_session = std::make_shared<Session>();
}

void CatalogueLock::drop() noexcept
{
    if (m_session->attachment.isAttached()) {
        try {
            onServer([](Session &s) {
                try {
                    if (s.lock.isActive())
                        s.lock.rollback();
                } catch (const FbError &) {
                }
                s.lock = FbTransaction();
                try {
                    s.attachment.detach();
                } catch (const FbError &) {
                }
            });
        } catch (const FbError &) {
            // Given up: what is left goes with the call that holds it.
        }
    }
    m_session = std::make_shared<Session>();
}
