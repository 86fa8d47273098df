#pragma once

#include "catalog/CatalogueLock.h"
#include "platform/MachineLock.h"

#include <QString>

#include <functional>
#include <memory>

// One run per installation: whatever stops the server or changes a database's state (an
// update, a recovery, an opening of accounts, the writing of versions, a re-execution)
// holds this lock for as long as it works. It is held in the catalogue (CatalogueLock),
// which every program of the installation reaches from any machine, user or log folder,
// and which the server lets go of when the holder dies.
//
// While the holder has the server stopped (a copy, a validation, putting a copy back) the
// catalogue's lock goes with the server: a lock of this machine (MachineLock, one per
// local server) keeps every other program of this machine out until the holder has taken
// the catalogue's lock again. A program of another machine can reach the catalogue only
// once the server is back; should it take the lock in that instant, the holder learns it
// as it takes it again and goes no further.
class InstallationLock
{
public:
    // The installation: its catalogue's connection string, SYSDBA's password, and the
    // stored server name (which names the local server).
    InstallationLock(const QString &catalogue, const QString &password, const QString &serverName);
    ~InstallationLock();
    InstallationLock(const InstallationLock &) = delete;
    InstallationLock &operator=(const InstallationLock &) = delete;

    using Holder = CatalogueLock::Holder;

    struct Result {
        enum Outcome {
            Acquired,
            Busy,      // another program holds it (holder names it when it could be read)
            Failed,    // the catalogue cannot be reached or refuses (error says why)
        };
        Outcome outcome = Failed;
        Holder holder;
        // Acquired, and the holder before this one never let go: it died on the way. Its
        // journal (holder.journal) may name steps still in force.
        bool previousUnfinished = false;
        QString error;
        bool acquired() const { return outcome == Acquired; }
    };

    // How acquire waits: up to waitMs (0: it tries once); pump runs between the tries,
    // and cancelled (a termination signal) ends the wait. startServer is called, once,
    // when the server does not answer and no program of this machine has it stopped: a
    // run that died with the server stopped left nobody to start it; true when it answers
    // then. busy is told, once, who holds the lock when this one begins to wait for it.
    struct Waiting {
        int waitMs = 0;
        std::function<void()> pump;
        std::function<bool()> cancelled;
        std::function<bool()> startServer;
        std::function<void(const Holder &)> busy;
    };
    // Tries until it holds the lock or the wait is over. operation is what the other
    // programs are told this one does.
    Result acquire(const QString &operation, const Waiting &how);
    bool held() const { return m_held; }
    // Acquired with previousUnfinished: the lock names the holder that died until this one
    // has dealt with what it left and says so here (let go of without it, the next holder
    // finds the same). Otherwise acquire has named this one already.
    void confirm();
    // The journal of the run under way, for whoever finds it left behind; empty once the
    // run has ended with nothing in force. Let go of with a journal named, the lock tells
    // the next holder that its holder did not finish.
    void setJournal(const QString &journal, const QString &runId);

    // Before the server is stopped: the lock of this machine is taken (waiting up to
    // waitMs for a program that is only looking), then the catalogue's is let go. False
    // when this machine's lock could not be had: the server must not be stopped then.
    bool suspend(int waitMs);
    bool suspended() const { return m_suspended; }
    enum class Resumed { Held, TakenByAnother, NotReached };
    // Once the server runs again: the catalogue's lock is taken again (trying up to waitMs
    // while the server comes up), and this machine's let go. TakenByAnother: a program
    // took the catalogue's lock meanwhile, and this one must change nothing more.
    // NotReached: the server does not answer; this machine's lock stays held.
    Resumed resume(int waitMs);
    // Still held: the catalogue answers on the lock's attachment, or the lock could be
    // taken again after the server dropped it (trying up to waitMs), or the server does not
    // answer at all (nobody else can have it then). False: another program has it now.
    bool stillHeld(int waitMs);

    void release() noexcept;
    // Let go of without a word to the server, which does not answer (see CatalogueLock).
    void abandon() noexcept;
    // From when a call on the catalogue that the server leaves unanswered is given up (a
    // termination signal, a server known not to answer): a frozen server never holds the
    // program; the server lets go of the lock with the connection.
    void setGiveUpWhen(std::function<bool()> giveUp);

    // "program ..., računar ..., proces ..., korisnik ..., od ..." of a holder.
    static QString HolderText(const Holder &holder);
    // The message of a lock held by another program.
    static QString BusyMessage(const Holder &holder);
    // This process as a holder of the lock.
    static Holder ThisProcess(const QString &operation);

private:
    bool holderIsAnother(const Holder &h) const;
    Holder machineNoteHolder() const;
    // The holder as row 2 names it once it has named itself; unknown when it has not.
    Holder liveHolder();
    void writeHolder();

    QString m_catalogue;
    QString m_password;
    std::unique_ptr<CatalogueLock> m_lock;
    MachineLock m_machine;
    Holder m_self;
    bool m_held = false;
    bool m_suspended = false;
    bool m_confirmed = false;
    std::function<bool()> m_giveUpWhen;
};
