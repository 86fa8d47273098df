#pragma once

#include "engine/RunSignals.h"
#include "results/ErrorCounts.h"

#include <QString>

#include <functional>

enum StopChoice : int;

// The control of an update run (and of the opening of accounts): the flags the "Stop"
// button, the run and the installation's lock share, the window's turn, the termination
// check and the stop dialog. What a database's update reached is its own outcome, not
// kept here. Owned by the main state; lives as long as the program.
struct RunState {
    // The failure counters the last operation left: those of the last database a run
    // updated; the opening of accounts adds its failed calls to them.
    ErrorCounts Counts;

    // "Stop" of the progress window; answered at the next row block execution visits.
    bool StopRequested = false;
    // The operator stopped the update of all databases; cleared when a run starts.
    bool StopAllDatabases = false;
    // Versions reached by a run and not yet written.
    bool VersionsPending = false;
    // A run is in progress (a second one cannot start, a signal ends it at the next row).
    bool Running = false;
    // Names the run (its journal, the statements it records in the databases); new for
    // every run.
    QString RunId;
    // Why the run's journal could not be written: the run stopped before the step the
    // record was to cover (or did not begin). Empty while the journal is sound; cleared
    // when a run starts.
    QString JournalFailure;
    // The view's filters leave out kinds or dates for the whole run.
    bool Narrowed = false;
    // A call to the server went unanswered in time and was given up: the run ends, and
    // the closing steps that need the server are left for the next start. Cleared when a
    // run starts.
    bool ServerNotAnswering = false;

    // The window's pending events and the termination check (either may be empty).
    RunSignals Signals;
    // The stop dialog's answer to a "Stop"; none: nobody can answer ("Odustajem").
    std::function<StopChoice()> AskStopLevel;

    void pumpEvents() const { Signals.pumpEvents(); }
    bool terminating() const { return Signals.terminating(); }
};
