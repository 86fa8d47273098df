#pragma once

#include <QMetaType>
#include <QString>

#include <functional>

// What "Pronađi u skriptu" does for a log row: which script view to show and which of
// its rows to select. Not valid when nothing is to be done.
struct FindInScriptTarget {
    bool valid = false;
    int scriptKind = 0; // ScriptKind: skConfig or skFirma
    int scriptRow = 0;
};

// groupSource is the source of the row's group, result its "Rezultat" text. "Info" and an
// empty source do nothing; "VuvuraZOR" (exactly) means the Config script, any other
// source the Firma script. The script row is the number between the first ": (" and the
// first ")" of the text, as block execution writes it: "<time>: (<row>) - <message>".
FindInScriptTarget ParseFindInScript(const QString &groupSource, const QString &result);

// What a double-click (or Enter) on a data row of the log opens.
struct LogRowDetail {
    enum Action { None, LoadFile, ShowText };
    Action action = None;
    QString caption;  // "Datum/Verzija: " + the row's date/version
    QString filePath; // LoadFile: the file to show
    QString text;     // ShowText: the text to show
};

// An empty code opens nothing. A code that mentions "procedure" or "trigeri" (any case)
// names a source file to load; when no such file exists the code is shown as text
// instead, since failed statements such as "DROP PROCEDURE X" mention the word too.
// isFile defaults to a check of the file system.
LogRowDetail DecideLogRowDetail(const QString &code, const QString &dateVersion,
                                const std::function<bool(const QString &)> &isFile = {});

Q_DECLARE_METATYPE(LogRowDetail)
