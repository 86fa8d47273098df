#pragma once

#include "engine/RunObserver.h"

#include <QString>

#include <functional>

class CompanionNotifier;
class MainState;

// The run a companion program asks for with "-A": connect the catalogue, check every
// database, load both scripts, then either update them all, re-execute what failed,
// write the versions; or, on syntax errors, log them as one "Script Error" row. Nothing
// is asked; progress goes to standard error line by line; the log file is written once,
// at the end. The window only starts it when it is first shown, and closes afterwards.
class UnattendedRun : private RunObserver
{
public:
    // The program's exit status.
    enum ExitStatus {
        ExitDone = 0,            // every checked database updated, versions written, no failure left
        ExitFailuresRemain = 1,  // the update ran, but failures remain (or it was stopped)
        ExitNothingUpdated = 2,  // catalogue not reachable, script errors, scripts missing
    };

    UnattendedRun(MainState &state, CompanionNotifier &notifier);

    // Where the progress lines go; standard error ("trelvo: " + line) by default.
    void setLineWriter(std::function<void(const QString &)> writer) { m_write = std::move(writer); }
    // A termination signal arrived: the sequence takes no further step after the update.
    void setTerminationCheck(std::function<bool()> check) { m_terminating = std::move(check); }

    // Runs the whole sequence and returns the exit status.
    int Run();

    // After the update run (re-execution, stamping) a termination signal ends the program
    // at the latest this long after it, whatever a server that does not answer holds: a
    // healthy server finishes the stamping of an installation in a few seconds, and a
    // service manager waits longer than this before it kills.
    static constexpr int AfterSignalMs = 20000;

    // The sequence stopped on syntax errors: the window's close is posted, not performed.
    bool endedOnScriptErrors() const { return m_scriptErrors; }
    // The log file written at the end; empty when none was.
    const QString &logFile() const { return m_logFile; }

private:
    int runUpdate();
    // The progress line of every database the run starts, ends or passes over.
    void databaseStarted(const DatabaseStart &start) override;
    void databaseEnded(const DatabaseOutcome &outcome) override;
    void databaseLine(const QString &alias, int scriptKind, const QString &what);
    int finish(int status);
    void line(const QString &text) const;
    bool terminating() const { return m_terminating && m_terminating(); }

    MainState &m_state;
    CompanionNotifier &m_notifier;
    std::function<void(const QString &)> m_write;
    std::function<bool()> m_terminating;
    QString m_logFile;
    bool m_scriptErrors = false;
    int m_databaseTotal = 0;
    int m_databaseNumber = 0;
    // Failures of the databases ended so far, a database not opened counting as one.
    int m_failuresSoFar = 0;
};
