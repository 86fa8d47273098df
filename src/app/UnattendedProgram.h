#pragma once

#include "engine/Progress.h"

#include <QString>

#include <functional>
#include <memory>

struct AppLocations;
class CompanionNotifier;
class MainState;
class Registry;

// The unattended update as a program: what trelvo -A and trelvo-cli update share, so that
// both run the same sequence with the same recovery, lock, log file, report, companion
// notices, standard-error lines and exit status. Needs a QCoreApplication, never a
// QGuiApplication: without a window there is nothing to lay out or paint.
class UnattendedProgram
{
public:
    // The whole program without a window: the registry and settings of the locations, the
    // state started with switchText ("-A -D folder"), the sequence, its closing steps.
    // reportFile: the --report file, or empty. Returns the exit status (or ends the
    // process with it, see EndProcess).
    static int Run(const QString &switchText, const QString &reportFile, const AppLocations &where);

    // The sequence on a state already started in unattended mode (the window's, or Run's).
    // A termination signal that came first runs nothing.
    struct Outcome {
        int status = 2;
        // It stopped on syntax errors (the window posts its close then).
        bool endedOnScriptErrors = false;
    };
    static Outcome RunOn(MainState &state, CompanionNotifier &notifier, const std::function<bool()> &terminating);

    // A progress "window" nobody sees: the core keeps the state, nothing is drawn, and
    // nobody can press "Stop", so it is never asked.
    static ProgressDisplayFactory UnseenProgress();

    // The registry the locations name (a service has no home for the user's values).
    static std::unique_ptr<Registry> OpenRegistry(const AppLocations &where);
    // The folder of the settings file, made where it is not the program's own.
    static void PrepareFolders(const AppLocations &where);
    // Why a --report file cannot be written, found before the update; empty when it can.
    static QString ReportFileProblem(const QString &file);

    // The status the process ends with. A call to a server that does not answer is still
    // inside the client library: the destructors and the client's own shutdown at the exit
    // would wait on it, or pull its state from under it, so the process ends at once then
    // (everything the run writes is written by now). Otherwise returns status.
    static int EndProcess(int status);
};
