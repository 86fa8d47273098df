#pragma once

#include <memory>

class FbAttachment;

namespace FbDetail {
struct AttachmentLink;
struct TransactionState;
}

// A read-committed, record-version, no-wait write transaction. Move-only; the destructor
// rolls back a transaction that is still active and never throws.
class FbTransaction
{
public:
    FbTransaction();
    // Starts at once.
    explicit FbTransaction(FbAttachment &attachment);
    ~FbTransaction();
    FbTransaction(FbTransaction &&other) noexcept;
    FbTransaction &operator=(FbTransaction &&other) noexcept;
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;

    // Starts a new transaction; one still active is rolled back first.
    void start(FbAttachment &attachment);
    void commit();
    void rollback();
    bool isActive() const;

private:
    friend class FbStatement;
    void release() noexcept;

    std::shared_ptr<FbDetail::AttachmentLink> m_link;
    std::shared_ptr<FbDetail::TransactionState> m_state;
};
