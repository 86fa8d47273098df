#pragma once

#include <QString>

#include <optional>

// Where the program keeps what a build keeps beside its executable: the settings file and
// the log folder (the log files, the reports and the run journal).
//   program  beside the executable: <folder>/trelvo.INI and <folder>/Log
//   user     a person's XDG folders: $XDG_CONFIG_HOME/trelvo/trelvo.INI (~/.config) and
//            $XDG_STATE_HOME/trelvo/Log (~/.local/state)
//   system   the service: /var/lib/trelvo/trelvo.INI and /var/log/trelvo; the registry's
//            user values in /var/lib/trelvo/registry (a service has no home of its own)
// Chosen by --location or TRELVO_LOCATION; otherwise "user" for a program run from the
// folder it was installed to (or /usr/bin, /usr/local/bin), and "program" for any other
// (a build folder, a copy).
struct AppLocations {
    enum class Mode { Program, User, System };

    Mode mode = Mode::Program;
    QString settingsFile;
    QString logFolder;
    // Empty: the registry's own default.
    QString registryUserFolder;

    // What the choice depends on, from the process's environment.
    struct Environment {
        QString home;
        QString xdgConfigHome;
        QString xdgStateHome;
        QString location;   // TRELVO_LOCATION
        static Environment current();
    };

    static std::optional<Mode> parseMode(const QString &text);
    static QString modeName(Mode mode);
    // installedBinFolder is the folder the build installs programs to.
    static Mode defaultMode(const QString &programPath, const QString &installedBinFolder);
    static AppLocations forMode(Mode mode, const QString &programPath, const Environment &env);

    // The locations of this process: option (may be empty) over the variable over the
    // default. Empty error when they could be chosen; otherwise why not.
    static AppLocations choose(const QString &option, const QString &programPath, const Environment &env,
                               QString *error);
};
