#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Trigger and procedure source files: statements end at a line holding "^"; "SET TERM"
// lines are dropped; the other lines are joined with CR LF and each statement is trimmed.
// Text after the last "^" line is not a statement.
QStringList SplitSourceText(QStringView text);

// The same for a Windows-1250 file. An empty path yields no statements; a file that cannot
// be read throws ScriptFileError.
QStringList SplitSourceFile(const QString &path);

// The object a statement creates: the word after "create or alter trigger" (else after
// "create or alter procedure", else from the 26th character), up to a blank or CR.
QString ExtractObjectName(QStringView statement);

// The folders of trigger sources under the external folder (Config or Firma, by the script
// they belong to) and of procedure sources, each with a separator at its end; and the
// source file of one trigger or procedure. An empty folder leaves the paths relative.
QString TriggerSourceFolder(const QString &extFolder, int scriptKind);
QString ProcedureSourceFolder(const QString &extFolder);
QString TriggerSourcePath(const QString &extFolder, int scriptKind, const QString &name);
QString ProcedureSourcePath(const QString &extFolder, const QString &name);
