#pragma once

#include <QString>

#include <memory>

namespace FbDetail {
struct AttachmentLink;
}

// Ends the call under way on an attachment from another thread than the one waiting in
// it. Holds a copy of the attachment's handle, taken before the call, so that the call
// may detach meanwhile: a request that comes after that finds no attachment and does
// nothing.
class FbCanceller
{
public:
    FbCanceller() = default;
    // Asks the server to end the call: it fails with "operation was cancelled". True when
    // the request was sent.
    bool cancel() const noexcept;
    // Closes this side of the connection: the call returns at once with a network error,
    // whether the server answers or not, and the attachment is dead afterwards (the
    // server rolls back its transaction once it notices). True when the client took it.
    bool cut() const noexcept;
    bool isEmpty() const { return m_handle == 0; }

private:
    friend class FbAttachment;
    explicit FbCanceller(quint32 handle) : m_handle(handle) {}
    bool send(int kind) const noexcept;

    quint32 m_handle = 0;
};

// One attachment to a database: SQL dialect 3, character set WIN1250 (the installation's
// text). Move-only; the destructor rolls back what is still open, detaches and never
// throws.
class FbAttachment
{
public:
    FbAttachment();
    ~FbAttachment();
    FbAttachment(FbAttachment &&other) noexcept;
    FbAttachment &operator=(FbAttachment &&other) noexcept;
    FbAttachment(const FbAttachment &) = delete;
    FbAttachment &operator=(const FbAttachment &) = delete;

    // The database name goes to the client exactly as given: "server/port:path",
    // "server:alias" or a local path. An open attachment is detached first.
    void attach(const QString &database, const QString &password,
                const QString &user = QStringLiteral("SYSDBA"));
    // A new database with WIN1250 as its default character set; stays attached.
    void createDatabase(const QString &database, const QString &password, int pageSize = 4096,
                        const QString &user = QStringLiteral("SYSDBA"));
    // Closing commits what is still open, as every connection of this system does.
    void detach();
    // Rolls back what is open and deletes the database file.
    void dropDatabase();

    bool isAttached() const;
    // What ends a call on this attachment from another thread; empty when not attached.
    FbCanceller canceller() const;
    QString databaseName() const;

private:
    friend class FbTransaction;
    friend class FbStatement;
    void release() noexcept;

    std::shared_ptr<FbDetail::AttachmentLink> m_link;
};
