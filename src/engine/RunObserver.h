#pragma once

#include "engine/RunOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

// A line the log shows, as the engine says it.
struct LogMessage {
    QString source;      // "Baza": a database's alias, "Info", "Script Error"
    QString text;
    QString code;        // the statement, object or program it is about; empty for plain messages
    QString dateVersion; // "date/version" of the block it is about
    int level = 0;       // LogLevel
};

// The run begins (after the run's safety actions were told of its start).
struct RunStart {
    QString runId;
    bool unattended = false;
    bool narrowed = false;   // the view's filters leave statements out
    QStringList checked;     // the checked databases, before any is passed over
};

// A database's update begins (after its "Započet update" row).
struct DatabaseStart {
    QString alias;
    int row = -1;
    int scriptKind = 1;
    // The row as the run found it: for the report of what the database had.
    DatabaseEntry entry;
};

// A safety step changed a database's state.
struct SafetyStep {
    enum Kind { SingleUser, MultiUser, Copied, Validated, Blocked, Unblocked, PutBack };
    Kind kind = Blocked;
    QString alias;
    bool ok = true;
};

// A failed statement executed again without failure (the failed objects' review).
struct StatementMended {
    QString alias;
    int logLine = 0;   // "Line#" of the failure's row
    QString name;      // the object, or the call
    QString statement; // the source file's object, or the call
};

// What the engine reports as it works: the run and each database beginning and ending,
// every failed statement, the safety steps, and the lines of the log. The log, the report,
// the version list, the error views, the progress display, the window and the unattended
// run's lines are its readers; none of them reads another's text. Every method has a
// default that does nothing, so a reader takes only what it reads.
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    // A line of the log; returns the number the log gave it ("Line#"), 0 when no reader
    // numbers lines.
    virtual int message(const LogMessage &message) { Q_UNUSED(message); return 0; }
    // A statement failed; its row in the log is the log's to write. Returns the row's number
    // as message does.
    virtual int statementFailed(const StatementFailure &failure) { Q_UNUSED(failure); return 0; }

    // A failure of an earlier run was mended; its row shows it, and a new row says so.
    virtual int statementMended(const StatementMended &mended) { Q_UNUSED(mended); return 0; }

    // An update run: its opening steps, the moment its databases begin (the safety steps
    // before them are done), every database, and its closing steps.
    virtual void runStarted(const RunStart &start) { Q_UNUSED(start); }
    virtual void databasesBegin() {}
    virtual void databaseStarted(const DatabaseStart &start) { Q_UNUSED(start); }
    // A database ended: updated, cut, not opened or passed over (then without a start).
    virtual void databaseEnded(const DatabaseOutcome &outcome) { Q_UNUSED(outcome); }
    virtual void runEnded(const RunOutcome &outcome) { Q_UNUSED(outcome); }
    virtual void safetyStep(const SafetyStep &step) { Q_UNUSED(step); }

    // Block execution: a pass over the queue begins (its block kind), the queue's row it
    // reached, a statement it executes (the n-th of its kind in the pass).
    virtual void passStarted(int blockKind) { Q_UNUSED(blockKind); }
    virtual void rowReached(int viewRow) { Q_UNUSED(viewRow); }
    virtual void statementStarted(int blockKind, int n, const QString &text)
    { Q_UNUSED(blockKind); Q_UNUSED(n); Q_UNUSED(text); }
    // A database is being put back from this run's copy; the server's state may have
    // changed meanwhile.
    virtual void databaseReturning(const QString &alias) { Q_UNUSED(alias); }
    virtual void serverStateChanged() {}

    // Another long operation on the databases (the opening of accounts) begins, takes a
    // database, and ends: the log is shown grouped, as after a run.
    virtual void operationStarted() {}
    virtual void operationDatabase(const QString &alias) { Q_UNUSED(alias); }
    virtual void operationEnded() {}

    // The engine's own lines.
    int logRow(const QString &source, const QString &text, const QString &code, const QString &dateVersion, int level)
    {
        return message(LogMessage{source, text, code, dateVersion, level});
    }
};

// The one stream: every reader hears every event, in the order they were added. A line's
// number is the first non-zero a reader gives.
class RunEvents : public RunObserver
{
public:
    void add(RunObserver *reader)
    {
        if (reader && !m_readers.contains(reader))
            m_readers.append(reader);
    }
    void remove(RunObserver *reader) { m_readers.removeAll(reader); }

    int message(const LogMessage &message) override
    {
        int number = 0;
        for (RunObserver *r : readers()) {
            const int n = r->message(message);
            if (number == 0)
                number = n;
        }
        return number;
    }
    int statementFailed(const StatementFailure &failure) override
    {
        // The readers after the log see the failure with the number of its row.
        StatementFailure numbered = failure;
        for (RunObserver *r : readers()) {
            const int n = r->statementFailed(numbered);
            if (numbered.logLine == 0)
                numbered.logLine = n;
        }
        return numbered.logLine;
    }
    int statementMended(const StatementMended &mended) override
    {
        int number = 0;
        for (RunObserver *r : readers()) {
            const int n = r->statementMended(mended);
            if (number == 0)
                number = n;
        }
        return number;
    }
    void runStarted(const RunStart &start) override
    {
        for (RunObserver *r : readers())
            r->runStarted(start);
    }
    void databasesBegin() override
    {
        for (RunObserver *r : readers())
            r->databasesBegin();
    }
    void databaseStarted(const DatabaseStart &start) override
    {
        for (RunObserver *r : readers())
            r->databaseStarted(start);
    }
    void databaseEnded(const DatabaseOutcome &outcome) override
    {
        for (RunObserver *r : readers())
            r->databaseEnded(outcome);
    }
    void runEnded(const RunOutcome &outcome) override
    {
        for (RunObserver *r : readers())
            r->runEnded(outcome);
    }
    void safetyStep(const SafetyStep &step) override
    {
        for (RunObserver *r : readers())
            r->safetyStep(step);
    }
    void operationStarted() override
    {
        for (RunObserver *r : readers())
            r->operationStarted();
    }
    void operationDatabase(const QString &alias) override
    {
        for (RunObserver *r : readers())
            r->operationDatabase(alias);
    }
    void operationEnded() override
    {
        for (RunObserver *r : readers())
            r->operationEnded();
    }
    void passStarted(int blockKind) override
    {
        for (RunObserver *r : readers())
            r->passStarted(blockKind);
    }
    void rowReached(int viewRow) override
    {
        for (RunObserver *r : readers())
            r->rowReached(viewRow);
    }
    void statementStarted(int blockKind, int n, const QString &text) override
    {
        for (RunObserver *r : readers())
            r->statementStarted(blockKind, n, text);
    }
    void databaseReturning(const QString &alias) override
    {
        for (RunObserver *r : readers())
            r->databaseReturning(alias);
    }
    void serverStateChanged() override
    {
        for (RunObserver *r : readers())
            r->serverStateChanged();
    }

private:
    // A reader may add or remove readers while it is told: the event goes to those there
    // when it was sent.
    QList<RunObserver *> readers() const { return m_readers; }

    QList<RunObserver *> m_readers;
};

// Adds a reader to the stream for the length of a scope.
class ReaderScope
{
public:
    ReaderScope(RunEvents &events, RunObserver *reader) : m_events(events), m_reader(reader) { m_events.add(reader); }
    ~ReaderScope() { m_events.remove(m_reader); }
    ReaderScope(const ReaderScope &) = delete;
    ReaderScope &operator=(const ReaderScope &) = delete;

private:
    RunEvents &m_events;
    RunObserver *m_reader;
};
