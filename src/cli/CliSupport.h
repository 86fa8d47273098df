#pragma once

#include "script/ScriptParser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>

// What the script subcommands share: their options, loading both scripts, JSON text.
namespace Cli {

void writeOut(FILE *stream, const QByteArray &bytes);
// Appends s as a JSON string (UTF-8, control characters escaped).
void appendJsonString(QByteArray &out, const QString &s);
// Appends a JSON array of strings.
void appendJsonStrings(QByteArray &out, const QStringList &list);
// Tells standard error the problem (if any) and the usage text; returns exit code 2.
int usage(const char *usageText, const QString &problem);

struct Options {
    QHash<QString, QString> values;
    QSet<QString> flags;
    QString value(const QString &name) const { return values.value(name); }
    bool has(const QString &name) const { return values.contains(name); }
    bool flag(const QString &name) const { return flags.contains(name); }
};
// Reads "--name value" pairs and flags; returns the problem, empty when all is well. An
// option given twice is a problem: which of the two was meant cannot be known.
QString parseOptions(const QStringList &args, const QStringList &valueNames,
                     const QStringList &flagNames, Options &out);

// A date option: absent leaves date as it is; given, it must hold a DD.MM.YYYY date (an
// empty value is not silently ignored). Returns the problem, empty when all is well.
QString readDateOption(const Options &opt, const QString &name, QDate &date);
// --ext must name an existing folder. Returns the problem, empty when all is well.
QString extFolderProblem(const QString &folder);

// Parses the Config, then the Firma script into the lists, as "Učitaj script" does.
// Returns 0, or 2 after telling standard error that a script is missing, not a file or
// unreadable. warnings receives one line per script that holds no version on or after
// the start date (nothing was loaded from it).
int loadScripts(const QString &configPath, const QString &firmaPath, const ParserSettings &settings,
                CommandLists &lists, ScriptErrorList &errors, QStringList *warnings = nullptr);

} // namespace Cli
