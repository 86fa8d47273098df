/*
 * Runs one Firebird transaction through the isc_ client calls. Starting stores a shared state
 * holding the handle, and registers a weak reference to it in the attachment's link. A nonzero
 * handle there, together with a live attachment handle, is what counts as active. Commit, rollback
 * and release each end by zeroing the transaction handle, so everyone sharing the state sees that
 * it is over.
 */
#include "catalog/fb/FbTransaction.h"

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbInternal.h"

#include <algorithm>

using namespace FbDetail;

FbTransaction::FbTransaction() = default;

FbTransaction::FbTransaction(FbAttachment &attachment) { start(attachment); }

FbTransaction::~FbTransaction() { release(); }

FbTransaction::FbTransaction(FbTransaction &&other) noexcept
    : m_link(std::move(other.m_link)), m_state(std::move(other.m_state))
{
}

FbTransaction &FbTransaction::operator=(FbTransaction &&other) noexcept
{
    if (this != &other) {
        // Must come before the moves, because release() needs the old link and state to roll back
        // the transaction held so far.
        release();
        m_link = std::move(other.m_link);
        m_state = std::move(other.m_state);
    }
    return *this;
}

void FbTransaction::start(FbAttachment &attachment)
{
    if (!attachment.isAttached())
        throw FbError(QStringLiteral("Not attached to a database"));
    release();
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                               isc_tpb_rec_version, isc_tpb_nowait};
    auto state = std::make_shared<TransactionState>();
    ISC_STATUS_ARRAY status = {};
    isc_start_transaction(status, &state->handle, 1, &attachment.m_link->handle,
                          int(sizeof tpb), tpb);
    check(status);
    auto &open = attachment.m_link->transactions;
    // forget transactions that have ended, so that the list does not grow with every start
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const std::weak_ptr<TransactionState> &weak) {
                                  const auto s = weak.lock();
                                  return !s || !s->handle;
                              }),
               open.end());
    // The list holds weak references, so it doesn't keep an ended transaction's state alive.
    open.push_back(state);
    m_link = attachment.m_link;
    m_state = std::move(state);
}

void FbTransaction::commit()
{
    if (!isActive())
        throw FbError(QStringLiteral("No active transaction to commit"));
    ISC_STATUS_ARRAY status = {};
    isc_commit_transaction(status, &m_state->handle);
    check(status);
    // Reached only when check() returns; if it throws, the handle keeps its value and the
    // transaction can still be rolled back.
    m_state->handle = 0;
}

void FbTransaction::rollback()
{
    if (!isActive())
        throw FbError(QStringLiteral("No active transaction to roll back"));
    ISC_STATUS_ARRAY status = {};
    isc_rollback_transaction(status, &m_state->handle);
    check(status);
    m_state->handle = 0;
}

bool FbTransaction::isActive() const { return m_state && m_state->handle && m_link && m_link->handle; }

void FbTransaction::release() noexcept
{
    // With the attachment's handle already zero there is nothing to roll back on, so the call is
    // skipped. The status is not checked, since a noexcept function must not throw.
    if (isActive()) {
        ISC_STATUS_ARRAY status = {};
        isc_rollback_transaction(status, &m_state->handle);
    }
    if (m_state)
        m_state->handle = 0;
    m_state.reset();
    m_link.reset();
}
