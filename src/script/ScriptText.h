#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text rules shared by the script format, the parser and the script view.
namespace ScriptText {

// Trimming removes leading and trailing characters with codes 0 to 32.
QStringView trimmed(QStringView s);
inline QString trimmedString(QStringView s) { return trimmed(s).toString(); }

// The executable statements of a DDL segment's text, in order: lines trimmed, lines that
// contain "/*" left out, each kept line followed by one blank; a statement ends at the end
// of the first line that brings a ";"; text after the last ";" is not executed.
QStringList SplitDdlStatements(const QString &segmentText);

} // namespace ScriptText
