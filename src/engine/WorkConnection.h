#pragma once

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/CancellableCall.h"
#include "engine/StatementLedger.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The connection the update run works with (`Database`, its transaction `IBTransaction`
// and the statement `qryDatabase`): one database at a time, one statement at a time, each
// statement in a transaction of its own.
//
// Every call to the server (attach, statements, commits, detach) runs on the connection's
// call thread, so that none waits for ever: a termination signal cancels a call that takes
// long, and a cancelled call the server does not answer gives the connection up (see
// gaveUp).
class WorkConnection
{
public:
    WorkConnection();

    // Closes what is open, then attaches to the database as SYSDBA.
    void open(const QString &database, const QString &password);
    // Commits what is open and detaches. A connection the server has already dropped is
    // released without an error: there is nothing left to commit.
    void close() noexcept;
    // Closes and attaches again to the same database. A failure throws the server's error,
    // codes and all, and so does every statement after it until an open succeeds.
    void reopen();
    bool isOpen() const;
    QString databaseName() const { return m_database; }

    // The transaction of one piece of work: started (when none is active) as it is made,
    // committed by commit(), rolled back when it goes out of scope without it (the work
    // failed on the way).
    class Transaction
    {
    public:
        explicit Transaction(WorkConnection &connection) : m_connection(connection) { m_connection.startTransaction(); }
        ~Transaction()
        {
            if (!m_committed)
                m_connection.rollbackWork();
        }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit()
        {
            m_connection.commitWork();
            m_committed = true;
        }

    private:
        WorkConnection &m_connection;
        bool m_committed = false;
    };

    // Starts a transaction when none is active.
    void startTransaction();
    // Runs script text exactly as given (no parameter markers) in the active transaction,
    // starting one when none is active.
    void execute(const QString &text);
    void commit();

    // The run whose statements are recorded in the database's ledger.
    void setRunId(const QString &runId) { m_runId = runId; }
    // Runs script text and, with a record, the ledger row naming it, in one transaction,
    // and commits both: the statement is in the database with its row, or neither is. The
    // call runs while the watch looks on (the window keeps answering; a cancel ends the
    // call). A failure rolls back and is rethrown.
    void executeAndCommit(const QString &text, const StatementLedger::Entry *record,
                          const CancellableCall::Watch &watch = {});
    // A ledger row alone, in a transaction of its own (what it names ran outside the
    // database, as an external program does).
    void recordAndCommit(const StatementLedger::Entry &record);
    // Work of the caller's own with the attachment (the ledger's queries), on the call
    // thread like every call. work must capture by value, or by shared ownership, what it
    // reads and writes: a call given up runs on by itself.
    void onServer(const std::function<void(FbAttachment &)> &work);
    // The last call was asked to cancel: the attachment may still carry the request, so it
    // is not used again before it is opened anew.
    bool cancelAsked() const { return m_call->cancelAsked(); }

    // Asked while a call other than a statement runs (a statement has a watch of its
    // own): true once the program is to end, and a call that takes long is then cancelled.
    void setTerminationCheck(std::function<bool()> terminating) { m_terminating = std::move(terminating); }
    // The server did not answer a cancelled call in time: the connection was given up (cut
    // on this side, never detached: the call may still be inside the client library) and
    // nothing more is sent on it. Cleared when a database is opened again.
    bool gaveUp() const { return m_gaveUp; }

    // The attachment, for work on the window's thread outside an update run.
    FbAttachment &attachment() { return m_session->attachment; }

    // Time spent waiting for the server (attach, statements, commits, rollbacks), so that a
    // measurement can tell the program's own time from the server's.
    qint64 serverNanoseconds() const { return m_serverNanos; }

    // A call that is not a statement (an attach, a commit, a detach) is let finish when a
    // termination signal comes while it runs, as long as it takes no longer than this; as
    // long as a statement is let run after the signal.
    static constexpr int SignalGraceMs = 1500;

private:
    // What a call works with; a call given up keeps it alive by itself.
    struct Session {
        FbAttachment attachment;
        FbTransaction transaction;
        std::unique_ptr<FbStatement> statement;
        // The ledger's INSERT, prepared at its first use on an attachment.
        std::unique_ptr<FbStatement> ledgerInsert;
    };

    // Runs work on the session on the call thread; a call given up gives the session up.
    void call(const std::function<void(Session &)> &work, const CancellableCall::Watch &watch);
    CancellableCall::Watch internalWatch() const;
    void giveUp();
    // Commit and rollback without counting their time: the work's caller counts it (and a
    // call cancelled from the window runs them on a thread of its own).
    void commitWork();
    void rollbackWork() noexcept;
    static void insertRecord(Session &session, const QString &runId, const StatementLedger::Entry &record);
    void requireStatement() const;
    [[noreturn]] void throwNotOpen() const;

    std::shared_ptr<Session> m_session;
    QString m_runId;
    std::unique_ptr<CancellableCall> m_call;
    std::function<bool()> m_terminating;
    bool m_gaveUp = false;
    QString m_database;
    QString m_password;
    // Why the last open failed, with the server's codes; statements after it throw it.
    std::optional<FbError> m_lastOpenError;
    qint64 m_serverNanos = 0;
};
