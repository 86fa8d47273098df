#pragma once

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbTransaction.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class CancellableCall;

// The lock of an installation held in its catalogue, which every program that works on
// the installation reaches, from whatever machine, user or folder: an update of row 1 of
// the table TRELVO_ZAKLJUCAVANJE in a transaction held open for as long as the lock is
// held. Another program's update of that row then meets a lock conflict at once; when the
// holder dies (or the server drops its attachment), the server rolls the transaction back
// and the lock is free. Row 2 says, committed, who holds the lock (or held it last), so
// that the others can name the holder; a row 2 still marked held while row 1 is free
// tells of a holder that did not let go (it died).
//
//   ID          1 the lock, 2 the holder
//   STANJE      1 held, 0 let go
//   OPERACIJA   what the holder does (update, recovery, accounts, ...)
//   PROGRAM, RACUNAR, PROCES, KORISNIK, OD: the program, machine, process, user and since when
//   DNEVNIK     the holder's run journal (where a run killed on the way left its steps)
//   UPDATE_ID   the run's id
//   VEZA        the holder's attachment (CURRENT_CONNECTION)
//
// The table is made when a catalogue first meets it. Every call runs on a thread of its
// own and throws FbError when the server refuses it; once giveUpWhen holds, a call the
// server does not answer is given up (a lost connection) and the attachment with it.
class CatalogueLock
{
public:
    static QString TableName() { return QStringLiteral("TRELVO_ZAKLJUCAVANJE"); }

    struct Holder {
        bool held = false;
        QString operation;
        QString program;
        QString machine;
        qint64 process = 0;
        QString user;
        QDateTime since;
        QString journal;
        QString runId;
        qint64 attachment = 0;
        bool known() const { return !program.isEmpty() || process != 0; }
    };

    CatalogueLock(const QString &connection, const QString &password);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock &) = delete;
    CatalogueLock &operator=(const CatalogueLock &) = delete;

    // From when a call the server leaves unanswered is given up (a termination signal, a
    // server known not to answer); empty: every call is waited for.
    void setGiveUpWhen(std::function<bool()> giveUp) { m_giveUpWhen = std::move(giveUp); }

    // Attaches when not attached (the table is made when missing) and takes the lock
    // without waiting; false when another attachment holds it.
    bool tryAcquire();
    bool held() const;
    // Row 2, as committed.
    Holder holder();
    // Writes row 2 (committed); the attachment is this one's.
    void writeHolder(Holder holder);
    // Whether an attachment of that number is still there.
    bool attachmentAlive(qint64 attachment);
    // The lock and its attachment still answer (false: the server dropped them).
    bool answers() noexcept;
    // Marks row 2 let go, rolls back and detaches; what fails is of no consequence.
    void release() noexcept;
    // Rolls back and detaches without a word to row 2: the server is about to go, or went.
    void drop() noexcept;
    // The server does not answer: the connection is cut on this side, with no call made
    // (the server lets go of the lock once it notices), and the attachment is let be.
    void abandon() noexcept;

private:
    struct Session;
    // Runs work on the call's thread with the session it holds.
    void onServer(const std::function<void(Session &)> &work);
    void giveUp();

    QString m_connection;
    QString m_password;
    std::shared_ptr<Session> m_session;
    std::unique_ptr<CancellableCall> m_call;
    std::function<bool()> m_giveUpWhen;
};
