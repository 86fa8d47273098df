#pragma once

#include "results/ErrorCounts.h"

#include <QString>

// The state an update run shares between the run, block execution, the progress window
// and the stop dialog. Owned by the main state; lives as long as the program.
struct RunState {
    // Failure counters of the database being updated.
    ErrorCounts Counts;
    // Statements that ran and were committed, by kind, over the program's life: a report
    // takes the difference across one database.
    ErrorCounts Executed;
    // The database being updated and the version whose blocks are executing.
    QString CurrentAlias;
    QString CurrentVersionDate;
    QString CurrentVersion;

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

    // Why the database being updated did not get every statement of its versions; its
    // version must not be stamped. Reset for every database.
    enum class Cut {
        None,
        Stopped,          // the operator or a signal stopped it; statements were left out
        ConnectionLost,   // the server or the network went away
        LockConflict,     // another attachment held what a statement needed
    };
    Cut DatabaseCut = Cut::None;
    // The database was put back from this run's copy: it holds none of the run's changes.
    bool DatabaseReturned = false;
    // The view's filters leave out kinds or dates for the whole run.
    bool Narrowed = false;
    // A call to the server went unanswered in time and was given up: the run ends, and
    // the closing steps that need the server are left for the next start. Cleared when a
    // run starts.
    bool ServerNotAnswering = false;
};
