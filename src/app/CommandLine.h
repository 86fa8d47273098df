#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The switches the companion program passes: "-A" for an unattended run, "-D folder" for
// the external folder of trigger and procedure sources.
struct CommandLineSwitches {
    bool AutoMode = false;
    std::optional<QString> ExternalFolder;
};

// The switch text of a raw command line: everything after the first double quote that is
// followed by a blank (the quoted program path and its blank). A command line that is only
// the quoted program path has no switch text; any other line loses its first character.
QString SwitchTextOf(const QString &rawCommandLine);

// The command line as Windows presents it: the program path in double quotes, then the
// arguments separated by blanks (see SwitchTextFromArguments).
QString RawCommandLine(const QStringList &arguments);
QString RawCommandLine(int argc, char **argv);

// The arguments after the program joined by blanks, so that SwitchTextOf(RawCommandLine)
// gives the same text. An argument that does not start with "-" is quoted when it holds a
// blank, a quote or a "-" (a folder named "my-dir" must stay whole), or is empty; it is
// enclosed in the kind of quote it does not hold.
QString SwitchTextFromArguments(const QStringList &arguments);

// The items between the "-" of the switch text; a "-" inside single or double quotes does
// not split (the quotes stay), empty items are left out, items are not trimmed.
QStringList CommandLineItems(const QString &switchText);

// The item from its first blank on, trimmed; the whole item when it has no blank.
QString ItemValue(const QString &item);

// "A" sets AutoMode, "D" the external folder (first character of an item, either case);
// other items change nothing. A folder given in quotes is taken without them.
CommandLineSwitches ParseCommandLine(const QString &switchText);

// The program's own options, given with two dashes beside the companion's switches:
//   --version            print the version and end
//   --report FILE        (with -A) write the run's report to FILE as well
//   --location MODE      where the settings file and the logs lie: program, user, system
// Each also in the form --name=value. They are taken out of the arguments, so that the
// switch text stays what the companion passed. The argument after "-D" is the folder,
// whatever it looks like.
struct ProgramOptions {
    bool Version = false;
    std::optional<QString> ReportFile;
    std::optional<QString> Location;
    QStringList Arguments;   // the rest, in order
    QString Error;           // a usage error; empty when the options are sound
};
ProgramOptions ExtractProgramOptions(const QStringList &arguments);
